// The built program on a real GNOME session without a screen (tests/gnome/run-in-gnome.sh starts GNOME Shell
// headless with GNOME's portal): each capture compared with GNOME Shell's own screenshot of the same moment,
// the desktop's questions answered through Mutter's remote-desktop input, as a person clicks them.

#include "CaptureCommand.h"
#include "DesktopFloor.h"
#include "Pictures.h"
#include "Recordings.h"
#include "TestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Where GNOME 43 centres its questions on the 1920 x 1080 monitor.
const QPoint AllowScreenshots(1080, 636);
const QPoint CurrentWindowChoice(762, 502);
const QPoint TakeScreenshotButton(1118, 378);
const QPoint ShareScreenshotButton(1162, 378);
const QPoint CancelScreenshotButton(760, 378);
const QPoint MonitorRow(960, 580);
const QPoint ShareMonitorButton(1172, 428);
const QPoint CancelShareButton(749, 429);
constexpr quint32 EscapeKey = 1;

const QString Mutter = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString MutterCast = QStringLiteral("org.gnome.Mutter.ScreenCast");

// Plain calls: an interface object would introspect its peer and keep what it learnt until after exit.
QDBusMessage call(const QString& service, const QString& path, const QString& interface,
    const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 20000);
}

QString objectPath(const QDBusMessage& answer)
{
    return answer.type() == QDBusMessage::ReplyMessage
        ? answer.arguments().value(0).value<QDBusObjectPath>().path()
        : QString();
}

// Mutter's remote-desktop input: absolute pointer motion needs a stream of the monitor in the same session.
class MutterInput
{
public:
    bool start()
    {
        // A try that failed half way leaves no session behind.
        if (!m_session.isEmpty())
            session(QStringLiteral("Stop"));
        m_session = objectPath(call(Mutter, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), Mutter,
            QStringLiteral("CreateSession")));
        if (m_session.isEmpty())
            return false;
        const QDBusMessage id = call(Mutter, m_session, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), { Mutter + QStringLiteral(".Session"), QStringLiteral("SessionId") });
        const QVariantMap options { { QStringLiteral("remote-desktop-session-id"),
            id.arguments().value(0).value<QDBusVariant>().variant() } };
        const QString cast = objectPath(call(MutterCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
            MutterCast, QStringLiteral("CreateSession"), { options }));
        if (cast.isEmpty())
            return false;
        m_stream = objectPath(call(MutterCast, cast, MutterCast + QStringLiteral(".Session"),
            QStringLiteral("RecordMonitor"), { QString(), QVariantMap() }));
        return !m_stream.isEmpty() && session(QStringLiteral("Start"));
    }
    ~MutterInput()
    {
        if (!m_session.isEmpty())
            session(QStringLiteral("Stop"));
    }

    void move(QPoint to)
    {
        session(QStringLiteral("NotifyPointerMotionAbsolute"), { m_stream, double(to.x()), double(to.y()) });
        QTest::qWait(100);
    }
    void button(bool pressed)
    {
        session(QStringLiteral("NotifyPointerButton"), { 272, pressed });
        QTest::qWait(100);
    }
    void click(QPoint at)
    {
        move(at);
        button(true);
        button(false);
    }
    void key(quint32 code)
    {
        session(QStringLiteral("NotifyKeyboardKeycode"), { code, true });
        session(QStringLiteral("NotifyKeyboardKeycode"), { code, false });
        QTest::qWait(100);
    }

private:
    bool session(const QString& method, const QVariantList& arguments = {})
    {
        return call(Mutter, m_session, Mutter + QStringLiteral(".Session"), method, arguments).type()
            == QDBusMessage::ReplyMessage;
    }

    QString m_session;
    QString m_stream;
};

// GNOME Shell's own screenshots, without the pointer. The shell answers only callers that own one of the
// names on its list, among them the name of GNOME's old screenshot program.
class ShellShots
{
public:
    bool start()
    {
        return QDBusConnection::sessionBus().registerService(QStringLiteral("org.gnome.Screenshot"));
    }

    QImage screen() { return take(QStringLiteral("Screenshot"), { false, false }); }
    // The focused window as the shell frames it.
    QImage focusedWindow() { return take(QStringLiteral("ScreenshotWindow"), { true, false, false }); }

    // The screen once nothing on it moves any more (GNOME's banners slide in and out).
    QImage settledScreen()
    {
        QImage previous = screen();
        for (int tries = 0; tries < 40; ++tries) {
            QTest::qWait(250);
            QImage next = screen();
            if (next == previous)
                return next;
            previous = std::move(next);
        }
        return previous;
    }

private:
    QImage take(const QString& method, QVariantList arguments)
    {
        const QString file = m_folder.filePath(QStringLiteral("shot%1.png").arg(++m_taken));
        arguments.append(file);
        const QDBusMessage answer = call(QStringLiteral("org.gnome.Shell.Screenshot"),
            QStringLiteral("/org/gnome/Shell/Screenshot"), QStringLiteral("org.gnome.Shell.Screenshot"),
            method, arguments);
        if (answer.type() != QDBusMessage::ReplyMessage || !answer.arguments().value(0).toBool()) {
            qWarning().noquote() << method << answer.errorMessage();
            return {};
        }
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir m_folder;
    int m_taken = 0;
};

// The portal's remembered screen casts, as the permission store keeps them.
void forgetScreenCasts()
{
    const QString store = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
    const QString path = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");
    const QDBusMessage ids
        = call(store, path, store, QStringLiteral("List"), { QStringLiteral("screencast") });
    for (const QString& id : ids.arguments().value(0).toStringList())
        call(store, path, store, QStringLiteral("Delete"), { QStringLiteral("screencast"), id });
}

QImage picture(const QString& file)
{
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestGnome : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void monitorAfterTheDesktopsOneQuestion();
    void activeWindowThroughTheDesktopsDialog();
    void dragWhileTheFirstNotesAreOut();
    void colourWithOneClick();
    void marksOnTheFrozenScreen();
    void recordingAsksOnceThenKeepsTheToken();
    void portalKilledWhileItsDialogIsOpen();

private:
    void startLumetra(const QString& settings, bool firstStart = false);
    // A capture command left running while the test answers the desktop's question.
    void startInBackground(QProcess& process, const QStringList& options);
    CaptureRun capture(const QStringList& options) const
    {
        return runCapture(options, m_lumetra->environment());
    }
    QString out(const QString& name) const { return m_lumetra->out(name); }

    std::unique_ptr<DesktopLumetra> m_lumetra;
    MutterInput m_input;
    ShellShots m_shots;
};

void TestGnome::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("XDG_CURRENT_DESKTOP") == QLatin1String("GNOME"),
        "run this through tests/gnome/run-in-gnome.sh");
    QVERIFY(m_shots.start());
    // Mutter may not serve remote desktops yet just after the shell came up; on a loaded machine its screen
    // cast may take up to the bus's two minutes for starting a service.
    QVERIFY2(QTest::qWaitFor([this] { return m_input.start(); }, 150000),
        "Mutter grants this test no remote-desktop input");
    // GNOME starts in its overview.
    m_input.key(EscapeKey);
    QVERIFY(!m_shots.settledScreen().isNull());
}

void TestGnome::init()
{
    m_lumetra = std::make_unique<DesktopLumetra>();
    // The pointer in a corner, away from what is taken.
    m_input.move(QPoint(1910, 1070));
}

void TestGnome::cleanup()
{
    m_lumetra->stop();
    if (QTest::currentTestFailed())
        qWarning().noquote() << m_lumetra->log();
    m_lumetra.reset();
}

void TestGnome::startLumetra(const QString& settings, bool firstStart)
{
    QVERIFY2(m_lumetra->start(settings, firstStart), m_lumetra->log().constData());
}

void TestGnome::startInBackground(QProcess& process, const QStringList& options)
{
    startCapture(process, options, m_lumetra->environment());
    QTest::qWait(2500);
}

void TestGnome::monitorAfterTheDesktopsOneQuestion()
{
    // The first screenshot of the session: GNOME asks whether programs may take them, once.
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    QProcess first;
    startInBackground(first, { QStringLiteral("--path"), out(QStringLiteral("first.png")) });
    m_input.click(AllowScreenshots);
    QCOMPARE(finishCapture(first, 20000).status, 0);
    m_input.move(QPoint(1910, 1070));

    const QImage shown = m_shots.settledScreen();
    const CaptureRun second = capture({ QStringLiteral("--path"), out(QStringLiteral("second.png")) });
    QCOMPARE(second.status, 0);
    QVERIFY2(second.ms < 2000, qPrintable(QString::number(second.ms)));
    // GNOME's portal draws the pointer, in its corner.
    QVERIFY(Pictures::differingShare(picture(second.out), shown, 2) < 0.001);
}

void TestGnome::activeWindowThroughTheDesktopsDialog()
{
    // On a first start too: the notes go to GNOME's notifications, never in place of the active window.
    startLumetra(QStringLiteral("saveto=0\narea=0"), true);
    ProbeWindow probe;
    QVERIFY(probe.show());
    QTest::qWait(1000);
    const QImage window = m_shots.focusedWindow();
    QVERIFY(window.width() >= 400 && window.height() > 300);

    QProcess taking;
    startInBackground(taking,
        { QStringLiteral("--source"), QStringLiteral("active-window"), QStringLiteral("--path"),
            out(QStringLiteral("active.png")) });
    m_input.click(CurrentWindowChoice);
    m_input.click(TakeScreenshotButton);
    QTest::qWait(2000);
    m_input.click(ShareScreenshotButton);
    const CaptureRun taken = finishCapture(taking, 20000);
    QCOMPARE(taken.status, 0);
    QCOMPARE(picture(taken.out), window);

    // The window under the pointer is picked in the same dialog; cancelled there.
    QProcess cancelled;
    startInBackground(cancelled,
        { QStringLiteral("--source"), QStringLiteral("window"), QStringLiteral("--path"),
            out(QStringLiteral("cancelled.png")) });
    m_input.click(CancelScreenshotButton);
    QCOMPARE(finishCapture(cancelled, 20000).status, 6);
    QVERIFY(!QFile::exists(out(QStringLiteral("cancelled.png"))));
}

void TestGnome::dragWhileTheFirstNotesAreOut()
{
    // The first start's notes are out as banners while the screen is dragged over, and take nothing from it.
    startLumetra(QStringLiteral("saveto=0\narea=0"), true);
    // GNOME places every window itself: no region frame here, the drag instead.
    const CaptureRun region = capture({ QStringLiteral("--source"), QStringLiteral("region") });
    QCOMPARE(region.status, 4);
    QVERIFY2(region.err.contains(QLatin1String("Drag the region")), qPrintable(region.err));
    const QImage before = m_shots.screen();
    QProcess drag;
    startInBackground(drag,
        { QStringLiteral("--source"), QStringLiteral("drag"), QStringLiteral("--path"),
            out(QStringLiteral("drag.png")) });
    m_input.move(QPoint(700, 350));
    m_input.button(true);
    m_input.move(QPoint(850, 450));
    m_input.move(QPoint(1000, 600));
    m_input.button(false);
    const CaptureRun dragged = finishCapture(drag, 20000);
    QCOMPARE(dragged.status, 0);
    QCOMPARE(picture(dragged.out), before.copy(700, 350, 300, 250));
    QVERIFY(m_lumetra->settingsText().contains(QStringLiteral("desktop_keys_told=")));
}

void TestGnome::marksOnTheFrozenScreen()
{
    // With editing on, the drag stays on the frozen screen: a rectangle (R) drawn there, then Enter.
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    const QImage before = m_shots.settledScreen();
    QProcess drag;
    startInBackground(drag,
        { QStringLiteral("--source"), QStringLiteral("drag"), QStringLiteral("--edit"),
            QStringLiteral("--path"), out(QStringLiteral("marked.png")) });
    m_input.move(QPoint(700, 350));
    m_input.button(true);
    m_input.move(QPoint(850, 450));
    m_input.move(QPoint(1000, 600));
    m_input.button(false);
    m_input.key(19);
    m_input.move(QPoint(750, 400));
    m_input.button(true);
    m_input.move(QPoint(800, 450));
    m_input.move(QPoint(900, 500));
    m_input.button(false);
    m_input.key(28);
    const CaptureRun marked = finishCapture(drag, 20000);
    QVERIFY2(marked.status == 0, qPrintable(marked.err));
    const QImage result = picture(marked.out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(result.size(), QSize(300, 250));
    QCOMPARE(result.pixel(50, 75), qRgb(220, 30, 30));
    QCOMPARE(
        result.copy(0, 0, 300, 40), before.copy(700, 350, 300, 40).convertToFormat(QImage::Format_RGB32));
}

void TestGnome::colourWithOneClick()
{
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    const QImage shown = m_shots.settledScreen();
    QProcess picking;
    startInBackground(picking, { QStringLiteral("--source"), QStringLiteral("colour") });
    // On the top bar's clock: a pixel that is no background colour.
    const QPoint at(960, 12);
    m_input.click(at);
    const CaptureRun picked = finishCapture(picking, 20000);
    QCOMPARE(picked.status, 0);
    const QRgb expected = shown.pixel(at);
    QCOMPARE(
        picked.out, QString::asprintf("%02X%02X%02X", qRed(expected), qGreen(expected), qBlue(expected)));
}

void TestGnome::recordingAsksOnceThenKeepsTheToken()
{
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    const QStringList mp4 { QStringLiteral("--target"), QStringLiteral("mp4") };
    QProcess asked;
    startInBackground(asked,
        mp4
            + QStringList { QStringLiteral("--path"), out(QStringLiteral("first.mp4")),
                QStringLiteral("--pointer"), QStringLiteral("on") });
    m_input.click(MonitorRow);
    m_input.click(ShareMonitorButton);
    QCOMPARE(finishCapture(asked, 20000).status, 0);
    const QPoint pointerAt(960, 700);
    m_input.move(pointerAt);
    QTest::qWait(2000);
    const QImage shown = m_shots.screen();
    const CaptureRun stopped = capture(mp4);
    QCOMPARE(stopped.status, 0);
    QCOMPARE(stopped.out, out(QStringLiteral("first.mp4")));
    // The screen as the shell shows it, and the pointer, sent beside the pictures, drawn in where it is.
    const QImage frame = Recordings::frameAtOneSecond(stopped.out);
    QVERIFY(Pictures::differingShare(frame, shown, 24) < 0.01);
    const QRect tip(pointerAt, QSize(12, 12));
    QVERIFY(Pictures::differingShare(frame.copy(tip), shown.copy(tip), 24) > 0.2);
    QVERIFY(m_lumetra->log().contains("the pointer comes beside the stream's pictures"));
    QVERIFY(m_lumetra->settingsText().contains(QStringLiteral("screencast_token=")));

    // The desktop's answer kept: no chooser.
    const CaptureRun again
        = capture(mp4 + QStringList { QStringLiteral("--path"), out(QStringLiteral("again.mp4")) });
    QCOMPARE(again.status, 0);
    QVERIFY2(again.ms < 3000, qPrintable(QString::number(again.ms)));
    QTest::qWait(1500);
    QCOMPARE(capture(mp4).status, 0);
    QVERIFY(!Recordings::frameAtOneSecond(out(QStringLiteral("again.mp4"))).isNull());

    // The desktop forgot it: the chooser again, and a cancel leaves no file.
    forgetScreenCasts();
    QProcess forgotten;
    startInBackground(
        forgotten, mp4 + QStringList { QStringLiteral("--path"), out(QStringLiteral("forgotten.mp4")) });
    m_input.click(CancelShareButton);
    QCOMPARE(finishCapture(forgotten, 20000).status, 6);
    QVERIFY(!QFile::exists(out(QStringLiteral("forgotten.mp4"))));
}

void TestGnome::portalKilledWhileItsDialogIsOpen()
{
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    QProcess taking;
    startInBackground(taking,
        { QStringLiteral("--source"), QStringLiteral("active-window"), QStringLiteral("--path"),
            out(QStringLiteral("killed.png")) });
    QElapsedTimer clock;
    clock.start();
    // The portal and its GNOME half, as a crash ends them; the bus starts both again when next asked.
    const QString user = QString::number(::getuid());
    QCOMPARE(
        QProcess::execute(QStringLiteral("pkill"),
            { QStringLiteral("-U"), user, QStringLiteral("-f"), QStringLiteral("xdg-desktop-portal( |$)") }),
        0);
    QProcess::execute(QStringLiteral("pkill"),
        { QStringLiteral("-U"), user, QStringLiteral("-f"), QStringLiteral("xdg-desktop-portal-gnome") });
    const CaptureRun killed = finishCapture(taking, 20000);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(killed.status, 1);
    QVERIFY2(killed.err.contains(QLatin1String("the desktop portal stopped before it answered")),
        qPrintable(killed.err));
    QVERIFY(!QFile::exists(out(QStringLiteral("killed.png"))));
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], ProbeWindow::Argument) == 0)
        return ProbeWindow::run(argc, argv);
    // The test itself shows nothing: what it compares comes from GNOME Shell.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestGnome test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gnome.moc"
