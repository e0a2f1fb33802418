#include "Targets.h"

#include "ClipboardTarget.h"
#include "FloatingTarget.h"
#include "ImageFileTarget.h"
#include "PrinterTarget.h"
#include "RecordingTarget.h"
#include "TextTarget.h"
#include "UploadTarget.h"
#include "platform/Platform.h"
#include "save/Save.h"
#include "support/Translation.h"

TargetTable::TargetTable(Platform& platform, const FloatingChoices& floating)
    : m_clipboard(platform.clipboard())
{
    using Writer = ImageFileTarget::Writer;
    auto file = [](const char* extension, const char* caption, Writer writer) {
        return std::make_unique<ImageFileTarget>(
            QLatin1String(extension), QLatin1String(caption), std::move(writer));
    };
    m_targets.push_back(std::make_unique<PngTarget>());
    m_targets.push_back(
        file("jpg", "JPG", [](Shot& shot, const QString& name, const CaptureRequest& request) {
            saveJpeg(shot.bitmap, name, request.jpegQuality);
        }));
    m_targets.push_back(file("gif", "GIF",
        [](Shot& shot, const QString& name, const CaptureRequest&) { saveGif(shot.bitmap, name); }));
    m_targets.push_back(file("bmp", "BMP",
        [](Shot& shot, const QString& name, const CaptureRequest&) { saveBmp(shot.bitmap, name); }));
    m_targets.push_back(std::make_unique<WebPTarget>());
    m_targets.push_back(std::make_unique<RecordingTarget>());
    auto text = std::make_unique<TextTarget>(platform.ocr());
    m_text = text.get();
    m_targets.push_back(std::move(text));
    m_targets.push_back(std::make_unique<ClipboardTarget>(platform.clipboard()));
    m_targets.push_back(std::make_unique<UploadTarget>(platform));
    m_targets.push_back(std::make_unique<PrinterTarget>(platform));
    auto pinned = std::make_unique<FloatingTarget>(platform, floating);
    m_floating = pinned.get();
    m_targets.push_back(std::move(pinned));
}

TargetTable::~TargetTable() = default;

QStringList TargetTable::stillCaptions() const
{
    QStringList captions;
    for (const auto& target : m_targets)
        captions << (target->records() ? QString() : translateText(target->caption()));
    return captions;
}

Target* TargetTable::at(int index) const
{
    return index >= 0 && index < size() ? m_targets[size_t(index)].get() : nullptr;
}

int TargetTable::indexOf(const QString& name) const
{
    for (int i = 0; i < size(); ++i) {
        if (m_targets[size_t(i)]->name() == name)
            return i;
    }
    return -1;
}

QStringList TargetTable::captions() const
{
    QStringList captions;
    for (const auto& target : m_targets)
        captions.append(target->caption());
    return captions;
}

QStringList TargetTable::names() const
{
    QStringList names;
    for (const auto& target : m_targets)
        names.append(target->name());
    return names;
}
