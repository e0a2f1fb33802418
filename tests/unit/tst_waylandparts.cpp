// The Wayland backend's pieces that need no compositor: a desktop picture cut into outputs of different
// scales, sway's window rectangles, and the line a desktop that binds keys itself is given.

#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/WaylandHotKeys.h"
#include "platform/wayland/WaylandScreen.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestWaylandParts : public QObject
{
    Q_OBJECT
private slots:
    void desktopPictureIsCutIntoOutputs();
    void swayWindowIncludesItsTitleBar();
    void desktopBindings_data();
    void desktopBindings();
};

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

void TestWaylandParts::swayWindowIncludesItsTitleBar()
{
    const QJsonObject node = QJsonDocument::fromJson(R"({"id": 12, "app_id": "lumetra",
        "rect": {"x": 100, "y": 60, "width": 640, "height": 480},
        "deco_rect": {"x": 0, "y": 0, "width": 640, "height": 26}})")
                                 .object();
    const SwayIpc::Window window = SwayIpc::windowOf(node);
    QCOMPARE(window.id, 12u);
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
#include "tst_waylandparts.moc"
