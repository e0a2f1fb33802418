#include "UnixSocketExchange.h"

#include "platform/UnixSocket.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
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
    // Sway keeps a queue of three waiting connections; a full one is waited for.
    const FileDescriptor socket(connectUnixSocket(QFile::encodeName(path).toStdString(), timeoutMs));
    const int fd = socket.get();
    if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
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
