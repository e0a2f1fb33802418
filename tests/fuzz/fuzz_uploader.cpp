// Feeds uploader files to their reader and, for each file it takes, builds the request and reads a reply
// through it. Whatever the file says, the request goes to an http or https address, every header stays one
// line, and the picture's address handed to the desktop is a web address.

#include "FuzzCheck.h"
#include "platform/HttpClient.h"
#include "sharing/CustomUpload.h"
#include "support/Exception.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto uploader = readUploader(file, &error);
    check(uploader.has_value() == error.isEmpty(), "a file is either read or refused with a reason");
    if (!uploader)
        return 0;
    QByteArray body;
    try {
        const HttpRequest request = uploaderRequest(*uploader, "PNG", QStringLiteral("a.png"), body);
        const QString scheme = request.url.scheme().toLower();
        check(scheme == QLatin1String("http") || scheme == QLatin1String("https"), "http or https only");
        for (const QByteArray& line : request.headers)
            check(!line.contains('\r') && !line.contains('\n') && !line.contains('\0'), "one line a header");
        check(body.contains("PNG"), "the picture is sent");
        HttpReply reply;
        reply.status = 200;
        reply.body = file;
        reply.headers = { "X-A: " + file.left(40).replace('\r', ' ').replace('\n', ' ') };
        const UploadResult result = uploaderResult(*uploader, request, reply, QStringLiteral("a.png"));
        check(result.url.isEmpty() != result.error.isEmpty(), "an address or an error");
        if (!result.url.isEmpty()) {
            const QUrl url(result.url);
            check(url.scheme().toLower().startsWith(QLatin1String("http")) && !url.host().isEmpty(),
                "a web address");
        }
    } catch (const Exception&) {
        // Refused at sending time, with its reason: a header that would break the request.
    }
    return 0;
}
