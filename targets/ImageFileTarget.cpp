#include "ImageFileTarget.h"

#include "save/PngStream.h"
#include "save/Save.h"
#include "save/WebPLibrary.h"
#include "support/Translation.h"

ImageFileTarget::ImageFileTarget(TargetHost& host, QString extension, Writer writer)
    : Target(host), m_extension(std::move(extension)), m_writer(std::move(writer))
{ }

void ImageFileTarget::deliver(Shot& shot)
{
    m_writer(shot.bitmap, host().newFileName(m_extension));
}

namespace {

class PngBands final : public BandWriter
{
public:
    PngBands(const QString& fileName, QSize size) : m_stream(fileName, size) { }
    void addBand(const QImage& band) override { m_stream.addBand(band); }
    void finish() override { m_stream.finish(); }

private:
    PngStream m_stream;
};

} // namespace

PngTarget::PngTarget(TargetHost& host)
    : ImageFileTarget(host, QStringLiteral("png"),
        [](QImage& bitmap, const QString& fileName) { savePng(bitmap, fileName); })
{ }

std::unique_ptr<BandWriter> PngTarget::openBands(QSize size)
{
    return std::make_unique<PngBands>(host().newFileName(QStringLiteral("png")), size);
}

WebPTarget::WebPTarget(TargetHost& host)
    : ImageFileTarget(host, QStringLiteral("webp"),
        [&host](QImage& bitmap, const QString& fileName) { saveWebP(bitmap, fileName, host.webpQuality()); })
{ }

std::optional<Unavailable> WebPTarget::problem() const
{
    if (WebPLibrary::available())
        return std::nullopt;
    return Unavailable { FileNotFoundText(WebPLibrary::FileName), QStringLiteral("webpnotfound") };
}
