#include "PortalRequest.h"

#include <QDBusServiceWatcher>
#include <QTimer>

namespace {

const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

bool PortalRequest::offers(const QString& interface)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage probe = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    probe << interface << QStringLiteral("version");
    return bus.call(probe, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

PortalRequest::PortalRequest(QDBusConnection bus) : m_bus(std::move(bus))
{
    static int requests = 0;
    m_token = QStringLiteral("lumetra%1").arg(++requests);
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    m_path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, m_token);
    m_bus.connect(Service, m_path, RequestInterface, QStringLiteral("Response"), this,
        SLOT(onResponse(uint, QVariantMap)));
}

PortalRequest::~PortalRequest()
{
    m_bus.disconnect(Service, m_path, RequestInterface, QStringLiteral("Response"), this,
        SLOT(onResponse(uint, QVariantMap)));
}

bool PortalRequest::send(const QDBusMessage& call, int timeoutMs, QString* error)
{
    const QDBusMessage asked = m_bus.call(call, QDBus::Block, 10000);
    if (asked.type() != QDBusMessage::ReplyMessage) {
        *error = asked.errorMessage();
        return false;
    }
    QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
    // A portal that dies mid-request never answers: no waiting out the timeout for it.
    QDBusServiceWatcher watcher(Service, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, this, &PortalRequest::onPortalGone);
    if (m_code == NotAnswered)
        m_loop.exec();
    return true;
}

bool PortalRequest::answered(QString* error, const QString& failure) const
{
    switch (m_code) {
    case Answered:
        return true;
    case Cancelled:
        error->clear();
        return false;
    case NotAnswered:
        *error = QStringLiteral("the desktop portal did not answer in time");
        return false;
    case PortalGone:
        *error = QStringLiteral("the desktop portal stopped before it answered");
        return false;
    default:
        *error = failure;
        return false;
    }
}

void PortalRequest::onPortalGone()
{
    if (m_code == NotAnswered)
        m_code = PortalGone;
    m_loop.quit();
}

void PortalRequest::onResponse(uint response, const QVariantMap& results)
{
    m_code = response <= Failed ? Code(response) : Failed;
    m_results = results;
    m_loop.quit();
}
