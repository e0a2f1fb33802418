// The Wayland backend's pieces that need no compositor: a desktop picture cut into outputs of different
// scales, sway's window rectangles, the line a desktop that binds keys itself is given, and the screenshot
// portal's answers, good and bad, from a stand-in portal on a private session bus.

#include "platform/PictureQueue.h"
#include "platform/pipewire/StreamPointer.h"
#include "platform/portal/PortalHotKeys.h"
#include "platform/portal/ScreenCastPortal.h"
#include "platform/portal/ScreenshotPortal.h"
#include "platform/system/KWinCompositor.h"
#include "platform/wayland/HyprlandIpc.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/WaylandHotKeys.h"
#include "platform/wayland/WaylandScreen.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

// Answers Screenshot as the desktop portal would: the request's path at once, then its Response signal
// with the code and the file it was told to give.
// Answers a portal request as the portal does: the request's path at once, then its Response signal.
QDBusObjectPath answerLater(
    QObject* context, const QVariantMap& options, uint code, const QVariantMap& results)
{
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    QTimer::singleShot(0, context, [request, code, results] {
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        QDBusConnection::sessionBus().send(response);
    });
    return QDBusObjectPath(request);
}

class StandInPortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    uint code = 0;
    QString file;
    QVariantMap lastOptions;
    // Leaves the bus instead of answering, as a portal that crashes.
    bool vanish = false;

    // (ddd): what the desktop's picker gives.
    QList<double> color;

public slots:
    QDBusObjectPath PickColor(const QString& parentWindow, const QVariantMap& options)
    {
        Q_UNUSED(parentWindow)
        QDBusArgument channels;
        channels.beginStructure();
        for (double channel : color)
            channels << channel;
        channels.endStructure();
        return answerLater(
            this, options, code, { { QStringLiteral("color"), QVariant::fromValue(channels) } });
    }
    QDBusObjectPath Screenshot(const QString& parentWindow, const QVariantMap& options)
    {
        Q_UNUSED(parentWindow)
        lastOptions = options;
        if (vanish) {
            QTimer::singleShot(100, this, [] {
                QDBusConnection::sessionBus().unregisterService(
                    QStringLiteral("org.freedesktop.portal.Desktop"));
            });
            return QDBusObjectPath(QStringLiteral("/vanished"));
        }
        QVariantMap results;
        if (!file.isEmpty())
            results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(file).toString());
        return answerLater(this, options, code, results);
    }
};

// The global shortcuts portal: a session, then the binding the user confirms (or not). It binds what
// BindShortcuts gives, as the interface says; or, as KDE's portal of Plasma 5.27 does, what CreateSession
// gave; or nothing at all, answering all the same.
class StandInShortcuts final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    enum class Binds { AtBind, AtCreate, Nothing };
    Binds binds = Binds::AtBind;
    uint bindAnswer = 0;
    QString trigger;
    QString session;
    uint version() const { return 1; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        session = QStringLiteral("/org/freedesktop/portal/desktop/session/1/")
            + options.value(QStringLiteral("session_handle_token")).toString();
        m_fromCreate = qdbus_cast<QList<PortalShortcut>>(options.value(QStringLiteral("shortcuts")));
        return answerLater(this, options, 0,
            { { QStringLiteral("session_handle"), QVariant::fromValue(QDBusObjectPath(session)) } });
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& forSession, const QList<PortalShortcut>& shortcuts,
        const QString& parentWindow, const QVariantMap& options)
    {
        Q_UNUSED(parentWindow)
        const QList<PortalShortcut> bound = binds == Binds::AtBind ? shortcuts
            : binds == Binds::AtCreate                             ? m_fromCreate
                                                                   : QList<PortalShortcut>();
        trigger = forSession.path() == session && bound.size() == 1
            ? bound.first().properties.value(QStringLiteral("preferred_trigger")).toString()
            : QString();
        return answerLater(
            this, options, bindAnswer, { { QStringLiteral("shortcuts"), QVariant::fromValue(bound) } });
    }

private:
    QList<PortalShortcut> m_fromCreate;
};

// A stand-in made, used and deleted on a thread of its own, as the client under test blocks while it waits
// for answers.
template <typename StandIn> class OnItsOwnThread
{
public:
    template <typename... Arguments> explicit OnItsOwnThread(const Arguments&... arguments)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([&] { m_standIn = new StandIn(arguments...); });
    }
    ~OnItsOwnThread()
    {
        run([this] { delete m_standIn; });
        m_thread.quit();
        m_thread.wait();
    }
    template <typename Step> void run(Step step)
    {
        QMetaObject::invokeMethod(&m_context, step, Qt::BlockingQueuedConnection);
    }
    StandIn* operator->() const { return m_standIn; }

private:
    QThread m_thread;
    QObject m_context;
    StandIn* m_standIn = nullptr;
};

// sway's IPC socket answering the outputs request: the header and the JSON in separate writes, or (once
// told) a header that announces 100 MB and nothing after it.
class StandInSway final : public QObject
{
public:
    explicit StandInSway(const QString& path)
    {
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket* client = m_server.nextPendingConnection();
            connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (client->readAll().size() < 14)
                    return;
                const QByteArray json = R"([{"name": "HDMI-A-1", "focused": false},
                                            {"name": "HDMI-A-2", "focused": true}])";
                const quint32 header[2] = { m_huge ? 100u * 1024 * 1024 : quint32(json.size()), 3 };
                client->write("i3-ipc" + QByteArray(reinterpret_cast<const char*>(header), sizeof(header)));
                client->flush();
                if (m_huge)
                    return;
                for (const QByteArray& piece : { json.left(20), json.mid(20) }) {
                    QThread::msleep(30);
                    client->write(piece);
                    client->flush();
                }
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        });
    }
    bool isListening() const { return m_server.isListening(); }
    void answerTooLarge() { m_huge = true; }

private:
    QLocalServer m_server;
    bool m_huge = false;
};

// Hyprland's request socket as it answers: one JSON answer per connection, then the connection closed.
// Runs in a thread of its own, as the client waits for its answers.
class StandInHyprland final : public QObject
{
public:
    explicit StandInHyprland(const QString& path)
    {
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket* client = m_server.nextPendingConnection();
            connect(client, &QLocalSocket::readyRead, client, [client] {
                const QByteArray request = client->readAll();
                client->write(answerTo(request));
                client->flush();
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        });
    }
    bool isListening() const { return m_server.isListening(); }

private:
    static QByteArray answerTo(const QByteArray& request)
    {
        if (request == "j/cursorpos")
            return R"({"x": 2100, "y": 333})";
        if (request == "j/monitors")
            return R"([{"name": "DP-1", "focused": false, "activeWorkspace": {"id": 1}},
                       {"name": "DP-2", "focused": true, "activeWorkspace": {"id": 4}}])";
        if (request == "j/activewindow")
            return R"({"address": "0x5581a0", "at": [1930, 10], "size": [800, 600], "workspace": {"id": 4}})";
        if (request == "j/clients")
            return R"([{"address": "0x5581a0", "mapped": true, "hidden": false, "at": [1930, 10],
                        "size": [800, 600], "workspace": {"id": 4}, "focusHistoryID": 0},
                       {"address": "0x5581b0", "mapped": true, "hidden": false, "at": [2000, 200],
                        "size": [400, 300], "workspace": {"id": 4}, "focusHistoryID": 1, "floating": true},
                       {"address": "0x5581c0", "mapped": true, "hidden": false, "at": [2050, 300],
                        "size": [100, 100], "workspace": {"id": 5}, "focusHistoryID": 2, "floating": true}])";
        return "unknown request";
    }

    QLocalServer m_server;
};

// KWin's scripting interface on a connection of its own: it runs the scripts it is given against a workspace
// written in JavaScript, Plasma 6's names or Plasma 5's.
class StandInKWin final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    StandInKWin(const QString& workspace)
        : m_workspace(workspace)
        , m_bus(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "kwin"))
    {
        QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
        m_engine.globalObject().setProperty(QStringLiteral("kwin"), m_engine.newQObject(this));
        m_engine.evaluate(QStringLiteral("function callDBus(service, path, iface, method, text) { "
                                         "kwin.send(service, path, iface, method, text); }"));
        m_bus.registerObject(QStringLiteral("/Scripting"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.kde.KWin"));
    }
    ~StandInKWin() override { QDBusConnection::disconnectFromBus(QStringLiteral("kwin")); }
    QStringList loaded;

public slots:
    int loadScript(const QString& path, const QString& plugin)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || m_scripts.contains(plugin))
            return -1;
        m_scripts.insert(plugin, QString::fromUtf8(file.readAll()));
        loaded.append(plugin);
        return int(loaded.size());
    }
    void start()
    {
        for (const QString& script : std::as_const(m_scripts)) {
            const QJSValue result = m_engine.evaluate(m_workspace + script);
            if (result.isError())
                qWarning() << "the script failed:" << result.toString();
        }
    }
    bool unloadScript(const QString& plugin) { return m_scripts.remove(plugin) > 0; }
    void send(const QString& service, const QString& path, const QString& iface, const QString& method,
        const QString& text)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, iface, method);
        call << text;
        m_bus.send(call);
    }

private:
    const QString m_workspace;
    QDBusConnection m_bus;
    QJSEngine m_engine;
    QHash<QString, QString> m_scripts;
};

class TestWaylandParts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void desktopPictureIsCutIntoOutputs();
    void fractionalOutputIsCutOnItsOwnGrid();
    void swayWindowIncludesItsTitleBar();
    void desktopBindings_data();
    void desktopBindings();
    void portalAnswers();
    void globalShortcutsThroughThePortal();
    void hyprlandTellsPointerAndWindows();
    void swayAnswersInPiecesAndTooLargeIsRefused();
    void kwinTellsPointerAndWindows_data();
    void kwinTellsPointerAndWindows();
    void streamedPicturesKeepTheirOrder();
    void pointerBesideTheStream();
    void cleanupTestCase();

private:
    QProcess m_bus;
    QTemporaryDir m_busFolder;
};

void TestWaylandParts::initTestCase()
{
    // A bus of our own that starts no services: the real portal, where installed, stays away.
    QFile config(m_busFolder.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
            .arg(m_busFolder.path())
            .toUtf8());
    config.close();
    m_bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    QVERIFY2(m_bus.waitForReadyRead(10000), "dbus-daemon did not start");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    // This process stands in for the portal: its name is owned from the start, as the real one's is; each
    // test puts the interfaces it needs on the portal's path.
    QVERIFY(QDBusConnection::sessionBus().registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
}

void TestWaylandParts::desktopPictureIsCutIntoOutputs()
{
    // A 1920 x 1080 output at scale 1, and a 2560 x 2048 one at scale 2 right of it (1280 x 1024 logical),
    // in a desktop picture taken at scale 2: 6400 x 2160.
    const QList<WaylandOutput> outputs { { QStringLiteral("HEADLESS-1"), QRect(0, 0, 1920, 1080),
                                             QSize(1920, 1080) },
        { QStringLiteral("HEADLESS-2"), QRect(1920, 0, 1280, 1024), QSize(2560, 2048) } };
    QImage desktop(6400, 2160, QImage::Format_RGB32);
    desktop.fill(Qt::black);
    // Each output's region a colour of its own, a marked pixel at the second one's device origin.
    for (int y = 0; y < 2160; ++y)
        for (int x = 0; x < 3840; ++x)
            desktop.setPixel(x, y, qRgb(200, 10, 10));
    for (int y = 0; y < 2048; ++y)
        for (int x = 3840; x < 6400; ++x)
            desktop.setPixel(x, y, qRgb(10, 10, 200));
    desktop.setPixel(3840, 0, qRgb(0, 255, 0));
    const QList<QImage> pictures = WaylandScreen::cutDesktop(desktop, outputs);
    QCOMPARE(pictures.size(), 2);
    QCOMPARE(pictures[0].size(), QSize(1920, 1080));
    QCOMPARE(pictures[0].pixel(960, 540), qRgb(200, 10, 10));
    QCOMPARE(pictures[1].size(), QSize(2560, 2048));
    QCOMPARE(pictures[1].pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(pictures[1].pixel(2559, 2047), qRgb(10, 10, 200));
    QVERIFY(WaylandScreen::cutDesktop(QImage(), outputs).isEmpty());
    // The outputs' scale is their pixels over their logical size, fractional ones too.
    QCOMPARE(WaylandOutput({ {}, QRect(0, 0, 1280, 720), QSize(1920, 1080) }).scale(), 1.5);
}

void TestWaylandParts::fractionalOutputIsCutOnItsOwnGrid()
{
    // 2560 x 2048 at scale 1.5 is 1706 x 1365 logical pixels (sway truncates): no one scale fits both axes.
    const QList<Monitor> monitors { Monitor { QRect(0, 0, 1920, 1080), true, {}, 1.0 },
        Monitor { QRect(1920, 0, 1706, 1365), false, {}, 2560.0 / 1706, QSize(2560, 2048) } };
    QImage first(1920, 1080, QImage::Format_RGB32);
    first.fill(qRgb(200, 10, 10));
    QImage second(2560, 2048, QImage::Format_RGB32);
    QRandomGenerator noise(5);
    for (int y = 0; y < second.height(); ++y)
        for (int x = 0; x < second.width(); ++x)
            second.setPixel(x, y, 0xFF000000u | noise.generate());
    const auto picture = [&](const QRect& area) {
        QImage canvas(pixelSizeFromMonitors(area, monitors), QImage::Format_RGB32);
        canvas.fill(Qt::black);
        paintFromMonitors(canvas, area, monitors, { first, second });
        return canvas;
    };
    // The whole output is its picture, every pixel; a rectangle on it a plain cut, however it falls.
    QCOMPARE(picture(monitors[1].geometry), second);
    for (const QRect area : { QRect(2001, 101, 333, 77), QRect(3625, 1364, 1, 1), QRect(1920, 1, 7, 1364) }) {
        const QRect pixels = monitors[1].pixelsOf(area);
        QVERIFY(std::abs(pixels.width() - area.width() * 1.5) <= 1);
        QCOMPARE(picture(area), second.copy(pixels));
    }
    // Rectangles that meet on the desktop meet in pixels.
    QCOMPARE(monitors[1].pixelsOf(QRect(2000, 0, 101, 1)).right() + 1,
        monitors[1].pixelsOf(QRect(2101, 0, 5, 1)).left());
    // Across the outputs: on the finer one's grid, its part exact, the other's enlarged.
    const QImage across = picture(QRect(1900, 0, 40, 10));
    QCOMPARE(across.size(), QSize(60, 15));
    QCOMPARE(across.copy(30, 0, 30, 15), second.copy(0, 0, 30, 15));
    QCOMPARE(across.pixel(5, 5), qRgb(200, 10, 10));
}

void TestWaylandParts::swayWindowIncludesItsTitleBar()
{
    const QJsonObject node = QJsonDocument::fromJson(R"({"id": 12, "app_id": "lumetra",
        "rect": {"x": 100, "y": 60, "width": 640, "height": 480},
        "deco_rect": {"x": 0, "y": 0, "width": 640, "height": 26}})")
                                 .object();
    const SwayIpc::Window window = SwayIpc::windowOf(node);
    QCOMPARE(window.id, QStringLiteral("12"));
    QCOMPARE(window.frame, QRect(100, 34, 640, 506));
}

void TestWaylandParts::desktopBindings_data()
{
    QTest::addColumn<QByteArray>("swaySocket");
    QTest::addColumn<QByteArray>("hyprland");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<quint32>("key");
    QTest::addColumn<QString>("line");
    const QString command = QStringLiteral("lumetra --command '{\"command\":\"capture\"}'");
    QTest::newRow("sway, Print") << QByteArray("/run/sway-ipc.sock") << QByteArray() << 0u << 0x2Cu
                                 << QStringLiteral("bindsym Print exec ") + command;
    QTest::newRow("sway, Ctrl+Alt+Delete")
        << QByteArray("/run/sway-ipc.sock") << QByteArray() << quint32(HotKeys::ModControl | HotKeys::ModAlt)
        << 0x2Eu << QStringLiteral("bindsym Ctrl+Alt+Delete exec ") + command;
    QTest::newRow("Hyprland, Shift+F5") << QByteArray() << QByteArray("abc") << quint32(HotKeys::ModShift)
                                        << 0x74u << QStringLiteral("bind = SHIFT, F5, exec, ") + command;
    QTest::newRow("GNOME or KDE: the command for a custom shortcut")
        << QByteArray() << QByteArray() << 0u << 0x2Cu << command;
    QTest::newRow("a key no desktop names")
        << QByteArray("/run/sway-ipc.sock") << QByteArray() << 0u << 0x13u << QString();
}

void TestWaylandParts::desktopBindings()
{
    QFETCH(QByteArray, swaySocket);
    QFETCH(QByteArray, hyprland);
    QFETCH(quint32, modifiers);
    QFETCH(quint32, key);
    QFETCH(QString, line);
    qputenv("SWAYSOCK", swaySocket);
    qputenv("HYPRLAND_INSTANCE_SIGNATURE", hyprland);
    qputenv("XDG_CURRENT_DESKTOP", "");
    WaylandHotKeys keys;
    QVERIFY(!keys.registerHotKey(keys.atom(QStringLiteral("LumetraHotKey")), modifiers, key));
    QCOMPARE(
        keys.desktopBinding(modifiers, key, QStringLiteral("lumetra --command '{\"command\":\"capture\"}'")),
        line);
}

QTEST_GUILESS_MAIN(TestWaylandParts)
void TestWaylandParts::portalAnswers()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());

    QString error;
    // A portal without screenshots.
    QVERIFY(!ScreenshotPortal::available());
    QVERIFY(ScreenshotPortal::take(&error, 2000).isNull());
    QVERIFY2(error.startsWith(QLatin1String("the desktop portal takes no screenshots")), qPrintable(error));

    StandInPortal portal;
    QVERIFY(bus.registerObject(
        QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots));
    QTemporaryDir folder;
    const QString shot = folder.filePath(QStringLiteral("Screenshot.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));

    // Taken: the picture, asked for without a dialog, and the portal's file gone.
    QVERIFY(picture.save(shot));
    portal.file = shot;
    QCOMPARE(ScreenshotPortal::take(&error, 5000), picture);
    QCOMPARE(portal.lastOptions.value(QStringLiteral("interactive")).toBool(), false);
    QVERIFY(!QFile::exists(shot));
    // Cancelled by the user in the desktop's dialog: no picture and nothing to say; refused by the desktop.
    portal.code = 1;
    QVERIFY(ScreenshotPortal::take(&error, 5000, true).isNull());
    QVERIFY(error.isEmpty());
    QCOMPARE(portal.lastOptions.value(QStringLiteral("interactive")).toBool(), true);
    // Nobody was asked, yet it was "cancelled": KDE's portal declines so without a pictures folder.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP"), home = qgetenv("HOME");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("HOME", folder.path().toUtf8());
    QVERIFY(ScreenshotPortal::take(&error, 5000).isNull());
    QCOMPARE(error,
        QStringLiteral(
            "the desktop portal declined the screenshot: KDE's portal saves each screenshot into %1, "
            "which does not exist")
            .arg(folder.filePath(QStringLiteral("Pictures"))));
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    qputenv("HOME", home);
    portal.code = 2;
    QVERIFY(ScreenshotPortal::take(&error, 5000).isNull());
    QCOMPARE(error, QStringLiteral("the desktop portal could not take the screenshot"));
    // A file that is missing, or no picture: said, and the file removed all the same.
    portal.code = 0;
    QVERIFY(ScreenshotPortal::take(&error, 5000).isNull());
    QVERIFY2(error.contains(QLatin1String("is no picture")), qPrintable(error));
    QFile garbage(shot);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x89PNG\r\n\x1a\n not really");
    garbage.close();
    QVERIFY(ScreenshotPortal::take(&error, 5000).isNull());
    QVERIFY2(error.contains(QLatin1String("is no picture")), qPrintable(error));
    QVERIFY(!QFile::exists(shot));
    // No uri in the answer.
    portal.file.clear();
    QVERIFY(ScreenshotPortal::take(&error, 5000).isNull());
    QCOMPARE(error, QStringLiteral("the desktop portal named no file for the screenshot"));
    // The portal gone mid-request: said at once, not after the whole wait.
    portal.vanish = true;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(ScreenshotPortal::take(&error, 60000).isNull());
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(error, QStringLiteral("the desktop portal stopped before it answered"));
    portal.vanish = false;
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    // The desktop's colour picker: channels from 0 to 1; cancelled; an answer out of range.
    portal.color = { 1.0, 0.5, 0.0 };
    QCOMPARE(ScreenshotPortal::pickColor(&error, 5000), std::optional<QRgb>(qRgb(255, 128, 0)));
    portal.code = 1;
    QCOMPARE(ScreenshotPortal::pickColor(&error, 5000), std::nullopt);
    QVERIFY(error.isEmpty());
    portal.code = 0;
    portal.color = { 2.0, 0.5, 0.0 };
    QCOMPARE(ScreenshotPortal::pickColor(&error, 5000), std::nullopt);
    QCOMPARE(error, QStringLiteral("the desktop portal could not pick the colour"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
}

void TestWaylandParts::globalShortcutsThroughThePortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    QVERIFY(!PortalHotKeys::available());
    StandInShortcuts portal;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(PortalHotKeys::available());

    PortalHotKeys keys(std::make_unique<WaylandHotKeys>());
    quint32 heard = 0;
    keys.setListener([&heard](quint32 id) { heard = id; });
    const quint32 id = keys.atom(QStringLiteral("LumetraHotKey"));
    QVERIFY(keys.registerHotKey(id, HotKeys::ModControl | HotKeys::ModShift, 0x2C));
    QCOMPARE(portal.trigger, QStringLiteral("CTRL+SHIFT+Print"));
    // The desktop reports presses: ours for our session only.
    const auto press = [&bus](const QString& session) {
        QDBusMessage activated = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(session)) << QStringLiteral("capture")
                  << qulonglong(1) << QVariantMap();
        bus.send(activated);
    };
    press(QStringLiteral("/org/freedesktop/portal/desktop/session/1/other"));
    QTest::qWait(200);
    QCOMPARE(heard, 0u);
    press(portal.session);
    QTRY_COMPARE(heard, id);

    // KDE's portal of Plasma 5.27 binds what the session was opened with.
    portal.binds = StandInShortcuts::Binds::AtCreate;
    QVERIFY(keys.registerHotKey(id, HotKeys::ModAlt, 0x2C));
    QCOMPARE(portal.trigger, QStringLiteral("ALT+Print"));
    // A desktop that answers but binds nothing, and one whose user turns the binding down: not registered,
    // and the line to bind it by hand stays at hand.
    portal.binds = StandInShortcuts::Binds::Nothing;
    QVERIFY(!keys.registerHotKey(id, 0, 0x2C));
    portal.binds = StandInShortcuts::Binds::AtBind;
    portal.bindAnswer = 1;
    QVERIFY(!keys.registerHotKey(id, 0, 0x2C));
    QVERIFY(!keys.desktopBinding(0, 0x2C, QStringLiteral("lumetra")).isEmpty());
    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
}

void TestWaylandParts::hyprlandTellsPointerAndWindows()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("HYPRLAND_INSTANCE_SIGNATURE", "v0_test");
    QVERIFY(QDir().mkpath(runtime.filePath(QStringLiteral("hypr/v0_test"))));
    const QString socket = HyprlandIpc::socketPath();
    QCOMPARE(socket, runtime.filePath(QStringLiteral("hypr/v0_test/.socket.sock")));
    HyprlandIpc ipc(socket);
    {
        const OnItsOwnThread<StandInHyprland> hyprland(socket);
        QVERIFY(hyprland->isListening());

        QCOMPARE(ipc.pointer(), QPoint(2100, 333));
        QCOMPARE(ipc.focusedOutput(), QStringLiteral("DP-2"));
        const auto active = ipc.focusedWindow();
        QVERIFY(active);
        QCOMPARE(active->frame, QRect(1930, 10, 800, 600));
        // Under the point: the floating window over the tiled one that has the focus; the small one is on a
        // workspace not shown.
        const auto under = ipc.windowAt(QPoint(2100, 333));
        QVERIFY(under && under->id != active->id);
        QCOMPARE(under->frame, QRect(2000, 200, 400, 300));
        QCOMPARE(ipc.window(under->id)->frame, QRect(2000, 200, 400, 300));
        QCOMPARE(ipc.window(active->id)->frame, QRect(1930, 10, 800, 600));
        QVERIFY(!ipc.windowAt(QPoint(10, 10)));
        QVERIFY(!ipc.window(QStringLiteral("999")));
    }
    // Gone: nothing known, quickly.
    QVERIFY(!ipc.pointer());
    QVERIFY(ipc.focusedOutput().isEmpty());
    qunsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    QVERIFY(HyprlandIpc::socketPath().isEmpty());
}

void TestWaylandParts::swayAnswersInPiecesAndTooLargeIsRefused()
{
    QTemporaryDir runtime;
    const QString socket = runtime.filePath(QStringLiteral("sway-ipc.sock"));
    qputenv("SWAYSOCK", socket.toUtf8());
    {
        OnItsOwnThread<StandInSway> sway(socket);
        QVERIFY(sway->isListening());
        QCOMPARE(SwayIpc().focusedOutput(), QStringLiteral("HDMI-A-2"));
        sway.run([&] { sway->answerTooLarge(); });
        // Refused when the header comes, not after the answer's second of silence.
        QElapsedTimer waited;
        waited.start();
        QVERIFY(SwayIpc().focusedOutput().isEmpty());
        QVERIFY2(waited.elapsed() < 500, qPrintable(QString::number(waited.elapsed())));
    }
    QVERIFY(SwayIpc().focusedOutput().isEmpty());
    qunsetenv("SWAYSOCK");
}

void TestWaylandParts::cleanupTestCase()
{
    m_bus.kill();
    m_bus.waitForFinished();
}

void TestWaylandParts::kwinTellsPointerAndWindows_data()
{
    // Bottom to top: the active window; a dialog over it; one on the other desktop; a minimized one, a
    // panel over everything, and this program's own outline round the dialog.
    const QString windows = QStringLiteral(R"(
        var order = [
            { internalId: "{a}", normalWindow: true, frameGeometry: { x: 1930, y: 10, width: 800, height: 600 }, %1 },
            { internalId: "{b}", dialog: true, frameGeometry: { x: 2000.5, y: 200, width: 400, height: 300 }, %1 },
            { internalId: "{c}", normalWindow: true, frameGeometry: { x: 2050, y: 300, width: 100, height: 100 }, %2 },
            { internalId: "{d}", normalWindow: true, minimized: true, onAllDesktops: true,
              frameGeometry: { x: 0, y: 0, width: 3200, height: 1080 } },
            { internalId: "{e}", frameGeometry: { x: 0, y: 0, width: 3200, height: 40 }, onAllDesktops: true },
            { internalId: "{f}", normalWindow: true, pid: @PID@, resourceClass: "lumetra", onAllDesktops: true,
              frameGeometry: { x: 1999, y: 199, width: 403, height: 302 } } ];
    )");
    QTest::addColumn<QString>("workspace");
    QTest::newRow("Plasma 6") << windows.arg(QStringLiteral("desktops: [first]"),
                                     QStringLiteral("desktops: [second]"))
            + QStringLiteral("var workspace = { cursorPos: { x: 2100, y: 333 }, currentDesktop: first, "
                             "stackingOrder: order, activeWindow: order[0] };");
    QTest::newRow("Plasma 5") << windows.arg(QStringLiteral("desktop: 1"), QStringLiteral("desktop: 2"))
            + QStringLiteral("var workspace = { cursorPos: { x: 2100, y: 333 }, currentDesktop: 1, "
                             "stackingOrder: order, activeClient: order[0] };");
}

void TestWaylandParts::kwinTellsPointerAndWindows()
{
    QFETCH(QString, workspace);
    QVERIFY(!KWinCompositor::forSession());
    OnItsOwnThread<StandInKWin> kwin(QStringLiteral("var first = { id: 'one' }, second = { id: 'two' };")
        + QString(workspace).replace(
            QLatin1String("@PID@"), QString::number(QCoreApplication::applicationPid())));
    const auto compositor = KWinCompositor::forSession();
    QVERIFY(compositor);
    QCOMPARE(compositor->pointer(), QPoint(2100, 333));
    const auto active = compositor->focusedWindow();
    QVERIFY(active);
    QCOMPARE(active->frame, QRect(1930, 10, 800, 600));
    // Under the point: the dialog over the active window; not the outline round it, neither the minimized
    // one nor the panel, and the small one is on another desktop. A frame at half a pixel covers the pixel it
    // touches.
    const auto under = compositor->windowAt(QPoint(2100, 333));
    QVERIFY(under && under->id != active->id);
    QCOMPARE(under->frame, QRect(2000, 200, 401, 300));
    QCOMPARE(compositor->window(active->id)->frame, QRect(1930, 10, 800, 600));
    QVERIFY(!compositor->windowAt(QPoint(10, 10)));
    // Five questions in a moment cost KWin one script, unloaded after its answer.
    kwin.run([&kwin] {
        QCOMPARE(kwin->loaded.size(), 1);
        QVERIFY(!kwin->unloadScript(kwin->loaded.last()));
    });
}

void TestWaylandParts::streamedPicturesKeepTheirOrder()
{
    const auto picture = [](int number) {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(QColor(number, 0, 0));
        return image;
    };
    const auto current = [](const PictureQueue& queue) { return qRed(queue.current().pixel(0, 0)); };
    PictureQueue queue;
    QVERIFY(!queue.step());
    // Two pictures between two of the recording's ticks: both are shown, one tick each.
    queue.push(picture(1));
    queue.push(picture(2));
    QVERIFY(queue.step());
    QCOMPARE(current(queue), 1);
    QVERIFY(queue.step());
    QCOMPARE(current(queue), 2);
    QVERIFY(!queue.step());
    QCOMPARE(current(queue), 2);
    // A stream far faster than the recording: the oldest go, so the delay stays short.
    for (int number = 3; number <= 9; ++number)
        queue.push(picture(number));
    QVERIFY(queue.step());
    QCOMPARE(current(queue), 7);
    QCOMPARE(queue.received(), 9u);
}

void TestWaylandParts::pointerBesideTheStream()
{
    // Drawn in here where the desktop sends it apart; drawn in by the desktop where that is all it offers.
    QCOMPARE(ScreenCastPortal::pointerMode(1 | 2 | 4, true), 4u);
    QCOMPARE(ScreenCastPortal::pointerMode(1 | 2, true), 2u);
    QCOMPARE(ScreenCastPortal::pointerMode(0, true), 2u);
    QCOMPARE(ScreenCastPortal::pointerMode(1, true), 1u);
    QCOMPARE(ScreenCastPortal::pointerMode(1 | 2 | 4, false), 1u);

    // One buffer's metadata: a 4 x 3 red pointer with its hot spot at (1, 1), at (10, 20) on the screen.
    struct Meta
    {
        spa_meta_cursor cursor;
        spa_meta_bitmap bitmap;
        quint32 pixels[12];
    };
    const auto meta = [](quint32 id, quint32 bitmapAt) {
        Meta m {};
        m.cursor = { id, 0, { 10, 20 }, { 1, 1 }, bitmapAt };
        m.bitmap = { SPA_VIDEO_FORMAT_BGRA, { 4, 3 }, 16,
            quint32(offsetof(Meta, pixels) - offsetof(Meta, bitmap)) };
        std::fill(std::begin(m.pixels), std::end(m.pixels), 0xffff0000u);
        return m;
    };
    const auto drawn = [](const StreamPointer& pointer) {
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::black);
        pointer.drawOn(picture);
        return picture;
    };
    StreamPointer pointer;
    Meta m = meta(1, offsetof(Meta, bitmap));
    pointer.update(&m, sizeof m);
    QImage picture = drawn(pointer);
    QCOMPARE(picture.pixel(9, 19), qRgb(255, 0, 0));
    QCOMPARE(picture.pixel(12, 21), qRgb(255, 0, 0));
    QCOMPARE(picture.pixel(13, 19), qRgb(0, 0, 0));
    // Moved without a new bitmap; then a buffer that says nothing new.
    m = meta(1, 0);
    m.cursor.position = { 30, 30 };
    pointer.update(&m, sizeof m);
    m = meta(0, offsetof(Meta, bitmap));
    m.cursor.position = { 0, 0 };
    pointer.update(&m, sizeof m);
    QCOMPARE(pointer.position(), QPoint(30, 30));
    QCOMPARE(drawn(pointer).pixel(29, 29), qRgb(255, 0, 0));

    // Pixels that do not fit the buffer's room are not read, and the pointer is hidden rather than garbled.
    m = meta(1, offsetof(Meta, bitmap));
    m.bitmap.size.height = 300;
    pointer.update(&m, sizeof m);
    QVERIFY(pointer.image().isNull());
    m = meta(1, offsetof(Meta, bitmap));
    pointer.update(&m, sizeof m - 4);
    QVERIFY(pointer.image().isNull());
    // A bitmap header beyond the room, and one overlapping the cursor's own fields: nothing taken.
    pointer.update(&m, sizeof m);
    m.cursor.bitmap_offset = sizeof m;
    pointer.update(&m, sizeof m);
    m.cursor.bitmap_offset = 4;
    pointer.update(&m, sizeof m);
    QVERIFY(!pointer.image().isNull());
    // No pixels: the desktop hides the pointer.
    m = meta(1, offsetof(Meta, bitmap));
    m.bitmap.offset = 0;
    pointer.update(&m, sizeof m);
    QCOMPARE(drawn(pointer).pixel(9, 19), qRgb(0, 0, 0));
}

#include "tst_waylandparts.moc"
