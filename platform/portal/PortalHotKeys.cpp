#include "PortalHotKeys.h"

#include "PortalRequest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcShortcuts, "lumetra.shortcuts", QtWarningMsg)

namespace {

const QString Interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Our one shortcut's id; the desktop keeps its binding under it from one start to the next.
const QString CaptureShortcut = QStringLiteral("capture");
constexpr int SessionTimeoutMs = 30000;
// The desktop asks the user to confirm the binding: a person's time.
constexpr int BindTimeoutMs = 300000;

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

bool PortalHotKeys::available()
{
    return PortalRequest::offers(Interface);
}

PortalHotKeys::PortalHotKeys(std::unique_ptr<HotKeys> byHand) : m_byHand(std::move(byHand))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The signal's arguments are matched by type name: the path's type must be known first, or no press is
    // ever delivered.
    qRegisterMetaType<QDBusObjectPath>();
    if (!QDBusConnection::sessionBus().connect(PortalRequest::Service, PortalRequest::Path, Interface,
            QStringLiteral("Activated"), this,
            SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap))))
        qCWarning(lcShortcuts) << "global shortcuts: presses cannot be heard";
}

PortalHotKeys::~PortalHotKeys()
{
    closeSession();
}

quint32 PortalHotKeys::atom(const QString& name)
{
    return m_byHand->atom(name);
}

QString PortalHotKeys::desktopBinding(quint32 modifiers, quint32 virtualKey, const QString& command) const
{
    return m_byHand->desktopBinding(modifiers, virtualKey, command);
}

QString PortalHotKeys::triggerOf(quint32 modifiers, quint32 virtualKey)
{
    const QString key = keyName(virtualKey);
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (modifiers & ModControl)
        parts << QStringLiteral("CTRL");
    if (modifiers & ModAlt)
        parts << QStringLiteral("ALT");
    if (modifiers & ModShift)
        parts << QStringLiteral("SHIFT");
    return (parts << key).join(u'+');
}

bool PortalHotKeys::openSession(const QList<PortalShortcut>& shortcuts, QString* error)
{
    static int sessions = 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    PortalRequest request(bus);
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::Service, PortalRequest::Path, Interface, QStringLiteral("CreateSession"));
    // KDE's portal of Plasma 5.27 binds the shortcuts an early form of the interface gave here, and binds
    // nothing at BindShortcuts; the portals that follow the interface's final form ignore them here.
    call << QVariantMap { { QStringLiteral("handle_token"), request.token() },
        { QStringLiteral("session_handle_token"), QStringLiteral("lumetra_session%1").arg(++sessions) },
        { QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts) } };
    if (!request.send(call, SessionTimeoutMs, error))
        return false;
    if (request.code() != PortalRequest::Answered) {
        *error = QStringLiteral("no session for global shortcuts");
        return false;
    }
    // Older portals give the session's path as a string, newer ones as an object path.
    const QVariant handle = request.results().value(QStringLiteral("session_handle"));
    m_session
        = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    return !m_session.isEmpty();
}

void PortalHotKeys::closeSession()
{
    if (m_session.isEmpty())
        return;
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(PortalRequest::Service, m_session,
        QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    m_session.clear();
    m_id = 0;
}

bool PortalHotKeys::registerHotKey(quint32 id, quint32 modifiers, quint32 virtualKey)
{
    const QString trigger = triggerOf(modifiers, virtualKey);
    if (trigger.isEmpty())
        return false;
    // A session binds once: a new key needs a new session.
    closeSession();
    const QList<PortalShortcut> shortcuts { { CaptureShortcut,
        { { QStringLiteral("description"), QStringLiteral("Capture the screen") },
            { QStringLiteral("preferred_trigger"), trigger } } } };
    QString error;
    if (!openSession(shortcuts, &error)) {
        qCWarning(lcShortcuts).noquote() << "global shortcuts:" << error;
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    PortalRequest request(bus);
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::Service, PortalRequest::Path, Interface, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap { { QStringLiteral("handle_token"), request.token() } };
    if (!request.send(call, BindTimeoutMs, &error) || request.code() != PortalRequest::Answered) {
        qCWarning(lcShortcuts).noquote() << "global shortcuts: the desktop did not bind" << trigger << error;
        closeSession();
        return false;
    }
    // An answer that does not list the shortcut bound nothing: the key is bound by hand instead.
    if (!bindsCapture(request.results())) {
        qCWarning(lcShortcuts).noquote()
            << "global shortcuts: the desktop answered but bound nothing for" << trigger;
        closeSession();
        return false;
    }
    m_id = id;
    return true;
}

bool PortalHotKeys::bindsCapture(const QVariantMap& results)
{
    const QVariant listed = results.value(QStringLiteral("shortcuts"));
    QList<PortalShortcut> bound;
    if (listed.canConvert<QDBusArgument>())
        bound = qdbus_cast<QList<PortalShortcut>>(listed.value<QDBusArgument>());
    else
        bound = listed.value<QList<PortalShortcut>>();
    return std::any_of(bound.cbegin(), bound.cend(),
        [](const PortalShortcut& shortcut) { return shortcut.id == CaptureShortcut; });
}

void PortalHotKeys::unregisterHotKey(quint32 id)
{
    if (id == m_id)
        closeSession();
}

void PortalHotKeys::onActivated(
    const QDBusObjectPath& session, const QString& shortcut, qulonglong, const QVariantMap&)
{
    if (m_id != 0 && session.path() == m_session && shortcut == CaptureShortcut)
        pressed(m_id);
}
