#include "TestHome.h"
#include "TestMain.h"
#include "TestProgram.h"
#include "app/CommandHandler.h"
#include "app/CountdownWindow.h"
#include "capture/RegionFrame.h"
#include "capture/ScreenCapture.h"
#include "capture/SourceIndex.h"
#include "capture/WindowOutline.h"
#include "platform/InstanceProtocol.h"
#include "targets/Targets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

// Two monitors side by side, each filled with its own pattern so that a capture shows where it came from.
QImage deskPicture()
{
    QImage desk(3200, 1080, QImage::Format_RGB32);
    for (int y = 0; y < desk.height(); ++y) {
        auto line = reinterpret_cast<QRgb*>(desk.scanLine(y));
        for (int x = 0; x < desk.width(); ++x)
            line[x] = x < 1280 ? qRgb(x & 0xFF, y & 0xFF, 40) : qRgb(200, (x * 3) & 0xFF, (y * 5) & 0xFF);
    }
    return desk;
}

const QString CaptureFailed = QStringLiteral("캡쳐가 실패하였습니다.\r\r");
const QString Refused = QStringLiteral("지원하지 않는 캡쳐영역입니다.");
const QString CaptureCommand = QStringLiteral(R"({"command":"capture"})");

} // namespace

// The capture command from the hotkey and from other processes, through the dispatch to a PNG file.
class TestDispatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullScreenTakesTheMonitorUnderThePointer();
    void nearestMonitor_data();
    void nearestMonitor();
    void pointerIsPaintedOnlyWhenChosen();
    void activeWindowAndWindowControl();
    void regionFrameNeedsADesktopThatPlacesIt();
    void colourFromTheDesktopsPicker();
    void refusedCombinations_data();
    void refusedCombinations();
    void failuresAreReported_data();
    void failuresAreReported();
    void startDuringAFailureMessageIsIgnored();
    void missingEncoderSaysSoWhenChosenAndAtCapture();
    void soundBeforeAndAfter();
    void commandTable_data();
    void commandTable();
    void captureCommandWhileDeliveringStartsNothing();
    void scriptCommands_data();
    void scriptCommands();
    void countdownWaitsAndTheHotkeyCancelsIt();
    void secondCopyMessages();
    void closeHidesAndQuitAsks();

private:
    QStringList savedFiles() const
    {
        return QDir(m_home->desktop).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QImage saved(const QString& name) const
    {
        return QImage(m_home->desktop + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32);
    }
    QList<ShownMessage>& shown() const { return m_platform->fakeMessages.shown; }
    qint32 command(const QString& text, quint32 param = InstanceProtocol::JsonCommand) const
    {
        return m_platform->fakeChannel.deliver(
            InstanceRequest { InstanceProtocol::CommandMessage, param, text });
    }
    // A command as `lumetra capture` sends it: answered with a status and a text.
    qint32 script(const QString& json, QString* text = nullptr) const
    {
        QByteArray answer;
        const qint32 status = m_platform->fakeChannel.deliver(
            InstanceRequest { InstanceProtocol::CommandMessage, InstanceProtocol::JsonCommandWithText, json },
            &answer);
        if (text)
            *text = QString::fromUtf8(answer);
        return status;
    }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestProgram> m_program;
};

void TestDispatch::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    m_home = std::make_unique<TestHome>();
    m_home->apply();
    // No encoder here: the recordings are tried with the real one on the x11 and e2e floors.
    qputenv("PATH", QFile::encodeName(m_home->root));
}

void TestDispatch::init()
{
    QDir(m_home->config).removeRecursively();
    QDir(m_home->desktop).removeRecursively();
    QDir().mkpath(m_home->desktop);
    m_platform = std::make_unique<FakePlatform>();
    m_platform->fakeScreen.setDesktop(deskPicture());
    m_platform->fakeScreen.setMonitors(
        { Monitor { QRect(1280, 0, 1920, 1080), true, QStringLiteral("DUMMY0") },
            Monitor { QRect(0, 0, 1280, 1024), false, QStringLiteral("DUMMY1") } });
    m_platform->fakeScreen.setCursor(QPoint(100, 100));
    m_program = std::make_unique<TestProgram>(*m_platform);
    // The default save folder, the desktop, is where every capture below is looked for.
    m_program->start();
}

void TestDispatch::cleanup()
{
    m_program.reset();
    m_platform.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDispatch::fullScreenTakesTheMonitorUnderThePointer()
{
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
    m_program->capture();
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
    QVERIFY(shown().isEmpty());
    QCOMPARE(savedFiles(), QStringList { QStringLiteral("Q-001.png") });
    QCOMPARE(saved(QStringLiteral("Q-001.png")), deskPicture().copy(0, 0, 1280, 1024));

    // The pointer on the primary monitor, right of the first; the numbers follow each other.
    m_platform->fakeScreen.setCursor(QPoint(2000, 500));
    m_program->capture();
    m_program->capture();
    QCOMPARE(savedFiles(),
        (QStringList {
            QStringLiteral("Q-001.png"), QStringLiteral("Q-002.png"), QStringLiteral("Q-003.png") }));
    QCOMPARE(saved(QStringLiteral("Q-002.png")), deskPicture().copy(1280, 0, 1920, 1080));
}

void TestDispatch::nearestMonitor_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRect>("expected");
    const QRect left(0, 0, 1280, 1024), primary(1280, 0, 1920, 1080);
    QTest::newRow("first column of the primary") << QPoint(1280, 5) << primary;
    QTest::newRow("last column of the left") << QPoint(1279, 5) << left;
    // Outside every monitor (a pointer can be there on some servers): the closest one.
    QTest::newRow("gap below the shorter monitor") << QPoint(100, 1060) << left;
    QTest::newRow("gap near the primary") << QPoint(1270, 1070) << primary;
    QTest::newRow("far above and left") << QPoint(-500, -500) << left;
}

void TestDispatch::nearestMonitor()
{
    QFETCH(QPoint, point);
    QFETCH(QRect, expected);
    const QList<Monitor> monitors { Monitor { QRect(1280, 0, 1920, 1080), true, {} },
        Monitor { QRect(0, 0, 1280, 1024), false, {} } };
    QCOMPARE(::nearestMonitor(monitors, point), expected);
}

void TestDispatch::pointerIsPaintedOnlyWhenChosen()
{
    QImage arrow(4, 4, QImage::Format_ARGB32_Premultiplied);
    arrow.fill(qRgb(255, 0, 255));
    // Hot spot at the image's bottom-right corner: the image lies up and left of the pointer position.
    m_platform->fakeScreen.setCursor(QPoint(10, 10), arrow, QPoint(3, 3));
    QVERIFY(m_program->checked(QStringLiteral("ChkMouse")));
    m_program->capture();
    const QImage with = saved(QStringLiteral("Q-001.png"));
    QCOMPARE(with.pixel(7, 7), qRgb(255, 0, 255));
    QCOMPARE(with.pixel(10, 10), qRgb(255, 0, 255));
    QCOMPARE(with.pixel(11, 11), deskPicture().pixel(11, 11));
    QCOMPARE(with.pixel(6, 6), deskPicture().pixel(6, 6));

    m_program->click(QStringLiteral("ChkMouse"));
    QVERIFY(!m_program->settings().showPointer());
    m_program->capture();
    QCOMPARE(saved(QStringLiteral("Q-002.png")).pixel(10, 10), deskPicture().pixel(10, 10));
}

void TestDispatch::activeWindowAndWindowControl()
{
    m_program->click(QStringLiteral("ChkMouse"));
    m_platform->fakeScreen.addWindow(0x111, QRect(1300, 50, 200, 100));
    m_platform->fakeScreen.addWindow(0x222, QRect(100, 600, 50, 40));
    m_platform->fakeScreen.setActiveWindow(0x111);
    m_program->chooseSource(SourceIndex::ActiveWindow);
    m_program->capture();
    QCOMPARE(saved(QStringLiteral("Q-001.png")), deskPicture().copy(1300, 50, 200, 100));

    m_platform->fakeScreen.setCursor(QPoint(120, 610));
    m_program->chooseSource(SourceIndex::WindowUnderPointer);
    m_program->capture();
    QCOMPARE(saved(QStringLiteral("Q-002.png")), deskPicture().copy(100, 600, 50, 40));

    // A desktop that names no windows lets the user pick one in its own dialog: what it gives is saved,
    // a cancelled pick saves nothing and says nothing, a failed one says why.
    QImage picked(320, 200, QImage::Format_RGB32);
    picked.fill(Qt::darkCyan);
    QImage answer = picked;
    QString failure;
    m_platform->fakeScreen.pickedWindow = [&] {
        if (!failure.isEmpty())
            return DesktopAnswer<QImage>::refused(failure);
        return answer.isNull() ? DesktopAnswer<QImage>::cancelled() : DesktopAnswer<QImage>::taken(answer);
    };
    m_program->capture();
    QCOMPARE(saved(QStringLiteral("Q-003.png")), picked);
    answer = QImage();
    m_program->capture();
    QCOMPARE(savedFiles().size(), 3);
    QVERIFY(shown().isEmpty());
    failure = QStringLiteral("the desktop portal takes no screenshots");
    m_program->capture();
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, CaptureFailed + failure);
    QCOMPARE(savedFiles().size(), 3);
    m_platform->fakeScreen.pickedWindow = nullptr;
}

void TestDispatch::refusedCombinations_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("refused");
    QTest::newRow("MP4 with drag") << int(SourceIndex::DragRegion) << int(SaveTarget::Mp4) << true;
    QTest::newRow("MP4 with active window") << int(SourceIndex::ActiveWindow) << int(SaveTarget::Mp4) << true;
    QTest::newRow("MP4 with window control")
        << int(SourceIndex::WindowUnderPointer) << int(SaveTarget::Mp4) << true;
    QTest::newRow("MP4 with web page") << int(SourceIndex::WebPage) << int(SaveTarget::Mp4) << true;
    QTest::newRow("MP4 with full screen") << int(SourceIndex::FullScreen) << int(SaveTarget::Mp4) << false;
    QTest::newRow("MP4 with region") << int(SourceIndex::Region) << int(SaveTarget::Mp4) << false;
    QTest::newRow("floating with web page") << int(SourceIndex::WebPage) << int(SaveTarget::Floating) << true;
    QTest::newRow("colour pick with floating")
        << int(SourceIndex::ColorPicker) << int(SaveTarget::Floating) << false;
    QTest::newRow("colour pick with MP4") << int(SourceIndex::ColorPicker) << int(SaveTarget::Mp4) << false;
}

void TestDispatch::refusedCombinations()
{
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(bool, refused);
    // Chosen without the lists' own handling: no web page window opens, and MP4 stays chosen although its
    // encoder is missing (as when it goes after being chosen).
    m_program->settings().setSource(source);
    m_program->settings().setTarget(target);
    // Through the command channel: a refused combination still counts as carried out.
    QCOMPARE(command(CaptureCommand), 1);
    if (refused) {
        QCOMPARE(shown().size(), 1);
        QCOMPARE(shown().first().icon, MessageIcon::Information);
        QCOMPARE(shown().first().text, Refused);
        QCOMPARE(shown().first().title, m_program->window().windowTitle());
    } else {
        for (const ShownMessage& message : std::as_const(shown()))
            QVERIFY(message.text != Refused);
    }
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
    QVERIFY(!m_program->program().recording().isRecording());
    QVERIFY(savedFiles().isEmpty());
}

void TestDispatch::failuresAreReported_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "folder" << QString(); // the reason names the file
    QTest::newRow("unreadable screen") << "screen" << QStringLiteral("The screen could not be read.");
}

void TestDispatch::failuresAreReported()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    const QString missing = m_home->root + QStringLiteral("/missing");
    m_program->click(QStringLiteral("ChkSound3"));
    if (failure == QLatin1String("folder"))
        m_program->settings().setSaveFolder(missing);
    else
        m_platform->fakeScreen.setBroken(true);
    m_program->capture();
    QCOMPARE(shown().size(), 1);
    const ShownMessage& message = shown().first();
    QCOMPARE(message.icon, MessageIcon::Error);
    QVERIFY2(message.text.startsWith(CaptureFailed), qPrintable(message.text));
    if (!reason.isEmpty())
        QCOMPARE(message.text, CaptureFailed + reason);
    if (failure == QLatin1String("folder")) {
        QVERIFY2(message.text.contains(missing + QStringLiteral("/Q-001.png")), qPrintable(message.text));
        QVERIFY(!QDir(missing).exists());
    }
    // No after-capture sound for a capture that failed.
    QCOMPARE(m_platform->fakeSound.plays, 0);
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
    QVERIFY(savedFiles().isEmpty());
}

void TestDispatch::regionFrameNeedsADesktopThatPlacesIt()
{
    // Where the frame could not be put anywhere, choosing it says so and the drag selector takes its place.
    m_platform->fakeWindows.places = false;
    m_program->chooseSource(SourceIndex::Region);
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().icon, MessageIcon::Information);
    QVERIFY(shown().first().text.contains(QStringLiteral("영역 프레임")));
    QCOMPARE(m_program->list(QStringLiteral("ChkArea"))->currentIndex(), int(SourceIndex::DragRegion));
    QCOMPARE(m_program->settings().source(), int(SourceIndex::DragRegion));
    QVERIFY(!m_program->window().findChild<RegionFrame*>());
    // A script that asks for it is told why, with no box.
    QString reason;
    QCOMPARE(script(QStringLiteral(R"({"command":"capture","source":"region"})"), &reason),
        int(InstanceProtocol::Unavailable));
    QVERIFY2(reason.contains(QStringLiteral("영역 프레임")), qPrintable(reason));
    QCOMPARE(shown().size(), 1);
    // The outline round the window under the pointer would land wherever the desktop put it: there is none,
    // and the source stays chosen.
    m_program->chooseSource(SourceIndex::WindowUnderPointer);
    QCOMPARE(m_program->source(), int(SourceIndex::WindowUnderPointer));
    QVERIFY(!m_program->window().findChild<WindowOutline*>());
}

void TestDispatch::colourFromTheDesktopsPicker()
{
    // Where the pointer cannot be followed and the desktop has its own picker, its colour goes in the list;
    // a cancel adds nothing and says nothing; a failure says why.
    m_platform->fakeScreen.pointerFollowed = false;
    std::optional<QRgb> answer = qRgb(0x12, 0xab, 0xef);
    QString failure;
    m_platform->fakeScreen.pickedColor = [&] {
        if (!failure.isEmpty())
            return DesktopAnswer<QRgb>::refused(failure);
        return answer ? DesktopAnswer<QRgb>::taken(*answer) : DesktopAnswer<QRgb>::cancelled();
    };
    m_program->chooseSource(SourceIndex::ColorPicker);
    m_program->capture();
    QCOMPARE(m_program->window().colorPicker().recordedCodes(), QStringList { QStringLiteral("12ABEF") });
    answer.reset();
    m_program->capture();
    failure = QStringLiteral("the desktop portal could not pick the colour");
    m_program->capture();
    QCOMPARE(m_program->window().colorPicker().recordedCodes().size(), 1);
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, CaptureFailed + failure);
    m_platform->fakeScreen.pickedColor = nullptr;
    m_platform->fakeScreen.pointerFollowed = true;
}

void TestDispatch::startDuringAFailureMessageIsIgnored()
{
    m_program->settings().setSaveFolder(m_home->root + QStringLiteral("/missing"));
    int nested = 0;
    m_platform->fakeMessages.whileShown = [&](const ShownMessage&) {
        // The hotkey pressed again while the box is open.
        ++nested;
        QVERIFY(m_program->state() != CaptureDispatcher::State::Idle);
        m_program->capture();
    };
    m_program->capture();
    QCOMPARE(nested, 1);
    QCOMPARE(shown().size(), 1);
    QCOMPARE(m_platform->fakeScreen.copyCount(), 1);
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);

    // The plain command form, as a key binding runs it, shows the user the same box; its caller has the
    // answer while the box is still open.
    std::optional<qint32> answer;
    std::optional<qint32> answerWhileShown;
    m_platform->fakeMessages.whileShown = [&](const ShownMessage&) { answerWhileShown = answer; };
    m_platform->fakeChannel.post(
        InstanceRequest { InstanceProtocol::CommandMessage, InstanceProtocol::JsonCommand, CaptureCommand },
        [&](qint32 value, const QByteArray&) { answer = value; });
    QCOMPARE(shown().size(), 2);
    QVERIFY(answerWhileShown.has_value());
}

void TestDispatch::missingEncoderSaysSoWhenChosenAndAtCapture()
{
    // Chosen in the list, MP4 names the missing encoder and the list goes back to PNG, which is stored.
    m_program->click(QStringLiteral("ChkSound2"));
    m_program->chooseTarget(SaveTarget::Mp4);
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("\"ffmpeg\" 파일이 없습니다."));
    QCOMPARE(shown().first().icon, MessageIcon::Information);
    QCOMPARE(m_platform->fakeShell.opened.size(), 1);
    QCOMPARE(m_platform->fakeShell.opened.last().query(), QStringLiteral("app=lumetra&msg=ffmpegnotfound"));
    QCOMPARE(m_program->target(), int(SaveTarget::Png));
    QCOMPARE(m_program->settings().target(), int(SaveTarget::Png));

    // Gone since MP4 was chosen: the capture command says the same, no sound, no screen read, no file.
    shown().clear();
    m_program->settings().setTarget(SaveTarget::Mp4);
    m_program->capture();
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("\"ffmpeg\" 파일이 없습니다."));
    QCOMPARE(m_program->target(), int(SaveTarget::Png));
    QCOMPARE(m_platform->fakeSound.plays, 0);
    QCOMPARE(m_platform->fakeScreen.copyCount(), 0);
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
    QVERIFY(!m_program->program().recording().isRecording());
    QVERIFY(savedFiles().isEmpty());
}

void TestDispatch::soundBeforeAndAfter()
{
    const std::pair<const char*, int> cases[]
        = { { "ChkSound1", 0 }, { "ChkSound2", 1 }, { "ChkSound3", 1 } };
    for (const auto& [item, plays] : cases) {
        m_program->click(QLatin1String(item));
        m_platform->fakeSound.plays = 0;
        m_program->capture();
        QVERIFY2(m_platform->fakeSound.plays == plays, item);
    }
    QVERIFY(m_platform->fakeSound.lastWave.startsWith("RIFF"));
    QCOMPARE(savedFiles().size(), 3);
}

void TestDispatch::commandTable_data()
{
    QTest::addColumn<quint32>("param");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("opened");
    QTest::newRow("capture") << 1u << CaptureCommand << 1 << 1 << 0;
    QTest::newRow("about") << 1u << R"({"command":"about"})" << 1 << 0 << 1;
    QTest::newRow("extra members are fine") << 1u << R"( {"x":[1,2],"command":"capture"} )" << 1 << 1 << 0;
    QTest::newRow("wrong parameter") << 3u << CaptureCommand << 0 << 0 << 0;
    QTest::newRow("empty text") << 1u << "" << 0 << 0 << 0;
    QTest::newRow("not JSON") << 1u << "capture" << 0 << 0 << 0;
    QTest::newRow("array") << 1u << R"([{"command":"capture"}])" << 0 << 0 << 0;
    QTest::newRow("string") << 1u << R"("capture")" << 0 << 0 << 0;
    QTest::newRow("capital C") << 1u << R"({"command":"Capture"})" << 0 << 0 << 0;
    QTest::newRow("unknown command") << 1u << R"({"command":"show"})" << 0 << 0 << 0;
    QTest::newRow("missing command") << 1u << R"({"order":"capture"})" << 0 << 0 << 0;
    QTest::newRow("command not text") << 1u << R"({"command":{"capture":1}})" << 0 << 0 << 0;
    QTest::newRow("trailing garbage") << 1u << R"({"command":"capture"}x)" << 0 << 0 << 0;
}

void TestDispatch::commandTable()
{
    QFETCH(quint32, param);
    QFETCH(QString, text);
    QFETCH(int, answer);
    QFETCH(int, files);
    QFETCH(int, opened);
    QCOMPARE(command(text, param), answer);
    QCOMPARE(savedFiles().size(), files);
    QCOMPARE(m_platform->fakeShell.opened.size(), opened);
    if (opened)
        QCOMPARE(m_platform->fakeShell.opened.first().query(), QStringLiteral("v=1.0.0.1"));
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
}

void TestDispatch::captureCommandWhileDeliveringStartsNothing()
{
    // An upload the store does not answer yet keeps the dispatch busy.
    m_platform->fakeHttp.respond = [](const FakeHttpClient::Seen&) {
        return HttpReply { {}, 200, R"({"status":"success","url":"http:\/\/img.example\/a.png"})", {} };
    };
    m_platform->fakeHttp.hold();
    m_platform->fakeTextDialog.answers = { QStringLiteral("img.example") };
    m_program->chooseTarget(SaveTarget::ImageStore);
    m_program->capture();
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Delivering);
    const int copies = m_platform->fakeScreen.copyCount();
    // Answered as carried out, but nothing is taken.
    QCOMPARE(command(CaptureCommand), 1);
    QCOMPARE(m_platform->fakeScreen.copyCount(), copies);
    QVERIFY(shown().isEmpty());
    m_platform->fakeHttp.release();
    QTRY_COMPARE(m_program->state(), CaptureDispatcher::State::Idle);
    QCOMPARE(m_platform->fakeShell.opened, QList<QUrl> { QUrl(QStringLiteral("http://img.example/a.png")) });
}

void TestDispatch::scriptCommands_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer");
    // The size of the picture in the file the command names, when it writes one.
    QTest::addColumn<QSize>("written");
    const QSize none;
    QTest::newRow("monitor to PNG") << R"("source":"monitor","target":"png","path":"%1/a.png")" << 0
                                    << "%1/a.png" << QSize(1280, 1024);
    QTest::newRow("active window to BMP") << R"("source":"active-window","target":"bmp","path":"%1/a.bmp")"
                                          << 0 << "%1/a.bmp" << QSize(200, 100);
    QTest::newRow("window under the pointer to JPG, half a second late")
        << R"("source":"window","target":"jpg","path":"%1/a.jpg","delay":"0.5")" << 0 << "%1/a.jpg"
        << QSize(50, 40);
    QTest::newRow("region frame where it was left")
        << R"("source":"region","target":"gif","path":"%1/r.gif")" << 0 << "%1/r.gif" << QSize(480, 360);
    QTest::newRow("colour, either spelling")
        << R"("source":"color","target":"floating")" << 0 << "646428" << none;
    QTest::newRow("an existing file replaced") << R"("target":"png","path":"%1/taken.png","overwrite":true)"
                                               << 0 << "%1/taken.png" << QSize(1280, 1024);
    QTest::newRow("unknown source") << R"("source":"screen")" << 3 << "Unknown source \"screen\"" << none;
    QTest::newRow("unknown target") << R"("target":"tiff")" << 3 << "Unknown target" << none;
    QTest::newRow("unknown option") << R"("colour":"red")" << 3 << "Unknown option" << none;
    QTest::newRow("negative delay") << R"("delay":-1)" << 3 << "from 0 to 3600" << none;
    QTest::newRow("delay not a number") << R"("delay":"soon")" << 3 << "from 0 to 3600" << none;
    QTest::newRow("delay over an hour") << R"("delay":3601)" << 3 << "from 0 to 3600" << none;
    QTest::newRow("pointer neither on nor off") << R"("pointer":"maybe")" << 3 << "on or off" << none;
    QTest::newRow("relative path") << R"("path":"a.png")" << 3 << "absolute" << none;
    QTest::newRow("folder missing") << R"("path":"%1/missing/a.png")" << 3 << "does not exist" << none;
    QTest::newRow("existing file") << R"("path":"%1/taken.png")" << 3 << "exists already" << none;
    QTest::newRow("a path for the clipboard")
        << R"("target":"clipboard","path":"%1/c.png")" << 3 << "only for a target that writes a file" << none;
    QTest::newRow("web page to a floating window")
        << R"("source":"webpage","target":"floating")" << 3 << "cannot go to the floating target" << none;
    QTest::newRow("web page window not open") << R"("source":"webpage")" << 1 << "not open" << none;
    QTest::newRow("recording without its encoder") << R"("target":"mp4")" << 4 << "ffmpeg" << none;
    QTest::newRow("image store not set") << R"("target":"upload")" << 4 << "" << none;
}

void TestDispatch::scriptCommands()
{
    QFETCH(QString, options);
    QFETCH(int, status);
    QFETCH(QString, answer);
    QFETCH(QSize, written);
    m_platform->fakeScreen.addWindow(0x111, QRect(1300, 50, 200, 100));
    m_platform->fakeScreen.addWindow(0x222, QRect(100, 90, 50, 40));
    m_platform->fakeScreen.setActiveWindow(0x111);
    const QString folder = m_home->root + QStringLiteral("/out");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QImage(8, 8, QImage::Format_RGB32).save(folder + QStringLiteral("/taken.png"));
    QString text;
    QCOMPARE(script(QStringLiteral(R"({"command":"capture",%1})").arg(options.arg(folder)), &text), status);
    QVERIFY2(text.contains(answer.arg(folder)), qPrintable(text));
    if (!written.isEmpty())
        QCOMPARE(QImage(answer.arg(folder)).size(), written);
    // A script is answered, never shown boxes; nothing is asked of the user and nothing it gave is stored.
    QVERIFY(shown().isEmpty());
    QVERIFY(m_platform->fakeTextDialog.asked.isEmpty());
    QCOMPARE(m_program->settings().source(), int(SourceIndex::FullScreen));
    QCOMPARE(m_program->settings().target(), int(SaveTarget::Png));
    QVERIFY(savedFiles().isEmpty());
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
    if (status != InstanceProtocol::Done || written.isEmpty())
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("taken.png") });
}

void TestDispatch::countdownWaitsAndTheHotkeyCancelsIt()
{
    const QString path = m_home->root + QStringLiteral("/late.png");
    QFile::remove(path);
    QSignalSpy counted(&m_program->dispatcher(), &CaptureDispatcher::countdownChanged);
    std::optional<qint32> answer;
    qint64 answeredAfter = 0;
    QElapsedTimer clock;
    clock.start();
    m_platform->fakeChannel.post(
        InstanceRequest { InstanceProtocol::CommandMessage, InstanceProtocol::JsonCommandWithText,
            QStringLiteral(R"({"command":"capture","delay":1.2,"path":"%1"})").arg(path) },
        [&](qint32 value, const QByteArray&) {
            answer = value;
            answeredAfter = clock.elapsed();
        });
    QCOMPARE(m_program->state(), CaptureDispatcher::State::CountingDown);
    QCOMPARE(counted.first().first().toInt(), 2);
    auto counter = m_program->window().findChild<CountdownWindow*>();
    QVERIFY(counter && counter->isVisible());
    // Meanwhile another script is refused as busy; the plain form is answered as always, and takes nothing.
    QCOMPARE(script(QStringLiteral(R"({"command":"capture"})")), int(InstanceProtocol::Busy));
    QCOMPARE(command(CaptureCommand), 1);
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
    QCOMPARE(*answer, int(InstanceProtocol::Done));
    QVERIFY2(answeredAfter >= 1200, qPrintable(QString::number(answeredAfter)));
    QCOMPARE(m_platform->fakeScreen.copyCount(), 1);
    QVERIFY(QFileInfo::exists(path));
    // The counter went before the picture was taken.
    QCOMPARE(counted.last().first().toInt(), 0);
    QVERIFY(!counter->isVisible());

    // The hotkey during a countdown ends it: nothing is taken, the script hears that it was cancelled.
    answer.reset();
    m_platform->fakeChannel.post(
        InstanceRequest { InstanceProtocol::CommandMessage, InstanceProtocol::JsonCommandWithText,
            QStringLiteral(R"({"command":"capture","delay":30})") },
        [&](qint32 value, const QByteArray&) { answer = value; });
    QVERIFY(counter->isVisible());
    m_program->capture();
    QCOMPARE(answer, std::optional<qint32>(InstanceProtocol::Cancelled));
    QVERIFY(!counter->isVisible());
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
    QCOMPARE(m_platform->fakeScreen.copyCount(), 1);
    QVERIFY(savedFiles().isEmpty());
}

void TestDispatch::secondCopyMessages()
{
    QSignalSpy ended(&m_program->program(), &Lumetra::ended);
    auto windowMessage = [&](quint32 param) {
        return m_platform->fakeChannel.deliver(
            InstanceRequest { InstanceProtocol::ProgramMessage, param, {} });
    };
    m_program->window().hide();
    windowMessage(InstanceProtocol::ShowCommand);
    QVERIFY(m_program->window().isVisible());
    QCOMPARE(m_platform->fakeWindows.foregrounds, 1);
    windowMessage(3);
    QVERIFY(m_program->window().isVisible());
    QCOMPARE(ended.size(), 0);
    windowMessage(InstanceProtocol::QuitCommand);
    QCOMPARE(ended.size(), 1);

    // Before the program has its notification-area icon, a second copy's messages are ignored.
    CommandHandler early;
    QSignalSpy shows(&early, &CommandHandler::showRequested);
    QSignalSpy quits(&early, &CommandHandler::quitRequested);
    QList<qint32> answers;
    for (const quint32 param : { InstanceProtocol::ShowCommand, InstanceProtocol::QuitCommand }) {
        early.handle(InstanceRequest { InstanceProtocol::ProgramMessage, param, {} },
            std::make_shared<InstanceReply>(
                [&answers](qint32 value, const QByteArray&) { answers.append(value); }));
    }
    QCOMPARE(answers, (QList<qint32> { 0, 0 }));
    QCOMPARE(shows.size() + quits.size(), 0);
}

void TestDispatch::closeHidesAndQuitAsks()
{
    QSignalSpy ended(&m_program->program(), &Lumetra::ended);
    m_program->window().show();
    m_program->window().close();
    QVERIFY(!m_program->window().isVisible());
    QCOMPARE(ended.size(), 0);

    m_program->window().show();
    m_platform->fakeMessages.answers = { MessageResult::No };
    m_program->click(QStringLiteral("N10"));
    QCOMPARE(shown().last().buttons, MessageButtons::YesNo);
    QCOMPARE(shown().last().icon, MessageIcon::Question);
    QCOMPARE(shown().last().text, QStringLiteral("정말 종료하시겠습니까?"));
    QCOMPARE(ended.size(), 0);
    QVERIFY(m_program->window().isVisible());
    m_platform->fakeMessages.answers = { MessageResult::Yes };
    m_program->click(QStringLiteral("N10"));
    QCOMPARE(ended.size(), 1);

    // Log-off ends the program without a question.
    m_program->window().show();
    const auto boxes = shown().size();
    m_platform->fakeSession.end();
    QCOMPARE(ended.size(), 2);
    QCOMPARE(shown().size(), boxes);
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
