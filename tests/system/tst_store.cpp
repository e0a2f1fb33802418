#include "store/StoreServer.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// One connection to the store from a local address of its own; keeps what the store answers and when it
// closed the connection.
class Client
{
public:
    Client(const QHostAddress& from, quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_reply += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closedAfter = m_age.elapsed(); });
        m_age.start();
        if (!m_socket.bind(from))
            qWarning("cannot bind to %s", qPrintable(from.toString()));
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // Nothing once the store has closed the connection.
    void send(const QByteArray& bytes)
    {
        if (!closed())
            m_socket.write(bytes);
    }
    bool closed() const { return m_closedAfter >= 0; }
    // Milliseconds from the connection's start to its close.
    qint64 closedAfter() const { return m_closedAfter; }
    // Waits for the store to answer and close.
    bool finish(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return closed(); }, timeoutMs);
    }

    int status() const { return m_reply.startsWith("HTTP/1.0 ") ? m_reply.mid(9, 3).toInt() : 0; }
    QByteArray body() const { return m_reply.mid(m_reply.indexOf("\r\n\r\n") + 4); }
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : m_reply.left(m_reply.indexOf("\r\n\r\n")).split('\n'))
            if (line.startsWith(name + ": "))
                return line.mid(name.size() + 2).trimmed();
        return {};
    }

private:
    QElapsedTimer m_age;
    QByteArray m_reply;
    qint64 m_closedAfter = -1;
    // Last, so that it goes first and reports its end to the members above while they still exist.
    QTcpSocket m_socket;
};

QHostAddress loopback(int last)
{
    return QHostAddress(quint32(0x7f000000 + last));
}

QByteArray uploadRequest(const QByteArray& part)
{
    const QByteArray body = "--XX\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n"
        + part + "\r\n--XX--\r\n";
    return "POST /image HTTP/1.0\r\nHost: store.test\r\nContent-Type: multipart/form-data; boundary=XX\r\n"
           "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray pngBytes(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 7, y * 5, x ^ y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The head of an upload, cut before its end.
const QByteArray UnfinishedHead
    = "POST /image HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=XX\r\nContent-Length: ";

} // namespace

// The image store in-process, over real TCP connections from several loopback addresses, against clients
// that hold their connections open and uploads that are not what they claim to be.
class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void slowClientsLeaveRoomForOthers();
    void deadlinesCloseDrippingConnections();
    void onlyWholePicturesAreKept_data();
    void onlyWholePicturesAreKept();

private:
    std::unique_ptr<StoreServer> start(StoreServer::Options options);
    QStringList files() const { return QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<QTemporaryDir> m_folder;
    quint16 m_port = 0;
};

void TestStore::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
}

std::unique_ptr<StoreServer> TestStore::start(StoreServer::Options options)
{
    options.folder = m_folder->path();
    auto store = std::make_unique<StoreServer>(options);
    QString error;
    if (!store->listen(QHostAddress::LocalHost, 0, &error))
        qWarning("%s", qPrintable(error));
    m_port = store->port();
    return store;
}

void TestStore::slowClientsLeaveRoomForOthers()
{
    // The deadlines as shipped, seconds away: only the caps can leave room here.
    const auto store = start({});
    std::vector<std::unique_ptr<Client>> drippers;
    for (int i = 0; i < 40; ++i)
        drippers.push_back(std::make_unique<Client>(loopback(1 + i % 4), m_port));
    int dripped = 0;
    QTimer drip;
    connect(&drip, &QTimer::timeout, [&] {
        for (const auto& dripper : drippers)
            dripper->send(UnfinishedHead.mid(dripped, 1));
        ++dripped;
    });
    drip.start(250);
    const auto refused = [&] {
        return std::count_if(
            drippers.begin(), drippers.end(), [](const auto& d) { return d->status() == 503; });
    };
    QTRY_COMPARE_WITH_TIMEOUT(store->connections() + refused(), 40, 5000);
    // Those not turned away have had no answer yet: no address holds more than its share.
    int held[4] = {};
    for (std::size_t i = 0; i < drippers.size(); ++i)
        held[i % 4] += drippers[i]->status() == 0;
    for (const int each : held)
        QVERIFY2(each <= 8, qPrintable(QString::number(each)));
    QTRY_VERIFY(dripped >= 3);

    QElapsedTimer timer;
    timer.start();
    Client upload(loopback(5), m_port);
    const QByteArray picture = pngBytes(64, 48);
    upload.send(uploadRequest(picture));
    QVERIFY(upload.finish(2000));
    QCOMPARE(upload.status(), 200);
    qInfo("stored among %d dripping connections in %lld ms", store->connections(), timer.elapsed());
    QCOMPARE(files().size(), 1);
    // The drippers taken are still within their time and still open; the others were told why.
    for (const auto& dripper : drippers) {
        if (dripper->closed())
            QVERIFY(dripper->body().contains(R"("status":"error")"));
        else
            QCOMPARE(dripper->status(), 0);
    }
}

void TestStore::deadlinesCloseDrippingConnections()
{
    StoreServer::Options options;
    options.headTimeoutMs = 1000;
    options.requestTimeoutMs = 2000;
    options.minTransferRate = 100000;
    const auto store = start(options);
    Client head(loopback(1), m_port);
    Client body(loopback(2), m_port);
    Client largeBody(loopback(3), m_port);
    // A second at the slowest rate: the floor of two seconds holds. Then three seconds at that rate.
    body.send(UnfinishedHead + "100000\r\n\r\n");
    largeBody.send(UnfinishedHead + "300000\r\n\r\n");
    int dripped = 0;
    QTimer drip;
    connect(&drip, &QTimer::timeout, [&] {
        head.send(UnfinishedHead.mid(dripped++ % 20, 1));
        body.send("x");
        largeBody.send("x");
    });
    drip.start(100);
    QVERIFY(largeBody.finish(8000));
    QVERIFY(head.closed() && body.closed());
    const auto check = [](const Client& client, qint64 deadline) {
        const QString when
            = QStringLiteral("closed after %1 ms, due at %2").arg(client.closedAfter()).arg(deadline);
        qInfo("%s", qPrintable(when));
        // Timers may fire a little early; a loaded machine makes them late.
        QVERIFY2(client.closedAfter() >= deadline * 9 / 10 && client.closedAfter() < deadline + 2000,
            qPrintable(when));
        QCOMPARE(client.status(), 408);
        QVERIFY(client.body().contains(R"("status":"error")"));
    };
    for (const auto& [client, deadline] :
        { std::pair { &head, 1000 }, { &body, 2000 }, { &largeBody, 3000 } }) {
        check(*client, deadline);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(files().isEmpty());
}

void TestStore::onlyWholePicturesAreKept_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<int>("status");
    const QByteArray png = pngBytes(64, 48);
    const QByteArray page = "<html><script>alert(document.cookie)</script></html>";
    const qint64 pixels = StoreServer::Options().maxImagePixels;
    QTest::newRow("a picture") << png << pixels << 200;
    // The signature, the header chunk and the end chunk of a real picture.
    QTest::newRow("a page between a picture's first and last chunks")
        << png.left(33) + page + png.right(12) << pixels << 415;
    QTest::newRow("a page after a picture's end") << png + page + png.right(12) << pixels << 415;
    QTest::newRow("a picture cut short") << png.left(png.size() - 40) + png.right(12) << pixels << 415;
    QTest::newRow("more pixels than allowed") << png << qint64(64 * 48 - 1) << 415;
}

void TestStore::onlyWholePicturesAreKept()
{
    QFETCH(QByteArray, part);
    QFETCH(qint64, maxPixels);
    QFETCH(int, status);
    StoreServer::Options options;
    options.maxImagePixels = maxPixels;
    const auto store = start(options);
    Client upload(QHostAddress::LocalHost, m_port);
    upload.send(uploadRequest(part));
    QVERIFY(upload.finish(5000));
    QCOMPARE(upload.status(), status);
    QCOMPARE(upload.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(upload.header("Content-Security-Policy"), QByteArray("default-src 'none'"));
    if (status != 200) {
        QVERIFY(upload.body().contains("only PNG images are stored"));
        QVERIFY(files().isEmpty());
        return;
    }
    static const QRegularExpression address(QStringLiteral(
        R"re(^\{"status":"success","url":"http:\\/\\/store\.test\\/([0-9a-f]{32}\.png)"\}$)re"));
    const auto match = address.match(QString::fromLatin1(upload.body()));
    QVERIFY2(match.hasMatch(), upload.body().constData());
    QCOMPARE(files(), QStringList { match.captured(1) });

    // Served back as it came, as a picture that no browser takes for anything else.
    Client get(QHostAddress::LocalHost, m_port);
    get.send("GET /" + match.captured(1).toLatin1() + " HTTP/1.0\r\n\r\n");
    QVERIFY(get.finish(5000));
    QCOMPARE(get.status(), 200);
    QCOMPARE(get.header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(get.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(get.header("Content-Security-Policy"), QByteArray("default-src 'none'"));
    QCOMPARE(get.body(), part);
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
