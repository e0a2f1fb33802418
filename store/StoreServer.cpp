#include "StoreServer.h"

#include "Connection.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTcpSocket>
#include <QTimer>

namespace {

// What a client's connections are counted under: its IPv4 address, or the /64 network of an IPv6 one, as
// one IPv6 host commonly has a whole /64 to take source addresses from.
QByteArray clientKey(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        return '4' + QByteArray::number(ipv4);
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    return '6' + QByteArray(reinterpret_cast<const char*>(ipv6.c), 8);
}

void turnAway(QTcpSocket* socket, int timeoutMs)
{
    const QByteArray body = errorJson(QStringLiteral("the store is busy: try again later"));
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A client that does not even take this answer does not keep its socket either.
    QTimer::singleShot(timeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->write(answerHead(503, "application/json", body.size()) + body);
    socket->disconnectFromHost();
}

} // namespace

StoreServer::StoreServer(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    QImageReader::setAllocationLimit(m_options.imageMemoryMiB);
    connect(&m_server, &QTcpServer::newConnection, this, &StoreServer::acceptConnections);
}

bool StoreServer::listen(const QHostAddress& address, quint16 port, QString* error)
{
    const QFileInfo folder(m_options.folder);
    if (!folder.isDir() || !folder.isWritable()) {
        *error = QStringLiteral("%1 is not a folder this program can write to").arg(m_options.folder);
        return false;
    }
    if (!m_server.listen(address, port)) {
        *error = m_server.errorString();
        return false;
    }
    return true;
}

bool StoreServer::admits(const QByteArray& client) const
{
    const int held = m_byClient.value(client);
    if (m_connections >= m_options.maxConnections || held >= m_options.maxConnectionsPerClient)
        return false;
    return held == 0 || m_connections < m_options.maxConnections - m_options.reservedConnections;
}

void StoreServer::acceptConnections()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QByteArray client = clientKey(socket->peerAddress());
        if (!admits(client)) {
            turnAway(socket, m_options.headTimeoutMs);
            continue;
        }
        ++m_connections;
        ++m_byClient[client];
        auto connection = new Connection(socket, m_options, this);
        connect(connection, &QObject::destroyed, this, [this, client] {
            --m_connections;
            if (--m_byClient[client] == 0)
                m_byClient.remove(client);
        });
    }
}
