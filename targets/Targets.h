#pragma once

#include <QStringList>

#include <memory>
#include <vector>

class Clipboard;
class FloatingTarget;
class Platform;
class Target;
class TextTarget;
struct FloatingChoices;

// The output targets, as indexes of the main window's target list and as stored in the setting "saveto".
namespace SaveTarget {
enum Index : int {
    Png = 0,
    Jpeg = 1,
    Gif = 2,
    Bmp = 3,
    WebP = 4,
    Mp4 = 5,
    Text = 6,
    Clipboard = 7,
    ImageStore = 8,
    Printer = 9,
    Floating = 10,
};
} // namespace SaveTarget

// One target object for each entry of the target list, in the list's order.
class TargetTable
{
public:
    TargetTable(Platform& platform, const FloatingChoices& floating);
    ~TargetTable();

    // The target at a list index; null for an index outside the list (no selection).
    Target* at(int index) const;
    // The index of the target commands call `name`; -1 for none.
    int indexOf(const QString& name) const;
    int size() const { return int(m_targets.size()); }
    QStringList captions() const;
    // The captions of the targets a still picture can be sent to, in the list's order; empty for the
    // recording.
    QStringList stillCaptions() const;
    QStringList names() const;
    TextTarget& text() const { return *m_text; }
    FloatingTarget& floating() const { return *m_floating; }
    Clipboard& clipboard() const { return m_clipboard; }

private:
    std::vector<std::unique_ptr<Target>> m_targets;
    Clipboard& m_clipboard;
    TextTarget* m_text = nullptr;
    FloatingTarget* m_floating = nullptr;
};
