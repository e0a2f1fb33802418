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

TargetTable::TargetTable(Platform& platform, const FloatingChoices& floating)
{
    using Writer = ImageFileTarget::Writer;
    auto file = [](const char* extension, const char* caption, Writer writer) {
        return std::make_unique<ImageFileTarget>(
            QLatin1String(extension), QLatin1String(caption), std::move(writer));
    };
    m_targets.push_back(std::make_unique<PngTarget>());
    m_targets.push_back(
        file("jpg", "JPG", [](QImage& bitmap, const QString& name, const CaptureRequest& request) {
            saveJpeg(bitmap, name, request.jpegQuality);
        }));
    m_targets.push_back(file("gif", "GIF",
        [](QImage& bitmap, const QString& name, const CaptureRequest&) { saveGif(bitmap, name); }));
    m_targets.push_back(file("bmp", "BMP",
        [](QImage& bitmap, const QString& name, const CaptureRequest&) { saveBmp(bitmap, name); }));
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
