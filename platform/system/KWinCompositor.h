#pragma once

#include "platform/wayland/CompositorIpc.h"

#include <QHash>

#include <optional>

// KDE's window manager as the Wayland backend asks compositors: the pointer and the windows through KWin's
// scripting. KWin names windows by a long id; each one seen gets a small number of its own here.
class KWinCompositor final : public CompositorIpc
{
public:
    // Null where KWin's scripting is not on the session bus.
    static std::unique_ptr<CompositorIpc> forSession();

    std::optional<QPoint> pointer() override;
    // KWin tells the pointer instead.
    QString focusedOutput() override { return {}; }
    std::optional<Window> focusedWindow() override;
    // The topmost shown window that holds `at`.
    std::optional<Window> windowAt(QPoint at) override;
    std::optional<Window> window(quint32 id) override;

private:
    quint32 numberOf(const QString& id);

    QHash<QString, quint32> m_numbers;
};
