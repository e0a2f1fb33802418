#include "Upload.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

const QByteArrayView PngSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArrayView PngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);

} // namespace

UploadCheck checkUpload(const RequestHead& head, const QByteArray& body, qint64 maxPixels)
{
    const QByteArray boundary = multipartBoundary(head.header("Content-Type"));
    if (boundary.isEmpty())
        return { 400, QStringLiteral("the body must be multipart/form-data"), {} };
    const QByteArrayView image = findFilePart(body, boundary);
    if (image.isEmpty())
        return { 400, QStringLiteral("the body has no part named file"), {} };
    // Anything between a signature and an end chunk is not a picture: a browser might take it for a page.
    if (!isWholePng(image, maxPixels))
        return { 415, QStringLiteral("only PNG images are stored"), {} };
    return { 200, {}, image };
}

bool isWholePng(QByteArrayView data, qint64 maxPixels)
{
    // The cheap checks first: a signature, the header chunk first and the end chunk last.
    if (data.size() < 8 + 25 + 12 || !data.startsWith(PngSignature) || data.sliced(12, 4) != "IHDR"
        || !data.endsWith(PngEnd))
        return false;
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "png");
    // Only the PNG decoder: no other format's reader gets to guess at the bytes.
    reader.setAutoDetectImageFormat(false);
    // The header alone tells the size: a picture too large is refused before any of it is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return false;
    QImage image;
    // read() can fail with part of the picture filled in, so its answer counts, not the picture; and a
    // file read whole leaves nothing after the end chunk the decoder stopped at.
    return reader.read(&image) && device.pos() == device.size();
}
