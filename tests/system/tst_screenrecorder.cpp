#include "capture/ScreenCapture.h"
#include "platform/fake/FakePlatform.h"
#include "platform/x11/X11Screen.h"
#include "recording/EncoderOutput.h"
#include "recording/EncoderQuery.h"
#include "recording/FramePipe.h"
#include "recording/ScreenRecorder.h"
#include "support/Exception.h"

#include "SmallMount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <chrono>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

// What an X11 screen hands a recording of a monitor: input options with which the encoder reads it itself.
ScreenFeed monitorFeed(const QRect& monitor = QRect(0, 0, 1920, 1080), bool pointer = true)
{
    ScreenFeed feed;
    feed.area = monitor;
    feed.encoderInput = X11Screen::grabInput(QStringLiteral(":7"), monitor, pointer, 30);
    return feed;
}

const QStringList Codec { "-c:v", "libx264", "-preset", "ultrafast", "-r", "30", "-tune", "zerolatency",
    "-crf", "25", "-pix_fmt", "yuv420p" };
const QStringList Scale { "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-movflags",
    "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000", "-flush_packets", "1", "-y" };

QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& name, const QByteArray& data, bool executable = false)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

QByteArray box(const char* type, const QByteArray& body = {})
{
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(quint32(8 + body.size()), header.data());
    return header + type + body;
}

// The shape of what the encoder writes: a header, an empty index, then one fragment a second.
QByteArray fragmentedVideo()
{
    return box("ftyp", "isom") + box("moov", box("mvex")) + box("moof", box("mfhd", QByteArray(8, '\0')))
        + box("mdat", QByteArray(100, 'x'));
}

// A stand-in encoder's last step: the video it "recorded", at the output named by its last argument.
const QByteArray WriteVideo = "for last; do :; done\ncp \"$(dirname \"$0\")/video\" \"$last\"\n";

// Processes other than zombies whose command line names the file.
int processesNaming(const QString& file)
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : entries) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid.toInt() > 0 && commandLine.open(QIODevice::ReadOnly)
            && commandLine.readAll().contains(file.toUtf8()))
            ++count;
    }
    return count;
}

bool playable(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) && isPlayableMp4(file);
}

double cpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A recording of a 640x480 desktop with the given options, started.
struct RunningRecorder
{
    explicit RunningRecorder(const ScreenRecorder::Options& options)
    {
        screen.setDesktop(QImage(640, 480, QImage::Format_RGB32));
        recorder.setOptions(options);
        recorder.start(capture, monitorFeed());
    }

    FakeScreen screen;
    ScreenCapture capture { screen };
    ScreenRecorder recorder;
    QSignalSpy started { &recorder, &ScreenRecorder::started };
    QSignalSpy finished { &recorder, &ScreenRecorder::finished };
};

} // namespace

// The recorder's command lines, its reading of the encoder's output, its log, and a whole run against a
// stand-in encoder that shows what it was given.
class TestScreenRecorder : public QObject
{
    Q_OBJECT

private slots:
    void encoderArguments_data();
    void encoderArguments();
    void evenSize_data();
    void evenSize();
    void progressTime_data();
    void progressTime();
    void sources_data();
    void sources();
    void playableFiles();
    void runAgainstAStandInEncoder();
    void regionFramesReachTheEncoder();
    void aWrittenFrameCanBeRepeated();
    void failureNamesTheEncodersLastLine();
    void stopAndWaitReturnsWithTheFinishedFile();
    void stopAndWaitKillsAnEncoderThatHangs();
    void aSoundListingThatHangsHoldsNothing();
    void stopEscalates_data();
    void stopEscalates();
    void aFullDiskIsAFailure();
    void aGifThatIsNotMadeKeepsItsFrames_data();
    void aGifThatIsNotMadeKeepsItsFrames();

private:
    // A recorder of a 640 x 480 monitor through `script`, a stand-in encoder in `folder`, with the stop's
    // waits shortened to `grace` each.
    static ScreenRecorder::Options standIn(const QTemporaryDir& folder, const QByteArray& script,
        std::chrono::milliseconds grace = std::chrono::seconds(3));
};

void TestScreenRecorder::encoderArguments_data()
{
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    const QString out = QStringLiteral("/home/u/a \"b\" c 영상/clip.mp4");
    QTest::newRow("primary monitor, pointer, no sound, no limit")
        << QString() << QRect(0, 0, 1920, 1080) << true << QSize() << 0
        << QStringList { "-rtbufsize", "150M", "-f", "x11grab", "-video_size", "1920x1080", "-framerate",
               "30", "-i", ":7+0,0" }
            + Codec + Scale + QStringList { out };
    QTest::newRow("second monitor, no pointer, four hours")
        << QString() << QRect(1920, 0, 2560, 1440) << false << QSize() << 240
        << QStringList { "-rtbufsize", "150M", "-f", "x11grab", "-video_size", "2560x1440", "-framerate",
               "30", "-draw_mouse", "0", "-i", ":7+1920,0" }
            + Codec + QStringList { "-t", "14400" } + Scale + QStringList { out };
    QTest::newRow("monitors left of and above the primary keep their signs")
        << QString() << QRect(-1920, -1080, 1920, 1080) << true << QSize() << 120
        << QStringList { "-rtbufsize", "150M", "-f", "x11grab", "-video_size", "1920x1080", "-framerate",
               "30", "-i", ":7+-1920,-1080" }
            + Codec + QStringList { "-t", "7200" } + Scale + QStringList { out };
    QTest::newRow("region with sound, thirty minutes")
        << QStringLiteral("alsa_input.pci-0000_00_1b.0.analog-stereo") << QRect() << false << QSize(640, 480)
        << 30
        << QStringList { "-rtbufsize", "150M", "-f", "pulse", "-i",
               "alsa_input.pci-0000_00_1b.0.analog-stereo", "-f", "rawvideo", "-pix_fmt", "bgr0",
               "-video_size", "640x480", "-framerate", "30", "-i", "/dev/fd/9", "-c:a", "aac", "-ac", "2",
               "-b:a", "128k" }
            + Codec + QStringList { "-t", "1800" } + Scale + QStringList { out };
}

void TestScreenRecorder::encoderArguments()
{
    QFETCH(QString, audio);
    QFETCH(QRect, monitor);
    QFETCH(bool, mouse);
    QFETCH(QSize, frame);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    EncoderInput input;
    input.audioSource = audio;
    if (frame.isEmpty())
        input.grabInput = X11Screen::grabInput(QStringLiteral(":7"), monitor, mouse, 30);
    input.frameSize = frame;
    input.frameDescriptor = 9;
    input.limitMinutes = limit;
    input.output = expected.last();
    QCOMPARE(ScreenRecorder::encoderArguments(input), expected);
}

void TestScreenRecorder::evenSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("even");
    for (const auto& [size, even] : { std::pair { 641, 640 }, { 481, 480 }, { 643, 644 }, { 483, 484 },
             { 5, 4 }, { 7, 8 }, { 640, 640 }, { 2, 2 } })
        QTest::addRow("%d", size) << size << even;
}

void TestScreenRecorder::evenSize()
{
    QFETCH(int, size);
    QFETCH(int, even);
    QCOMPARE(ScreenRecorder::evenSize(size), even);
}

void TestScreenRecorder::progressTime_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("time");
    QTest::newRow("progress")
        << "frame=  214 fps= 30 q=21.0 size=     512kB time=00:00:07.12 bitrate= 589.1kbits/s"
        << "00:00:07.12";
    QTest::newRow("cut inside the value") << "frame=  2 fps=0.0 q=0.0 size=       0kB time=00:00:0"
                                          << "";
    QTest::newRow("no time") << "Input #0, x11grab, from ':0+0,0':"
                             << "";
    QTest::newRow("N/A taken as it is") << "size=N/A time=N/A bitrate=N/A"
                                        << "N/A";
}

void TestScreenRecorder::progressTime()
{
    QFETCH(QString, line);
    QFETCH(QString, time);
    QCOMPARE(::progressTime(line), time);
}

void TestScreenRecorder::sources_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("source");
    // As ffmpeg 5.1 prints them with a private null sink, on a desktop, and without a sound server.
    QTest::newRow("null sink")
        << "Auto-detected sources for pulse:\n* nul.monitor [Monitor of Null Output] (none)\n"
        << "nul.monitor";
    QTest::newRow("default is not the first")
        << "Auto-detected sources for pulse:\n"
           "  alsa_output.pci-0000_00_1f.3.analog-stereo.monitor [Monitor of Built-in Audio] (none)\n"
           "* alsa_input.pci-0000_00_1f.3.analog-stereo [Built-in Audio Analog Stereo] (none)\n"
        << "alsa_input.pci-0000_00_1f.3.analog-stereo";
    QTest::newRow("no default: the first")
        << "Auto-detected sources for pulse:\n  first.monitor [A] (none)\n  second [B] (none)\n"
        << "first.monitor";
    QTest::newRow("no sound server")
        << "Auto-detected sources for pulse:\nCannot list sources: Generic error in an external library\n"
        << "";
}

void TestScreenRecorder::sources()
{
    QFETCH(QString, listing);
    QFETCH(QString, source);
    QCOMPARE(parseSources(listing), source);
}

ScreenRecorder::Options TestScreenRecorder::standIn(
    const QTemporaryDir& folder, const QByteArray& script, std::chrono::milliseconds grace)
{
    const QString encoder = folder.filePath(QStringLiteral("ffmpeg"));
    if (!writeFile(encoder, "#!/bin/sh\n" + script, true)
        || !writeFile(folder.filePath(QStringLiteral("video")), fragmentedVideo()))
        qFatal("cannot write the stand-in encoder");
    ScreenRecorder::Options options;
    options.encoder = encoder;
    options.output = folder.filePath(QStringLiteral("Q-001.mp4"));
    options.graceAfterQuit = options.graceAfterInterrupt = options.graceAfterTerminate = grace;
    return options;
}

void TestScreenRecorder::playableFiles()
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("v.mp4"));
    QVERIFY(!playable(name));
    QVERIFY(writeFile(name, fragmentedVideo()));
    QVERIFY(playable(name));
    // The encoder ended before its first fragment, or the disk filled within it.
    QVERIFY(writeFile(name, box("ftyp", "isom") + box("moov", box("mvex"))));
    QVERIFY(!playable(name));
    QVERIFY(writeFile(name, fragmentedVideo().chopped(10)));
    QVERIFY(!playable(name));
    // A whole fragment before a cut-off one still plays.
    QVERIFY(writeFile(name, fragmentedVideo() + box("moof").left(6)));
    QVERIFY(playable(name));
    // The index written last, as unfragmented files have it.
    QVERIFY(writeFile(name, box("ftyp", "isom") + box("mdat", QByteArray(100, 'x')) + box("moov")));
    QVERIFY(playable(name));
}

void TestScreenRecorder::runAgainstAStandInEncoder()
{
    QTemporaryDir folder;
    const QString saveFolder = folder.filePath(QStringLiteral("a \"b\" c 영상"));
    const QString encoder = folder.filePath(QStringLiteral("ffmpeg"));
    // Notes its arguments one per line, reports progress, and takes one byte of input before it ends.
    QVERIFY(writeFile(encoder,
        "#!/bin/sh\n"
        "d=$(dirname \"$0\")\n"
        "printf '%s\\n' \"$@\" > \"$d/arguments\"\n"
        "printf 'banner\\r\\n'\n"
        "printf 'frame=1 time=00:00:07.12 bitrate=1\\r'\n"
        "head -c 1 > \"$d/input\"\n"
        "printf 'done\\r\\n'\n"
            + WriteVideo,
        true));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("video")), fragmentedVideo()));
    FakeScreen screen;
    ScreenCapture capture(screen);
    screen.setDesktop(QImage(3200, 1200, QImage::Format_RGB32));
    screen.setMonitors({ { QRect(0, 0, 1280, 1024), false, QStringLiteral("DUMMY1") },
        { QRect(1280, 0, 1920, 1080), true, QStringLiteral("DUMMY0") } });
    screen.setCursor(QPoint(100, 900));
    ScreenRecorder recorder;
    ScreenRecorder::Options options;
    options.encoder = encoder;
    options.pointer = false;
    options.log = true;
    options.logFolder = [saveFolder] { return saveFolder; };
    options.output = saveFolder + QStringLiteral("/Q-001.mp4");
    recorder.setOptions(options);
    recorder.start(capture, monitorFeed(nearestMonitor(screen.monitors(), screen.cursorPos()), false));
    QVERIFY(recorder.isRunning());
    QCOMPARE(recorder.recordedTime(), QStringLiteral("00:00:00.00"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.recordedTime(), QStringLiteral("00:00:07.12"), 10000);
    recorder.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 10000);
    QCOMPARE(recorder.failure(), QString());

    const QStringList arguments = QString::fromUtf8(readFile(folder.filePath(QStringLiteral("arguments"))))
                                      .split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(arguments.mid(0, 11),
        (QStringList { "-rtbufsize", "150M", "-f", "x11grab", "-video_size", "1280x1024", "-framerate", "30",
            "-draw_mouse", "0", "-i" }));
    QVERIFY(arguments[11].endsWith(QLatin1String("+0,0")));
    QCOMPARE(arguments.last(), recorder.options().output);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("input"))), QByteArray("q"));
    // Each line as the encoder wrote it, without line ends.
    QCOMPARE(readFile(saveFolder + QStringLiteral("/ffmpeg.log")),
        QByteArray("bannerframe=1 time=00:00:07.12 bitrate=1done"));
}

void TestScreenRecorder::regionFramesReachTheEncoder()
{
    QTemporaryDir folder;
    const QString encoder = folder.filePath(QStringLiteral("ffmpeg"));
    // Keeps the first two frames of its raw input (named after "-i", the second input option here).
    QVERIFY(writeFile(encoder,
        "#!/bin/sh\n"
        "d=$(dirname \"$0\")\n"
        "while [ \"$1\" != -i ]; do shift; done\n"
        "head -c 256 \"$2\" > \"$d/frames\"\n"
        "head -c 1 > /dev/null\n",
        true));
    FakeScreen screen;
    QImage desk(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            desk.setPixel(x, y, qRgb(x, y, 7));
    screen.setDesktop(desk);
    ScreenCapture capture(screen);
    ScreenRecorder recorder;
    ScreenRecorder::Options options;
    options.encoder = encoder;
    options.pointer = false;
    options.output = folder.filePath(QStringLiteral("Q-001.mp4"));
    recorder.setOptions(options);
    // 7 x 3 becomes 8 x 4: one black column on the right and one black row at the bottom.
    recorder.start(capture, ScreenFeed(), [] { return QRect(10, 20, 7, 3); });
    QTRY_VERIFY_WITH_TIMEOUT(readFile(folder.filePath(QStringLiteral("frames"))).size() == 256, 10000);
    recorder.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 10000);
    const QByteArray frames = readFile(folder.filePath(QStringLiteral("frames")));
    const QImage first(reinterpret_cast<const uchar*>(frames.constData()), 8, 4, QImage::Format_RGB32);
    QImage expected = desk.copy(10, 20, 8, 4);
    for (int y = 0; y < 4; ++y)
        expected.setPixel(7, y, qRgb(0, 0, 0));
    for (int x = 0; x < 8; ++x)
        expected.setPixel(x, 3, qRgb(0, 0, 0));
    QCOMPARE(first, expected);
}

// Reads `bytes` from `fd`, waiting at most two seconds; what came.
static QByteArray readPipe(int fd, qsizetype bytes)
{
    QByteArray read;
    QDeadlineTimer deadline(2000);
    while (read.size() < bytes && !deadline.hasExpired()) {
        pollfd watched { fd, POLLIN, 0 };
        if (::poll(&watched, 1, int(deadline.remainingTime())) <= 0)
            break;
        char chunk[256];
        const ssize_t got = ::read(fd, chunk, size_t(std::min<qsizetype>(sizeof chunk, bytes - read.size())));
        if (got <= 0)
            break;
        read.append(chunk, got);
    }
    return read;
}

void TestScreenRecorder::aWrittenFrameCanBeRepeated()
{
    // An unchanged screen repeats the last frame long after the writer has sent it: each repeat still
    // reaches the encoder, or the video would come out shorter than the recording.
    FramePipe pipe;
    QVERIFY(pipe.open(QSize(4, 2)));
    const int reader = ::dup(pipe.childDescriptor());
    pipe.childStarted();
    QImage* frame = pipe.acquire();
    QVERIFY(frame);
    frame->fill(Qt::red);
    pipe.submit(frame, 1);
    const qsizetype frameBytes = 4 * 2 * 4;
    QCOMPARE(readPipe(reader, frameBytes).size(), frameBytes);
    QTest::qWait(50);
    pipe.repeat(2);
    const QByteArray repeated = readPipe(reader, 2 * frameBytes);
    QCOMPARE(repeated.size(), 2 * frameBytes);
    QCOMPARE(
        QImage(reinterpret_cast<const uchar*>(repeated.constData()), 4, 2, QImage::Format_RGB32).pixel(0, 0),
        qRgb(255, 0, 0));
    pipe.finish();
    ::close(reader);
}

void TestScreenRecorder::failureNamesTheEncodersLastLine()
{
    QTemporaryDir folder;
    const QString encoder = folder.filePath(QStringLiteral("ffmpeg"));
    QVERIFY(writeFile(encoder,
        "#!/bin/sh\n"
        "printf 'frame=0 time=00:00:00.00 bitrate=0\\r'\n"
        "printf '/ro/Q-001.mp4: Permission denied\\n'\n"
        "printf 'Conversion failed!\\n'\n"
        "exit 1\n",
        true));
    FakeScreen screen;
    ScreenCapture capture(screen);
    screen.setDesktop(QImage(640, 480, QImage::Format_RGB32));
    ScreenRecorder recorder;
    ScreenRecorder::Options options;
    options.encoder = encoder;
    options.output = folder.filePath(QStringLiteral("Q-001.mp4"));
    recorder.setOptions(options);
    recorder.start(capture, monitorFeed());
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 10000);
    QCOMPARE(recorder.failure(), QStringLiteral("/ro/Q-001.mp4: Permission denied"));
}

void TestScreenRecorder::aGifThatIsNotMadeKeepsItsFrames_data()
{
    QTest::addColumn<QByteArray>("secondRun");
    QTest::addColumn<bool>("programEnds");
    QTest::addColumn<QString>("reason");
    QTest::newRow("encoder fails") << QByteArray("printf 'gif: No space left on device\\n'; exit 1\n")
                                   << false << "gif: No space left on device";
    QTest::newRow("program ends") << QByteArray("sleep 30\n") << true << "the program ended first";
}

void TestScreenRecorder::aGifThatIsNotMadeKeepsItsFrames()
{
    QFETCH(QByteArray, secondRun);
    QFETCH(bool, programEnds);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    // The first run reads the frames to their end, then writes the frames (a Matroska header and one
    // cluster) and the palette; the second, which reads them, is the row's.
    ScreenRecorder::Options options = standIn(folder,
        "case \"$*\" in *-encoders*) exit 0;; esac\n"
        "case \"$*\" in *palettegen*)\n"
        "  for a; do case \"$a\" in /dev/fd/*) cat \"$a\" > /dev/null;; esac; done\n"
        "  for a; do case \"$a\" in *.mkv) printf '\\032\\105\\337\\243xx\\037\\103\\266\\165' > \"$a\";;"
        " *.png) printf png > \"$a\";; esac; done\n"
        "  exit 0;;\n"
        "esac\n"
            + secondRun);
    options.format = RecordingFormat::Gif;
    options.output = folder.filePath(QStringLiteral("Q-001.gif"));
    RunningRecorder running(options);
    ScreenRecorder& recorder = running.recorder;
    // The first GIF asks the encoder which encoders it has before it starts.
    QTRY_COMPARE_WITH_TIMEOUT(running.started.count(), 1, 5000);
    QTest::qWait(300);
    recorder.stop();
    if (programEnds) {
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(options.output) == 1, 10000);
        recorder.stopAndWait();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 10000);
    // What was recorded is where the message says, under a name the user sees; nothing else is left.
    QVERIFY2(recorder.failure().contains(reason), qPrintable(recorder.failure()));
    const QString kept = folder.filePath(QStringLiteral("Q-001.frames.mkv"));
    QVERIFY2(recorder.failure().contains(kept), qPrintable(recorder.failure()));
    QCOMPARE(readFile(kept).left(4), QByteArray("\x1A\x45\xDF\xA3"));
    QCOMPARE(QDir(folder.path()).entryList({ QStringLiteral("*Q-001*") }, QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Q-001.frames.mkv") });
    QCOMPARE(processesNaming(options.output), 0);
}

void TestScreenRecorder::stopAndWaitReturnsWithTheFinishedFile()
{
    QTemporaryDir folder;
    // Writes far more than a pipe holds after the "q", as a real encoder's statistics can, then the file.
    ScreenRecorder::Options options = standIn(folder,
        "printf 'frame=1 time=00:00:01.00 bitrate=1\\r'\n"
        "head -c 1 > /dev/null\n"
        "sleep 0.3\n"
        "head -c 300000 /dev/zero | tr '\\0' 'x'\n"
        "printf '\\nlast\\n'\n"
            + WriteVideo,
        std::chrono::seconds(10));
    options.log = true;
    options.logFolder = [&folder] { return folder.path(); };
    RunningRecorder running(options);
    ScreenRecorder& recorder = running.recorder;
    QTRY_COMPARE_WITH_TIMEOUT(recorder.recordedTime(), QStringLiteral("00:00:01.00"), 10000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(recorder.stopAndWait());
    // It returns when the encoder has ended, not when a wait runs out.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // Ended when it returns, its output read to the last line, without the event loop.
    QVERIFY(!recorder.isRunning());
    QCOMPARE(recorder.failure(), QString());
    QCOMPARE(readFile(recorder.options().output), fragmentedVideo());
    QVERIFY(readFile(folder.filePath(QStringLiteral("ffmpeg.log"))).endsWith("last"));
    // A killed group goes away as the system gets to it.
    QTRY_COMPARE_WITH_TIMEOUT(processesNaming(options.encoder), 0, 5000);
}

void TestScreenRecorder::stopAndWaitKillsAnEncoderThatHangs()
{
    QTemporaryDir folder;
    // Hears neither its input nor SIGINT nor SIGTERM, and never ends on its own.
    const ScreenRecorder::Options options = standIn(folder,
        "trap '' INT TERM\n"
        "printf 'frame=1 time=00:00:01.00 bitrate=1\\r'\n"
        "sleep 60\n",
        std::chrono::milliseconds(400));
    RunningRecorder running(options);
    ScreenRecorder& recorder = running.recorder;
    QTRY_COMPARE_WITH_TIMEOUT(recorder.recordedTime(), QStringLiteral("00:00:01.00"), 10000);
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds();
    QVERIFY(!recorder.stopAndWait());
    const qint64 waited = clock.elapsed();
    const double cpu = cpuSeconds() - cpuBefore;
    // "q", SIGINT and SIGTERM each had their 0.4 s.
    QVERIFY2(waited >= 1150 && waited < 5000, qPrintable(QString::number(waited)));
    // The waits sleep: a poll loop would burn the whole time.
    QVERIFY2(cpu < 0.2, qPrintable(QString::number(cpu)));
    QVERIFY(!recorder.isRunning());
    QCOMPARE(recorder.failure(), QStringLiteral("The encoder did not stop; it was ended."));
    // A killed group goes away as the system gets to it.
    QTRY_COMPARE_WITH_TIMEOUT(processesNaming(options.encoder), 0, 5000);
}

void TestScreenRecorder::aSoundListingThatHangsHoldsNothing()
{
    QTemporaryDir folder;
    ScreenRecorder::Options options = standIn(folder,
        "case \"$*\" in *-sources*) exec sleep 61.25;; esac\n"
        "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
        "printf 'frame=1 time=00:00:01.00 bitrate=1\\r'\n"
        "head -c 1 > /dev/null\n"
            + WriteVideo);
    options.audio = true;
    options.queryTimeout = std::chrono::milliseconds(800);
    const QString arguments = folder.filePath(QStringLiteral("arguments"));
    {
        QElapsedTimer clock;
        clock.start();
        RunningRecorder running(options);
        QVERIFY2(clock.elapsed() < 400, qPrintable(QString::number(clock.elapsed())));
        // Once the listing's time is up the recording goes on without sound.
        QTRY_COMPARE_WITH_TIMEOUT(running.recorder.recordedTime(), QStringLiteral("00:00:01.00"), 10000);
        QVERIFY(clock.elapsed() >= 800);
        QVERIFY(!readFile(arguments).contains("pulse"));
        running.recorder.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!running.recorder.isRunning(), 10000);
        QCOMPARE(running.recorder.failure(), QString());
    }
    // A stop while the listing runs ends the recording before the encoder starts, told once, also when the
    // program's end waits for it before the event loop could tell it.
    QFile::remove(arguments);
    options.queryTimeout = std::chrono::seconds(30);
    for (const bool programEnds : { false, true }) {
        RunningRecorder running(options);
        QVERIFY(running.recorder.isRunning());
        running.recorder.stop();
        if (programEnds) {
            QVERIFY(running.recorder.stopAndWait());
            QCOMPARE(running.finished.count(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!running.recorder.isRunning(), 2000);
        QTest::qWait(50);
        QCOMPARE(running.finished.count(), 1);
        QCOMPARE(running.recorder.failure(), QStringLiteral("The recording was stopped before it started."));
        QVERIFY(!QFile::exists(arguments));
        QTRY_COMPARE_WITH_TIMEOUT(processesNaming(QStringLiteral("61.25")), 0, 5000);
    }
    // Without an encoder nothing starts.
    options.encoder.clear();
    FakeScreen screen;
    ScreenCapture capture(screen);
    ScreenRecorder recorder;
    recorder.setOptions(options);
    QVERIFY_THROWS_EXCEPTION(Exception, recorder.start(capture, monitorFeed()));
    QVERIFY(!recorder.isRunning());
    // A listing that cannot start answers from the event loop, never from within start().
    EncoderQuery query;
    QSignalSpy answered(&query, &EncoderQuery::answered);
    query.start(folder.filePath(QStringLiteral("missing")), {}, std::chrono::seconds(30));
    QCOMPARE(answered.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 1000);
    QCOMPARE(answered.first().at(0).toString(), QString());
}

void TestScreenRecorder::stopEscalates_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("graces");
    QTest::addColumn<bool>("failed");
    QTest::newRow("ends at q with its file") << "head -c 1 > /dev/null\n" + WriteVideo << 0 << false;
    // A real encoder finishes its file on SIGINT as on "q".
    QTest::newRow("finishes its file at SIGINT") << "trap '" + WriteVideo.trimmed().replace('\n', "; ")
            + "; exit 255' INT\n"
              "while :; do sleep 0.05; done\n" << 1
                                                 << false;
    QTest::newRow("hangs until SIGINT ends it, without a file")
        << QByteArray("exec sleep 100000\n") << 1 << true;
    QTest::newRow("hears only SIGKILL") << QByteArray("trap '' INT TERM\nsleep 100000\n") << 3 << true;
}

void TestScreenRecorder::stopEscalates()
{
    QFETCH(QByteArray, script);
    QFETCH(int, graces);
    QFETCH(bool, failed);
    QTemporaryDir folder;
    const ScreenRecorder::Options options = standIn(
        folder, "printf 'frame=1 time=00:00:01.00 bitrate=1\\r'\n" + script, std::chrono::milliseconds(300));
    RunningRecorder running(options);
    ScreenRecorder& recorder = running.recorder;
    QTRY_COMPARE_WITH_TIMEOUT(recorder.recordedTime(), QStringLiteral("00:00:01.00"), 10000);
    QElapsedTimer clock;
    clock.start();
    // Asked twice, as a second capture command does: the second changes nothing.
    recorder.stop();
    recorder.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 8000);
    QVERIFY2(clock.elapsed() >= graces * 300 - 50 && clock.elapsed() < graces * 300 + 3000,
        qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(
        recorder.failure(), failed ? QStringLiteral("The encoder did not stop; it was ended.") : QString());
    // A killed group goes away as the system gets to it.
    QTRY_COMPARE_WITH_TIMEOUT(processesNaming(options.encoder), 0, 5000);
}

void TestScreenRecorder::aFullDiskIsAFailure()
{
    const QString encoder = ScreenRecorder::findEncoder();
    if (encoder.isEmpty())
        QFAIL("ffmpeg is missing: apt-get install ffmpeg");
    QTemporaryDir folder;
    SmallMount disk(folder.filePath(QStringLiteral("disk")), "size=256k");
    if (!disk.mounted())
        QSKIP("a small file system needs root");
    // Noise does not compress: the first second fills the disk.
    QImage desk(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < desk.height(); ++y)
        for (int x = 0; x < desk.width(); ++x)
            desk.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y * 31) % 253, (x ^ y * 17) & 0xFF));
    FakeScreen screen;
    screen.setDesktop(desk);
    ScreenCapture capture(screen);
    ScreenRecorder recorder;
    ScreenRecorder::Options options;
    options.encoder = encoder;
    options.pointer = false;
    options.output = folder.filePath(QStringLiteral("disk/Q-001.mp4"));
    recorder.setOptions(options);
    recorder.start(capture, ScreenFeed(), [] { return QRect(0, 0, 640, 480); });
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 15000);
    QVERIFY2(recorder.failure().endsWith(QLatin1String("No space left on device")),
        qPrintable(recorder.failure()));
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestScreenRecorder test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screenrecorder.moc"
