// `lumetra capture …` against the built program on a private X desk: each source and each still target
// through the command line, the answers a script gets when something is wrong, and the countdown.

#include "CaptureCommand.h"
#include "PictureWindow.h"
#include "Pictures.h"
#include "Recordings.h"
#include "SmallMount.h"
#include "TestHome.h"
#include "TestMain.h"
#include "WebPictures.h"
#include "platform/InstanceClient.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

namespace {

const QString Program = QStringLiteral(LUMETRA_BINARY_DIR "/lumetra");

QString code(QRgb color)
{
    return QString::asprintf("%02X%02X%02X", qRed(color), qGreen(color), qBlue(color));
}

} // namespace

class TestE2ECommand : public QObject
{
    Q_OBJECT
public:
    explicit TestE2ECommand(XDesk& desk) : m_desk(desk) { }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void stillTargetsWriteTheNamedFile_data();
    void stillTargetsWriteTheNamedFile();
    void eachSourceGivesItsPicture();
    void wrongRequestsAreRefusedWithTheirReason_data();
    void wrongRequestsAreRefusedWithTheirReason();
    void existingFilesAndReadOnlyFolders();
    void delayCountsDownAndTheHotkeyCancelsIt();
    void recordingStartsAndTheSameCommandStopsIt();
    void gifAndWebmRecordingsShowTheScreen_data();
    void gifAndWebmRecordingsShowTheScreen();
    void garbageLeavesTheRunningCopyAnswering();

private:
    CaptureRun capture(const QStringList& options) const
    {
        return runCapture(options, m_home->environment(m_desk.environment()));
    }
    QString out(const QString& name) const { return m_home->root + QStringLiteral("/out/") + name; }

    XDesk& m_desk;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QProcess> m_lumetra;
    std::unique_ptr<PictureWindow> m_screen;
    QImage m_picture;
};

void TestE2ECommand::initTestCase()
{
    QString error;
    QVERIFY2(haveTool(QStringLiteral("xdotool"), QStringLiteral("xdotool"), &error), qPrintable(error));
    m_picture = Pictures::photo(1920, 1080, 5);
    // A managed window, as a real desktop's are: the program's own overlays go above it.
    m_screen = std::make_unique<PictureWindow>(m_picture, QPoint(0, 0), Qt::Window | Qt::FramelessWindowHint);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_home = std::make_unique<TestHome>();
    {
        QSettings store(m_home->config + QStringLiteral("/Brenholt/Lumetra.conf"), QSettings::IniFormat);
        store.setValue(QStringLiteral("mouse"), 0);
        // The region frame where it was left: a 400 x 300 hole.
        store.setValue(QStringLiteral("left"), 300);
        store.setValue(QStringLiteral("top"), 200);
        store.setValue(QStringLiteral("width"), 400);
        store.setValue(QStringLiteral("height"), 300);
    }
    m_lumetra = std::make_unique<QProcess>();
    m_lumetra->setProcessEnvironment(m_home->environment(m_desk.environment()));
    m_lumetra->setStandardOutputFile(m_home->root + QStringLiteral("/lumetra.log"));
    m_lumetra->setStandardErrorFile(m_home->root + QStringLiteral("/lumetra.log"));
    m_lumetra->start(Program, { QStringLiteral("/start") });
    QTRY_VERIFY_WITH_TIMEOUT(
        InstanceClient::isRunning(m_home->runtime.toStdString() + "/TFrmLumetra"), 30000);
    QTest::qWait(300);
}

void TestE2ECommand::cleanupTestCase()
{
    if (m_lumetra)
        m_home->stop(*m_lumetra, Program, m_desk.environment(), 5000);
    // Without a running copy the command says so.
    const CaptureRun none = capture({});
    QCOMPARE(none.status, 2);
    QVERIFY(none.err.contains(QStringLiteral("no running copy")));
}

void TestE2ECommand::init()
{
    QDir(m_home->root + QStringLiteral("/out")).removeRecursively();
    QDir().mkpath(m_home->root + QStringLiteral("/out"));
    QCursor::setPos(1900, 1070);
}

void TestE2ECommand::stillTargetsWriteTheNamedFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("exact"); // lossless: the screen's pixels exactly
    QTest::newRow("png") << "png" << true;
    QTest::newRow("jpg") << "jpg" << false;
    QTest::newRow("gif") << "gif" << false;
    QTest::newRow("bmp") << "bmp" << true;
    QTest::newRow("webp") << "webp" << false;
}

void TestE2ECommand::stillTargetsWriteTheNamedFile()
{
    QFETCH(QString, target);
    QFETCH(bool, exact);
    // A relative path names a file in the command's own folder, not the running copy's.
    QProcess command;
    command.setWorkingDirectory(m_home->root + QStringLiteral("/out"));
    startCapture(command,
        { QStringLiteral("--target"), target, QStringLiteral("--path"), QStringLiteral("shot.") + target },
        m_home->environment(m_desk.environment()));
    const CaptureRun run = finishCapture(command);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, out(QStringLiteral("shot.") + target));
    QFile file(run.out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const QImage written = (target == QLatin1String("webp") ? decodeWebP(data) : QImage::fromData(data))
                               .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written.size(), m_picture.size());
    if (exact)
        QCOMPARE(written, m_picture);
    else
        QVERIFY2(Pictures::psnr(written, m_picture) > 24,
            qPrintable(QString::number(Pictures::psnr(written, m_picture))));
    // Nothing went to the save folder, and nothing given was kept.
    QVERIFY(QDir(m_home->desktop).entryList(QDir::Files).isEmpty());
    QCOMPARE(QSettings(m_home->config + QStringLiteral("/Brenholt/Lumetra.conf"), QSettings::IniFormat)
                 .value(QStringLiteral("saveto"))
                 .toInt(),
        0);
}

void TestE2ECommand::eachSourceGivesItsPicture()
{
    // A small window that the window sources take: above the screen's picture, focused, under the pointer.
    const QImage small = Pictures::quarters(300, 200);
    PictureWindow window(small, QPoint(700, 500), Qt::Window | Qt::FramelessWindowHint);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTest::qWait(500);
    const QPoint inside(75, 50);
    QCursor::setPos(window.mapToGlobal(inside));
    const QStringList png { QStringLiteral("--target"), QStringLiteral("png"), QStringLiteral("--path") };
    const CaptureRun active
        = capture(QStringList { QStringLiteral("--source"), QStringLiteral("active-window") } + png
            + QStringList { out(QStringLiteral("active.png")) });
    QCOMPARE(active.status, 0);
    QCOMPARE(QImage(out(QStringLiteral("active.png"))).convertToFormat(QImage::Format_RGB32), small);
    const CaptureRun under = capture(QStringList { QStringLiteral("--source"), QStringLiteral("window") }
        + png + QStringList { out(QStringLiteral("under.png")) });
    QCOMPARE(under.status, 0);
    QCOMPARE(QImage(out(QStringLiteral("under.png"))).convertToFormat(QImage::Format_RGB32), small);
    const CaptureRun colour = capture({ QStringLiteral("--source"), QStringLiteral("colour") });
    QCOMPARE(colour.status, 0);
    QCOMPARE(colour.out, code(small.pixel(inside)));
    window.hide();
    QTest::qWait(300);

    // The region frame, never shown, takes its hole where it was left.
    const CaptureRun region = capture(QStringList { QStringLiteral("--source"), QStringLiteral("region") }
        + png + QStringList { out(QStringLiteral("region.png")) });
    QCOMPARE(region.status, 0);
    QCOMPARE(QImage(out(QStringLiteral("region.png"))).size(), QSize(400, 300));

    // A drag: the command waits while the user drags.
    QProcess drag;
    startCapture(drag,
        QStringList { QStringLiteral("--source"), QStringLiteral("drag") } + png
            + QStringList { out(QStringLiteral("drag.png")) },
        m_home->environment(m_desk.environment()));
    QTest::qWait(1500);
    QVERIFY(drag.state() == QProcess::Running);
    QVERIFY(m_desk.run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120"),
            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
            QStringLiteral("250"), QStringLiteral("200"), QStringLiteral("mousemove"), QStringLiteral("350"),
            QStringLiteral("280"), QStringLiteral("mouseup"), QStringLiteral("1") }));
    const CaptureRun dragged = finishCapture(drag);
    QCOMPARE(dragged.status, 0);
    QCOMPARE(QImage(out(QStringLiteral("drag.png"))).convertToFormat(QImage::Format_RGB32),
        m_picture.copy(100, 120, 250, 160));
    // Escape cancels the next one: the script hears so, and nothing is written.
    startCapture(drag,
        QStringList { QStringLiteral("--source"), QStringLiteral("drag") } + png
            + QStringList { out(QStringLiteral("none.png")) },
        m_home->environment(m_desk.environment()));
    QTest::qWait(1500);
    QVERIFY(m_desk.run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") }));
    const CaptureRun cancelled = finishCapture(drag);
    QCOMPARE(cancelled.status, 6);
    // The windows the overlay covered draw themselves again, this one too.
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(out(QStringLiteral("none.png"))));
}

void TestE2ECommand::wrongRequestsAreRefusedWithTheirReason_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown source") << QStringList { "--source", "everything" } << 3 << "Unknown source";
    QTest::newRow("unknown target") << QStringList { "--target", "tiff" } << 3 << "Unknown target";
    QTest::newRow("unknown option") << QStringList { "--shape", "png" } << 3 << "unknown option --shape";
    QTest::newRow("format of a picture") << QStringList { "--format", "gif" } << 3 << "only for a recording";
    QTest::newRow("unknown format") << QStringList { "--target", "recording", "--format", "avi" } << 3
                                    << "mp4, gif or webm";
    QTest::newRow("uploader for a file")
        << QStringList { "--uploader", "store" } << 3 << "only for the upload";
    QTest::newRow("option without its value") << QStringList { "--delay" } << 3 << "--delay needs a value";
    QTest::newRow("negative delay") << QStringList { "--delay", "-2" } << 3 << "from 0 to 3600";
    QTest::newRow("delay not a number") << QStringList { "--delay", "soon" } << 3 << "from 0 to 3600";
    QTest::newRow("delay over an hour") << QStringList { "--delay=3601" } << 3 << "from 0 to 3600";
    QTest::newRow("pointer neither on nor off") << QStringList { "--pointer", "yes" } << 3 << "on or off";
    QTest::newRow("folder that does not exist")
        << QStringList { "--path", "/nonexistent/a.png" } << 3 << "does not exist";
    QTest::newRow("a path for the clipboard") << QStringList { "--target", "clipboard", "--path",
        "/tmp/c.png" } << 3 << "only for a target that writes a file";
    QTest::newRow("web page window not open") << QStringList { "--source", "webpage" } << 1 << "not open";
}

void TestE2ECommand::wrongRequestsAreRefusedWithTheirReason()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, reason);
    const CaptureRun run = capture(options);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(QDir(m_home->desktop).entryList(QDir::Files).isEmpty());
}

void TestE2ECommand::existingFilesAndReadOnlyFolders()
{
    // An existing file is kept, unless the command says to overwrite it.
    const QString taken = out(QStringLiteral("taken.png"));
    QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(taken));
    const CaptureRun kept = capture({ QStringLiteral("--path"), taken });
    QCOMPARE(kept.status, 3);
    QVERIFY2(kept.err.contains(QStringLiteral("exists already")), qPrintable(kept.err));
    QCOMPARE(QImage(taken).size(), QSize(4, 4));
    QCOMPARE(capture({ QStringLiteral("--path"), taken, QStringLiteral("--overwrite") }).status, 0);
    QCOMPARE(QImage(taken).size(), m_picture.size());
    // A folder on a file system mounted read-only.
    const QString readOnly = m_home->root + QStringLiteral("/ro");
    SmallMount mount(readOnly, "size=64k");
    QVERIFY2(mount.mounted(), "mounting a tmpfs needs root");
    QCOMPARE(
        ::mount("tmpfs", QFile::encodeName(readOnly).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
        0);
    const CaptureRun refused = capture({ QStringLiteral("--path"), readOnly + QStringLiteral("/a.png") });
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.err.contains(QStringLiteral("cannot be written")), qPrintable(refused.err));
}

void TestE2ECommand::delayCountsDownAndTheHotkeyCancelsIt()
{
    // Not before its time, and the countdown is not in the picture.
    const CaptureRun late = capture({ QStringLiteral("--delay"), QStringLiteral("1.5"),
        QStringLiteral("--path"), out(QStringLiteral("late.png")) });
    QCOMPARE(late.status, 0);
    QVERIFY2(late.ms >= 1500, qPrintable(QString::number(late.ms)));
    QVERIFY2(late.ms < 4000, qPrintable(QString::number(late.ms)));
    QCOMPARE(QImage(out(QStringLiteral("late.png"))).convertToFormat(QImage::Format_RGB32), m_picture);

    // During a countdown another command is busy; the hotkey ends the countdown, and its command hears so.
    QProcess waiting;
    startCapture(waiting,
        { QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("--path"),
            out(QStringLiteral("never.png")) },
        m_home->environment(m_desk.environment()));
    QTest::qWait(1000);
    const CaptureRun busy = capture({});
    QCOMPARE(busy.status, 5);
    QVERIFY2(busy.err.contains(QStringLiteral("under way")), qPrintable(busy.err));
    QVERIFY(m_desk.run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Print") }));
    const CaptureRun cancelled = finishCapture(waiting, 10000);
    QCOMPARE(cancelled.status, 6);
    // The windows the overlay covered draw themselves again, this one too.
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(out(QStringLiteral("never.png"))));
    QVERIFY(QDir(m_home->desktop).entryList(QDir::Files).isEmpty());
}

void TestE2ECommand::recordingStartsAndTheSameCommandStopsIt()
{
    const QStringList record { QStringLiteral("--target"), QStringLiteral("mp4"), QStringLiteral("--path"),
        out(QStringLiteral("clip.mp4")) };
    const CaptureRun started = capture(record);
    QCOMPARE(started.status, 0);
    QCOMPARE(started.out, out(QStringLiteral("clip.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(Recordings::processesNaming(out(QStringLiteral("clip.mp4"))) > 0, 10000);
    QTest::qWait(1500);
    // Stopping needs no path; the answer comes once the file is finished.
    const CaptureRun stopped = capture({ QStringLiteral("--target"), QStringLiteral("mp4") });
    QCOMPARE(stopped.status, 0);
    QCOMPARE(stopped.out, out(QStringLiteral("clip.mp4")));
    QCOMPARE(Recordings::processesNaming(out(QStringLiteral("clip.mp4"))), 0);
    QVERIFY(!Recordings::frameAtOneSecond(out(QStringLiteral("clip.mp4"))).isNull());
}

void TestE2ECommand::gifAndWebmRecordingsShowTheScreen_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("framesPerSecond");
    // A GIF is made for sharing: at most 960 pixels wide and 15 frames a second by default.
    QTest::newRow("gif") << "gif"
                         << "gif" << QSize(960, 540) << 15.0;
    QTest::newRow("webm") << "webm"
                          << "matroska,webm" << QSize(1920, 1080) << 30.0;
}

void TestE2ECommand::gifAndWebmRecordingsShowTheScreen()
{
    QFETCH(QString, format);
    QFETCH(QString, container);
    QFETCH(QSize, size);
    QFETCH(double, framesPerSecond);
    const QString file = out(QStringLiteral("clip.") + format);
    const CaptureRun started = capture({ "--target", "recording", "--format", format, "--path", file });
    QVERIFY2(started.status == 0, qPrintable(started.err));
    QTest::qWait(2500);
    const CaptureRun stopped = capture({ "--target", "recording" });
    QVERIFY2(stopped.status == 0, qPrintable(stopped.err));
    QCOMPARE(stopped.out, file);
    // Nothing of the making is left beside it.
    const QStringList made
        = QDir(out(QString()))
              .entryList({ QStringLiteral("clip.%1*").arg(format), QStringLiteral(".clip.%1*").arg(format) },
                  QDir::Files | QDir::Hidden);
    QCOMPARE(made, QStringList { QFileInfo(file).fileName() });
    const Recordings::Probe probe = Recordings::probe(file);
    QCOMPARE(probe.container, container);
    QCOMPARE(probe.size, size);
    QVERIFY2(qAbs(probe.framesPerSecond - framesPerSecond) < 1.0,
        qPrintable(QString::number(probe.framesPerSecond)));
    const QImage frame = Recordings::frameAtOneSecond(file).convertToFormat(QImage::Format_RGB32);
    const QImage expected = m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = Recordings::meanDifference(frame, expected);
    QVERIFY2(difference < 12, qPrintable(QString::number(difference)));
}

void TestE2ECommand::garbageLeavesTheRunningCopyAnswering()
{
    const std::string socket = m_home->runtime.toStdString() + "/TFrmLumetra";
    QRandomGenerator random(29);
    for (int i = 0; i < 200; ++i) {
        QByteArray junk(int(random.bounded(1, 300)), Qt::Uninitialized);
        for (char& c : junk)
            c = char(random.bounded(1, 256));
        if (i % 3 == 0)
            junk = R"({"command":"capture","delay":)" + junk;
        std::string text;
        const auto answer = InstanceClient::sendCommand(socket, junk.toStdString(), &text);
        QVERIFY(answer);
        QCOMPARE(*answer, 3);
    }
    QCOMPARE(capture({ QStringLiteral("--path"), out(QStringLiteral("after.png")) }).status, 0);
    QVERIFY(QFileInfo::exists(out(QStringLiteral("after.png"))));
}

LUMETRA_X11_TEST_MAIN(TestE2ECommand, XDesk::Server::Xvfb, true)
#include "tst_e2e_command.moc"
