#pragma once

#include "support/SettingKeys.h"

#include <QDialog>

class QSpinBox;

// The size-preset dialog of the region frame: the frame's current hole size and three stored presets, each
// applied with its own button. Created at start-up, shown from the frame's menu, kept until exit. It knows
// nothing of the frame: an applied size goes out as sizeApplied, which the frame takes.
class RegionSizeDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MinSize = Setting::FrameSizeMinimum;
    static constexpr int MaxSize = Setting::FrameSizeMaximum;
    static constexpr int PresetCount = int(Setting::PresetWidths.size());

    explicit RegionSizeDialog(QWidget* owner);

    // Translation and the stored presets; run once after construction.
    void initialize();
    // A stored or typed size as the fields hold it.
    static int clampSize(int value);

    // The frame's current size put into the current-size fields; gives back what they show (within the
    // fields' limits).
    QSize showCurrentSize(int width, int height);
    // The size in the fields of preset 1, 2 or 3 as they are now, applied or not.
    QSize presetSize(int preset) const;

signals:
    // A group's Apply: `preset` is 0 for the current size, else the preset's number, whose menu item on
    // the frame takes the new size as its caption.
    void sizeApplied(int width, int height, int preset);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Group 0 is the current size, 1 to 3 the presets.
    struct SizeFields
    {
        QSpinBox* width = nullptr;
        QSpinBox* height = nullptr;
    };

    void addGroup(const QString& caption, int group);
    void loadPresets();
    void savePresets();
    void onApplyClicked(int group);

    SizeFields m_fields[1 + PresetCount];
    bool m_placed = false;
};
