#include "UnixSocketExchange.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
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
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        && !(errno == EINPROGRESS && ready(fd, POLLOUT, timeoutMs)))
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
