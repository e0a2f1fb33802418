#include "SwayIpc.h"
#include "UnixSocketExchange.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstring>
#include <functional>

namespace {

// The message types of sway's IPC.
constexpr quint32 GetOutputs = 3;
constexpr quint32 GetTree = 4;
const QByteArray Magic("i3-ipc");
constexpr int AnswerTimeoutMs = 1000;

QRect rectOf(const QJsonValue& value)
{
    const QJsonObject rect = value.toObject();
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
        rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt());
}

// The first node of the tree, depth first through tiled and floating nodes, that `match` takes.
std::optional<QJsonObject> findNode(
    const QJsonObject& node, const std::function<bool(const QJsonObject&)>& match)
{
    if (match(node))
        return node;
    for (const char* children : { "nodes", "floating_nodes" }) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            if (auto found = findNode(child.toObject(), match))
                return found;
        }
    }
    return std::nullopt;
}

bool isWindow(const QJsonObject& node)
{
    // Windows have a process or an application id; containers and workspaces have neither.
    return node.contains(QLatin1String("pid")) || node.contains(QLatin1String("app_id"));
}

} // namespace

bool SwayIpc::available()
{
    return !qEnvironmentVariableIsEmpty("SWAYSOCK");
}

QJsonDocument SwayIpc::ask(quint32 type)
{
    QByteArray request = Magic;
    const quint32 header[2] = { 0, type };
    request.append(reinterpret_cast<const char*>(header), sizeof(header));
    const qsizetype headerSize = Magic.size() + 8;
    auto lengthOf = [](const QByteArray& answer) {
        quint32 length = 0;
        std::memcpy(&length, answer.constData() + Magic.size(), sizeof(length));
        return qsizetype(length);
    };
    // A tree of many windows is a few hundred KiB; anything far larger is not an answer, and is refused as
    // soon as its header says so.
    constexpr qsizetype Largest = 64 * 1024 * 1024;
    auto refused
        = [&](const QByteArray& answer) { return !answer.startsWith(Magic) || lengthOf(answer) > Largest; };
    const std::optional<QByteArray> answer = exchangeOverSocket(qEnvironmentVariable("SWAYSOCK"), request,
        AnswerTimeoutMs, headerSize + Largest, [&](const QByteArray& answer) {
            return answer.size() >= headerSize
                && (refused(answer) || answer.size() >= headerSize + lengthOf(answer));
        });
    if (!answer || refused(*answer))
        return {};
    return QJsonDocument::fromJson(answer->mid(headerSize, lengthOf(*answer)));
}

QString SwayIpc::focusedOutput()
{
    for (const QJsonValue& output : ask(GetOutputs).array()) {
        if (output.toObject().value(QLatin1String("focused")).toBool())
            return output.toObject().value(QLatin1String("name")).toString();
    }
    return {};
}

CompositorIpc::Window SwayIpc::windowOf(const QJsonObject& node)
{
    Window window;
    window.id = QString::number(node.value(QLatin1String("id")).toInteger());
    const QRect rect = rectOf(node.value(QLatin1String("rect")));
    const int title = rectOf(node.value(QLatin1String("deco_rect"))).height();
    window.frame = rect.adjusted(0, -title, 0, 0);
    return window;
}

std::optional<CompositorIpc::Window> SwayIpc::focusedWindow()
{
    const auto node = findNode(ask(GetTree).object(), [](const QJsonObject& node) {
        return isWindow(node) && node.value(QLatin1String("focused")).toBool();
    });
    if (!node)
        return std::nullopt;
    return windowOf(*node);
}

std::optional<CompositorIpc::Window> SwayIpc::window(const QString& id)
{
    const auto node = findNode(ask(GetTree).object(), [&id](const QJsonObject& node) {
        return isWindow(node) && QString::number(node.value(QLatin1String("id")).toInteger()) == id;
    });
    if (!node)
        return std::nullopt;
    return windowOf(*node);
}
