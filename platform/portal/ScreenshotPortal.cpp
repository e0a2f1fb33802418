#include "ScreenshotPortal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.Screenshot");

// Hears the one answer of a portal request.
class Response final : public QObject
{
    Q_OBJECT
public:
    uint code = 3; // not answered
    QVariantMap results;
    QEventLoop loop;

public slots:
    void onResponse(uint response, const QVariantMap& values)
    {
        code = response;
        results = values;
        loop.quit();
    }
};

} // namespace

bool ScreenshotPortal::available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage probe = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    probe << Interface << QStringLiteral("version");
    const QDBusMessage answer = bus.call(probe, QDBus::Block, 5000);
    return answer.type() == QDBusMessage::ReplyMessage;
}

QImage ScreenshotPortal::take(QString* error, int timeoutMs, bool interactive)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("there is no session bus to reach the desktop portal");
        return {};
    }
    // The request's object path follows from our name and a token of ours: listen there before asking.
    static int requests = 0;
    const QString token = QStringLiteral("lumetra%1").arg(++requests);
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString request
        = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    Response response;
    bus.connect(Service, request, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), &response, SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call
        = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Screenshot"));
    const QVariantMap options { { QStringLiteral("handle_token"), token },
        { QStringLiteral("interactive"), interactive }, { QStringLiteral("modal"), interactive } };
    call << QString() << options;
    const QDBusMessage asked = bus.call(call, QDBus::Block, 10000);
    if (asked.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("the desktop portal takes no screenshots: %1").arg(asked.errorMessage());
        return {};
    }
    QTimer::singleShot(timeoutMs, &response.loop, &QEventLoop::quit);
    if (response.code == 3)
        response.loop.exec();
    bus.disconnect(Service, request, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), &response, SLOT(onResponse(uint, QVariantMap)));
    switch (response.code) {
    case 0:
        break;
    case 1:
        error->clear();
        return {};
    case 3:
        *error = QStringLiteral("the desktop portal did not answer in time");
        return {};
    default:
        *error = QStringLiteral("the desktop portal could not take the screenshot");
        return {};
    }
    const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
    const QString file = uri.toLocalFile();
    if (!uri.isLocalFile() || file.isEmpty()) {
        *error = QStringLiteral("the desktop portal named no file for the screenshot");
        return {};
    }
    QImageReader reader(file);
    QImage picture = reader.read();
    // The picture is ours now; the portal's copy goes, read or not.
    QFile::remove(file);
    if (picture.isNull())
        *error = QStringLiteral("the desktop portal's file %1 is no picture: %2")
                     .arg(file, reader.errorString());
    return picture;
}

#include "ScreenshotPortal.moc"
