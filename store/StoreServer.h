#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

// A small image store: takes PNG files posted as multipart/form-data to /image, keeps each under an
// unguessable name in one folder and serves them back by GET. Every answer closes its connection.
class StoreServer final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString folder;
        // Bodies beyond this are refused before they are read.
        qint64 maxBodySize = 32 * 1024 * 1024;
        // The start of every address handed out ("https://images.example.org"); empty: "http://" and the
        // host the client asked for.
        QString publicUrl;
        // Connections beyond this many at a time are turned away (503), so that memory stays bounded.
        int maxConnections = 32;
        // One client holds at most this many of them: one IPv4 address, or one IPv6 /64 network.
        int maxConnectionsPerClient = 8;
        // The last this many go only to clients that hold none yet, so that a few cannot take them all.
        int reservedConnections = 8;
        // A request's head must have arrived this long after the connection was taken...
        int headTimeoutMs = 10000;
        // ...and the whole request this long after, or longer when its declared length needs more time at
        // minTransferRate. Late requests are answered 408.
        int requestTimeoutMs = 20000;
        // The slowest transfer given time, in bytes a second: a request's body, and an answer being taken.
        qint64 minTransferRate = 64 * 1024;
        // A connection that sends nothing for this long is closed.
        int idleTimeoutMs = 30000;
        // Pictures with more pixels are refused without being decoded.
        qint64 maxImagePixels = qint64(1) << 28;
        // The memory the decoding of one picture may take, in MiB.
        int imageMemoryMiB = 256;
    };

    // Sets the picture decoder's memory limit, which holds for the whole program.
    explicit StoreServer(Options options, QObject* parent = nullptr);

    // False with `error` filled in when the address cannot be taken or the folder is not writable.
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const { return m_server.serverPort(); }
    const Options& options() const { return m_options; }
    // The connections open now.
    int connections() const { return m_connections; }

private:
    void acceptConnections();
    bool admits(const QByteArray& client) const;

    Options m_options;
    QTcpServer m_server;
    int m_connections = 0;
    // The connections open now by client (see clientKey() in the source), only those with any.
    QHash<QByteArray, int> m_byClient;
};
