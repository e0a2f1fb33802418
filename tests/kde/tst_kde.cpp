// The built program on a real KDE Plasma session without a screen (tests/kde/run-in-kwin.sh starts KWin's
// virtual backend with KDE's portal): each capture compared with KWin's own screenshot of the same moment,
// the pointer and the mouse driven through KWin's fake input, the hotkey through the real portal.

#include "CaptureCommand.h"
#include "DesktopFloor.h"
#include "Pictures.h"
#include "TestMain.h"
#include "platform/kde/KWinScreenShot.h"
#include "platform/kde/KWinScripting.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstring>
#include <memory>
#include <optional>

namespace {

// KWin's own picture; null when it takes none.
QImage kwinShot(const QString& method, const QVariantList& arguments = {})
{
    KWinScreenShot::Outcome outcome = KWinScreenShot::Outcome::Failed;
    QString error;
    const QImage picture = KWinScreenShot::capture(method, arguments,
        { { QStringLiteral("include-cursor"), false }, { QStringLiteral("include-decoration"), true },
            { QStringLiteral("include-shadow"), false }, { QStringLiteral("native-resolution"), true } },
        &outcome, &error);
    if (picture.isNull())
        qWarning().noquote() << method << error;
    return picture;
}

QImage screen()
{
    return kwinShot(QStringLiteral("CaptureScreen"), { QStringLiteral("Virtual-0") });
}

// Where `part` lies in `whole`, looked for near `near`; empty when nowhere there.
std::optional<QPoint> placeIn(const QImage& whole, const QImage& part, QPoint near, int radius = 60)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint at = near + QPoint(dx, dy);
            if (QRect(at, part.size()).intersected(whole.rect()) == QRect(at, part.size())
                && whole.copy(QRect(at, part.size())) == part)
                return at;
        }
    }
    return std::nullopt;
}

// KWin's fake input through the helper its entry grants it; each line waits for KWin to take it.
class KWinInput
{
public:
    bool start()
    {
        m_process.start(qEnvironmentVariable("KWIN_INPUT"), QStringList());
        return m_process.waitForReadyRead(10000) && m_process.readLine().trimmed() == "ready";
    }
    bool send(const QByteArray& line)
    {
        m_process.write(line + '\n');
        const bool done = m_process.waitForReadyRead(10000) && m_process.readLine().trimmed() == "ok";
        QTest::qWait(80);
        return done;
    }

private:
    QProcess m_process;
};

} // namespace

class TestKde : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void monitorThroughKWinsOwnScreenshots();
    void windowsAreKWinsWindowsWithoutTheOutline();
    void regionFrameAndDrag();
    void colourThroughThePortalsPicker();
    void hotkeyThroughThePortal();
    void portalWhereKWinRefusesAndWhyItFails();
    void recordingAsFarAsKWinStreams();

private:
    void startLumetra(const QString& settings, const QString& program = {});
    CaptureRun capture(const QStringList& options) const
    {
        return runCapture(options, m_lumetra->environment());
    }
    QString out(const QString& name) const { return m_lumetra->out(name); }
    QByteArray log() const { return m_lumetra->log(); }

    std::unique_ptr<DesktopLumetra> m_lumetra;
    KWinInput m_input;
};

void TestKde::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("XDG_CURRENT_DESKTOP") == QLatin1String("KDE") && KWinScreenShot::offered(),
        "run this through tests/kde/run-in-kwin.sh");
    QVERIFY2(!screen().isNull(), "KWin grants this test no screenshots: its application entry is missing");
    QVERIFY2(m_input.start(), "KWin grants the input helper no fake input");
}

void TestKde::init()
{
    m_lumetra = std::make_unique<DesktopLumetra>();
    // The pointer in a corner, away from what is taken.
    QVERIFY(m_input.send("move 1910 1070"));
}

void TestKde::cleanup()
{
    m_lumetra->stop();
    if (QTest::currentTestFailed())
        qWarning().noquote() << log();
    m_lumetra.reset();
}

void TestKde::startLumetra(const QString& settings, const QString& program)
{
    QVERIFY2(m_lumetra->start(settings, false, program), log().constData());
}

void TestKde::monitorThroughKWinsOwnScreenshots()
{
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    const CaptureRun run = capture({ QStringLiteral("--path"), out(QStringLiteral("monitor.png")) });
    QCOMPARE(run.status, 0);
    QCOMPARE(QImage(run.out).convertToFormat(QImage::Format_RGB32), screen());
    QVERIFY2(run.ms < 2000, qPrintable(QString::number(run.ms)));
    QVERIFY(log().contains("screen captures through the desktop's own screenshots"));
}

void TestKde::windowsAreKWinsWindowsWithoutTheOutline()
{
    // The outline round the window under the pointer shows: it is itself no window to take.
    startLumetra(QStringLiteral("saveto=0\narea=4"));
    ProbeWindow probe;
    QVERIFY(probe.show());
    QTest::qWait(500);
    std::optional<KWinScripting::Desk> desk;
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            desk = KWinScripting::ask();
            for (const KWinScripting::Window& window : desk ? desk->windows : QList<KWinScripting::Window>())
                if (window.frame.width() >= 400 && window.frame.width() < 440)
                    frame = window.frame;
            return !frame.isNull();
        }(),
        10000);
    // A click makes it the active window, and leaves the pointer on it.
    const QPoint inside = frame.center();
    QVERIFY(m_input.send(QStringLiteral("move %1 %2").arg(inside.x()).arg(inside.y()).toUtf8()));
    QVERIFY(m_input.send("press"));
    QVERIFY(m_input.send("release"));
    QTest::qWait(500);
    // KWin's frame: the window with its title bar, as KWin's own picture of the screen shows it.
    QCOMPARE(frame.size(), QSize(400, 300) + QSize(0, frame.height() - 300));
    QVERIFY(frame.height() > 300);
    const QImage kwins = screen().copy(frame);
    const CaptureRun active = capture({ QStringLiteral("--source"), QStringLiteral("active-window"),
        QStringLiteral("--path"), out(QStringLiteral("active.png")) });
    QCOMPARE(active.status, 0);
    QCOMPARE(QImage(active.out).convertToFormat(QImage::Format_RGB32), kwins);
    const CaptureRun under = capture({ QStringLiteral("--source"), QStringLiteral("window"),
        QStringLiteral("--path"), out(QStringLiteral("under.png")) });
    QCOMPARE(under.status, 0);
    QCOMPARE(QImage(under.out).convertToFormat(QImage::Format_RGB32), kwins);
}

void TestKde::regionFrameAndDrag()
{
    startLumetra(QStringLiteral("saveto=0\narea=0\nleft=300\ntop=200\nwidth=400\nheight=300"));
    // The frame, never shown, takes its hole where it was left: just inside its border, under its header.
    const QImage before = screen();
    const CaptureRun region = capture({ QStringLiteral("--source"), QStringLiteral("region"),
        QStringLiteral("--path"), out(QStringLiteral("region.png")) });
    QCOMPARE(region.status, 0);
    const QImage hole = QImage(region.out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(hole.size(), QSize(400, 300));
    QVERIFY(placeIn(before, hole, QPoint(306, 230), 30));

    // A drag over the frozen screen, one window on the output, driven as a person drags.
    QProcess drag;
    startCapture(drag,
        { QStringLiteral("--source"), QStringLiteral("drag"), QStringLiteral("--path"),
            out(QStringLiteral("drag.png")) },
        m_lumetra->environment());
    QTest::qWait(2500);
    for (const char* step : { "move 700 350", "press", "move 850 450", "move 1000 600", "release" })
        QVERIFY(m_input.send(step));
    const CaptureRun dragged = finishCapture(drag, 20000);
    QCOMPARE(dragged.status, 0);
    QCOMPARE(QImage(dragged.out).convertToFormat(QImage::Format_RGB32), before.copy(700, 350, 300, 250));
}

void TestKde::colourThroughThePortalsPicker()
{
    // Where the pointer cannot be followed, KDE's own colour picker takes one click.
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    ProbeWindow probe;
    QVERIFY(probe.show());
    QTest::qWait(500);
    const QImage shown = screen();
    QProcess picking;
    startCapture(picking, { QStringLiteral("--source"), QStringLiteral("colour") }, m_lumetra->environment());
    QTest::qWait(2500);
    QVERIFY(m_input.send("move 960 540"));
    QVERIFY(m_input.send("press"));
    QVERIFY(m_input.send("release"));
    const CaptureRun picked = finishCapture(picking, 20000);
    QCOMPARE(picked.status, 0);
    const QRgb expected = shown.pixel(960, 540);
    QCOMPARE(
        picked.out, QString::asprintf("%02X%02X%02X", qRed(expected), qGreen(expected), qBlue(expected)));
}

void TestKde::hotkeyThroughThePortal()
{
    // Print Screen, bound by KDE's portal for the program (the desktop keeps the binding of the program's
    // first start, here the first test's): KWin hears it and the portal tells.
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    QTest::qWait(2000);
    QVERIFY(!log().contains("bound nothing"));
    QVERIFY(m_input.send("key 99"));
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(out(QString())).entryList({ QStringLiteral("Q-*.png") }).size() == 1, 10000);
}

void TestKde::portalWhereKWinRefusesAndWhyItFails()
{
    // A copy of the program that KWin's entries do not name: refused KWin's screenshots, it takes the
    // portal's.
    const QString copies = out(QStringLiteral("copy"));
    QDir().mkpath(copies);
    for (const char* file : { "lumetra", "liblumetra-gui.so" })
        QVERIFY(QFile::copy(QStringLiteral(LUMETRA_BINARY_DIR "/") + QLatin1String(file),
            copies + u'/' + QLatin1String(file)));
    QFile::setPermissions(copies + QStringLiteral("/lumetra"),
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    startLumetra(QStringLiteral("saveto=0\narea=0"), copies + QStringLiteral("/lumetra"));
    const CaptureRun portal = capture({ QStringLiteral("--path"), out(QStringLiteral("portal.png")) });
    QCOMPARE(portal.status, 0);
    QVERIFY(log().contains("refuses its own screenshots to this program"));
    // The portal's picture has the pointer in it, in its corner.
    QVERIFY(Pictures::differingShare(QImage(portal.out).convertToFormat(QImage::Format_RGB32), screen(), 2)
        < 0.001);
    // KDE's portal declines every screenshot without a pictures folder: the failure says so.
    const QString pictures = QDir::homePath() + QStringLiteral("/Pictures");
    QVERIFY(QDir(pictures).removeRecursively());
    const CaptureRun declined = capture({ QStringLiteral("--path"), out(QStringLiteral("declined.png")) });
    QDir().mkpath(pictures);
    QCOMPARE(declined.status, 1);
    QVERIFY2(
        declined.err.contains(pictures + QStringLiteral(", which does not exist")), qPrintable(declined.err));
    QVERIFY(!QFile::exists(out(QStringLiteral("declined.png"))));
}

void TestKde::recordingAsFarAsKWinStreams()
{
    // KWin's virtual outputs stream no pictures (nor to GStreamer's own PipeWire reader): what is checked
    // here is the conversation with KDE's real portal and chooser, and that the failure is said and leaves no
    // file. The pictures themselves are checked against a PipeWire test stream on the wayland floor.
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    const auto chooser = [] {
        const auto desk = KWinScripting::ask();
        for (const KWinScripting::Window& window : desk ? desk->windows : QList<KWinScripting::Window>())
            if (window.frame.size() == QSize(656, 536))
                return window.frame;
        return QRect();
    };
    const QStringList options { QStringLiteral("--target"), QStringLiteral("mp4"), QStringLiteral("--path"),
        out(QStringLiteral("recording.mp4")), QStringLiteral("--pointer"), QStringLiteral("on") };
    QProcess accepted;
    startCapture(accepted, options, m_lumetra->environment());
    QTRY_VERIFY_WITH_TIMEOUT(!chooser().isNull(), 15000);
    // Its second card is the output (the first makes a new virtual one); Enter shares it.
    QTest::qWait(1000);
    const QPoint card = chooser().topLeft() + QPoint(481, 238);
    QVERIFY(m_input.send(QStringLiteral("move %1 %2").arg(card.x()).arg(card.y()).toUtf8()));
    QVERIFY(m_input.send("press"));
    QVERIFY(m_input.send("release"));
    QVERIFY(m_input.send("key 28"));
    const CaptureRun failed = finishCapture(accepted, 30000);
    QCOMPARE(failed.status, 1);
    QCOMPARE(failed.err, QStringLiteral("lumetra: no picture came from the screen's stream (PipeWire)"));
    QVERIFY(log().contains("the screen's stream sends 1920 x 1080 pixels"));
    QVERIFY(!QFile::exists(out(QStringLiteral("recording.mp4"))));

    // The chooser cancelled; KWin, asked for the pointer beside the pictures, is still there.
    QProcess cancelled;
    startCapture(cancelled, options, m_lumetra->environment());
    QTRY_VERIFY_WITH_TIMEOUT(!chooser().isNull(), 15000);
    QTest::qWait(1000);
    QVERIFY(m_input.send("key 1"));
    QCOMPARE(finishCapture(cancelled, 30000).status, 6);
    QVERIFY(!screen().isNull());
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], ProbeWindow::Argument) == 0)
        return ProbeWindow::run(argc, argv);
    // The test itself shows nothing: what it compares comes from KWin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestKde test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_kde.moc"
