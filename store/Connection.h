#pragma once

#include "HttpRequest.h"
#include "StoreServer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// The status line and header fields of an answer of `length` bytes, after which the connection closes.
QByteArray answerHead(int status, const QByteArray& type, qsizetype length);
// The body of an error answer: {"status":"error","message":"…"}.
QByteArray errorJson(const QString& message);

// One connection: one request read with its limits checked early and its deadlines kept, one answer, then
// closed.
class Connection final : public QObject
{
public:
    Connection(QTcpSocket* socket, const StoreServer::Options& options, QObject* parent);

private:
    void read();
    void headRead();
    void expire();
    void handle();
    void storeImage();
    void serveImage();
    // The start of the addresses handed out.
    QString publicBase() const;
    void answer(int status, const QByteArray& body, const QByteArray& type = "application/json");
    void fail(int status, const QString& message) { answer(status, errorJson(message)); }
    // The time a transfer of `bytes` may take at the slowest rate given time, and never less than the
    // request timeout.
    int allowanceMs(qint64 bytes) const;

    QTcpSocket* m_socket;
    const StoreServer::Options& m_options;
    RequestReader m_reader;
    QElapsedTimer m_age;
    QTimer m_idle;
    QTimer m_deadline;
    bool m_answered = false;
};
