#include "Connection.h"

#include "Upload.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace {

QByteArray jsonText(const QString& text)
{
    QByteArray escaped;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            escaped += "\\\"";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        case '/':
            // As many web services write it; readers turn it back into a slash.
            escaped += "\\/";
            break;
        default:
            if (uchar(c) < 0x20)
                escaped += QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                escaped += c;
        }
    }
    return escaped;
}

QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Internal Server Error";
    }
}

// An unguessable file name: 128 random bits, so that nobody finds an image without being given its address.
QString newImageName()
{
    const quint64 high = QRandomGenerator::system()->generate64();
    const quint64 low = QRandomGenerator::system()->generate64();
    return QStringLiteral("%1%2.png").arg(high, 16, 16, QLatin1Char('0')).arg(low, 16, 16, QLatin1Char('0'));
}

// Written under another name and renamed when complete: a half-written image is never served.
bool writeWhole(const QString& path, QByteArrayView bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that the system's reason is that of the write that failed.
    errno = 0;
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        && file.write(bytes.data(), bytes.size()) == bytes.size();
    const QString problem = errno ? qt_error_string(errno) : file.errorString();
    if (written && file.commit())
        return true;
    std::fprintf(stderr, "lumetra-store: cannot write %s: %s\n", qPrintable(path),
        qPrintable(written ? file.errorString() : problem));
    return false;
}

} // namespace

QByteArray answerHead(int status, const QByteArray& type, qsizetype length)
{
    // Every answer, JSON too, is to be taken for what its type says and never run as a page: a browser
    // opening a stored address gets a picture or nothing.
    return "HTTP/1.0 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(length)
        + "\r\nX-Content-Type-Options: nosniff\r\nContent-Security-Policy: default-src 'none'"
          "\r\nConnection: close\r\n\r\n";
}

QByteArray errorJson(const QString& message)
{
    return R"({"status":"error","message":")" + jsonText(message) + "\"}";
}

Connection::Connection(QTcpSocket* socket, const StoreServer::Options& options, QObject* parent)
    : QObject(parent), m_socket(socket), m_options(options), m_reader(options.maxBodySize)
{
    socket->setParent(this);
    m_age.start();
    m_idle.setSingleShot(true);
    m_idle.setInterval(options.idleTimeoutMs);
    m_deadline.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &Connection::expire);
    connect(&m_deadline, &QTimer::timeout, this, &Connection::expire);
    connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_idle.start();
    // Counted from the start, not from the last byte: a client dripping its head holds its slot no longer.
    m_deadline.start(options.headTimeoutMs);
}

void Connection::read()
{
    const QByteArray bytes = m_socket->readAll();
    if (m_answered)
        return;
    m_idle.start();
    const bool hadHead = m_reader.state() != RequestReader::State::Head;
    const RequestReader::State state = m_reader.feed(bytes);
    if (state == RequestReader::State::Refused) {
        fail(m_reader.status(), m_reader.reason());
        return;
    }
    if (!hadHead && state != RequestReader::State::Head)
        headRead();
    if (state == RequestReader::State::Complete)
        handle();
}

void Connection::headRead()
{
    // The whole request gets time in proportion to the length it declares: a large capture over a slow line
    // still arrives, a client dripping its body to hold the slot does not keep it.
    m_deadline.start(std::max(0, allowanceMs(m_reader.contentLength()) - int(m_age.elapsed())));
    if (m_reader.state() == RequestReader::State::Body
        && m_reader.head().header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
}

void Connection::expire()
{
    if (!m_answered) {
        // A 408 rather than a silent close: an honest client on a poor line learns why, and an answer this
        // small leaves at once, so the slot is free as soon as with a close.
        fail(408, QStringLiteral("the request took too long"));
        return;
    }
    // The answer is not being taken: the slot goes to someone who will take theirs.
    m_socket->abort();
    deleteLater();
}

int Connection::allowanceMs(qint64 bytes) const
{
    const double transfer
        = m_options.minTransferRate > 0 ? double(bytes) * 1000 / double(m_options.minTransferRate) : 0;
    return int(
        std::clamp(transfer, double(m_options.requestTimeoutMs), double(std::numeric_limits<int>::max())));
}

void Connection::handle()
{
    const RequestHead& head = m_reader.head();
    const bool upload = head.target == "/image";
    if (upload && head.method == "POST")
        storeImage();
    else if (upload)
        fail(405, QStringLiteral("images are posted here"));
    else if (head.method == "GET" || head.method == "HEAD")
        serveImage();
    else
        fail(405, QStringLiteral("only GET and POST are served"));
}

void Connection::storeImage()
{
    const UploadCheck upload = checkUpload(m_reader.head(), m_reader.body(), m_options.maxImagePixels);
    if (upload.status != 200) {
        fail(upload.status, upload.message);
        return;
    }
    const QString name = newImageName();
    if (!writeWhole(QDir(m_options.folder).filePath(name), upload.image)) {
        fail(500, QStringLiteral("the image could not be stored"));
        return;
    }
    std::printf("stored %s (%lld bytes)\n", qPrintable(name), static_cast<long long>(upload.image.size()));
    std::fflush(stdout);
    answer(200, R"({"status":"success","url":")" + jsonText(publicBase() + QLatin1Char('/') + name) + "\"}");
}

QString Connection::publicBase() const
{
    QString base = m_options.publicUrl;
    if (base.isEmpty()) {
        static const QRegularExpression sane(
            QStringLiteral(R"(^[A-Za-z0-9.\-]+(:\d+)?$|^\[[0-9A-Fa-f:.]+\](:\d+)?$)"));
        QString host = QString::fromLatin1(m_reader.head().header("Host"));
        if (!sane.match(host).hasMatch())
            host
                = QStringLiteral("%1:%2").arg(m_socket->localAddress().toString()).arg(m_socket->localPort());
        base = QStringLiteral("http://") + host;
    }
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

void Connection::serveImage()
{
    static const QRegularExpression stored(QStringLiteral(R"(^/([0-9a-f]{32}\.png)$)"));
    const auto match = stored.match(QString::fromLatin1(m_reader.head().target));
    QFile file(match.hasMatch() ? QDir(m_options.folder).filePath(match.captured(1)) : QString());
    if (!match.hasMatch() || !file.open(QIODevice::ReadOnly)) {
        fail(404, QStringLiteral("no such image"));
        return;
    }
    answer(200, file.readAll(), "image/png");
}

void Connection::answer(int status, const QByteArray& body, const QByteArray& type)
{
    if (m_answered)
        return;
    m_answered = true;
    m_idle.stop();
    const bool withBody = m_reader.head().method != "HEAD";
    m_socket->write(answerHead(status, type, body.size()));
    if (withBody)
        m_socket->write(body);
    // The answer too must be taken at the slowest rate given time, or the slot is freed without it.
    m_deadline.start(allowanceMs(withBody ? body.size() : 0));
    m_socket->disconnectFromHost();
}
