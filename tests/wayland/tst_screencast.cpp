// Recording on a desktop that gives no screen copy (GNOME, KDE): the program asks the desktop portal's
// screen cast for a monitor and reads it from PipeWire. A stand-in portal on a private bus answers the
// conversation and hands out a real PipeWire connection; a GStreamer test source stands for the monitor.
// Runs in the private sway session of tests/wayland/run-in-sway.sh, where PipeWire runs.

#include "Recordings.h"
#include "TestMain.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral(LUMETRA_BINARY_DIR "/lumetra");
// The test source's one colour, and its size.
const QColor Pattern(0x20, 0x80, 0xc0);
const QSize SourceSize(640, 480);
const QString SessionPath = QStringLiteral("/org/freedesktop/portal/desktop/session/1/cast");

struct PortalStream
{
    uint node = 0;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalStream& stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalStream& stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalStream)

namespace {

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return process.readAllStandardOutput();
}

// A connection to the session's PipeWire, as the portal hands one out.
int pipeWireConnection()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pipewire-0";
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The screen cast portal as a desktop answers it: each step through a request whose Response follows the
// reply, a session that the desktop may close, and the PipeWire connection.
class StandInScreenCast final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
public:
    explicit StandInScreenCast(QDBusConnection bus) : m_bus(std::move(bus)) { }

    uint node = 0;
    uint startAnswer = 0;
    // A PipeWire connection that is already dead, as where PipeWire does not run.
    bool deadRemote = false;
    QString session;
    QStringList restoreTokensSeen;
    // A token the desktop no longer takes: starting with it fails.
    QString refusedToken;
    QVariantMap lastSources;
    int closes = 0;

    void closeSession()
    {
        QDBusMessage closed = QDBusMessage::createSignal(
            session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
        closed << QVariantMap();
        m_bus.send(closed);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        // One path for every session, where the stand-in session object listens.
        session = SessionPath;
        return answerLater(options, 0, { { QStringLiteral("session_handle"), session } });
    }
    QDBusObjectPath SelectSources(const QDBusObjectPath& forSession, const QVariantMap& options)
    {
        lastSources = options;
        restoreTokensSeen.append(options.value(QStringLiteral("restore_token")).toString());
        return answerLater(options, forSession.path() == session ? 0 : 2, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options)
    {
        const PortalStream stream { node,
            { { QStringLiteral("position"), QPoint(0, 0) }, { QStringLiteral("size"), SourceSize } } };
        const bool refused = !refusedToken.isEmpty()
            && restoreTokensSeen.value(restoreTokensSeen.size() - 1) == refusedToken;
        return answerLater(options, refused ? 2 : startAnswer,
            { { QStringLiteral("streams"), QVariant::fromValue(QList<PortalStream> { stream }) },
                { QStringLiteral("restore_token"),
                    QStringLiteral("token-%1").arg(restoreTokensSeen.size()) } });
    }
    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath&, const QVariantMap&)
    {
        int ends[2] = { -1, -1 };
        if (deadRemote && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0)
            ::close(ends[1]);
        const int fd = deadRemote ? ends[0] : pipeWireConnection();
        QDBusUnixFileDescriptor descriptor(fd);
        ::close(fd);
        return descriptor;
    }

private:
    QDBusObjectPath answerLater(const QVariantMap& options, uint code, const QVariantMap& results)
    {
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        QTimer::singleShot(0, this, [this, request, code, results] {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << code << results;
            m_bus.send(response);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
};

// The session object the program closes when its recording ends.
class StandInSession final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    explicit StandInSession(StandInScreenCast& portal) : m_portal(portal) { }

public slots:
    void Close() { ++m_portal.closes; }

private:
    StandInScreenCast& m_portal;
};

} // namespace

class TestScreenCast : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordsTheStreamedMonitor();
    void cancelledOrEndedByTheDesktop();

private:
    void startSource();
    void startLumetra();
    void stopLumetra();
    // The capture command from another process: the program answers it only once the portal has.
    void command();
    QString saved(const QString& name) const { return m_folder.filePath(QStringLiteral("out/") + name); }

    QProcess m_bus;
    QProcess m_source;
    QTemporaryDir m_folder;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<StandInScreenCast> m_portal;
    std::unique_ptr<StandInSession> m_session;
    std::unique_ptr<QProcess> m_lumetra;
    QString m_address;
};

void TestScreenCast::initTestCase()
{
    QVERIFY2(
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "run this through tests/wayland/run-in-sway.sh");
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
    m_bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address") });
    QVERIFY(m_bus.waitForReadyRead(10000));
    m_address = QString::fromUtf8(m_bus.readLine().trimmed());
    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_address, QStringLiteral("portal")));
    QVERIFY(m_connection->isConnected());
    QVERIFY(m_connection->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    m_portal = std::make_unique<StandInScreenCast>(*m_connection);
    QVERIFY(m_connection->registerObject(
        QStringLiteral("/org/freedesktop/portal/desktop"), m_portal.get(), QDBusConnection::ExportAllSlots));

    startSource();
    m_session = std::make_unique<StandInSession>(*m_portal);
    QVERIFY(m_connection->registerObject(SessionPath, m_session.get(), QDBusConnection::ExportAllSlots));
}

// The monitor: a live test picture of one colour, offered to PipeWire as a video source. A new one for each
// recording, as a desktop makes a new stream for each screen cast.
void TestScreenCast::startSource()
{
    m_source.kill();
    m_source.waitForFinished();
    m_portal->node = 0;
    m_source.start(QStringLiteral("gst-launch-1.0"),
        { QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"),
            QStringLiteral("pattern=solid-color"),
            QStringLiteral("foreground-color=0xff%1").arg(Pattern.name().mid(1)), QStringLiteral("!"),
            QStringLiteral("video/x-raw,format=BGRx,width=%1,height=%2,framerate=30/1")
                .arg(SourceSize.width())
                .arg(SourceSize.height()),
            QStringLiteral("!"), QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"),
            QStringLiteral("stream-properties=p,media.class=Video/Source,node.name=lumetra-test") });
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            const QJsonArray objects = QJsonDocument::fromJson(run(QStringLiteral("pw-dump"), {})).array();
            for (const QJsonValue& object : objects) {
                const QJsonObject props = object[QLatin1String("info")][QLatin1String("props")].toObject();
                if (props.value(QLatin1String("node.name")).toString() == QLatin1String("lumetra-test"))
                    m_portal->node = uint(object[QLatin1String("id")].toInt());
            }
            return m_portal->node != 0;
        }(),
        15000);
}

void TestScreenCast::cleanupTestCase()
{
    stopLumetra();
    m_source.kill();
    m_source.waitForFinished();
    m_bus.kill();
    m_bus.waitForFinished();
}

void TestScreenCast::startLumetra()
{
    const QString config = m_folder.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/Brenholt"));
    QDir().mkpath(m_folder.filePath(QStringLiteral("out")));
    QSettings settings(config + QStringLiteral("/Brenholt/Lumetra.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("path"), m_folder.filePath(QStringLiteral("out")));
    for (const char* key : { "desktop_keys_told", "portal_told" })
        settings.setValue(QLatin1String(key), 1);
    settings.setValue(QStringLiteral("language"), QStringLiteral("en"));
    settings.setValue(QStringLiteral("saveto"), 5);
    settings.setValue(QStringLiteral("area"), 0);
    settings.sync();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // As on a desktop without screen copy.
    environment.insert(QStringLiteral("LUMETRA_WAYLAND_CAPTURE"), QStringLiteral("portal"));
    m_lumetra = std::make_unique<QProcess>();
    m_lumetra->setProcessEnvironment(environment);
    m_lumetra->setProcessChannelMode(QProcess::MergedChannels);
    m_lumetra->setStandardOutputFile(m_folder.filePath(QStringLiteral("lumetra.log")));
    m_lumetra->start(Program, { QStringLiteral("/start") });
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/TFrmLumetra")), 30000);
    QTest::qWait(500);
}

void TestScreenCast::stopLumetra()
{
    if (!m_lumetra)
        return;
    m_lumetra->terminate();
    if (!m_lumetra->waitForFinished(10000))
        m_lumetra->kill();
    m_lumetra.reset();
}

void TestScreenCast::command()
{
    QProcess sender;
    sender.start(Program, { QStringLiteral("--command"), QStringLiteral(R"({"command":"capture"})") });
    QTRY_VERIFY_WITH_TIMEOUT(sender.state() == QProcess::NotRunning, 20000);
}

// Whether a window of the program shows (it starts hidden, so one that shows is a message).
bool windowShown(const QJsonObject& node)
{
    if (node.value(QLatin1String("app_id")).toString().contains(QLatin1String("umetra"), Qt::CaseInsensitive))
        return true;
    for (const char* children : { "nodes", "floating_nodes" }) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            if (windowShown(child.toObject()))
                return true;
        }
    }
    return false;
}

void TestScreenCast::recordsTheStreamedMonitor()
{
    startLumetra();
    command();
    QTest::qWait(2500);
    command();
    QTRY_VERIFY_WITH_TIMEOUT(m_portal->closes == 1, 15000);
    // The monitor the desktop streamed, in its size and colour, for as long as the recording ran.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved(QStringLiteral("Q-001.mp4"))), 10000);
    QTest::qWait(1000);
    const QImage frame = Recordings::frameAtOneSecond(saved(QStringLiteral("Q-001.mp4")));
    QCOMPARE(frame.size(), SourceSize);
    const QColor seen = frame.pixelColor(320, 240);
    QVERIFY2(std::abs(seen.red() - Pattern.red()) <= 8 && std::abs(seen.green() - Pattern.green()) <= 8
            && std::abs(seen.blue() - Pattern.blue()) <= 8,
        qPrintable(seen.name()));
    QCOMPARE(m_portal->lastSources.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    QCOMPARE(m_portal->lastSources.value(QStringLiteral("types")).toUInt(), 1u);

    // The second time the desktop's leave from the first goes along, so that it need not ask again.
    startSource();
    command();
    QTest::qWait(1500);
    command();
    QTRY_VERIFY_WITH_TIMEOUT(m_portal->closes == 2, 15000);
    QCOMPARE(m_portal->restoreTokensSeen, (QStringList { QString(), QStringLiteral("token-1") }));

    // A token the desktop no longer takes: the user is asked again, once, and the new token kept.
    m_portal->refusedToken = QStringLiteral("token-2");
    startSource();
    command();
    QTest::qWait(1500);
    command();
    QTRY_VERIFY_WITH_TIMEOUT(m_portal->closes == 4, 15000);
    QCOMPARE(m_portal->restoreTokensSeen.mid(2), (QStringList { QStringLiteral("token-2"), QString() }));
    QTRY_VERIFY_WITH_TIMEOUT(!Recordings::beingWritten(saved(QStringLiteral("Q-003.mp4"))), 20000);
    QCOMPARE(Recordings::frameAtOneSecond(saved(QStringLiteral("Q-003.mp4"))).size(), SourceSize);
    QCOMPARE(
        QSettings(m_folder.filePath(QStringLiteral("config/Brenholt/Lumetra.conf")), QSettings::IniFormat)
            .value(QStringLiteral("screencast_token"))
            .toString(),
        QStringLiteral("token-4"));
    stopLumetra();
}

void TestScreenCast::cancelledOrEndedByTheDesktop()
{
    startLumetra();
    const auto recordings = [this] {
        return QDir(m_folder.filePath(QStringLiteral("out"))).entryList({ QStringLiteral("*.mp4") });
    };
    const qsizetype before = recordings().size();
    // The user cancels in the desktop's dialog, or PipeWire does not answer: the capture failed, it says,
    // and nothing is recorded. (The command is answered once the message is closed.)
    for (const bool cancelled : { true, false }) {
        m_portal->startAnswer = cancelled ? 1 : 0;
        m_portal->deadRemote = !cancelled;
        if (!m_lumetra)
            startLumetra();
        QProcess sender;
        sender.start(Program, { QStringLiteral("--command"), QStringLiteral(R"({"command":"capture"})") });
        QTRY_VERIFY_WITH_TIMEOUT(
            windowShown(QJsonDocument::fromJson(
                run(QStringLiteral("swaymsg"), { QStringLiteral("-t"), QStringLiteral("get_tree") }))
                            .object()),
            15000);
        QCOMPARE(recordings().size(), before);
        stopLumetra();
        sender.waitForFinished();
    }
    m_portal->deadRemote = false;
    // The desktop's own stop button ends the recording as a stop command would, and the file is finished.
    startSource();
    startLumetra();
    m_portal->startAnswer = 0;
    command();
    QTest::qWait(2000);
    m_portal->closeSession();
    QTRY_COMPARE_WITH_TIMEOUT(recordings().size(), before + 1, 10000);
    const QString file = saved(recordings().last());
    QTRY_VERIFY_WITH_TIMEOUT(!Recordings::beingWritten(file), 15000);
    QCOMPARE(Recordings::frameAtOneSecond(file).size(), SourceSize);
    stopLumetra();
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestScreenCast)
#include "tst_screencast.moc"
