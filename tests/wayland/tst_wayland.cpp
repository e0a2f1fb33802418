// The built program on a private headless sway session (tests/wayland/run-in-sway.sh starts it): captures
// through the compositor's screen copy and through the desktop portal, on outputs of scale 1 and 2, the
// active window, the file and clipboard targets, and no X11 anywhere.

#include "CaptureCommand.h"
#include "Pictures.h"
#include "Recordings.h"
#include "ScrolledPage.h"
#include "TestMain.h"
#include "platform/InstanceClient.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <cstring>
#include <optional>

namespace {

const QString Program = QStringLiteral(LUMETRA_BINARY_DIR "/lumetra");

// A picture no two pixels of which are far apart in colour, but every row and column different.
QImage background(QSize size, int seed)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x / 4 + seed) % 256, (y / 4 + 3 * seed) % 256, ((x + y) / 8 + 7 * seed) % 256);
    }
    return picture;
}

using Pictures::differingShare;
using Pictures::findIn;
using Pictures::largestDifference;
using Pictures::pattern;

QByteArray run(const QString& program, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool ended = process.waitForFinished(20000);
    if (ok)
        *ok = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// What grim takes of an output (or, with `geometry`, of a logical rectangle): the reference picture.
QImage grim(const QStringList& where)
{
    QProcess process;
    process.start(QStringLiteral("grim"),
        where + QStringList { QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-") });
    process.waitForFinished(20000);
    return QImage::fromData(process.readAllStandardOutput(), "PPM");
}

QJsonObject focusedNode(const QJsonObject& node)
{
    if (node.value(QLatin1String("focused")).toBool())
        return node;
    for (const char* children : { "nodes", "floating_nodes" })
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            const QJsonObject found = focusedNode(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    return {};
}

// The windows sway shows full screen.
int fullScreenWindows(const QJsonObject& node)
{
    int count
        = node.value(QLatin1String("fullscreen_mode")).toInt() == 1 && node.contains(QLatin1String("app_id"));
    for (const char* children : { "nodes", "floating_nodes" })
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            count += fullScreenWindows(child.toObject());
    return count;
}

// The frozen outputs' windows, one full screen on each output, once they are shown.
bool frozenOutputsShown()
{
    return fullScreenWindows(QJsonDocument::fromJson(
               run(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_tree") }))
                                 .object())
        == 2;
}

QRect rectOf(const QJsonValue& value)
{
    const QJsonObject r = value.toObject();
    return QRect(r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
        r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt());
}

// A virtual mouse and keyboard on sway's seat, driven by "move X Y" in the layout's logical pixels
// (3200 x 1080 unless said), "press", "release", and "key CODE" or "shift CODE" with evdev codes.
void useInput(std::initializer_list<const char*> steps, QSize layout = QSize(3200, 1080))
{
    QProcess input;
    input.start(
        QStringLiteral(VIRTUAL_INPUT), { QString::number(layout.width()), QString::number(layout.height()) });
    QVERIFY(input.waitForReadyRead(5000));
    QCOMPARE(input.readLine().trimmed(), QByteArray("ready"));
    for (const char* step : steps) {
        input.write(QByteArray(step) + '\n');
        QVERIFY(input.waitForReadyRead(5000));
        QCOMPARE(input.readLine().trimmed(), QByteArray("ok"));
        QTest::qWait(100);
    }
    input.closeWriteChannel();
    QVERIFY(input.waitForFinished(5000));
}

// Where on the screen `picture` lies exactly, looked for near `near`; empty when nowhere.
std::optional<QPoint> placeIn(const QImage& screen, const QImage& picture, QPoint near)
{
    for (int dy = -8; dy <= 64; ++dy)
        for (int dx = -8; dx <= 8; ++dx) {
            const QRect where(near + QPoint(dx, dy), picture.size());
            if (screen.rect().contains(where) && largestDifference(screen.copy(where), picture) == 0)
                return where.topLeft();
        }
    return std::nullopt;
}

// Where `picture` shows whole on the screen; empty when nowhere.
} // namespace

class TestWayland : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void screenCopyTakesEachOutputExactly();
    void portalGivesTheSameOutputs();
    void activeWindowAndClipboard();
    void dragAcrossOutputs();
    void regionFrameAndFloatingWindow();
    void commandLine();
    void recordingTheOutputs();
    void recordingOutlivesItsCompositor();
    void portalThatDiesFailsAtOnce();
    void editorMarksGoOut();
    void marksOnTheFrozenOutputs();
    void fractionalScaleIsExact();
    void scrollingWindowIsJoinedWhole();

private:
    void startLumetra(const QString& settings, const QProcessEnvironment& extra = {}, bool hidden = true);
    bool capture();
    QString saved(const QString& name) const { return m_folder->filePath(QStringLiteral("out/") + name); }

    QImage m_first;
    QImage m_second;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_lumetra;
};

void TestWayland::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("SWAYSOCK"),
        "run this through tests/wayland/run-in-sway.sh");
    QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
    QTemporaryDir pictures;
    m_first = background(QSize(1920, 1080), 1);
    m_second = background(QSize(2560, 2048), 90);
    const QString first = QDir::tempPath() + QStringLiteral("/lumetra-first.png");
    const QString second = QDir::tempPath() + QStringLiteral("/lumetra-second.png");
    QVERIFY(m_first.save(first) && m_second.save(second));
    bool ok = false;
    run(QStringLiteral("swaymsg"), { QStringLiteral("output HEADLESS-1 bg %1 stretch").arg(first) }, &ok);
    QVERIFY(ok);
    run(QStringLiteral("swaymsg"), { QStringLiteral("output HEADLESS-2 bg %1 stretch").arg(second) }, &ok);
    QVERIFY(ok);
    // The backgrounds are drawn once swaybg has started; stretching may move a level of a channel.
    QTRY_VERIFY_WITH_TIMEOUT(
        largestDifference(grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") }), m_first) <= 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(
        largestDifference(grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-2") }), m_second) <= 1,
        15000);
}

void TestWayland::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QDir().mkpath(m_folder->filePath(QStringLiteral("out")));
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-1") });
}

void TestWayland::cleanup()
{
    if (m_lumetra) {
        InstanceClient::sendUser(qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() + "/TFrmLumetra", 2);
        if (!m_lumetra->waitForFinished(10000))
            m_lumetra->kill();
        m_lumetra->waitForFinished();
    }
    m_lumetra.reset();
}

void TestWayland::startLumetra(const QString& settings, const QProcessEnvironment& extra, bool hidden)
{
    const QString config = m_folder->filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/Brenholt"));
    QFile file(config + QStringLiteral("/Brenholt/Lumetra.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Told already that sway binds keys itself: no box at the start.
    file.write(
        QStringLiteral("[General]\npath=%1\nlanguage=en\nmouse=0\ndesktop_keys_told=1\nportal_told=1\n%2\n")
            .arg(m_folder->filePath(QStringLiteral("out")), settings)
            .toUtf8());
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This test draws nothing itself (offscreen); the program finds its display on its own.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(extra);
    m_lumetra = std::make_unique<QProcess>();
    m_lumetra->setProcessEnvironment(environment);
    // Into a file: a pipe nobody reads would stop the program once full.
    m_lumetra->setProcessChannelMode(QProcess::MergedChannels);
    m_lumetra->setStandardOutputFile(m_folder->filePath(QStringLiteral("lumetra.log")));
    m_lumetra->start(Program, hidden ? QStringList { QStringLiteral("/start") } : QStringList());
    const std::string socket = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() + "/TFrmLumetra";
    QTRY_VERIFY_WITH_TIMEOUT(InstanceClient::isRunning(socket), 30000);
}

bool TestWayland::capture()
{
    const auto answer
        = InstanceClient::sendCopyData(qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() + "/TFrmLumetra",
            1, InstanceClient::utf8ToUtf16(R"({"command":"capture"})"));
    return answer && *answer == 1;
}

void TestWayland::screenCopyTakesEachOutputExactly()
{
    // A write cut short on a file system without unnamed files left its hidden file; the start removes it,
    // and only it.
    const QStringList hidden { saved(QStringLiteral(".Q-007.png.lumetra-k3j2h1.tmp")),
        saved(QStringLiteral(".keep.docx.tmp")) };
    for (const QString& name : hidden) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    QTRY_VERIFY(!QFile::exists(hidden[0]));
    QVERIFY(QFile::exists(hidden[1]));
    // The monitor under the pointer is the output sway has the focus on.
    QVERIFY(capture());
    QCOMPARE(QImage(saved(QStringLiteral("Q-001.png"))).size(), QSize(1920, 1080));
    QCOMPARE(largestDifference(QImage(saved(QStringLiteral("Q-001.png"))),
                 grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") })),
        0);
    QVERIFY(largestDifference(QImage(saved(QStringLiteral("Q-001.png"))), m_first) <= 1);
    // The scale-2 output in its own pixels.
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-2") });
    QVERIFY(capture());
    QCOMPARE(QImage(saved(QStringLiteral("Q-002.png"))).size(), QSize(2560, 2048));
    QVERIFY(largestDifference(QImage(saved(QStringLiteral("Q-002.png"))), m_second) <= 1);
    // JPG from the same screen.
    cleanup();
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-1") });
    startLumetra(QStringLiteral("saveto=1\narea=0"));
    QVERIFY(capture());
    const QStringList pictures
        = QDir(m_folder->filePath(QStringLiteral("out"))).entryList({ QStringLiteral("*.jpg") });
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(QImage(saved(pictures.first())).size(), QSize(1920, 1080));
    // Wayland through and through: the start-up says so, and no X11 display was there to use.
    QFile log(m_folder->filePath(QStringLiteral("lumetra.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("display: Wayland; screen captures through the screen copy"));
}

void TestWayland::portalGivesTheSameOutputs()
{
    QProcessEnvironment portal;
    portal.insert(QStringLiteral("LUMETRA_WAYLAND_CAPTURE"), QStringLiteral("portal"));
    startLumetra(QStringLiteral("saveto=0\narea=0"), portal);
    QVERIFY(capture());
    const QImage first(saved(QStringLiteral("Q-001.png")));
    QCOMPARE(first.size(), QSize(1920, 1080));
    // The portal's desktop picture comes at the largest scale, the smaller output enlarged with a filter;
    // brought back to its own pixels it differs only along the picture's sharp edges.
    QVERIFY2(differingShare(first, m_first, 8) < 0.01,
        qPrintable(QString::number(differingShare(first, m_first, 8))));
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-2") });
    QVERIFY(capture());
    const QImage second(saved(QStringLiteral("Q-002.png")));
    QCOMPARE(second.size(), QSize(2560, 2048));
    QVERIFY2(largestDifference(second, m_second) <= 1,
        qPrintable(QString::number(largestDifference(second, m_second))));
    QFile logFile(m_folder->filePath(QStringLiteral("lumetra.log")));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QByteArray log = logFile.readAll();
    QVERIFY2(log.contains("display: Wayland; screen captures through the desktop portal"), log.constData());
    // The portal's files do not pile up.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/out.png")));
}

void TestWayland::activeWindowAndClipboard()
{
    // Shown, the main window is sway's focused window.
    startLumetra(QStringLiteral("saveto=0\narea=3"), {}, false);
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&frame] {
            const QJsonObject node = focusedNode(QJsonDocument::fromJson(
                run(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_tree") }))
                                                     .object());
            if (!node.contains(QLatin1String("app_id")))
                return false;
            frame = rectOf(node.value(QLatin1String("rect")))
                        .adjusted(0, -rectOf(node.value(QLatin1String("deco_rect"))).height(), 0, 0);
            return true;
        }(),
        15000);
    QTest::qWait(500);
    QVERIFY(capture());
    const QImage window(saved(QStringLiteral("Q-001.png")));
    QCOMPARE(window.size(), frame.size());
    const QString geometry
        = QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    QCOMPARE(largestDifference(window, grim({ QStringLiteral("-g"), geometry })), 0);
    // The clipboard through Qt's Wayland clipboard, read back by another client.
    cleanup();
    startLumetra(QStringLiteral("saveto=7\narea=3"), {}, false);
    QTest::qWait(1000);
    QVERIFY(capture());
    bool ok = false;
    QImage pasted;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            pasted = QImage::fromData(run(QStringLiteral("wl-paste"),
                                          { QStringLiteral("--type"), QStringLiteral("image/png") }, &ok),
                "PNG");
            return ok && !pasted.isNull();
        }(),
        10000);
    QCOMPARE(pasted.size(), frame.size());

    // Without wl-copy nothing can take the clipboard from the background: the capture fails and says what
    // to install, instead of seeming to work.
    cleanup();
    QProcessEnvironment noCopier;
    noCopier.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
    startLumetra(QStringLiteral("saveto=7\narea=0"), noCopier);
    const CaptureRun blocked = runCapture({}, QProcessEnvironment::systemEnvironment());
    QCOMPARE(blocked.status, 1);
    QVERIFY2(blocked.err.contains(QLatin1String("wl-clipboard")), qPrintable(blocked.err));
}

void TestWayland::dragAcrossOutputs()
{
    startLumetra(QStringLiteral("saveto=0\narea=2"));
    // The command answers once the selection is made: asked from another process.
    QProcess command;
    command.start(Program, { QStringLiteral("--command"), QStringLiteral(R"({"command":"capture"})") });
    // A full-screen window on each output, each showing its frozen picture.
    QTRY_VERIFY_WITH_TIMEOUT(frozenOutputsShown(), 15000);
    QTest::qWait(500);
    // From 100 logical pixels left of the second output's edge to 100 right of it.
    useInput({ "move 1820 100", "press", "move 1900 200", "move 2020 300", "release" });
    QTRY_COMPARE_WITH_TIMEOUT(command.state(), QProcess::NotRunning, 15000);
    QCOMPARE(command.readAllStandardOutput().trimmed(), QByteArray("1"));
    // 200 x 200 logical pixels at the larger scale, 2.
    const QImage picture(saved(QStringLiteral("Q-001.png")));
    QCOMPARE(picture.size(), QSize(400, 400));
    // The second output's part in its own pixels, exactly; the first one's enlarged.
    QVERIFY(largestDifference(picture.copy(200, 0, 200, 400), m_second.copy(0, 200, 200, 400)) <= 1);
    QVERIFY(
        differingShare(picture.copy(0, 0, 200, 400), m_first.copy(1820, 100, 100, 200).scaled(200, 400), 8)
        < 0.05);

    // The second output's scale changes mid-drag: the frozen pictures no longer fit, and nothing is taken.
    command.start(Program, { QStringLiteral("--command"), QStringLiteral(R"({"command":"capture"})") });
    QTRY_VERIFY_WITH_TIMEOUT(frozenOutputsShown(), 15000);
    QTest::qWait(500);
    useInput({ "move 1820 100", "press", "move 1900 200" });
    run(QStringLiteral("swaymsg"), { QStringLiteral("output HEADLESS-2 scale 1") });
    QTRY_COMPARE_WITH_TIMEOUT(command.state(), QProcess::NotRunning, 15000);
    useInput({ "release" });
    run(QStringLiteral("swaymsg"), { QStringLiteral("output HEADLESS-2 scale 2") });
    QVERIFY(!QFile::exists(saved(QStringLiteral("Q-002.png"))));
    QTest::qWait(1000);

    // The colour picker freezes the outputs the same way; the click gives the device pixel's colour.
    cleanup();
    startLumetra(QStringLiteral("saveto=0\narea=6"));
    command.start(Program, { QStringLiteral("--command"), QStringLiteral(R"({"command":"capture"})") });
    QTRY_VERIFY_WITH_TIMEOUT(frozenOutputsShown(), 15000);
    QTest::qWait(500);
    useInput({ "move 2100 333", "press", "release" });
    QTRY_COMPARE_WITH_TIMEOUT(command.state(), QProcess::NotRunning, 15000);
    const QColor expected = m_second.pixelColor(360, 666);
    const QColor picked(QLatin1Char('#')
        + QString::fromUtf8(run(QStringLiteral("wl-paste"), { QStringLiteral("--no-newline") })));
    QVERIFY2(picked.isValid(), qPrintable(picked.name()));
    QVERIFY2(std::abs(picked.red() - expected.red()) <= 1 && std::abs(picked.green() - expected.green()) <= 1
            && std::abs(picked.blue() - expected.blue()) <= 1,
        qPrintable(picked.name() + QLatin1Char(' ') + expected.name()));
}

void TestWayland::portalThatDiesFailsAtOnce()
{
    QProcessEnvironment portal;
    portal.insert(QStringLiteral("LUMETRA_WAYLAND_CAPTURE"), QStringLiteral("portal"));
    startLumetra(QStringLiteral("saveto=0\narea=0"), portal);
    // The portal's backend stops answering: a slow portal, waited for.
    const auto signal = [](const char* which, const char* pattern) {
        QProcess::execute(QStringLiteral("pkill"),
            { QLatin1String(which), QStringLiteral("-u"),
                qEnvironmentVariable("USER", QStringLiteral("lumetra-wayland")), QStringLiteral("-f"),
                QLatin1String(pattern) });
    };
    signal("-STOP", "xdg-desktop-portal-wlr");
    const auto resume = qScopeGuard([&signal] { signal("-CONT", "xdg-desktop-portal-wlr"); });
    QProcess waiting;
    startCapture(waiting, { QStringLiteral("--path"), saved(QStringLiteral("late.png")) },
        QProcessEnvironment::systemEnvironment());
    QTest::qWait(1500);
    QCOMPARE(waiting.state(), QProcess::Running);
    // Then the portal itself goes: the request fails at once with why.
    QElapsedTimer since;
    since.start();
    signal("-KILL", "xdg-desktop-portal( |$)");
    const CaptureRun failed = finishCapture(waiting, 10000);
    QVERIFY2(since.elapsed() < 2000, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(failed.status, 1);
    QVERIFY2(failed.err.contains(QLatin1String("stopped before it answered")), qPrintable(failed.err));
    QVERIFY(!QFile::exists(saved(QStringLiteral("late.png"))));
}

void TestWayland::editorMarksGoOut()
{
    // An ordinary window on Wayland: the picture at 100 % on the scale-1 output, drawn on with the seat.
    const QImage picture = pattern(QSize(500, 300));
    const QString file = m_folder->filePath(QStringLiteral("picture.png"));
    QVERIFY(picture.save(file));
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    QProcess editing;
    editing.start(Program,
        { QStringLiteral("edit"), file, QStringLiteral("--path"), saved(QStringLiteral("marked.png")) });
    std::optional<QPoint> at;
    QTRY_VERIFY_WITH_TIMEOUT(
        (at = findIn(grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") }), picture)).has_value(),
        20000);
    const auto move = [&at](int x, int y) {
        return QStringLiteral("move %1 %2").arg(at->x() + x).arg(at->y() + y).toLatin1();
    };
    // A click first, which draws nothing with the arrow, gives the window the keyboard.
    const QByteArray steps[] = { move(10, 10), "press", "release", "key 19", move(100, 60), "press",
        move(200, 120), move(300, 160), "release", "key 28" };
    QProcess input;
    input.start(QStringLiteral(VIRTUAL_INPUT), { QStringLiteral("3200"), QStringLiteral("1080") });
    QVERIFY(input.waitForReadyRead(5000));
    input.readLine();
    for (const QByteArray& step : steps) {
        input.write(step + '\n');
        QVERIFY(input.waitForReadyRead(5000));
        QCOMPARE(input.readLine().trimmed(), QByteArray("ok"));
        QTest::qWait(100);
    }
    input.closeWriteChannel();
    input.waitForFinished(5000);
    QTRY_COMPARE_WITH_TIMEOUT(editing.state(), QProcess::NotRunning, 20000);
    QCOMPARE(editing.exitCode(), 0);
    const QImage marked = QImage(saved(QStringLiteral("marked.png"))).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(marked.size(), picture.size());
    QCOMPARE(marked.pixel(200, 60), qRgb(220, 30, 30));
    // Inside the rectangle and outside it, the picture's own pixels.
    QCOMPARE(marked.copy(110, 70, 180, 80), picture.copy(110, 70, 180, 80));
    QCOMPARE(marked.copy(0, 180, 500, 120), picture.copy(0, 180, 500, 120));
}

void TestWayland::marksOnTheFrozenOutputs()
{
    // With editing on, the drag across the two outputs stays on the frozen screen to be marked up there.
    startLumetra(QStringLiteral("saveto=0\narea=2\nedit=1"));
    QProcess command;
    command.start(Program, { QStringLiteral("--command"), QStringLiteral(R"({"command":"capture"})") });
    QTRY_VERIFY_WITH_TIMEOUT(frozenOutputsShown(), 15000);
    QTest::qWait(500);
    useInput({ "move 1820 100", "press", "move 1900 200", "move 2020 300", "release" });
    QTest::qWait(500);
    QCOMPARE(command.state(), QProcess::Running);
    // A click inside, which draws nothing with the arrow, makes sure the frozen window has the keyboard; then
    // a rectangle (R) drawn from the first output into the second, and Enter.
    useInput({ "move 1830 120", "press", "release", "key 19", "move 1850 150", "press", "move 1900 200",
        "move 1990 250", "release", "key 28" });
    QTRY_COMPARE_WITH_TIMEOUT(command.state(), QProcess::NotRunning, 15000);
    QCOMPARE(command.readAllStandardOutput().trimmed(), QByteArray("1"));
    const QImage picture = QImage(saved(QStringLiteral("Q-001.png"))).convertToFormat(QImage::Format_RGB32);
    // At the larger scale, 2: the rectangle's sides where they were drawn on either output.
    QCOMPARE(picture.size(), QSize(400, 400));
    QCOMPARE(picture.pixel(60, 200), qRgb(220, 30, 30));
    QCOMPARE(picture.pixel(340, 200), qRgb(220, 30, 30));
    // Away from the marks, the second output's own pixels.
    QVERIFY(largestDifference(picture.copy(220, 0, 100, 80), m_second.copy(20, 200, 100, 80)) <= 1);
    QVERIFY(largestDifference(picture.copy(220, 110, 100, 180), m_second.copy(20, 310, 100, 180)) <= 1);
}

void TestWayland::fractionalScaleIsExact()
{
    // At 1.5 the output is 1706 x 1365 logical pixels: no one scale maps both axes onto its 2560 x 2048.
    // grim takes one (2560 / 1706) for both and so resamples the rows; on a background whose rows are all
    // alike that changes nothing, and its picture is the output's own (every column distinct).
    QImage columns(2560, 2048, QImage::Format_RGB32);
    for (int x = 0; x < columns.width(); ++x)
        columns.setPixel(x, 0, qRgb((x * 7) % 256, (x / 3) % 256, (x * 13 + 50) % 256));
    for (int y = 1; y < columns.height(); ++y)
        std::memcpy(columns.scanLine(y), columns.constScanLine(0), size_t(columns.bytesPerLine()));
    const QString background = m_folder->filePath(QStringLiteral("columns.png"));
    QVERIFY(columns.save(background));
    bool ok = false;
    run(QStringLiteral("swaymsg"),
        { QStringLiteral("output HEADLESS-2 scale 1.5 bg %1 stretch").arg(background) }, &ok);
    QVERIFY(ok);
    const auto restore = qScopeGuard(
        [] { run(QStringLiteral("swaymsg"), { QStringLiteral("output HEADLESS-2 scale 2") }); });
    QImage screen;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&screen] {
            const QImage before = grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-2") });
            QTest::qWait(300);
            screen = grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-2") });
            return screen.size() == QSize(2560, 2048) && largestDifference(before, screen) == 0;
        }(),
        15000);
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-2") });
    QVERIFY(capture());
    // sway blends the first and the last row with what lies beyond, and grim's resampling carries that one
    // row further.
    const QImage taken(saved(QStringLiteral("Q-001.png")));
    QCOMPARE(taken.size(), QSize(2560, 2048));
    QCOMPARE(largestDifference(taken.copy(0, 2, 2560, 2045), screen.copy(0, 2, 2560, 2045)), 0);

    // A drag on it is a plain cut of the output's pixels, where the pointer went.
    cleanup();
    startLumetra(QStringLiteral("saveto=0\narea=2"));
    QProcess command;
    command.start(Program, { QStringLiteral("--command"), QStringLiteral(R"({"command":"capture"})") });
    QTRY_VERIFY_WITH_TIMEOUT(frozenOutputsShown(), 15000);
    QTest::qWait(500);
    useInput({ "move 2021 101", "press", "move 2100 150", "move 2221 201", "release" }, QSize(3626, 1365));
    QTRY_COMPARE_WITH_TIMEOUT(command.state(), QProcess::NotRunning, 15000);
    const QImage dragged(saved(QStringLiteral("Q-002.png")));
    QVERIFY2(std::abs(dragged.width() - 300) <= 3 && std::abs(dragged.height() - 150) <= 3,
        qPrintable(QStringLiteral("%1x%2").arg(dragged.width()).arg(dragged.height())));
    QVERIFY(placeIn(screen, dragged, QPoint(150, 150) - QPoint(0, 8)));
}

void TestWayland::regionFrameAndFloatingWindow()
{
    // The frame sits where the settings put it, as a layer of the desktop; its hole is what is taken. It
    // leaves the keyboard with the user's window (here the main window) until it is clicked.
    startLumetra(QStringLiteral("saveto=0\narea=1\nleft=300\ntop=200\nwidth=400\nheight=300"), {}, false);
    QTest::qWait(1000);
    QCOMPARE(focusedNode(QJsonDocument::fromJson(run(QStringLiteral("swaymsg"),
                                                     { QStringLiteral("-t"), QStringLiteral("get_tree") }))
                             .object())
                 .value(QLatin1String("app_id"))
                 .toString(),
        QStringLiteral("org.brenholt.Lumetra"));
    QVERIFY(capture());
    const QImage first(saved(QStringLiteral("Q-001.png")));
    QCOMPARE(first.size(), QSize(400, 300));
    const QImage screen = grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") });
    const auto hole = placeIn(screen, first, QPoint(306, 206));
    QVERIFY(hole);
    QCOMPARE(hole->x(), 306);
    // Its border, red however far its pulse has darkened it, is on the screen around the hole.
    const QRgb border = screen.pixel(hole->x() - 3, hole->y() + 100);
    QVERIFY2(
        qRed(border) > 100 && qGreen(border) < 30 && qBlue(border) < 30, qPrintable(QColor(border).name()));

    // Dragged by its header, it follows the pointer; the next capture takes the new place.
    useInput({ "move 500 208", "press", "move 600 258", "move 700 308", "release" });
    QTest::qWait(500);
    QVERIFY(capture());
    const QImage moved(saved(QStringLiteral("Q-002.png")));
    QCOMPARE(placeIn(grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") }), moved,
                 *hole + QPoint(200, 100)),
        *hole + QPoint(200, 100));

    // Clicked, it takes the keys: arrows move it by a pixel, with Shift they size its hole.
    useInput({ "move 700 308", "press", "release", "key 106", "key 106", "shift 108" });
    QVERIFY(capture());
    const QImage keyed(saved(QStringLiteral("Q-003.png")));
    QCOMPARE(keyed.size(), QSize(400, 301));
    QCOMPARE(placeIn(grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") }), keyed,
                 *hole + QPoint(202, 100)),
        *hole + QPoint(202, 100));

    // A floating window opens over the rectangle it shows, and goes where it is dragged.
    cleanup();
    startLumetra(QStringLiteral("saveto=10\narea=1\nleft=300\ntop=200\nwidth=400\nheight=300"));
    QTest::qWait(1000);
    QVERIFY(capture());
    QTest::qWait(500);
    useInput({ "move 400 400", "press", "move 700 400", "move 1000 400", "release" });
    QTest::qWait(500);
    const QImage after = grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") });
    QCOMPARE(largestDifference(after.copy(QRect(*hole + QPoint(600, 0), first.size())), first), 0);
}

void TestWayland::commandLine()
{
    startLumetra(QStringLiteral("saveto=0\narea=0\nleft=300\ntop=200\nwidth=400\nheight=300"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto capture
        = [&environment](const QStringList& options) { return runCapture(options, environment); };
    // Each output in its own pixels, into the file named.
    const CaptureRun first = capture({ QStringLiteral("--path"), saved(QStringLiteral("first.png")) });
    QCOMPARE(first.status, 0);
    QCOMPARE(first.out, saved(QStringLiteral("first.png")));
    QCOMPARE(
        largestDifference(QImage(first.out), grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") })),
        0);
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-2") });
    const CaptureRun second = capture({ QStringLiteral("--target"), QStringLiteral("bmp"),
        QStringLiteral("--path"), saved(QStringLiteral("second.bmp")) });
    QCOMPARE(second.status, 0);
    QCOMPARE(QImage(second.out).size(), QSize(2560, 2048));
    QVERIFY(largestDifference(QImage(second.out), m_second) <= 1);
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-1") });
    // The region frame, never shown, where it was left.
    const CaptureRun region
        = capture({ QStringLiteral("--source"), QStringLiteral("region"), QStringLiteral("--target"),
            QStringLiteral("jpg"), QStringLiteral("--path"), saved(QStringLiteral("region.jpg")) });
    QCOMPARE(region.status, 0);
    QCOMPARE(QImage(region.out).size(), QSize(400, 300));
    // Wrong requests have their status and reason.
    const CaptureRun unknown = capture({ QStringLiteral("--source"), QStringLiteral("screen") });
    QCOMPARE(unknown.status, 3);
    QVERIFY(unknown.err.contains(QStringLiteral("Unknown source")));
    QCOMPARE(capture({ QStringLiteral("--delay"), QStringLiteral("-1") }).status, 3);

    // A delay: not before its time, and the countdown in its corner is not in the picture.
    const CaptureRun late = capture({ QStringLiteral("--delay"), QStringLiteral("1.2"),
        QStringLiteral("--path"), saved(QStringLiteral("late.png")) });
    QCOMPARE(late.status, 0);
    QVERIFY2(late.ms >= 1200, qPrintable(QString::number(late.ms)));
    QCOMPARE(
        largestDifference(QImage(late.out), grim({ QStringLiteral("-o"), QStringLiteral("HEADLESS-1") })), 0);
    // Meanwhile another command is busy; a click on the countdown cancels it.
    QProcess waiting;
    startCapture(waiting, { QStringLiteral("--delay"), QStringLiteral("30") }, environment);
    QTest::qWait(1500);
    QCOMPARE(capture({}).status, 5);
    // The countdown sits 16 pixels in from the output's top right corner, 64 pixels square.
    useInput({ "move 1872 48", "press", "release" });
    const CaptureRun cancelled = finishCapture(waiting, 10000);
    QCOMPARE(cancelled.status, 6);
    QCOMPARE(
        QDir(m_folder->filePath(QStringLiteral("out"))).entryList({ QStringLiteral("Q-*") }), QStringList());
}

// The wheel turned through the compositor's virtual pointer: the focused window's whole page, once.
void TestWayland::scrollingWindowIsJoinedWhole()
{
    startLumetra(QStringLiteral("saveto=0\narea=0"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    for (const bool closes : { false, true }) {
        Page page;
        QVERIFY(page.start(
            closes ? QStringList { QStringLiteral("--height"), QStringLiteral("30000") } : QStringList(),
            environment));
        run(QStringLiteral("swaymsg"), { QStringLiteral("[title=\"Scrolled page\"] focus") });
        QTest::qWait(500);
        const QString file = saved(closes ? QStringLiteral("closed.png") : QStringLiteral("long.png"));
        QProcess capture;
        startCapture(capture,
            { QStringLiteral("--source"), QStringLiteral("scrolling"), QStringLiteral("--path"), file },
            QProcessEnvironment::systemEnvironment());
        if (closes) {
            QTest::qWait(2500);
            page.process.kill();
        }
        const CaptureRun joined = finishCapture(capture);
        QVERIFY2(joined.status == 0, qPrintable(joined.err));
        // Closed on the way: the page from its top as far as it got, the footer below.
        const QString fault = checkJoined(
            QImage(file), Pictures::document(1000, closes ? 30000 : 4000), closes ? -1 : 4000, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

void TestWayland::recordingTheOutputs()
{
    startLumetra(QStringLiteral("saveto=5\narea=0"));
    const auto probe = [](const QString& file) {
        return QString::fromUtf8(
            run(QStringLiteral("ffprobe"),
                { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                    QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                    QStringLiteral("stream=codec_name,width,height,r_frame_rate:format=duration"),
                    QStringLiteral("-of"), QStringLiteral("csv=p=0"), file }))
            .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    };
    // The focused output, from the first command to the second, in the screen's own pixels.
    QVERIFY(capture());
    QTest::qWait(3000);
    QVERIFY(capture());
    QTRY_VERIFY_WITH_TIMEOUT(!Recordings::beingWritten(saved(QStringLiteral("Q-001.mp4"))), 20000);
    const QStringList first = probe(saved(QStringLiteral("Q-001.mp4")));
    QCOMPARE(first.mid(0, 4),
        (QStringList { QStringLiteral("h264"), QStringLiteral("1920"), QStringLiteral("1080"),
            QStringLiteral("30/1") }));
    QVERIFY2(std::abs(first[4].toDouble() - 3.0) < 0.3, qPrintable(first[4]));
    // The large output: four times the pixels, and the video still lasts as long as the recording ran.
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-2") });
    QVERIFY(capture());
    QElapsedTimer running;
    running.start();
    QTest::qWait(6000);
    QVERIFY(capture());
    const double ran = running.elapsed() / 1000.0;
    QTRY_VERIFY_WITH_TIMEOUT(!Recordings::beingWritten(saved(QStringLiteral("Q-002.mp4"))), 20000);
    const QStringList large = probe(saved(QStringLiteral("Q-002.mp4")));
    qInfo("2560x2048 recorded %.3f s, plays %s s", ran, qPrintable(large.value(4)));
    QCOMPARE(large.mid(1, 2), (QStringList { QStringLiteral("2560"), QStringLiteral("2048") }));
    QVERIFY2(std::abs(large[4].toDouble() - ran) <= 0.2,
        qPrintable(large[4] + QLatin1Char(' ') + QString::number(ran)));

    // The session's end finishes the file within a second of the signal, with the time recorded but what
    // the encoder could not take in that second.
    QVERIFY(capture());
    running.restart();
    QTest::qWait(4000);
    m_lumetra->terminate();
    const double recorded = running.elapsed() / 1000.0;
    QVERIFY(m_lumetra->waitForFinished(5000));
    const double finishing = running.elapsed() / 1000.0 - recorded;
    QVERIFY2(finishing < 1.0, qPrintable(QString::number(finishing)));
    QVERIFY(!Recordings::beingWritten(saved(QStringLiteral("Q-003.mp4"))));
    const QStringList ended = probe(saved(QStringLiteral("Q-003.mp4")));
    qInfo("ended by SIGTERM after %.3f s, finished %.3f s later, plays %s s", recorded, finishing,
        qPrintable(ended.value(4)));
    // An encoder behind on this large output may have frames left when the second is up; those are cut.
    // How far behind depends on the machine (the sanitized build on a busy one lags by seconds): the file is
    // complete and playable, never longer than the recording.
    QVERIFY2(ended[4].toDouble() >= 1.0 && ended[4].toDouble() <= recorded + 0.5,
        qPrintable(ended[4] + QLatin1Char(' ') + QString::number(recorded)));
    m_lumetra.reset();

    // The region frame's hole, cut from the output's stream: the known background, within the codec's loss.
    cleanup();
    run(QStringLiteral("swaymsg"), { QStringLiteral("focus output HEADLESS-1") });
    startLumetra(QStringLiteral("saveto=5\narea=1\nleft=300\ntop=200\nwidth=400\nheight=300"));
    QTest::qWait(1000);
    QVERIFY(capture());
    QTest::qWait(2000);
    QVERIFY(capture());
    QTRY_VERIFY_WITH_TIMEOUT(!Recordings::beingWritten(saved(QStringLiteral("Q-004.mp4"))), 20000);
    const QImage frame = Recordings::frameAtOneSecond(saved(QStringLiteral("Q-004.mp4")));
    QCOMPARE(frame.size(), QSize(400, 300));
    // The hole lies right of the frame's border and below its header, whose height the font decides.
    double closest = 1;
    for (int header = 0; header <= 60; ++header)
        closest = std::min(closest, differingShare(frame, m_first.copy(306, 206 + header, 400, 300), 24));
    QVERIFY2(closest < 0.05, qPrintable(QString::number(closest)));
}

void TestWayland::recordingOutlivesItsCompositor()
{
    // A compositor of this test's own, which it can take away mid-recording.
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile config(runtime.filePath(QStringLiteral("sway.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("output HEADLESS-1 resolution 800x600\nxwayland disable\n");
    config.close();
    QProcessEnvironment desk = QProcessEnvironment::systemEnvironment();
    desk.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    desk.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("1"));
    desk.remove(QStringLiteral("WAYLAND_DISPLAY"));
    desk.remove(QStringLiteral("SWAYSOCK"));
    QProcess sway;
    sway.setProcessEnvironment(desk);
    sway.setStandardOutputFile(QProcess::nullDevice());
    sway.setStandardErrorFile(QProcess::nullDevice());
    sway.start(QStringLiteral("sway"), { QStringLiteral("-c"), config.fileName() });
    const auto kill = qScopeGuard([&sway] {
        sway.kill();
        sway.waitForFinished(5000);
    });
    const auto named = [&runtime](const QString& pattern) {
        const QStringList found = QDir(runtime.path()).entryList({ pattern }, QDir::System | QDir::Files);
        return found.isEmpty() ? QString() : runtime.filePath(found.first());
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        !named(QStringLiteral("sway-ipc.*")).isEmpty() && !named(QStringLiteral("wayland-[0-9]")).isEmpty(),
        10000);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("WAYLAND_DISPLAY"), named(QStringLiteral("wayland-[0-9]")));
    extra.insert(QStringLiteral("SWAYSOCK"), named(QStringLiteral("sway-ipc.*")));
    startLumetra(QStringLiteral("saveto=5\narea=0"), extra);
    QVERIFY(capture());
    QTRY_VERIFY_WITH_TIMEOUT(Recordings::beingWritten(saved(QStringLiteral("Q-001.mp4"))), 10000);
    QTest::qWait(2000);
    sway.kill();
    QVERIFY(sway.waitForFinished(5000));
    // The program cannot live on without its display; the encoder ends the video it has.
    QVERIFY(m_lumetra->waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!Recordings::beingWritten(saved(QStringLiteral("Q-001.mp4"))), 20000);
    const QImage frame = Recordings::frameAtOneSecond(saved(QStringLiteral("Q-001.mp4")));
    QCOMPARE(frame.size(), QSize(800, 600));
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestWayland)
#include "tst_wayland.moc"
