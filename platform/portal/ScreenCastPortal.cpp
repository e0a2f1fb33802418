#include "ScreenCastPortal.h"

#include "PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcScreenCast, "lumetra.screencast", QtWarningMsg)

namespace {

const QString Interface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");

constexpr uint MonitorSource = 1;
constexpr uint PointerHidden = 1;
constexpr uint PointerEmbedded = 2;
constexpr uint PointerMetadata = 4;
// Kept until the user revokes it, across restarts of the program.
constexpr uint PersistUntilRevoked = 2;

QPoint pairOf(const QVariant& value)
{
    int first = 0, second = 0;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        argument.beginStructure();
        argument >> first >> second;
        argument.endStructure();
    }
    return QPoint(first, second);
}

// The first stream of the answer to Start: a(ua{sv}).
std::optional<ScreenCastPortal::Stream> firstStream(const QVariant& streams)
{
    if (!streams.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    std::optional<ScreenCastPortal::Stream> found;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        if (found)
            continue;
        found = ScreenCastPortal::Stream {};
        found->node = node;
        const QPoint size = pairOf(properties.value(QStringLiteral("size")));
        if (size.x() > 0 && size.y() > 0)
            found->area
                = QRect(pairOf(properties.value(QStringLiteral("position"))), QSize(size.x(), size.y()));
    }
    argument.endArray();
    return found;
}

} // namespace

bool ScreenCastPortal::available()
{
    return PortalRequest::offers(Interface);
}

uint ScreenCastPortal::pointerMode(uint offered, bool pointer)
{
    if (!pointer)
        return PointerHidden;
    // Beside the pictures where the desktop can: KWin 5.27 has crashed drawing a moving pointer in.
    if (offered & PointerMetadata)
        return PointerMetadata;
    // A desktop that does not say what it offers is asked for the oldest way.
    if ((offered & PointerEmbedded) || offered == 0)
        return PointerEmbedded;
    return PointerHidden;
}

uint ScreenCastPortal::offeredPointerModes() const
{
    QDBusMessage get = QDBusMessage::createMethodCall(PortalRequest::Service, PortalRequest::Path,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << Interface << QStringLiteral("AvailableCursorModes");
    const QDBusMessage answer = m_bus.call(get, QDBus::Block, 5000);
    return answer.type() == QDBusMessage::ReplyMessage
        ? answer.arguments().value(0).value<QDBusVariant>().variant().toUInt()
        : 0;
}

ScreenCastPortal::ScreenCastPortal() : m_bus(QDBusConnection::sessionBus()) { }

ScreenCastPortal::~ScreenCastPortal()
{
    close();
}

std::optional<QVariantMap> ScreenCastPortal::ask(
    const QString& method, const QVariantList& arguments, QVariantMap options, int timeoutMs, QString* error)
{
    PortalRequest request(m_bus);
    options.insert(QStringLiteral("handle_token"), request.token());
    QDBusMessage call
        = QDBusMessage::createMethodCall(PortalRequest::Service, PortalRequest::Path, Interface, method);
    call.setArguments(arguments + QVariantList { options });
    QString refusal;
    if (!request.send(call, timeoutMs, &refusal)) {
        *error = QStringLiteral("the desktop portal does not stream the screen: %1").arg(refusal);
        return std::nullopt;
    }
    if (!request.answered(error, QStringLiteral("the desktop portal could not stream the screen")))
        return std::nullopt;
    return request.results();
}

std::optional<ScreenCastPortal::Stream> ScreenCastPortal::start(
    const QString& restoreToken, bool pointer, int timeoutMs, QString* error)
{
    bool tokenRefused = false;
    auto stream = startOnce(restoreToken, pointer, timeoutMs, error, &tokenRefused);
    if (!stream && tokenRefused) {
        qCInfo(lcScreenCast) << "the desktop no longer takes the stored restore token; asking again";
        stream = startOnce(QString(), pointer, timeoutMs, error, &tokenRefused);
    }
    return stream;
}

std::optional<ScreenCastPortal::Stream> ScreenCastPortal::startOnce(
    const QString& restoreToken, bool pointer, int timeoutMs, QString* error, bool* tokenRefused)
{
    close();
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("there is no session bus to reach the desktop portal");
        return std::nullopt;
    }
    static int sessions = 0;
    const auto created = ask(QStringLiteral("CreateSession"), {},
        { { QStringLiteral("session_handle_token"), QStringLiteral("lumetra%1").arg(++sessions) } },
        timeoutMs, error);
    if (!created)
        return std::nullopt;
    m_session = created->value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty()) {
        *error = QStringLiteral("the desktop portal opened no session");
        return std::nullopt;
    }
    m_bus.connect(PortalRequest::Service, m_session, SessionInterface, QStringLiteral("Closed"), this,
        SLOT(onClosed()));
    const QDBusObjectPath session(m_session);
    QVariantMap sources { { QStringLiteral("types"), MonitorSource }, { QStringLiteral("multiple"), false },
        { QStringLiteral("cursor_mode"), pointerMode(pointer ? offeredPointerModes() : 0, pointer) },
        { QStringLiteral("persist_mode"), PersistUntilRevoked } };
    if (!restoreToken.isEmpty())
        sources.insert(QStringLiteral("restore_token"), restoreToken);
    if (!ask(QStringLiteral("SelectSources"), { QVariant::fromValue(session) }, sources, timeoutMs, error)) {
        *tokenRefused = !restoreToken.isEmpty() && !error->isEmpty();
        close();
        return std::nullopt;
    }
    const auto started
        = ask(QStringLiteral("Start"), { QVariant::fromValue(session), QString() }, {}, timeoutMs, error);
    auto stream = started ? firstStream(started->value(QStringLiteral("streams"))) : std::nullopt;
    if (!stream) {
        // A failure (not a cancel) right after a stored token most likely means the token.
        *tokenRefused = !restoreToken.isEmpty() && !error->isEmpty();
        if (started)
            *error = QStringLiteral("the desktop portal streams no monitor");
        close();
        return std::nullopt;
    }
    stream->restoreToken = started->value(QStringLiteral("restore_token")).toString();
    QDBusMessage remote = QDBusMessage::createMethodCall(
        PortalRequest::Service, PortalRequest::Path, Interface, QStringLiteral("OpenPipeWireRemote"));
    remote << QVariant::fromValue(session) << QVariantMap();
    const QDBusMessage answer = m_bus.call(remote, QDBus::Block, timeoutMs);
    const auto descriptor = answer.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (answer.type() != QDBusMessage::ReplyMessage || !descriptor.isValid()) {
        *error = QStringLiteral("the desktop portal gave no way to PipeWire: %1").arg(answer.errorMessage());
        close();
        return std::nullopt;
    }
    // The descriptor object closes its own copy.
    stream->pipeWireFd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    return stream;
}

void ScreenCastPortal::close()
{
    if (m_session.isEmpty())
        return;
    m_bus.disconnect(PortalRequest::Service, m_session, SessionInterface, QStringLiteral("Closed"), this,
        SLOT(onClosed()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::Service, m_session, SessionInterface, QStringLiteral("Close"));
    m_bus.call(call, QDBus::NoBlock);
    m_session.clear();
}

void ScreenCastPortal::onClosed()
{
    m_session.clear();
    emit closedByDesktop();
}
