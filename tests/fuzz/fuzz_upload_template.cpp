// Feeds templates of uploader files, and replies to read them against, to the template syntax. Parsing
// either succeeds or says why; evaluating never fails, whatever the reply.
//
// Input: the template, a zero byte, then the reply body.

#include "FuzzCheck.h"
#include "platform/HttpClient.h"
#include "sharing/UploadTemplate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString text = QString::fromUtf8(split < 0 ? input : input.left(split));
    HttpReply reply;
    reply.status = 200;
    reply.body = split < 0 ? QByteArray() : input.mid(split + 1);
    reply.headers = { "Content-Type: application/json", "X-Key: k" };
    for (const auto use : { UploadTemplate::Use::Request, UploadTemplate::Use::Reply }) {
        QString error;
        const auto parsed = UploadTemplate::parse(text, use, &error);
        check(parsed.has_value() == error.isEmpty(), "a template is either read or refused with a reason");
        if (!parsed)
            continue;
        TemplateContext context;
        context.fileName = QStringLiteral("a.png");
        context.reply = use == UploadTemplate::Use::Reply ? &reply : nullptr;
        (void)parsed->evaluate(context);
    }
    return 0;
}
