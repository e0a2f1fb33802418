#include "ImageFileTarget.h"

#include "save/PngEncoder.h"
#include "save/PngStream.h"
#include "save/Save.h"
#include "save/WebPLibrary.h"
#include "support/Translation.h"

ImageFileTarget::ImageFileTarget(QString extension, QString caption, Writer writer)
    : Target(extension, std::move(caption)), m_extension(std::move(extension)), m_writer(std::move(writer))
{ }

void ImageFileTarget::deliver(const CaptureRequest& request, Shot& shot, Done done)
{
    const QString fileName = request.fileName(m_extension);
    m_writer(shot, fileName, request);
    Delivered delivered;
    delivered.file = fileName;
    done(delivered);
}

namespace {

class PngBands final : public BandWriter
{
public:
    PngBands(const QString& fileName, QSize size, PngStream::Height height)
        : m_stream(fileName, size, nullptr, height), m_fileName(fileName)
    { }
    void addBand(const QImage& band) override { m_stream.addBand(band); }
    void finish() override { m_stream.finish(); }
    QString fileName() const override { return m_fileName; }

private:
    PngStream m_stream;
    QString m_fileName;
};

} // namespace

PngTarget::PngTarget()
    : ImageFileTarget(QStringLiteral("png"), QStringLiteral("PNG"),
        [](Shot& shot, const QString& fileName, const CaptureRequest&) {
            // The editor's marks ride along, so that the file opens again with them.
            QList<PngChunk> chunks;
            if (!shot.markup.isEmpty())
                chunks.append({ shot.markupChunkType, shot.markup });
            savePng(shot.bitmap, fileName, chunks);
        })
{ }

std::unique_ptr<BandWriter> PngTarget::openBands(
    const CaptureRequest& request, QSize size, BandWriter::Height height)
{
    return std::make_unique<PngBands>(request.fileName(QStringLiteral("png")), size,
        height == BandWriter::Height::AtMost ? PngStream::Height::AtMost : PngStream::Height::Exact);
}

WebPTarget::WebPTarget()
    : ImageFileTarget(QStringLiteral("webp"), QStringLiteral("WebP"),
        [](Shot& shot, const QString& fileName, const CaptureRequest& request) {
            saveWebP(shot.bitmap, fileName, request.webpQuality);
        })
{ }

std::optional<Unavailable> WebPTarget::problem() const
{
    if (WebPLibrary::available())
        return std::nullopt;
    return Unavailable { FileNotFoundText(WebPLibrary::FileName), QStringLiteral("webpnotfound") };
}
