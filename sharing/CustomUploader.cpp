#include "CustomUploader.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QVersionNumber>

namespace {

// A real uploader file is a few kilobytes; this is far beyond any.
constexpr qsizetype LargestFile = 256 * 1024;
constexpr int LongestName = 100;
// The syntax with braces came with this version of the format; older files read "$json:…$".
const QVersionNumber BracesSince(13, 7);
// Versions of the format known so far, with room for its own minor and patch releases.
constexpr int NewestMajor = 19;

using Use = UploadTemplate::Use;

class Reader
{
public:
    explicit Reader(const QJsonObject& object) : m_object(object) { }

    // Why the file was refused, once a step has failed.
    QString error() const { return m_error; }

    bool version();
    bool destination();
    bool method(CustomUploader& uploader);
    bool requestUrl(CustomUploader& uploader);
    bool body(CustomUploader& uploader);
    bool fields(const QString& key, CustomUploader::Fields& into, bool isHeader);
    bool replyTemplate(const QString& key, UploadTemplate& into, const QString& fallback = {});
    QString name(const CustomUploader& uploader) const;

private:
    QString text(const QString& key) const { return m_object.value(key).toString(); }
    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    const QJsonObject& m_object;
    QString m_error;
};

bool Reader::version()
{
    const QJsonValue value = m_object.value(QStringLiteral("Version"));
    if (value.isUndefined()) {
        // Files of the old syntax named the method this way; none of the current one does.
        if (m_object.contains(QStringLiteral("RequestType")))
            return fail(QStringLiteral("The file is written in the uploader syntax before version 13.7 "
                                       "(\"$json:…$\"), which Lumetra does not read; export it again."));
        return true;
    }
    const QVersionNumber version = QVersionNumber::fromString(value.toString());
    if (!value.isString() || version.isNull() || version.majorVersion() > NewestMajor)
        return fail(QStringLiteral("Version \"%1\" of the uploader file format is not known.")
                        .arg(value.isString() ? value.toString() : QStringLiteral("?")));
    if (version < BracesSince)
        return fail(QStringLiteral("The file is written in the uploader syntax of version %1 (\"$json:…$\"), "
                                   "which Lumetra does not read; export it again.")
                        .arg(value.toString()));
    return true;
}

bool Reader::destination()
{
    const QString types = text(QStringLiteral("DestinationType"));
    if (types.isEmpty() || types.contains(QLatin1String("ImageUploader"))
        || types.contains(QLatin1String("FileUploader")))
        return true;
    return fail(QStringLiteral("This uploader is for %1, not for pictures.").arg(types));
}

bool Reader::method(CustomUploader& uploader)
{
    const QString method = text(QStringLiteral("RequestMethod")).toUpper();
    if (method.isEmpty())
        return true;
    if (method == QLatin1String("POST") || method == QLatin1String("PUT")
        || method == QLatin1String("PATCH")) {
        uploader.method = method.toLatin1();
        return true;
    }
    if (method == QLatin1String("GET") || method == QLatin1String("DELETE"))
        return fail(QStringLiteral("A %1 request cannot carry the picture.").arg(method));
    return fail(QStringLiteral("The request method \"%1\" is not known.").arg(method));
}

bool Reader::requestUrl(CustomUploader& uploader)
{
    const QString address = text(QStringLiteral("RequestURL")).trimmed();
    if (address.isEmpty())
        return fail(QStringLiteral("The file gives no RequestURL to send the picture to."));
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return fail(QStringLiteral("The RequestURL must start with http:// or https://."));
    QString why;
    const auto parsed = UploadTemplate::parse(address, Use::Request, &why);
    if (!parsed)
        return fail(QStringLiteral("RequestURL: %1.").arg(why));
    const QUrl url(parsed->evaluate({}), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("The RequestURL is not a valid address."));
    uploader.requestUrl = *parsed;
    return true;
}

bool Reader::body(CustomUploader& uploader)
{
    const QString body = text(QStringLiteral("Body"));
    if (body.isEmpty() || body == QLatin1String("MultipartFormData")) {
        uploader.body = CustomUploader::Body::MultipartFormData;
        uploader.fileFormName = text(QStringLiteral("FileFormName"));
        if (uploader.fileFormName.isEmpty())
            return fail(QStringLiteral("A MultipartFormData upload needs a FileFormName."));
        if (breaksLine(uploader.fileFormName) || uploader.fileFormName.contains(QLatin1Char('"')))
            return fail(QStringLiteral("The FileFormName holds a quote or a line break."));
        return true;
    }
    if (body == QLatin1String("Binary")) {
        uploader.body = CustomUploader::Body::Binary;
        return true;
    }
    if (body == QLatin1String("None") || body == QLatin1String("FormURLEncoded")
        || body == QLatin1String("JSON"))
        return fail(QStringLiteral("This uploader sends a %1 body, which carries no picture; pictures go "
                                   "as MultipartFormData or Binary.")
                        .arg(body));
    return fail(QStringLiteral("The body \"%1\" is not supported.").arg(body));
}

bool Reader::fields(const QString& key, CustomUploader::Fields& into, bool isHeader)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isObject())
        return fail(QStringLiteral("%1 must be a set of names and texts.").arg(key));
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    static const QStringList madeHere { QStringLiteral("content-length"), QStringLiteral("transfer-encoding"),
        QStringLiteral("host") };
    const QJsonObject object = value.toObject();
    for (auto field = object.begin(); field != object.end(); ++field) {
        if (!field.value().isString())
            return fail(QStringLiteral("%1: the value of \"%2\" is not a text.").arg(key, field.key()));
        const QString text = field.value().toString();
        if (breaksLine(field.key()) || field.key().contains(QLatin1Char('"')) || breaksLine(text))
            return fail(QStringLiteral("%1: \"%2\" holds a line break, which could slip other headers or "
                                       "fields into the request.")
                            .arg(key, field.key().simplified()));
        if (isHeader && !token.match(field.key()).hasMatch())
            return fail(QStringLiteral("Headers: \"%1\" is not a header name.").arg(field.key()));
        if (isHeader && madeHere.contains(field.key().toLower()))
            return fail(QStringLiteral("Headers: %1 is made by Lumetra itself.").arg(field.key()));
        QString why;
        const auto parsed = UploadTemplate::parse(text, Use::Request, &why);
        if (!parsed)
            return fail(QStringLiteral("%1: \"%2\": %3.").arg(key, field.key(), why));
        into.append({ field.key(), *parsed });
    }
    return true;
}

bool Reader::replyTemplate(const QString& key, UploadTemplate& into, const QString& fallback)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isUndefined() && !value.isNull() && !value.isString())
        return fail(QStringLiteral("%1 is not a text.").arg(key));
    const QString text = value.isString() && !value.toString().isEmpty() ? value.toString() : fallback;
    QString why;
    const auto parsed = UploadTemplate::parse(text, Use::Reply, &why);
    if (!parsed)
        return fail(QStringLiteral("%1: %2.").arg(key, why));
    into = *parsed;
    return true;
}

QString Reader::name(const CustomUploader& uploader) const
{
    QString name = text(QStringLiteral("Name")).simplified();
    if (name.isEmpty())
        name = QUrl(uploader.requestUrl.evaluate({})).host();
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c == u'\t'; });
    return name.left(LongestName);
}

} // namespace

bool breaksLine(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

std::optional<CustomUploader> readUploader(const QJsonObject& object, QString* error)
{
    Reader reader(object);
    CustomUploader uploader;
    // Checked, as a file with a broken one is broken, but not kept: the program shows no thumbnails.
    UploadTemplate thumbnail;
    // Without a URL the reply itself is the address.
    const bool read = reader.version() && reader.destination() && reader.method(uploader)
        && reader.requestUrl(uploader) && reader.body(uploader)
        && reader.fields(QStringLiteral("Parameters"), uploader.parameters, false)
        && reader.fields(QStringLiteral("Headers"), uploader.headers, true)
        && reader.fields(QStringLiteral("Arguments"), uploader.arguments, false)
        && reader.replyTemplate(QStringLiteral("URL"), uploader.url, QStringLiteral("{response}"))
        && reader.replyTemplate(QStringLiteral("ThumbnailURL"), thumbnail)
        && reader.replyTemplate(QStringLiteral("DeletionURL"), uploader.deletionUrl)
        && reader.replyTemplate(QStringLiteral("ErrorMessage"), uploader.errorMessage);
    if (!read) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    uploader.name = reader.name(uploader);
    uploader.source = object;
    uploader.source.insert(QStringLiteral("Name"), uploader.name);
    return uploader;
}

std::optional<CustomUploader> readUploader(const QByteArray& file, QString* error)
{
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (file.size() > LargestFile)
        return refuse(QStringLiteral("The file is far larger than an uploader file."));
    QJsonParseError problem;
    const QJsonDocument document = QJsonDocument::fromJson(file, &problem);
    if (problem.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("The file is not JSON: %1.").arg(problem.errorString()));
    if (!document.isObject())
        return refuse(QStringLiteral("The file is not an uploader file."));
    return readUploader(document.object(), error);
}
