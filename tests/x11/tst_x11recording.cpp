/*
 * Drives the main program end to end on a two-monitor dummy X server and checks what the real
 * encoder writes. init() gives each test function a fresh TestHome and a platform whose message
 * boxes answer from a script. Each test opens the main window through mainWindow() and starts and
 * stops recording with the capture command. It waits on the recording card's time or on the
 * recording state, then inspects the MP4 with ffprobe and ffmpeg run as child processes.
 * SmallMount gives the save folder a tmpfs of its own to provoke encoder failures; it needs root,
 * and the test skips without it.
 */
#include "PictureWindow.h"
#include "Pictures.h"
#include "TestHome.h"
#include "TestMain.h"
#include "TestProgram.h"
#include "app/RecordingCard.h"
#include "capture/RegionFrame.h"
#include "capture/SourceIndex.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "targets/Targets.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QStackedWidget>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// The desktop's own facilities, with message boxes that answer from a script instead of waiting for a
// person.
class ScriptedBoxesPlatform final : public Platform
{
public:
    // Takes ownership of the real platform, and every facility except messages() is forwarded to
    // it, so only the message boxes differ from the desktop's.
    explicit ScriptedBoxesPlatform(std::unique_ptr<Platform> real) : m_real(std::move(real)) { }
    ScreenSource& screen() override { return m_real->screen(); }
    // Returns the scripted boxes: tests fill boxes.answers with replies and read boxes.shown for
    // what was displayed, as soundAndARefusedQuit does.
    MessageBoxes& messages() override { return boxes; }
    Notifications& notifications() override { return m_real->notifications(); }
    Shell& shell() override { return m_real->shell(); }
    SoundPlayer& sound() override { return m_real->sound(); }
    InstanceChannel& channel() override { return m_real->channel(); }
    WindowSystem& windows() override { return m_real->windows(); }
    FolderDialog& folders() override { return m_real->folders(); }
    HotKeys& hotKeys() override { return m_real->hotKeys(); }
    SessionEnd& session() override { return m_real->session(); }
    Clipboard& clipboard() override { return m_real->clipboard(); }
    Printer& printer() override { return m_real->printer(); }
    SaveDialog& saveDialog() override { return m_real->saveDialog(); }
    TextDialog& textDialog() override { return m_real->textDialog(); }
    HttpClient& http() override { return m_real->http(); }
    OcrEngine& ocr() override { return m_real->ocr(); }

    // Public so tests can script and inspect it directly; it dies with the wrapper, so nothing may
    // hold on to it past cleanup().
    FakeMessageBoxes boxes;

private:
    // Owned here, so resetting the wrapper in cleanup() releases the real platform as well.
    std::unique_ptr<Platform> m_real;
};

// What ffprobe says of a file: "stream.codec_name", "format.duration" ... for the first stream of each
// type ("video." and "audio." prefixes).
QMap<QString, QString> probe(const QString& file)
{
    // Runs ffprobe synchronously with flat output, where each line reads like
    // streams.stream.0.codec_name="h264" or format.duration="3.033".
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_type,codec_name,width,height,r_frame_rate,channels:format=duration"),
            QStringLiteral("-of"), QStringLiteral("flat"), file });
    // Waits at most 30 seconds; with no output the map comes back empty, and each value() lookup
    // then yields an empty string that fails the comparisons.
    ffprobe.waitForFinished(30000);
    QMap<QString, QString> values;
    QString type;
    const QStringList lines = QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n');
    // streams.stream.0.codec_type="video"
    QMap<QString, QString> typeOfStream;
    // First pass maps each stream index to its codec_type, so the second pass can name fields by
    // type whatever order ffprobe prints them in.
    for (const QString& line : lines) {
        // section(u'=', 0, 0) is the text before the first '=', and section(u'=', 1) is everything
        // after it, with the quotes removed.
        const QString key = line.section(u'=', 0, 0);
        const QString value = line.section(u'=', 1).remove(u'"');
        // In streams.stream.1.codec_type, dot-separated field 2 is the stream index "1".
        if (key.endsWith(QLatin1String(".codec_type")))
            typeOfStream[key.section(u'.', 2, 2)] = value;
    }
    for (const QString& line : lines) {
        const QString key = line.section(u'=', 0, 0);
        const QString value = line.section(u'=', 1).remove(u'"');
        // format.* keys are kept unchanged, so the duration is read as format.duration.
        if (key.startsWith(QLatin1String("format.")))
            values[key] = value;
        else if (key.startsWith(QLatin1String("streams.stream."))) {
            // For streams.stream.0.width with stream 0 typed video this builds video.width;
            // section(u'.', 3) keeps the rest of the key, dots included.
            const QString name = typeOfStream.value(key.section(u'.', 2, 2)) + u'.' + key.section(u'.', 3);
            // The first line met for a name wins, so with two audio streams only the one printed
            // first supplies the audio.* values.
            if (!values.contains(name))
                values[name] = value;
        }
    }
    return values;
}

// The frame of the video at `seconds`.
QImage frameAt(const QString& file, double seconds)
{
    // -ss before -i seeks the input to the requested time; one video frame is encoded as PNG to
    // stdout and decoded here, and with no output fromData gives a null image.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(seconds),
            QStringLiteral("-i"), file, QStringLiteral("-frames:v"), QStringLiteral("1"),
            QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-vcodec"),
            QStringLiteral("png"), QStringLiteral("-") });
    ffmpeg.waitForFinished(30000);
    // Converted to RGB32 so pixel comparisons see one fixed format, whatever the PNG decoder
    // produced.
    return QImage::fromData(ffmpeg.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// A file system of its own for the save folder: read-only or nearly full. Root passes permission bits, so
// it takes a mount to refuse it anything.
class SmallMount
{
public:
    // The folder is created first because mount needs an existing mount point; options such as
    // "ro,size=64k" make it read-only or cap its size.
    SmallMount(const QString& path, const char* options) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        // Non-root never calls mount, and a failed mount also leaves m_mounted false.
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, options) == 0;
    }
    // Unmounts only what this object mounted; the folder itself is not removed.
    ~SmallMount()
    {
        if (m_mounted)
            ::umount(m_path.constData());
    }
    // Tests check this and skip instead of failing when no mount could be made.
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

} // namespace

// Recording to MP4 from the main window, with the real encoder, on two monitors of a dummy X server:
// DUMMY1 (1280x1024) at x 0, left of the primary DUMMY0 (1920x1080) at x 1280.
class TestX11Recording : public QObject
{
    Q_OBJECT
public:
    // Holds the desk by reference, so it must outlive this object; its monitors are set once, in
    // initTestCase.
    explicit TestX11Recording(XDesk& desk) : m_desk(desk) { }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void monitorRecordingStartsAndStopsByTheCommand();
    void regionRecordingHoldsThePicture();
    void soundAndARefusedQuit();
    void encoderFailureIsReported_data();
    void encoderFailureIsReported();

private:
    std::unique_ptr<TestProgram> mainWindow();
    // Records until the encoder has reported `seconds` of video, then stops with the command.
    void recordFor(TestProgram& program, int seconds);
    void shoot(QWidget* window, const QString& name);

    XDesk& m_desk;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedBoxesPlatform> m_platform;
};

void TestX11Recording::initTestCase()
{
    QString error;
    // All three tools must exist before any test runs; a missing one fails the whole case with
    // haveTool's message.
    QVERIFY2(haveTool(QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg"), &error), qPrintable(error));
    QVERIFY2(haveTool(QStringLiteral("ffprobe"), QStringLiteral("ffmpeg"), &error), qPrintable(error));
    QVERIFY2(haveTool(QStringLiteral("pulseaudio"), QStringLiteral("pulseaudio"), &error), qPrintable(error));
    // Set once for the whole run rather than in init(), so every test function sees the same
    // two-monitor layout.
    QVERIFY(m_desk.setMonitors(QSize(1920, 1080), QSize(1280, 1024)));
}

void TestX11Recording::init()
{
    // apply() runs before createPlatform(), so whatever it sets is in place when the real platform
    // starts.
    m_home = std::make_unique<TestHome>();
    m_home->apply();
    m_platform = std::make_unique<ScriptedBoxesPlatform>(createPlatform());
    // Polls until the platform reports both monitors, so the tests can rely on the two-monitor
    // layout from the start.
    QTRY_COMPARE(m_platform->screen().monitors().size(), 2);
}

void TestX11Recording::cleanup()
{
    // Platform first, then the home: the reverse of the order in init().
    m_platform.reset();
    m_home.reset();
}

std::unique_ptr<TestProgram> TestX11Recording::mainWindow()
{
    // Each call starts a new program over the shared platform; boxes.shown collects messages from
    // every program in the current test function, since the boxes live as long as the platform.
    auto program = std::make_unique<TestProgram>(*m_platform);
    program->start();
    // A box shown while choosing MP4 is only logged here; tests that need silence check
    // boxes.shown themselves.
    program->chooseTarget(SaveTarget::Mp4);
    // The encoder is on PATH: nothing to say.
    if (!m_platform->boxes.shown.isEmpty())
        qWarning() << m_platform->boxes.shown.first().text;
    // click() toggles, so the mouse option is clicked only when it is ticked, leaving it unticked
    // either way.
    if (program->checked(QStringLiteral("ChkMouse")))
        program->click(QStringLiteral("ChkMouse"));
    // Settings outlive the test function that stored them: each test sets what it records.
    program->chooseSource(SourceIndex::FullScreen);
    // The fresh home's desktop is the default save folder; tests that need another folder set it
    // after this returns.
    program->settings().setSaveFolder(m_home->desktop);
    return program;
}

// The recording card's time, as the user reads it.
static QString shownTime(const TestProgram& program)
{
    // The times are compared as hh:mm:ss strings, whose fixed width makes string order match time
    // order: "00:00:09" < "00:00:10".
    return program.find<RecordingCard>(QStringLiteral("Card3"))->time();
}

void TestX11Recording::recordFor(TestProgram& program, int seconds)
{
    // The card shows whole seconds of the encoder's own clock: the command follows the moment it turns.
    const QString length = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss"));
    QTRY_VERIFY_WITH_TIMEOUT(shownTime(program) >= length, (seconds + 10) * 1000);
    // capture() while recording is the stop command; the recording can still be running when this
    // returns, as the monitor test checks.
    program.capture();
}

void TestX11Recording::shoot(QWidget* window, const QString& name)
{
    // For people looking at the windows: LUMETRA_SHOTS names a folder to keep pictures in.
    const QString folder = qEnvironmentVariable("LUMETRA_SHOTS");
    // Nothing is written unless the variable is set, so ordinary runs leave no files.
    if (folder.isEmpty())
        return;
    // Copies the window's frame area from the screen itself, so the picture includes what the
    // window manager draws there; a failed copy saves nothing.
    QImage picture(window->frameGeometry().size(), QImage::Format_RGB32);
    if (m_platform->screen().copyArea(window->frameGeometry(), picture))
        picture.save(folder + u'/' + name);
}

void TestX11Recording::monitorRecordingStartsAndStopsByTheCommand()
{
    auto program = mainWindow();
    QVERIFY(m_platform->boxes.shown.isEmpty());
    program->window().show();
    // The pointer sits on DUMMY1 (x 0 to 1279), and the 1280x1024 video expected below shows that
    // the monitor under the pointer is the one recorded.
    QCursor::setPos(300, 500);
    // Waits for the server to report the moved pointer before capturing, so the capture sees the
    // new position.
    QTRY_COMPARE(m_platform->screen().cursorPos(), QPoint(300, 500));
    program->capture();
    // State, recording, page and the disabled source list must all have switched by the time
    // capture() returns.
    QCOMPARE(program->state(), CaptureDispatcher::State::Recording);
    QVERIFY(program->program().recording().isRecording());
    QCOMPARE(program->window().page(), MainWindow::Page::Recording);
    QVERIFY(!program->list(QStringLiteral("ChkArea"))->isEnabled());
    // The card starts at zero before the encoder has reported any time.
    QTRY_COMPARE(shownTime(*program), QStringLiteral("00:00:00"));
    QTRY_VERIFY_WITH_TIMEOUT(shownTime(*program) >= QStringLiteral("00:00:01"), 10000);
    shoot(&program->window(), QStringLiteral("recording-card.png"));
    recordFor(*program, 3);
    // Stopping: the card stays until the encoder has written the file and ended.
    QVERIFY(program->program().recording().isRecording());
    QCOMPARE(program->window().page(), MainWindow::Page::Recording);
    QTRY_VERIFY_WITH_TIMEOUT(!program->program().recording().isRecording(), 10000);
    // Once the encoder ends, the window returns to the options page, the card resets to zero and
    // the source list is usable again.
    QCOMPARE(program->window().page(), MainWindow::Page::Options);
    QCOMPARE(shownTime(*program), QStringLiteral("00:00:00"));
    QVERIFY(program->list(QStringLiteral("ChkArea"))->isEnabled());
    QCOMPARE(program->state(), CaptureDispatcher::State::Idle);

    // Each test expects its first file to be Q-001.mp4; the fresh home from init() keeps earlier
    // tests' files out of the save folder.
    const auto video = probe(program->settings().saveFolder() + QStringLiteral("/Q-001.mp4"));
    QCOMPARE(video.value(QStringLiteral("video.codec_name")), QStringLiteral("h264"));
    QCOMPARE(video.value(QStringLiteral("video.width")), QStringLiteral("1280"));
    QCOMPARE(video.value(QStringLiteral("video.height")), QStringLiteral("1024"));
    QCOMPARE(video.value(QStringLiteral("video.r_frame_rate")), QStringLiteral("30/1"));
    // No audio stream is expected in this recording.
    QVERIFY(!video.contains(QStringLiteral("audio.codec_name")));
    const double duration = video.value(QStringLiteral("format.duration")).toDouble();
    // Stopped as the card turned to three seconds: the encoder reports its clock about twice a second.
    QVERIFY2(duration >= 2.9 && duration <= 3.8, qPrintable(QString::number(duration)));
    QVERIFY(m_platform->boxes.shown.isEmpty());
}

void TestX11Recording::regionRecordingHoldsThePicture()
{
    // A 641x481 picture on DUMMY0 at (1500, 300); the video below comes out 640x480, one less in
    // each dimension.
    const QImage picture = Pictures::screen(641, 481);
    PictureWindow beneath(picture, QPoint(1500, 300));
    QVERIFY(showAndWait(beneath));
    auto program = mainWindow();
    // A save folder whose name no command line could carry unquoted.
    const QString folder = m_home->home + QStringLiteral("/a \"b\" c 영상");
    QVERIFY(QDir().mkpath(folder));
    program->settings().setSaveFolder(folder);
    program->chooseSource(SourceIndex::Region);
    RegionFrame* frame = program->program().sources().region().frame();
    QVERIFY(frame);
    frame->setHoleSize(641, 481);
    // Places the frame so the hole's top-left lands on (1500, 300): the frame's outer corner sits
    // one border to the left, and a header plus a border above.
    frame->moveFrameTo(1500 - RegionFrame::Border, 300 - frame->headerHeight() - RegionFrame::Border);
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QTRY_COMPARE(frame->holeRect(), QRect(1500, 300, 641, 481));
    QTest::qWait(300);
    auto recordingTime = component<QLabel>(frame, QStringLiteral("LvlRecTime"));

    program->capture();
    QVERIFY(program->program().recording().isRecording());
    // While recording, the label turns bold and yellow with the [REC] prefix; after stopping it is
    // plain dark red at zero.
    QTRY_VERIFY(recordingTime->font().bold());
    QVERIFY(recordingTime->text().startsWith(QLatin1String("[REC] 00:00:0")));
    QCOMPARE(recordingTime->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    QTRY_VERIFY_WITH_TIMEOUT(recordingTime->text() >= QStringLiteral("[REC] 00:00:01"), 10000);
    shoot(frame, QStringLiteral("region-frame-recording.png"));
    // The frame stays where the recording started: keys neither move nor resize it.
    QTest::keyClick(frame, Qt::Key_Left);
    QTest::keyClick(frame, Qt::Key_Right, Qt::ShiftModifier);
    // Still the original rectangle after a Left key and a Shift+Right key.
    QCOMPARE(frame->holeRect(), QRect(1500, 300, 641, 481));
    // Closing the frame stops the recording.
    frame->close();
    // The wait covers the encoder finishing the file after the frame closed.
    QTRY_VERIFY_WITH_TIMEOUT(!program->program().recording().isRecording(), 10000);
    QCOMPARE(recordingTime->text(), QStringLiteral("[REC] 00:00:00"));
    QVERIFY(!recordingTime->font().bold());
    QCOMPARE(recordingTime->palette().color(QPalette::WindowText), QColor(128, 0, 0));

    const QString file = folder + QStringLiteral("/Q-001.mp4");
    const auto video = probe(file);
    QCOMPARE(video.value(QStringLiteral("video.width")), QStringLiteral("640"));
    QCOMPARE(video.value(QStringLiteral("video.height")), QStringLiteral("480"));
    const double duration = video.value(QStringLiteral("format.duration")).toDouble();
    // A wider window than the monitor test because the stop comes from closing the frame, not from
    // the card's turn.
    QVERIFY2(duration >= 1.0 && duration < 4.0, qPrintable(QString::number(duration)));
    const QImage shown = frameAt(file, 0.5);
    QCOMPARE(shown.size(), QSize(640, 480));
    // The frame half a second in is compared with the top-left 640x480 of the source; above 30 dB
    // the encoded frame shows the picture despite compression.
    const double psnr = Pictures::psnr(shown, picture.copy(0, 0, 640, 480));
    QVERIFY2(psnr > 30, qPrintable(QString::number(psnr)));
    QVERIFY(m_platform->boxes.shown.isEmpty());
}

void TestX11Recording::soundAndARefusedQuit()
{
    // A private sound server with a null sink, and a tone played into it.
    QProcess server;
    // -n skips the default configuration, so only the two modules loaded here exist: the
    // unix-socket protocol and a null sink named nul.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--disallow-exit"), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix"), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=nul") });
    // The socket under the home's runtime folder appears once the server is listening; the tone
    // and the recording connect only after that.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_home->runtime + QStringLiteral("/pulse/native")), 10000);
    QProcess tone;
    // -re plays the 20-second sine at real speed into the nul sink, so there is sound for the
    // whole recording; the last argument is the stream name.
    tone.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-re"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=20"),
            QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-device"), QStringLiteral("nul"),
            QStringLiteral("tone") });

    auto program = mainWindow();
    if (!program->checked(QStringLiteral("ChkAudio")))
        program->click(QStringLiteral("ChkAudio"));
    // The pointer is on DUMMY0, which is why the video is 1920 wide.
    QCursor::setPos(2000, 500);
    program->capture();
    QVERIFY(program->program().recording().isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(shownTime(*program) >= QStringLiteral("00:00:01"), 10000);
    // Quit, confirmed: refused while recording, and the recording goes on.
    m_platform->boxes.answers = { MessageResult::Yes };
    program->click(QStringLiteral("N10"));
    QCOMPARE(m_platform->boxes.shown.size(), 2);
    QCOMPARE(m_platform->boxes.shown[1].text, QStringLiteral("녹화중입니다."));
    QCOMPARE(m_platform->boxes.shown[1].icon, MessageIcon::Information);
    QVERIFY(program->program().recording().isRecording());
    // The time must still advance after the refusal, which shows that the encoder kept running.
    const QString before = shownTime(*program);
    QTRY_VERIFY_WITH_TIMEOUT(shownTime(*program) > before, 5000);
    program->capture();
    QTRY_VERIFY_WITH_TIMEOUT(!program->program().recording().isRecording(), 10000);
    // Tone and server are stopped only after the encoder has finished, so the audio source stays
    // up for the whole recording.
    tone.kill();
    tone.waitForFinished();
    server.kill();
    server.waitForFinished();

    const auto video = probe(program->settings().saveFolder() + QStringLiteral("/Q-001.mp4"));
    QCOMPARE(video.value(QStringLiteral("video.width")), QStringLiteral("1920"));
    // AAC with two channels is expected from the null sink's tone.
    QCOMPARE(video.value(QStringLiteral("audio.codec_name")), QStringLiteral("aac"));
    QCOMPARE(video.value(QStringLiteral("audio.channels")), QStringLiteral("2"));
}

void TestX11Recording::encoderFailureIsReported_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("reason");
    // ro makes the first write fail, and size=64k caps the file system at 64 KiB so the video
    // fills it; the reasons are the system's texts for these two errors.
    QTest::newRow("read-only folder") << QByteArray("ro,size=64k") << QStringLiteral("Read-only file system");
    QTest::newRow("full file system") << QByteArray("size=64k") << QStringLiteral("No space left on device");
}

void TestX11Recording::encoderFailureIsReported()
{
    QFETCH(QByteArray, options);
    QFETCH(QString, reason);
    const QString folder = m_home->home + QStringLiteral("/small");
    // Declared before the program and the window, so the mount stays until both are gone.
    SmallMount mount(folder, options.constData());
    if (!mount.mounted())
        QSKIP("a small file system needs root to mount");
    // A busy picture, so that the video outgrows the small file system at once.
    PictureWindow busy(Pictures::photo(1920, 1080), QPoint(1280, 0));
    QVERIFY(showAndWait(busy));
    auto program = mainWindow();
    program->settings().setSaveFolder(folder);
    QCursor::setPos(2000, 500);
    program->capture();
    QVERIFY(program->program().recording().isRecording());
    // Stopped by the user if the encoder has not given up by itself.
    if (!QTest::qWaitFor([&] { return !program->program().recording().isRecording(); }, 1500))
        program->capture();
    QTRY_VERIFY_WITH_TIMEOUT(!program->program().recording().isRecording(), 10000);
    QStringList texts;
    for (const ShownMessage& box : std::as_const(m_platform->boxes.shown))
        texts.append(box.text);
    // Exactly one box is allowed; if not, the joined texts of every box shown are printed.
    QVERIFY2(texts.size() == 1, qPrintable(texts.join(QLatin1String(" | "))));
    const ShownMessage& shown = m_platform->boxes.shown.first();
    QCOMPARE(shown.icon, MessageIcon::Error);
    // Starts with the fixed failure text and two carriage returns, then must contain the system's
    // reason for the mount type.
    QVERIFY2(shown.text.startsWith(QStringLiteral("캡쳐가 실패하였습니다.\r\r")), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(reason), qPrintable(shown.text));
    // Back to idle after a failure, as after a normal stop.
    QCOMPARE(program->state(), CaptureDispatcher::State::Idle);
}

LUMETRA_X11_TEST_MAIN(TestX11Recording, XDesk::Server::XorgDummy, false)
#include "tst_x11recording.moc"
