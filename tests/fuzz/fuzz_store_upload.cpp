// Feeds arbitrary multipart uploads to the image store's checks: the input's first line is the
// Content-Type, the rest the body. A part found must lie wholly inside the body, between its own blank
// line and the next delimiter line; and an upload is taken (200) only for that part, read whole by the
// PNG decoder.

#include "store/HttpRequest.h"
#include "store/Upload.h"

#include <QImageReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Small enough that a picture declaring millions of pixels is refused before it costs the run its memory.
constexpr qint64 MaxPixels = 1 << 20;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkPart(const QByteArray& body, const QByteArray& boundary, QByteArrayView part)
{
    const qsizetype offset = part.data() - body.constData();
    check(offset >= 0 && offset + part.size() <= body.size());
    const QByteArray lineDelimiter = "\r\n--" + boundary;
    check(body.left(offset).endsWith("\r\n\r\n"));
    check(body.mid(offset + part.size()).startsWith(lineDelimiter));
    check(!part.contains(lineDelimiter));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QImageReader::setAllocationLimit(16);
    // The decoder reports every malformed picture; a run tries millions.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0)
        return 0;
    RequestHead head;
    head.headers.append({ "Content-Type", input.left(newline) });
    const QByteArray body = input.mid(newline + 1);

    const QByteArray boundary = multipartBoundary(head.header("Content-Type"));
    const QByteArrayView part = boundary.isEmpty() ? QByteArrayView() : findFilePart(body, boundary);
    if (!part.isNull())
        checkPart(body, boundary, part);
    const UploadCheck upload = checkUpload(head, body, MaxPixels);
    check(upload.status == 200 || upload.status == 400 || upload.status == 415);
    check((upload.status == 400) == part.isEmpty());
    if (upload.status == 200)
        check(upload.image.data() == part.data() && upload.image.size() == part.size()
            && upload.message.isEmpty());
    else
        check(upload.image.isNull() && !upload.message.isEmpty());
    return 0;
}
