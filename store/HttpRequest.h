#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

// The request line and header fields of an HTTP/1.x request.
struct RequestHead
{
    QByteArray method;
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first field of that name, whatever its case; empty when there is none.
    QByteArray header(QByteArrayView name) const;
};

// Request line and header lines, without the blank line that ends them; false when they are not HTTP/1.x.
bool parseHead(const QByteArray& head, RequestHead& request);

// Reads one request from a connection's bytes as they arrive: the head, then a body of exactly the length
// the head declares. What would be refused anyway is refused as soon as the head shows it, before the body
// is read.
class RequestReader
{
public:
    enum class State { Head, Body, Complete, Refused };

    // Heads longer than this are refused (431).
    static constexpr qsizetype MaxHeadSize = 16 * 1024;

    explicit RequestReader(qint64 maxBodySize) : m_maxBodySize(maxBodySize) { }

    // Takes the next bytes received and says where the request stands after them.
    State feed(QByteArrayView bytes);
    State state() const { return m_state; }
    // From Body on.
    const RequestHead& head() const { return m_head; }
    qint64 contentLength() const { return m_length; }
    // Complete: the whole body, exactly contentLength() bytes.
    const QByteArray& body() const { return m_buffer; }
    // Refused: the status to answer and why.
    int status() const { return m_status; }
    const QString& reason() const { return m_reason; }

private:
    State readHead(qsizetype scanned);
    State refuse(int status, const QString& reason);

    qint64 m_maxBodySize;
    State m_state = State::Head;
    // The head's bytes until it is complete, then the body's.
    QByteArray m_buffer;
    RequestHead m_head;
    qint64 m_length = 0;
    int m_status = 0;
    QString m_reason;
};

// The boundary a multipart/form-data Content-Type names; empty for another type or when it names none.
QByteArray multipartBoundary(const QByteArray& contentType);

// The content of the part named "file" in a multipart/form-data body, as a view into `body`; a null view
// when there is none or the body ends before the part does.
QByteArrayView findFilePart(const QByteArray& body, const QByteArray& boundary);
