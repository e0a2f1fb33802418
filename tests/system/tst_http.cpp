/*
 * Drives image uploads end to end. upload runs uploadImage on a worker thread and keeps this
 * thread's events moving until that thread finishes. The upload goes through either the in-process
 * LazyHttpClient or HelperHttpClient, chosen per data row by client(). Its target is either the
 * store program, which startStore launches on a free port, or a ScriptedServer that answers, stays
 * silent, hangs up or floods. The store is also probed with hand-written requests over a raw
 * socket and on a tiny mounted file system, and cleanup kills any store left running after each
 * test.
 */
#include "Pictures.h"
#include "ScriptedServer.h"
#include "SmallMount.h"
#include "platform/curl/HelperHttpClient.h"
#include "platform/curl/LazyHttpClient.h"
#include "save/Save.h"
#include "sharing/Upload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// Fixed at compile time from LUMETRA_BINARY_DIR.
const QString Store = QStringLiteral(LUMETRA_BINARY_DIR "/lumetra-store");

// Encodes through savePng into a throwaway file and reads it back, giving the bytes a stored
// upload of the same picture is compared against. Returns empty if the file cannot be read; the
// temporary folder goes away on return.
QByteArray pngBytes(const QImage& picture)
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("p.png"));
    savePng(picture, name);
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The upload through the program's own HTTP module and through the helper process that the running program
// uses, against the image store it ships and against servers that fail in the ways servers do.
class TestHttp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void storeKeepsTheUploadedFile_data();
    void storeKeepsTheUploadedFile();
    void aCaptureOf8000Square();
    void requestOnTheWire();
    void failingServers_data();
    void failingServers();
    void stopEndsAWaitAtOnce_data();
    void stopEndsAWaitAtOnce();
    void proxyFromTheEnvironment();
    void storeRefuses_data();
    void storeRefuses();
    void storeWritesWholeOrNothing();

private:
    // Starts the store on a free port over `folder`; empty when it does not come up.
    QString startStore(const QString& folder, const QStringList& extra = {});
    // Returns whatever uploadImage left in its address out parameter. By default it uses default
    // limits, a stop token that never fires and m_http.
    QString upload(const QString& host, const QImage& picture, const UploadLimits& limits = {},
        std::stop_source* stop = nullptr, HttpClient* client = nullptr);
    // The client a data row names.
    HttpClient& client();

    // Used whenever no client is passed, and for rows whose helper column is false.
    LazyHttpClient m_http;
    HelperHttpClient m_helper;
    // The store of the current test, if one was started; cleanup ends it.
    std::unique_ptr<QProcess> m_store;
};

void TestHttp::initTestCase()
{
    // The tests talk to 127.0.0.1 directly, whatever the machine's proxy.
    for (const char* name :
        { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        qunsetenv(name);
}

void TestHttp::cleanup()
{
    // Killing and then waiting makes sure the store has exited before the next test starts another
    // one.
    if (m_store) {
        m_store->kill();
        m_store->waitForFinished();
        m_store.reset();
    }
}

QString TestHttp::startStore(const QString& folder, const QStringList& extra)
{
    m_store = std::make_unique<QProcess>();
    // Standard error goes to the test's own output, while standard output is kept for reading the
    // port line.
    m_store->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system choose a free port, which the store then announces on its first
    // output line.
    m_store->start(Store,
        QStringList {
            QStringLiteral("--folder"), folder, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0") }
            + extra);
    // The first output must arrive within 20 s. A store that exits or prints nothing leaves the
    // result empty, which callers check with QVERIFY.
    if (!m_store->waitForReadyRead(20000))
        return {};
    static const QRegularExpression port(QStringLiteral("listening on 127.0.0.1 port (\\d+)"));
    const auto match = port.match(QString::fromLatin1(m_store->readLine()));
    return match.hasMatch() ? QStringLiteral("127.0.0.1:") + match.captured(1) : QString();
}

HttpClient& TestHttp::client()
{
    // Reads the helper column of the current data row, so only tests whose data has that column
    // may call this.
    QFETCH(bool, helper);
    // The cast gives both branches the same type, so the conditional can yield a reference to
    // either client.
    return helper ? static_cast<HttpClient&>(m_helper) : m_http;
}

QString TestHttp::upload(const QString& host, const QImage& picture, const UploadLimits& limits,
    std::stop_source* stop, HttpClient* client)
{
    // Starts non-empty, so a result that uploadImage never touched cannot pass the failure checks
    // that expect an empty address.
    QString address = QStringLiteral("stale");
    std::atomic<bool> done = false;
    // The worker captures locals by reference. The jthread joins when it leaves scope, and the
    // loop below exits only after done is set, so the worker never outlives them.
    std::jthread worker([&] {
        uploadImage(client ? *client : m_http, host, picture, {}, address,
            stop ? stop->get_token() : std::stop_token(), limits);
        done = true;
    });
    // The scripted servers live in this thread's event loop.
    while (!done)
        QTest::qWait(5);
    return address;
}

void TestHttp::storeKeepsTheUploadedFile_data()
{
    QTest::addColumn<bool>("helper");
    QTest::newRow("in the program") << false;
    QTest::newRow("in the helper") << true;
}

void TestHttp::storeKeepsTheUploadedFile()
{
    HttpClient& http = client();
    QTemporaryDir folder;
    const QString host = startStore(folder.path());
    QVERIFY(!host.isEmpty());
    const QImage picture = Pictures::screen(640, 480);
    const QString address = upload(host, picture, {}, nullptr, &http);
    // The store names a file with 32 lowercase hex digits plus .png and returns it under its own
    // host and port.
    static const QRegularExpression form(
        QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/([0-9a-f]{32}\\.png)$"));
    const auto match = form.match(address);
    QVERIFY2(match.hasMatch(), qPrintable(address));
    // Exactly one file, counting hidden ones, so no temporary or partial file is left beside the
    // stored picture.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { match.captured(1) });
    QFile stored(folder.filePath(match.captured(1)));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    QCOMPARE(bytes, pngBytes(picture));

    // Served back at the address it gave.
    HttpRequest get;
    get.url = QUrl(address);
    // The same client fetches the returned address with a plain GET. completed() is checked before
    // the status so that a transport error prints its message.
    const HttpReply reply = http.perform(get);
    QVERIFY2(reply.completed(), qPrintable(reply.error));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, bytes);
}

void TestHttp::aCaptureOf8000Square()
{
    QTemporaryDir folder;
    const QString host = startStore(folder.path());
    QVERIFY(!host.isEmpty());
    // A capture of 8000 by 8000 pixels must get through with default limits.
    const QString address = upload(host, Pictures::screen(8000, 8000));
    QVERIFY2(address.startsWith(QStringLiteral("http://")), qPrintable(address));
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    // QImageReader reads only the header, so this confirms the stored file still declares the full
    // size.
    QCOMPARE(QImageReader(folder.filePath(files[0])).size(), QSize(8000, 8000));
}

void TestHttp::requestOnTheWire()
{
    ScriptedServer server(ScriptedServer::Mode::Answer,
        ScriptedServer::reply(200, R"({"status":"success","url":"http:\/\/img.example\/a.png"})"));
    const QImage picture = Pictures::quarters(40, 30);
    QCOMPARE(upload(server.host(), picture), QStringLiteral("http://img.example/a.png"));
    // The headers end at the first blank line, and everything after it is the body.
    const qsizetype end = server.request.indexOf("\r\n\r\n");
    // Splitting on LF leaves each line's CR in place, which trimmed() removes before comparing.
    const QList<QByteArray> lines = server.request.left(end).split('\n');
    QCOMPARE(lines.value(0).trimmed(), QByteArray("POST /image HTTP/1.0"));
    // Returns the trimmed value of the first header with exactly this name, or empty when there is
    // none.
    auto header = [&lines](const QByteArray& name) {
        for (const QByteArray& line : lines)
            if (line.startsWith(name + ": "))
                return line.mid(name.size() + 2).trimmed();
        return QByteArray();
    };
    QCOMPARE(header("Host"), server.host().toLatin1());
    QCOMPARE(header("User-Agent"), QByteArray("Lumetra Uploader"));
    const QByteArray type = header("Content-Type");
    QVERIFY(type.startsWith("multipart/form-data; boundary="));
    const QByteArray body = server.request.mid(end + 4);
    QCOMPARE(header("Content-Length"), QByteArray::number(body.size()));
    // The boundary is taken from after the first '=' in Content-Type, and uploadBody must rebuild
    // the body byte for byte with it.
    QCOMPARE(body, uploadBody(picture, type.mid(type.indexOf('=') + 1)));
}

void TestHttp::failingServers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("reply");
    using Mode = ScriptedServer::Mode;
    // -1 is not a ScriptedServer mode. failingServers takes it to mean a port with nothing
    // listening.
    QTest::newRow("connection refused") << -1 << QByteArray();
    QTest::newRow("never answers") << int(Mode::Silent) << QByteArray();
    QTest::newRow("hangs up") << int(Mode::Hangup) << QByteArray();
    QTest::newRow("404") << int(Mode::Answer)
                         << ScriptedServer::reply(404, R"({"status":"success","url":"http://a/b.png"})");
    QTest::newRow("500") << int(Mode::Answer) << ScriptedServer::reply(500, "oops");
    QTest::newRow("200 without the marker")
        << int(Mode::Answer) << ScriptedServer::reply(200, R"({"url":"http://a/b.png"})");
    QTest::newRow("address without its closing quote")
        << int(Mode::Answer) << ScriptedServer::reply(200, R"({"status":"success","url":"http://a/b.png)");
    // A well-formed success whose address uses the file: scheme must still give an empty result.
    QTest::newRow("a file address") << int(
        Mode::Answer) << ScriptedServer::reply(200, R"({"status":"success","url":"file:///etc/passwd"})");
    QTest::newRow("a reply of 100 MB") << int(Mode::Huge) << QByteArray();
}

void TestHttp::failingServers()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, reply);
    QString host;
    std::unique_ptr<ScriptedServer> server;
    if (mode < 0) {
        // The server listens only so the test gets a free port. It is destroyed at the end of this
        // block, so the port refuses connections by the time the upload runs.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    } else {
        server = std::make_unique<ScriptedServer>(ScriptedServer::Mode(mode), reply);
        host = server->host();
    }
    UploadLimits limits;
    // A one-second stall limit lets the rows that never answer or hang up end well within the
    // ten-second bound checked below.
    limits.stall = std::chrono::milliseconds(1000);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(upload(host, Pictures::quarters(40, 30), limits), QString());
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

void TestHttp::stopEndsAWaitAtOnce_data()
{
    // Reuses the helper column, so this test runs once in the program and once in the helper.
    storeKeepsTheUploadedFile_data();
}

void TestHttp::stopEndsAWaitAtOnce()
{
    HttpClient& http = client();
    ScriptedServer server(ScriptedServer::Mode::Silent);
    std::stop_source stop;
    QElapsedTimer timer;
    // The stop is requested from this thread's event loop, which upload keeps turning. The timer
    // starts at the request, so the bound below measures only how fast the client reacts.
    QTimer::singleShot(1000, [&] {
        timer.start();
        stop.request_stop();
    });
    QCOMPARE(upload(server.host(), Pictures::quarters(40, 30), {}, &stop, &http), QString());
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    // The request had already been sent, so the stop cut short a wait for an answer rather than a
    // connection attempt.
    QVERIFY(server.request.startsWith("POST /image"));
}

void TestHttp::proxyFromTheEnvironment()
{
    ScriptedServer proxy(ScriptedServer::Mode::Answer,
        ScriptedServer::reply(200, R"({"status":"success","url":"http://img.example/p.png"})"));
    // initTestCase cleared every proxy variable, so this is the only proxy setting in effect.
    qputenv("http_proxy", "http://" + proxy.host().toLatin1());
    // A host under .invalid cannot resolve, so any reply can only have come through the proxy.
    const QString address = upload(QStringLiteral("img.invalid:8123"), Pictures::quarters(40, 30));
    // Unset before comparing, because a failing QCOMPARE returns at once and would leave the proxy
    // set for later tests.
    qunsetenv("http_proxy");
    QCOMPARE(address, QStringLiteral("http://img.example/p.png"));
    // Through a proxy the request line carries the absolute URL instead of the bare path.
    QVERIFY2(proxy.request.startsWith("POST http://img.invalid:8123/image HTTP/1.0\r\n"),
        proxy.request.left(80).constData());
}

void TestHttp::storeRefuses_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray png = pngBytes(Pictures::quarters(8, 8));
    // Builds a well-formed multipart POST with boundary XX and a correct Content-Length; only the
    // part's content and its field name vary.
    auto post = [](const QByteArray& part, const QByteArray& name = "file") {
        const QByteArray body = "--XX\r\nContent-Disposition: form-data; name=\"" + name
            + "\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n" + part + "\r\n--XX--\r\n";
        return "POST /image HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=XX\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    QTest::newRow("not a PNG") << post("GIF89a and then some bytes that are not a picture") << 415;
    // The PNG with its last 20 bytes cut off.
    QTest::newRow("a PNG cut short") << post(png.left(png.size() - 20)) << 415;
    QTest::newRow("no part named file") << post(png, "picture") << 400;
    // Only headers are sent. With the store started at a maximum of 1000000 bytes, a declared
    // length of 5000000 must be refused from the header alone.
    QTest::newRow("larger than the limit, refused before the body") << QByteArray(
        "POST /image HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=XX\r\n"
        "Content-Length: 5000000\r\n\r\n") << 413;
    QTest::newRow("no length") << QByteArray(
        "POST /image HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=XX\r\n\r\n")
                               << 411;
    QTest::newRow("a path out of the folder") << QByteArray("GET /../../etc/passwd HTTP/1.0\r\n\r\n") << 404;
    QTest::newRow("an image that is not there")
        << QByteArray("GET /0123456789abcdef0123456789abcdef.png HTTP/1.0\r\n\r\n") << 404;
    QTest::newRow("another method") << QByteArray("DELETE /image HTTP/1.0\r\n\r\n") << 405;
}

void TestHttp::storeRefuses()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QTemporaryDir folder;
    const QString host
        = startStore(folder.path(), { QStringLiteral("--max-size"), QStringLiteral("1000000") });
    QVERIFY(!host.isEmpty());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(host.section(QLatin1Char(':'), 1).toUInt()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray reply;
    // Collects the reply until the store closes the connection or stays silent for 5 s.
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    QVERIFY2(reply.startsWith("HTTP/1.0 " + QByteArray::number(status) + ' '), reply.left(60).constData());
    QVERIFY(reply.contains(R"("status":"error")"));
    // A refused request must leave no file, hidden or not, in the store's folder.
    QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestHttp::storeWritesWholeOrNothing()
{
    QTemporaryDir folder;
    // Room for less than the picture: the write fails halfway.
    SmallMount full(folder.path(), "size=64k");
    if (!full.mounted())
        QSKIP("cannot mount a small file system here");
    const QString host = startStore(folder.path());
    QVERIFY(!host.isEmpty());
    // The failed write must make the upload give an empty address.
    QCOMPARE(upload(host, Pictures::photo(400, 300)), QString());
    QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Ends the store here because full is destroyed when this function returns, which happens
    // before cleanup would run.
    m_store->kill();
    m_store->waitForFinished();
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
