#include "UnixSocketExchange.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool ready(int fd, short events, int timeoutMs)
{
    pollfd watched { fd, events, 0 };
    int result;
    do
        result = ::poll(&watched, 1, timeoutMs);
    while (result < 0 && errno == EINTR);
    return result > 0;
}

} // namespace

std::optional<QByteArray> exchangeOverSocket(const QString& path, const QByteArray& request, int timeoutMs,
    qsizetype largest, const std::function<bool(const QByteArray&)>& whole)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || std::size_t(name.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    // A server whose queue of waiting connections is full (sway keeps three) makes a blocking connect wait
    // for room, up to the send timeout; a non-blocking one would fail at once.
    const timeval limit { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    int connected;
    do
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (connected != 0 && errno == EINTR);
    if (connected != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
        return std::nullopt;
    for (qsizetype sent = 0; sent < request.size();) {
        if (!ready(fd, POLLOUT, timeoutMs))
            return std::nullopt;
        const ssize_t written
            = ::send(fd, request.constData() + sent, std::size_t(request.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return std::nullopt;
        sent += written > 0 ? written : 0;
    }
    QByteArray answer;
    char buffer[64 * 1024];
    while (!(whole && whole(answer))) {
        if (!ready(fd, POLLIN, timeoutMs))
            return whole ? std::nullopt : std::optional<QByteArray>(answer);
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got == 0)
            return whole ? std::nullopt : std::optional<QByteArray>(answer);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return std::nullopt;
        }
        answer.append(buffer, got);
        if (answer.size() > largest)
            return std::nullopt;
    }
    return answer;
}
