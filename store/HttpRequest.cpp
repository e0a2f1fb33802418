#include "HttpRequest.h"

#include <QRegularExpression>

#include <algorithm>

QByteArray RequestHead::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool parseHead(const QByteArray& head, RequestHead& request)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || first[0].isEmpty() || first[1].isEmpty() || !first[2].startsWith("HTTP/1."))
        return false;
    request.method = first[0];
    request.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    return true;
}

RequestReader::State RequestReader::feed(QByteArrayView bytes)
{
    if (m_state == State::Refused)
        return m_state;
    const qsizetype before = m_buffer.size();
    m_buffer.append(bytes);
    if (m_state == State::Head) {
        m_state = readHead(before);
        if (m_state != State::Body)
            return m_state;
    }
    // Bytes past the declared length are refused even when the request was complete before them, so that
    // a request reads the same however its bytes were split into packets.
    if (m_buffer.size() > m_length)
        return refuse(400, QStringLiteral("the body is longer than its length"));
    m_state = m_buffer.size() == m_length ? State::Complete : State::Body;
    return m_state;
}

RequestReader::State RequestReader::readHead(qsizetype scanned)
{
    // The end may have begun in the bytes before: look again from three bytes back, not from the start,
    // so that a head dripped byte by byte costs no more than one sent at once.
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", std::max<qsizetype>(0, scanned - 3));
    // An end arriving now would start past the limit: refused without waiting for it.
    if (end > MaxHeadSize || (end < 0 && m_buffer.size() - 3 > MaxHeadSize))
        return refuse(431, QStringLiteral("the request's header is too large"));
    if (end < 0)
        return State::Head;
    if (!parseHead(m_buffer.left(end), m_head))
        return refuse(400, QStringLiteral("not an HTTP request"));
    m_buffer.remove(0, end + 4);
    if (m_head.method != "POST")
        return State::Body;
    bool known = false;
    m_length = m_head.header("Content-Length").toLongLong(&known);
    if (!known || m_length < 0 || !m_head.header("Transfer-Encoding").isEmpty())
        return refuse(411, QStringLiteral("the body's length must be given"));
    // Refused before the body arrives: nothing of it is kept.
    if (m_length > m_maxBodySize)
        return refuse(413, QStringLiteral("the image is larger than %1 bytes").arg(m_maxBodySize));
    return State::Body;
}

RequestReader::State RequestReader::refuse(int status, const QString& reason)
{
    m_status = status;
    m_reason = reason;
    m_buffer.clear();
    m_state = State::Refused;
    return m_state;
}

QByteArray multipartBoundary(const QByteArray& contentType)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^multipart/form-data;.*\bboundary="?([^";]+)"?)re"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(QString::fromLatin1(contentType)).captured(1).toLatin1();
}

namespace {

// Whether a part's header lines give it the name "file".
bool namesFile(const QByteArray& partHeaders)
{
    static const QRegularExpression name(
        QStringLiteral(R"(^content-disposition:[^\r\n]*;\s*name="file"(;|\s|$))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return name.match(QString::fromLatin1(partHeaders)).hasMatch();
}

} // namespace

QByteArrayView findFilePart(const QByteArray& body, const QByteArray& boundary)
{
    if (boundary.isEmpty())
        return {};
    const QByteArray delimiter = "--" + boundary;
    const QByteArray lineDelimiter = "\r\n" + delimiter;
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf(lineDelimiter);
    if (at < 0)
        return {};
    at = body.indexOf(delimiter, at) + delimiter.size();
    // Each part: the end of its delimiter line, its header lines, a blank line, its content up to the next
    // delimiter line. After the last, the delimiter is followed by "--" instead.
    while (QByteArrayView(body).sliced(at).startsWith("\r\n")) {
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype contentEnd = body.indexOf(lineDelimiter, at);
        // A part needs its blank line before the next delimiter line; without either the body is cut short
        // or malformed, and a content reaching over a delimiter would belong to more than one part.
        if (headersEnd < 0 || contentEnd < headersEnd + 4)
            return {};
        const qsizetype contentStart = headersEnd + 4;
        if (namesFile(body.mid(at + 2, std::max<qsizetype>(0, headersEnd - at - 2))))
            return QByteArrayView(body).sliced(contentStart, contentEnd - contentStart);
        at = contentEnd + lineDelimiter.size();
    }
    return {};
}
