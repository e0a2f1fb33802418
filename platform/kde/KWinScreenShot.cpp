/*
 * Takes screenshots through KWin's ScreenShot2 interface on the session bus. offered() checks that
 * the service is registered and that introspecting its path lists the interface. captureScreen()
 * only fills in the output and options and hands over to capture(). capture() opens a pipe, drains
 * its read end on a second thread, passes the write end with a blocking call, and then checks the
 * reported width, height, stride and format against the bytes received before it converts them to
 * RGB32.
 */
#include "KWinScreenShot.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

const QString Service = QStringLiteral("org.kde.KWin");
const QString Path = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString Interface = QStringLiteral("org.kde.KWin.ScreenShot2");

// Reads the pipe to its end; KWin may write before it answers, so this runs beside the call.
QByteArray drain(int fd)
{
    QByteArray data;
    char chunk[1 << 16];
    for (;;) {
        // The ten-second limit applies to each wait for more data, so a writer that keeps sending
        // can take longer in total.
        pollfd ready { fd, POLLIN, 0 };
        // A KWin that never closes its end must not hold the program: ten seconds at most.
        const int polled = ::poll(&ready, 1, 10000);
        if (polled < 0 && errno == EINTR)
            continue;
        // Zero is a timeout and a negative value any other poll error; either way the bytes read
        // so far are returned.
        if (polled <= 0)
            break;
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        // A read of zero means every write end is closed: ours is closed right after the call is
        // built, and KWin's once it has written.
        if (n <= 0)
            break;
        data.append(chunk, n);
    }
    return data;
}

} // namespace

bool KWinScreenShot::offered()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Service).value())
        return false;
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // A KWin that is registered but lacks ScreenShot2 answers, but its introspection text does not
    // name the interface, so this gives false.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(introspect, QDBus::Block, 2000);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()
        && answer.arguments().first().toString().contains(Interface);
}

QImage KWinScreenShot::captureScreen(const QString& output, bool pointer, Outcome* outcome, QString* error)
{
    return capture(QStringLiteral("CaptureScreen"), { output },
        { { QStringLiteral("include-cursor"), pointer }, { QStringLiteral("native-resolution"), true } },
        outcome, error);
}

QImage KWinScreenShot::capture(const QString& method, const QVariantList& arguments,
    const QVariantMap& options, Outcome* outcome, QString* error)
{
    *outcome = Outcome::Failed;
    int fds[2];
    // O_CLOEXEC keeps child processes from inheriting the write end, which would hold the pipe
    // open and leave drain() waiting until its timeout.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe for KWin's screenshot");
        return {};
    }
    QByteArray data;
    // The reader must run before the blocking call. If KWin fills the pipe buffer and nobody
    // reads, its write stalls and the call times out. `data` is captured by reference and is read
    // only after join().
    std::thread reader([&data, fd = fds[0]] { data = drain(fd); });
    QDBusMessage answer;
    {
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, method);
        // The message keeps its own copy of the write end: ours goes now, KWin's once it has written.
        call.setArguments(arguments);
        call << options << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        ::close(fds[1]);
        answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }
    reader.join();
    ::close(fds[0]);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        // Only this error name marks a refusal; any other error leaves the outcome at Failed.
        if (answer.errorName().endsWith(QLatin1String(".NoAuthorized")))
            *outcome = Outcome::Refused;
        *error = QStringLiteral("KWin took no screenshot: %1").arg(answer.errorMessage());
        return {};
    }
    // The first reply argument is a string-to-variant map, which can arrive either still wrapped
    // in a QDBusArgument or already converted.
    const QVariant reply = answer.arguments().value(0);
    const QVariantMap results = reply.canConvert<QDBusArgument>()
        ? qdbus_cast<QVariantMap>(reply.value<QDBusArgument>())
        : reply.toMap();
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    // The stride must cover four bytes per pixel, and the size product is computed in 64 bits. For
    // example, 1920×1080 with stride 7680 needs at least 8294400 bytes.
    if (width <= 0 || height <= 0 || stride < width * 4 || qint64(data.size()) < qint64(stride) * height
        || format <= QImage::Format_Invalid || format >= QImage::NImageFormats) {
        *error = QStringLiteral("KWin's screenshot came incomplete");
        return {};
    }
    // This wraps the pipe's bytes without copying them, then converts them to RGB32.
    const QImage shared(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format);
    *outcome = Outcome::Taken;
    return shared.convertToFormat(QImage::Format_RGB32);
}
