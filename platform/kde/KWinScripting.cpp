/*
 * Asks KWin, through its scripting interface, for the pointer position, the active window and the
 * visible windows on the current desktop, topmost first. ask() exports a receiver object on this
 * program's bus connection and writes the script to a temporary file, with its placeholders filled
 * in. It then loads the script under a fresh plugin name, starts it, and waits in a local event
 * loop until the script calls back or the timeout passes. The returned JSON is parsed by deskOf().
 * Scope guards unload the script and unregister the receiver on every return path.
 */
#include "KWinScripting.h"

#include "platform/WindowSystem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRectF>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTimer>

Q_LOGGING_CATEGORY(lcKWin, "lumetra.kwin")

namespace {

const QString Service = QStringLiteral("org.kde.KWin");
const QString ScriptingPath = QStringLiteral("/Scripting");
const QString ScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
// This is both the object path where the receiver is exported and the path the script is told to
// call.
const QString AnswerPath = QStringLiteral("/lumetra/kwin");

// Runs inside KWin (Plasma 5 and 6 name a few things differently) and calls back with one JSON text.
constexpr char Script[] = R"(
(function () {
    var active = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
    var current = workspace.currentDesktop;
    function onCurrentDesktop(w) {
        if (w.onAllDesktops)
            return true;
        if (w.desktops !== undefined)
            return w.desktops.some(function (d) { return d === current || (d && current && d.id === current.id); });
        return w.desktop === current;
    }
    var windows = [];
    // Older Plasma 5 lists the windows only out of stacking order.
    var order = workspace.stackingOrder || workspace.clientList();
    for (var i = order.length - 1; i >= 0; --i) {
        var w = order[i];
        if (!w || w.minimized || w.deleted || !(w.normalWindow || w.dialog) || !onCurrentDesktop(w))
            continue;
        // This program's own overlays (the outline, the region frame) are no windows to capture.
        if (w.pid === @PID@ && String(w.resourceClass) === "@OVERLAYS@")
            continue;
        var g = w.frameGeometry;
        windows.push({ id: String(w.internalId), x: g.x, y: g.y, width: g.width, height: g.height });
    }
    var answer = { pointer: { x: workspace.cursorPos.x, y: workspace.cursorPos.y },
                   active: active ? String(active.internalId) : "", windows: windows };
    callDBus("@SERVICE@", "@PATH@", "org.lumetra.KWinAnswer", "answer", JSON.stringify(answer));
})();
)";

// Takes the script's call on this program's own bus name.
class AnswerReceiver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.lumetra.KWinAnswer")
public:
    // The text stays empty until the script answers; ask() treats an empty text as no answer yet.
    QString text() const { return m_text; }

public slots:
    // Because ask() exports all slots, this slot is the D-Bus method the script's callDBus
    // reaches. Emitting answered() ends ask()'s wait.
    void answer(const QString& json)
    {
        m_text = json;
        emit answered();
    }

signals:
    void answered();

private:
    QString m_text;
};

// The call blocks for at most `timeoutMs`; a failure comes back as an error message rather than a
// reply.
QDBusMessage callScripting(const QString& method, const QVariantList& arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ScriptingPath, ScriptingInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
}

// Yields nullopt unless the JSON has a pointer object and a windows array. Missing coordinates
// read as 0, and a missing active id reads as an empty string.
std::optional<KWinScripting::Desk> deskOf(const QString& text)
{
    const QJsonObject answer = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!answer.value(QLatin1String("pointer")).isObject()
        || !answer.value(QLatin1String("windows")).isArray())
        return std::nullopt;
    const QJsonObject pointer = answer.value(QLatin1String("pointer")).toObject();
    KWinScripting::Desk desk;
    desk.pointer
        = QPoint(pointer.value(QLatin1String("x")).toInt(), pointer.value(QLatin1String("y")).toInt());
    desk.activeId = answer.value(QLatin1String("active")).toString();
    for (const QJsonValue& value : answer.value(QLatin1String("windows")).toArray()) {
        const QJsonObject window = value.toObject();
        // Geometry is in real numbers under fractional scales: the pixels it touches.
        const QRectF frame(window.value(QLatin1String("x")).toDouble(),
            window.value(QLatin1String("y")).toDouble(), window.value(QLatin1String("width")).toDouble(),
            window.value(QLatin1String("height")).toDouble());
        // Frames with a zero or negative width or height are dropped.
        if (frame.isEmpty())
            continue;
        // The aligned rectangle is the smallest integer one that covers the frame. For example, x
        // 10.5 with width 100.25 spans 10.5 to 110.75 and becomes x 10, width 101.
        desk.windows.append({ window.value(QLatin1String("id")).toString(), frame.toAlignedRect() });
    }
    return desk;
}

} // namespace

// This checks only that KWin's service is registered, not that scripting works.
bool KWinScripting::available()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(Service).value();
}

std::optional<KWinScripting::Desk> KWinScripting::ask(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    AnswerReceiver receiver;
    // registerObject fails when the path is already taken, so an ask() made while another one
    // waits returns nullopt.
    if (!bus.isConnected() || !bus.registerObject(AnswerPath, &receiver, QDBusConnection::ExportAllSlots))
        return std::nullopt;
    // Because the guard is declared after `receiver`, it runs first, so the object leaves the bus
    // before the receiver is destroyed.
    const auto unregister = qScopeGuard([&bus] { bus.unregisterObject(AnswerPath); });
    // KWin reads the script from a file, and runs it under a plugin name of its own.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/lumetra-kwin-XXXXXX.js"));
    // The temporary file is removed on destruction. This happens after the unload guard below has
    // run, because the guard is declared later.
    if (!file.open())
        return std::nullopt;
    file.write(QByteArray(Script)
                   .replace("@SERVICE@", bus.baseService().toUtf8())
                   .replace("@PID@", QByteArray::number(QCoreApplication::applicationPid()))
                   .replace("@OVERLAYS@", OverlayNamespace)
                   .replace("@PATH@", AnswerPath.toUtf8()));
    // Closing flushes the text, so KWin reads the whole script.
    file.close();
    // The process id plus a per-process counter gives each load its own plugin name. For example,
    // the second ask in process 4242 uses "lumetra-4242-2".
    static int asked = 0;
    const QString plugin
        = QStringLiteral("lumetra-%1-%2").arg(QCoreApplication::applicationPid()).arg(++asked);
    const QDBusMessage loaded
        = callScripting(QStringLiteral("loadScript"), { file.fileName(), plugin }, timeoutMs);
    // loadScript answers with a script id; a negative id means KWin did not load the script.
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) {
        qCWarning(lcKWin) << "KWin did not load the query script:" << loaded.errorMessage();
        return std::nullopt;
    }
    // The unload guard is armed only once loading has succeeded.
    const auto unload = qScopeGuard(
        [&plugin, timeoutMs] { callScripting(QStringLiteral("unloadScript"), { plugin }, timeoutMs); });
    QEventLoop waiting;
    // Either the answer or the timer ends the wait, whichever comes first.
    QObject::connect(&receiver, &AnswerReceiver::answered, &waiting, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &waiting, &QEventLoop::quit);
    // start() runs the scripts loaded and not yet running: ours.
    const QDBusMessage started = callScripting(QStringLiteral("start"), {}, timeoutMs);
    if (started.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcKWin) << "KWin did not run the query script:" << started.errorMessage();
        return std::nullopt;
    }
    // The wait is skipped if the answer has already arrived.
    if (receiver.text().isEmpty())
        waiting.exec();
    // Still empty here means the timer ended the wait.
    if (receiver.text().isEmpty()) {
        qCWarning(lcKWin) << "KWin's query script sent no answer";
        return std::nullopt;
    }
    // Text that does not parse into the expected shape still yields nullopt.
    return deskOf(receiver.text());
}

#include "KWinScripting.moc"
