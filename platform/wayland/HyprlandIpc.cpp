#include "HyprlandIpc.h"
#include "UnixSocketExchange.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <utility>

namespace {

constexpr int AnswerTimeoutMs = 1000;
// A list of many windows is a few hundred KiB; anything far larger is not an answer.
constexpr qsizetype LargestAnswer = 64 * 1024 * 1024;

QRect rectOf(const QJsonObject& client)
{
    const QJsonArray at = client.value(QLatin1String("at")).toArray();
    const QJsonArray size = client.value(QLatin1String("size")).toArray();
    return QRect(at.at(0).toInt(), at.at(1).toInt(), size.at(0).toInt(), size.at(1).toInt());
}

} // namespace

QString HyprlandIpc::socketPath()
{
    const QString signature = qEnvironmentVariable("HYPRLAND_INSTANCE_SIGNATURE");
    if (signature.isEmpty() || signature.contains(u'/'))
        return {};
    // Newer versions keep it in the runtime folder, older ones in /tmp.
    const QString inRuntime
        = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/hypr/%1/.socket.sock").arg(signature);
    const QString inTmp = QStringLiteral("/tmp/hypr/%1/.socket.sock").arg(signature);
    return QFileInfo::exists(inRuntime) || !QFileInfo::exists(inTmp) ? inRuntime : inTmp;
}

HyprlandIpc::HyprlandIpc(QString socket) : m_socket(std::move(socket)) { }

QJsonDocument HyprlandIpc::ask(const QByteArray& request)
{
    // One request per connection; the answer ends where Hyprland closes it.
    const std::optional<QByteArray> answer
        = exchangeOverSocket(m_socket, request, AnswerTimeoutMs, LargestAnswer);
    return answer ? QJsonDocument::fromJson(*answer) : QJsonDocument();
}

std::optional<QPoint> HyprlandIpc::pointer()
{
    const QJsonObject place = ask("j/cursorpos").object();
    if (!place.contains(QLatin1String("x")) || !place.contains(QLatin1String("y")))
        return std::nullopt;
    return QPoint(place.value(QLatin1String("x")).toInt(), place.value(QLatin1String("y")).toInt());
}

QString HyprlandIpc::focusedOutput()
{
    for (const QJsonValue& monitor : ask("j/monitors").array()) {
        if (monitor.toObject().value(QLatin1String("focused")).toBool())
            return monitor.toObject().value(QLatin1String("name")).toString();
    }
    return {};
}

CompositorIpc::Window HyprlandIpc::windowOf(const QJsonObject& client)
{
    return Window { client.value(QLatin1String("address")).toString(), rectOf(client) };
}

std::optional<CompositorIpc::Window> HyprlandIpc::focusedWindow()
{
    const QJsonObject client = ask("j/activewindow").object();
    if (client.value(QLatin1String("address")).toString().isEmpty())
        return std::nullopt;
    return windowOf(client);
}

std::optional<CompositorIpc::Window> HyprlandIpc::windowAt(QPoint at)
{
    QSet<int> shown;
    for (const QJsonValue& monitor : ask("j/monitors").array()) {
        const QJsonObject workspace = monitor.toObject().value(QLatin1String("activeWorkspace")).toObject();
        shown.insert(workspace.value(QLatin1String("id")).toInt());
    }
    std::optional<QJsonObject> best;
    for (const QJsonValue& value : ask("j/clients").array()) {
        const QJsonObject client = value.toObject();
        if (!client.value(QLatin1String("mapped")).toBool(true)
            || client.value(QLatin1String("hidden")).toBool()
            || !shown.contains(
                client.value(QLatin1String("workspace")).toObject().value(QLatin1String("id")).toInt())
            || !rectOf(client).contains(at))
            continue;
        // Floating windows lie over tiled ones; among either, the one focused last is on top.
        const auto order = [](const QJsonObject& c) {
            return std::pair(!c.value(QLatin1String("floating")).toBool(),
                c.value(QLatin1String("focusHistoryID")).toInt());
        };
        if (!best || order(client) < order(*best))
            best = client;
    }
    if (!best)
        return std::nullopt;
    return windowOf(*best);
}

std::optional<CompositorIpc::Window> HyprlandIpc::window(const QString& id)
{
    for (const QJsonValue& value : ask("j/clients").array()) {
        if (value.toObject().value(QLatin1String("address")).toString() == id)
            return windowOf(value.toObject());
    }
    return std::nullopt;
}
