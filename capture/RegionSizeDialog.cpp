/*
 * Builds and runs the size-preset dialog: the constructor lays out four groups, group 0 for the
 * current size and groups 1 to PresetCount for the stored presets, each with a width field, a
 * height field and its own Apply button. initialize must follow construction; it translates the
 * widgets by their object names and then fills the preset fields from SettingsStore. Each Apply
 * reads its group's two fields, emits sizeApplied with the group number, then writes every preset
 * back to the settings. showCurrentSize and presetSize let the caller set and read the fields
 * directly. The dialog centres itself on the primary screen only the first time it is shown.
 */
#include "RegionSizeDialog.h"

#include "support/SettingsStore.h"
#include "support/Translation.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

RegionSizeDialog::RegionSizeDialog(QWidget* owner) : QDialog(owner)
{
    // The object names are the translation table's keys.
    setObjectName(QStringLiteral("FrmSize"));
    // CustomizeWindowHint with only the title and close hints leaves out the minimize and maximize
    // buttons; the dialog also stays above other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("영역크기 설정"));
    // The layout takes this dialog as its parent and so becomes its layout; addGroup reaches it
    // through layout(), so it must exist before the first addGroup call.
    new QVBoxLayout(this);
    addGroup(QStringLiteral("현재크기"), 0);
    addGroup(QStringLiteral("사용자 정의 #1"), 1);
    addGroup(QStringLiteral("사용자 정의 #2"), 2);
    addGroup(QStringLiteral("사용자 정의 #3"), 3);
    // SetFixedSize fixes the dialog at its layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Group 0 gets object names without a suffix and group n gets names ending in "_n", for example
// "EditWidth_2" for preset 2. The group number indexes m_fields directly, so it must lie between 0
// and PresetCount.
void RegionSizeDialog::addGroup(const QString& caption, int group)
{
    auto box = new QGroupBox(caption, this);
    const QString suffix = group == 0 ? QString() : QStringLiteral("_%1").arg(group);
    box->setObjectName(group == 0 ? QStringLiteral("GrpCurrent") : QStringLiteral("GrpCustom") + suffix);
    auto field = [box](const QString& fieldName) {
        auto spin = new QSpinBox(box);
        spin->setObjectName(fieldName);
        // Each field holds MinSize until loadPresets or showCurrentSize sets it.
        spin->setRange(MinSize, MaxSize);
        spin->setValue(MinSize);
        // Out-of-range or unfinished input becomes the nearest allowed size when the field is left.
        spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        return spin;
    };
    SizeFields& fields = m_fields[group];
    fields.width = field(QStringLiteral("EditWidth") + suffix);
    fields.height = field(QStringLiteral("EditHeight") + suffix);
    auto apply = new QPushButton(QStringLiteral("적용"), box);
    apply->setObjectName(QStringLiteral("BtnApply") + suffix);
    // With auto-default off, pressing Enter in a spin box presses none of the Apply buttons.
    apply->setAutoDefault(false);
    auto row = new QHBoxLayout(box);
    auto widthLabel = new QLabel(QStringLiteral("넓이 :"), box);
    widthLabel->setObjectName(QStringLiteral("LblWidth") + suffix);
    auto heightLabel = new QLabel(QStringLiteral("높이 :"), box);
    heightLabel->setObjectName(QStringLiteral("LblHeight") + suffix);
    row->addWidget(widthLabel);
    row->addWidget(fields.width);
    row->addSpacing(8);
    row->addWidget(heightLabel);
    row->addWidget(fields.height);
    row->addSpacing(8);
    row->addWidget(apply);
    // The group number is captured by value, so one slot serves all four buttons.
    connect(apply, &QPushButton::clicked, this, [this, group] { onApplyClicked(group); });
    layout()->addWidget(box);
}

void RegionSizeDialog::initialize()
{
    // Both steps rely on the widgets the constructor made: translation finds them by object name,
    // and loadPresets finds them through m_fields.
    translateComponent(this);
    loadPresets();
}

int RegionSizeDialog::clampSize(int value)
{
    // std::clamp needs MinSize not above MaxSize; a value below the range gives MinSize, and a
    // value above it gives MaxSize.
    return std::clamp(value, MinSize, MaxSize);
}

void RegionSizeDialog::loadPresets()
{
    SettingsStore config;
    for (int i = 0; i < PresetCount; ++i) {
        // Preset i lives in group i + 1 because group 0 is the current size; setValue pulls a
        // stored value outside the range to MinSize or MaxSize.
        m_fields[i + 1].width->setValue(config.read(Setting::PresetWidths[std::size_t(i)]));
        m_fields[i + 1].height->setValue(config.read(Setting::PresetHeights[std::size_t(i)]));
    }
}

void RegionSizeDialog::savePresets()
{
    SettingsStore config;
    for (int i = 0; i < PresetCount; ++i) {
        // All presets are written, so edits made in other groups without pressing their Apply are
        // stored as well.
        config.write(Setting::PresetWidths[std::size_t(i)], m_fields[i + 1].width->value());
        config.write(Setting::PresetHeights[std::size_t(i)], m_fields[i + 1].height->value());
    }
}

void RegionSizeDialog::onApplyClicked(int group)
{
    const SizeFields& fields = m_fields[group];
    // Typed text that was never confirmed counts as it would when the field is left.
    fields.width->interpretText();
    fields.height->interpretText();
    // The dialog is opened from the frame, but nothing breaks if the frame is not there.
    emit sizeApplied(fields.width->value(), fields.height->value(), group);
    // Runs on every Apply, including group 0's, which stores no current size but still rewrites
    // all the presets.
    savePresets();
}

QSize RegionSizeDialog::showCurrentSize(int width, int height)
{
    // setValue clamps to the fields' range, so the returned size can differ from the one passed; a
    // width above MaxSize comes back as MaxSize.
    m_fields[0].width->setValue(width);
    m_fields[0].height->setValue(height);
    return QSize(m_fields[0].width->value(), m_fields[0].height->value());
}

QSize RegionSizeDialog::presetSize(int preset) const
{
    // Preset numbers count from 1; 0 or anything above PresetCount gives a default-constructed,
    // invalid QSize.
    if (preset < 1 || preset > PresetCount)
        return {};
    return QSize(m_fields[preset].width->value(), m_fields[preset].height->value());
}

void RegionSizeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_placed limits centring to the first show, so later shows keep wherever the user moved the
    // dialog.
    if (m_placed)
        return;
    m_placed = true;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        move(primary->geometry().center() - rect().center());
}
