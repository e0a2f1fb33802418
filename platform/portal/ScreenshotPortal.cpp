#include "ScreenshotPortal.h"

#include "PortalRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <iterator>

namespace {

const QString Interface = QStringLiteral("org.freedesktop.portal.Screenshot");

} // namespace

bool ScreenshotPortal::available()
{
    return PortalRequest::offers(Interface);
}

QString ScreenshotPortal::declinedReason()
{
    QString reason = QStringLiteral("the desktop portal declined the screenshot");
    // KDE's portal of Plasma 5 writes every screenshot into the pictures folder and declines without one.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive)
        && !pictures.isEmpty() && !QFileInfo(pictures).isDir())
        reason += QStringLiteral(": KDE's portal saves each screenshot into %1, which does not exist")
                      .arg(pictures);
    return reason;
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
    if (!request.answered(error, QStringLiteral("the desktop portal could not take the screenshot"))) {
        // Nobody was asked anything: a "cancelled" is the desktop's own refusal.
        if (!interactive && request.code() == PortalRequest::Cancelled)
            *error = declinedReason();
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

std::optional<QRgb> ScreenshotPortal::pickColor(QString* error, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("there is no session bus to reach the desktop portal");
        return std::nullopt;
    }
    PortalRequest request(bus);
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::Service, PortalRequest::Path, Interface, QStringLiteral("PickColor"));
    call << QString() << QVariantMap { { QStringLiteral("handle_token"), request.token() } };
    QString refusal;
    if (!request.send(call, timeoutMs, &refusal)) {
        *error = QStringLiteral("the desktop portal picks no colours: %1").arg(refusal);
        return std::nullopt;
    }
    const QString failure = QStringLiteral("the desktop portal could not pick the colour");
    if (!request.answered(error, failure))
        return std::nullopt;
    // (ddd), each channel from 0 to 1.
    double channels[3] = { -1, -1, -1 };
    const QVariant color = request.results().value(QStringLiteral("color"));
    if (color.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = color.value<QDBusArgument>();
        argument.beginStructure();
        argument >> channels[0] >> channels[1] >> channels[2];
        argument.endStructure();
    }
    const auto valid = [](double channel) { return channel >= 0 && channel <= 1; };
    if (!std::all_of(std::begin(channels), std::end(channels), valid)) {
        *error = failure;
        return std::nullopt;
    }
    return qRgb(qRound(channels[0] * 255), qRound(channels[1] * 255), qRound(channels[2] * 255));
}
