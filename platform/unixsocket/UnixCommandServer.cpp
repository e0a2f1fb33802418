#include "UnixCommandServer.h"

#include "RequestParser.h"
#include "platform/InstanceClient.h"
#include "platform/InstanceProtocol.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcChannel, "lumetra.channel", QtWarningMsg)

struct UnixCommandServer::Client
{
    quint64 serial = 0;
    int fd = -1;
    RequestParser parser;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> idle;
    // Handed to the handler: nothing more is read, and the answer comes from the reply.
    bool busy = false;
};

UnixCommandServer::UnixCommandServer(QString socketPath, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath))
{ }

UnixCommandServer::~UnixCommandServer()
{
    close();
    for (auto& client : m_clients)
        ::close(client->fd);
}

bool UnixCommandServer::listen(InstanceHandler handler)
{
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty()) {
        const std::string folder = InstanceClient::runtimeDirectory();
        if (folder.empty())
            return false;
        m_path = QString::fromStdString(InstanceClient::socketPath(folder));
    }
    const QByteArray path = m_path.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof(address.sun_path)) {
        qCWarning(lcChannel) << "socket path too long:" << m_path;
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only the running copy holds the single-instance lock, so a socket file still there is a dead copy's.
    ::unlink(path.constData());
    // The socket is born with mode 0600: no moment in which another user could connect.
    const mode_t previous = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(previous);
    if (!bound || ::listen(fd, 16) != 0) {
        qCWarning(lcChannel) << "cannot listen on" << m_path << std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_handler = std::move(handler);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UnixCommandServer::acceptClients);
    return true;
}

void UnixCommandServer::close()
{
    if (m_fd < 0)
        return;
    m_notifier.reset();
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.toLocal8Bit().constData());
}

void UnixCommandServer::acceptClients()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto client = std::make_unique<Client>();
        Client* raw = client.get();
        raw->serial = ++m_serials;
        raw->fd = fd;
        raw->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { readClient(raw); });
        raw->idle = std::make_unique<QTimer>();
        raw->idle->setSingleShot(true);
        raw->idle->setInterval(InstanceProtocol::IdleTimeoutMs);
        connect(raw->idle.get(), &QTimer::timeout, this, [this, raw] { answer(raw, 0); });
        raw->idle->start();
        m_clients.push_back(std::move(client));
    }
}

void UnixCommandServer::readClient(Client* client)
{
    if (client->busy)
        return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(client->fd, chunk, sizeof(chunk), 0);
        if (n > 0) {
            if (client->parser.feed(chunk, std::size_t(n)) != RequestParser::State::NeedMore)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of the client's data: a connection that sent nothing was only looking for the running copy;
        // a request cut short is answered 0 in case the client still listens.
        if (!client->parser.started())
            drop(client);
        else
            answer(client, 0);
        return;
    }
    if (client->parser.state() == RequestParser::State::Refused)
        answer(client, 0);
    else
        dispatch(client);
}

void UnixCommandServer::dispatch(Client* client)
{
    // The request may take long to carry out (a countdown, a selection, a message box): this client stays
    // untouched meanwhile, until the reply is sent. A reply sent once the server or the client has gone
    // goes nowhere.
    client->busy = true;
    client->idle->stop();
    client->notifier->setEnabled(false);
    auto reply
        = std::make_shared<InstanceReply>([server = QPointer<UnixCommandServer>(this),
                                              serial = client->serial](qint32 value, const QByteArray& text) {
              if (!server)
                  return;
              const auto found = std::find_if(server->m_clients.cbegin(), server->m_clients.cend(),
                  [serial](const auto& c) { return c->serial == serial; });
              if (found == server->m_clients.cend())
                  return;
              (*found)->busy = false;
              server->answer(found->get(), value, text);
          });
    if (m_handler)
        m_handler(client->parser.request(), std::move(reply));
}

void UnixCommandServer::answer(Client* client, qint32 result, const QByteArray& text)
{
    if (client->busy)
        return;
    const quint32 value = quint32(result);
    QByteArray bytes;
    bytes.reserve(4 + text.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char(uchar(value >> shift)));
    bytes.append(text);
    // The socket is blocking for this one write: the text is short, and a client that has gone away simply
    // misses it (the write fails at once).
    const int flags = ::fcntl(client->fd, F_GETFL);
    ::fcntl(client->fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval limit { 1, 0 };
    ::setsockopt(client->fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::send(
            client->fd, bytes.constData() + written, std::size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    drop(client);
}

void UnixCommandServer::drop(Client* client)
{
    client->notifier->setEnabled(false);
    client->idle->stop();
    ::close(client->fd);
    // Deleted later: this may run inside a slot of the client's own notifier or timer.
    auto it = std::find_if(
        m_clients.begin(), m_clients.end(), [client](const auto& c) { return c.get() == client; });
    if (it == m_clients.end())
        return;
    std::unique_ptr<Client> owned = std::move(*it);
    m_clients.erase(it);
    owned->notifier.release()->deleteLater();
    owned->idle.release()->deleteLater();
}
