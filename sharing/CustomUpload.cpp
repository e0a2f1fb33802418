#include "CustomUpload.h"

#include "platform/HttpClient.h"
#include "save/PngEncoder.h"
#include "support/Exception.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

const QByteArray Crlf = "\r\n";

// A header's value may come from a function; whatever it gives must stay one header.
QByteArray headerLine(const QString& name, const QString& value)
{
    if (breaksLine(value))
        throw Exception(QStringLiteral("The header %1 would hold a line break.").arg(name));
    return name.toLatin1() + ": " + value.toUtf8();
}

QByteArray multipartBody(const CustomUploader& uploader, const TemplateContext& context,
    const QByteArray& picture, const QByteArray& boundary)
{
    QByteArray body;
    body.reserve(picture.size() + 1024);
    for (const auto& [name, value] : uploader.arguments) {
        body += "--" + boundary + Crlf + "Content-Disposition: form-data; name=\"" + name.toUtf8() + '"'
            + Crlf + Crlf + value.evaluate(context).toUtf8() + Crlf;
    }
    body += "--" + boundary + Crlf + "Content-Disposition: form-data; name=\""
        + uploader.fileFormName.toUtf8() + "\"; filename=\"" + context.fileName.toUtf8() + '"' + Crlf
        + "Content-Type: image/png" + Crlf + Crlf;
    body += picture;
    body += Crlf + "--" + boundary + "--" + Crlf;
    return body;
}

} // namespace

HttpRequest uploaderRequest(
    const CustomUploader& uploader, const QByteArray& picture, const QString& fileName, QByteArray& body)
{
    TemplateContext context;
    context.fileName = fileName;
    HttpRequest request;
    request.method = uploader.method;
    request.url = QUrl(uploader.requestUrl.evaluate(context), QUrl::StrictMode);
    // Checked before the query is set, which would clear an error of the address's other parts.
    if (!isWebAddress(request.url))
        throw Exception(QStringLiteral("The request address is not an http or https one."));
    if (!uploader.parameters.isEmpty()) {
        // Every name and value encoded whole: a "+" of a key must not arrive as a space.
        QByteArray query = request.url.query(QUrl::FullyEncoded).toUtf8();
        for (const auto& [name, value] : uploader.parameters) {
            if (!query.isEmpty())
                query += '&';
            query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value.evaluate(context));
        }
        request.url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    if (!isWebAddress(request.url))
        throw Exception(QStringLiteral("The request address is not an http or https one."));
    request.userAgent = "Lumetra";
    bool typeGiven = false;
    for (const auto& [name, value] : uploader.headers) {
        const bool isType = name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0;
        // A form's type names the boundary only this request knows.
        if (isType && uploader.body == CustomUploader::Body::MultipartFormData)
            continue;
        typeGiven = typeGiven || isType;
        request.headers.append(headerLine(name, value.evaluate(context)));
    }
    if (uploader.body == CustomUploader::Body::MultipartFormData) {
        const QByteArray boundary = uploadBoundary();
        body = multipartBody(uploader, context, picture, boundary);
        request.headers.append("Content-Type: multipart/form-data; boundary=" + boundary);
    } else {
        body = picture;
        if (!typeGiven)
            request.headers.append("Content-Type: image/png");
    }
    request.bodySize = body.size();
    return request;
}

QString plainServerText(const QString& text)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString plain = QString(text).remove(tags).simplified();
    if (plain.size() > 300)
        plain = plain.left(299) + QChar(0x2026);
    return plain;
}

UploadResult uploaderResult(const CustomUploader& uploader, const HttpRequest& request,
    const HttpReply& reply, const QString& fileName)
{
    UploadResult result;
    const QString host = request.url.host();
    if (!reply.completed()) {
        result.error = QStringLiteral("The upload to %1 failed: %2.").arg(host, reply.error);
        return result;
    }
    TemplateContext context;
    context.fileName = fileName;
    context.requestUrl = request.url.toString();
    context.reply = &reply;
    const bool succeeded = reply.status >= 200 && reply.status < 300;
    const QString url = uploader.url.evaluate(context).trimmed();
    if (succeeded && isWebAddress(QUrl(url, QUrl::StrictMode))) {
        result.url = url;
        const QString deletion = uploader.deletionUrl.evaluate(context).trimmed();
        if (isWebAddress(QUrl(deletion, QUrl::StrictMode)))
            result.deletionUrl = deletion;
        return result;
    }
    const QString told = plainServerText(uploader.errorMessage.evaluate(context));
    if (!told.isEmpty())
        result.error = QStringLiteral("%1 answered: %2").arg(host, told);
    else if (!succeeded)
        result.error = QStringLiteral("%1 answered HTTP %2.").arg(host).arg(reply.status);
    else
        result.error = QStringLiteral("%1 answered without an address for the picture.").arg(host);
    return result;
}

UploadResult uploadWithUploader(HttpClient& http, const CustomUploader& uploader, const QImage& bitmap,
    const UploadProgress& onProgress, std::stop_token stop, const UploadLimits& limits)
{
    try {
        QByteArray picture;
        encodePng(bitmap, [&picture](const void* data, std::size_t size) {
            picture.append(static_cast<const char*>(data), qsizetype(size));
        });
        const QString fileName
            = QDateTime::currentDateTime().toString(QStringLiteral("'Lumetra_'yyyy-MM-dd_HH-mm-ss'.png'"));
        QByteArray body;
        HttpRequest request = uploaderRequest(uploader, picture, fileName, body);
        picture.clear();
        UploadPieces pieces(body, onProgress);
        request.readBody = [&pieces](char* buffer, qint64 room) { return pieces.read(buffer, room); };
        request.connectTimeout = limits.connect;
        request.stallTimeout = limits.stall;
        request.maxReplySize = limits.maxReply;
        const HttpReply reply = http.perform(request, std::move(stop));
        UploadResult result = uploaderResult(uploader, request, reply, fileName);
        // Only the host: the address and headers may carry the user's keys.
        if (!result.error.isEmpty())
            qCWarning(lcUpload) << "the upload to" << uploader.name << "failed:" << result.error;
        return result;
    } catch (const Exception& refusal) {
        return { {}, {}, refusal.message() };
    } catch (const std::exception& error) {
        qCWarning(lcUpload) << "the upload failed:" << error.what();
        return { {}, {}, QStringLiteral("The picture could not be prepared for the upload.") };
    }
}
