#include "ScreenshotPortal.h"

#include "PortalRequest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QImageReader>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString Interface = QStringLiteral("org.freedesktop.portal.Screenshot");

} // namespace

bool ScreenshotPortal::available()
{
    return PortalRequest::offers(Interface);
}

QImage ScreenshotPortal::take(QString* error, int timeoutMs, bool interactive)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("there is no session bus to reach the desktop portal");
        return {};
    }
    PortalRequest request(bus);
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::Service, PortalRequest::Path, Interface, QStringLiteral("Screenshot"));
    const QVariantMap options { { QStringLiteral("handle_token"), request.token() },
        { QStringLiteral("interactive"), interactive }, { QStringLiteral("modal"), interactive } };
    call << QString() << options;
    QString refusal;
    if (!request.send(call, timeoutMs, &refusal)) {
        *error = QStringLiteral("the desktop portal takes no screenshots: %1").arg(refusal);
        return {};
    }
    switch (request.code()) {
    case PortalRequest::Answered:
        break;
    case PortalRequest::Cancelled:
        error->clear();
        return {};
    case PortalRequest::NotAnswered:
        *error = QStringLiteral("the desktop portal did not answer in time");
        return {};
    default:
        *error = QStringLiteral("the desktop portal could not take the screenshot");
        return {};
    }
    const QUrl uri(request.results().value(QStringLiteral("uri")).toString());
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
