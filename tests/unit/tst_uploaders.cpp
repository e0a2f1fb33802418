#include "platform/HttpClient.h"
#include "sharing/CustomUpload.h"
#include "sharing/UploaderList.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// An uploader file as image hosts publish them, with `changes` laid over it.
QByteArray uploaderFile(const QJsonObject& changes = {})
{
    QJsonObject file { { "Version", "16.1.0" }, { "Name", "Host" }, { "DestinationType", "ImageUploader" },
        { "RequestMethod", "POST" }, { "RequestURL", "https://img.example/upload" },
        { "Headers", QJsonObject { { "Authorization", "Client-ID {base64:secret}" } } },
        { "Body", "MultipartFormData" }, { "FileFormName", "image" },
        { "Arguments", QJsonObject { { "name", "{filename}" } } }, { "URL", "{json:data.link}" },
        { "DeletionURL", "https://img.example/delete/{json:data.deletehash}" },
        { "ErrorMessage", "{json:data.error}" } };
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        if (change.value().isNull())
            file.remove(change.key());
        else
            file.insert(change.key(), change.value());
    }
    return QJsonDocument(file).toJson();
}

QString evaluated(const QString& text, const HttpReply& reply)
{
    QString error;
    const auto parsed = UploadTemplate::parse(text, UploadTemplate::Use::Reply, &error);
    if (!parsed)
        return QStringLiteral("refused: ") + error;
    TemplateContext context;
    context.fileName = QStringLiteral("shot.png");
    context.reply = &reply;
    return parsed->evaluate(context);
}

HttpReply replied(int status, const QByteArray& body, const QList<QByteArray>& headers = {})
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = headers;
    return reply;
}

} // namespace

// Uploader files as people share them: what is read, what is refused and why, what the request carries, and
// how the reply is read.
class TestUploaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filesThatCannotBeUsedAreRefusedWithTheReason_data();
    void filesThatCannotBeUsedAreRefusedWithTheReason();
    void templatesReadTheReply();
    void requestCarriesThePictureAndNothingUnasked();
    void replyGivesAddressesOrTheHostsError();
    void listKeepsKeysPrivateAndIsBounded();

private:
    QTemporaryDir m_home;
};

void TestUploaders::initTestCase()
{
    // Before anything asks for the settings' place.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
}

void TestUploaders::filesThatCannotBeUsedAreRefusedWithTheReason_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("<html>") << "not JSON";
    QTest::newRow("huge") << QByteArray(300 * 1024, ' ') << "far larger";
    QTest::newRow("unknown version") << uploaderFile({ { "Version", "99.0" } }) << "\"99.0\"";
    QTest::newRow("old syntax") << uploaderFile({ { "Version", "12.4.1" } }) << "export it again";
    QTest::newRow("no address") << uploaderFile({ { "RequestURL", QJsonValue() } }) << "no RequestURL";
    QTest::newRow("ftp") << uploaderFile({ { "RequestURL", "ftp://img.example/" } }) << "http:// or https://";
    QTest::newRow("file") << uploaderFile({ { "RequestURL", "file:///etc/passwd" } })
                          << "http:// or https://";
    QTest::newRow("header injection")
        << uploaderFile({ { "Headers", QJsonObject { { "X-A", "1\r\nX-Injected: 2" } } } }) << "line break";
    QTest::newRow("header name") << uploaderFile({ { "Headers", QJsonObject { { "X A:", "1" } } } })
                                 << "not a header name";
    QTest::newRow("text uploader") << uploaderFile({ { "DestinationType", "URLShortener" } })
                                   << "not for pictures";
    QTest::newRow("no file in body") << uploaderFile({ { "Body", "JSON" } }) << "carries no picture";
    QTest::newRow("GET") << uploaderFile({ { "RequestMethod", "GET" } }) << "cannot carry the picture";
    QTest::newRow("no form name") << uploaderFile({ { "FileFormName", QJsonValue() } })
                                  << "needs a FileFormName";
    QTest::newRow("prompt") << uploaderFile({ { "URL", "{prompt:Key}" } }) << "{prompt} asks the user";
    QTest::newRow("reply in request")
        << uploaderFile({ { "Arguments", QJsonObject { { "a", "{response}" } } } })
        << "cannot be part of the request";
    QTest::newRow("XPath") << uploaderFile({ { "URL", "{xml:count(//a)}" } }) << "not supported";
    QTest::newRow("unclosed") << uploaderFile({ { "URL", "{json:data.link" } }) << "not closed";
}

void TestUploaders::filesThatCannotBeUsedAreRefusedWithTheReason()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!readUploader(file, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(readUploader(uploaderFile(), &error));
}

void TestUploaders::templatesReadTheReply()
{
    const HttpReply json = replied(200,
        R"({"data":{"link":"https://i.example/a.png","n":3,"ok":true,"files":[{"url":"u0"},{"url":"u1"}]}})",
        { "Content-Type: application/json", "X-Delete: https://i.example/d/1" });
    QCOMPARE(evaluated("{json:data.link}", json), QStringLiteral("https://i.example/a.png"));
    QCOMPARE(evaluated("{json:$.data.files[1].url}|{json:data['n']}|{json:data.ok}", json),
        QStringLiteral("u1|3|true"));
    QCOMPARE(evaluated("[{json:data.absent}]", json), QStringLiteral("[]"));
    QCOMPARE(evaluated("{header:x-delete}", json), QStringLiteral("https://i.example/d/1"));
    QCOMPARE(evaluated("{json:{\"a\":{\"b\":7}}|a.b}", json), QStringLiteral("7"));
    QCOMPARE(
        evaluated("{json:{\"id\":1234567890123456789}|id}", json), QStringLiteral("1234567890123456789"));
    // Braces that name no function are text, a pattern's own among them.
    const HttpReply named = replied(200, "\"Ab1\"");
    QCOMPARE(evaluated("{regex:\"(\\p{Lu}\\w+)\"|1} {name}", named), QStringLiteral("Ab1 {name}"));
    QCOMPARE(evaluated("{regex:\"link\":\"([^\"]+)\"|1}", json), QStringLiteral("https://i.example/a.png"));
    QCOMPARE(evaluated("{base64:user:pass} {filename}", json), QStringLiteral("dXNlcjpwYXNz shot.png"));
    QCOMPARE(evaluated("\\{json:x\\} a\\|b", json), QStringLiteral("{json:x} a|b"));
    // A JSON body's own braces are text around the functions.
    QCOMPARE(evaluated("{\"u\":\"{filename}\"}", json), QStringLiteral("{\"u\":\"shot.png\"}"));
    const QString picked = evaluated("{random:a|b|c}", json);
    const QStringList choices { "a", "b", "c" };
    QVERIFY(choices.contains(picked));

    const HttpReply xml = replied(200,
        "<rsp><image id='9'><url>https://x.example/1</url></image>"
        "<image id='10'><url> https://x.example/2 </url></image></rsp>");
    QCOMPARE(evaluated("{xml:/rsp/image[2]/url}", xml), QStringLiteral("https://x.example/2"));
    QCOMPARE(evaluated("{xml://image/@id}", xml), QStringLiteral("9"));
    // Positions count among a parent's children, as XPath has it.
    QCOMPARE(evaluated("{xml://url[1]}", xml), QStringLiteral("https://x.example/1"));
    QCOMPARE(evaluated("{xml://url[2]}", xml), QString());
    QCOMPARE(evaluated("{xml:/rsp/none}", xml), QString());
    const HttpReply nested = replied(200, "<r><b><a>1</a></b><a>https://<i>h</i>/x</a></r>");
    QCOMPARE(evaluated("{xml://a}|{xml:/r/a}", nested), QStringLiteral("1|https://h/x"));

    // A pattern that backtracks without end gives nothing, quickly, on a reply of a megabyte.
    const HttpReply long_ = replied(200, QByteArray(1024 * 1024, 'a') + '!');
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(evaluated("{regex:(a+)+$}", long_), QString());
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void TestUploaders::requestCarriesThePictureAndNothingUnasked()
{
    const auto uploader = readUploader(
        uploaderFile({ { "Parameters", QJsonObject { { "album", "x y+z" } } },
            { "Headers",
                QJsonObject { { "Authorization", "Bearer k" }, { "Content-Type", "text/plain" } } } }),
        nullptr);
    QVERIFY(uploader);
    QByteArray body;
    const HttpRequest request = uploaderRequest(*uploader, "PNGDATA", QStringLiteral("shot.png"), body);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.url.toEncoded(), QByteArray("https://img.example/upload?album=x%20y%2Bz"));
    QVERIFY(request.headers.contains("Authorization: Bearer k"));
    // The form's own type, with its boundary, replaces the file's.
    QList<QByteArray> types = request.headers;
    types.removeIf([](const QByteArray& line) { return !line.startsWith("Content-Type"); });
    QCOMPARE(types.size(), 1);
    const QByteArray type = types.first();
    QVERIFY(type.startsWith("Content-Type: multipart/form-data; boundary="));
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    QCOMPARE(body,
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nshot.png\r\n--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"shot.png\"\r\nContent-Type: "
              "image/png\r\n\r\nPNGDATA\r\n--"
            + boundary + "--\r\n");
    QCOMPARE(request.bodySize, body.size());

    const auto binary
        = readUploader(uploaderFile({ { "Body", "Binary" }, { "RequestMethod", "PUT" } }), nullptr);
    QVERIFY(binary);
    const HttpRequest put = uploaderRequest(*binary, "PNGDATA", QStringLiteral("shot.png"), body);
    QCOMPARE(put.method, QByteArray("PUT"));
    QCOMPARE(body, QByteArray("PNGDATA"));
    QVERIFY(put.headers.contains("Content-Type: image/png"));
}

void TestUploaders::replyGivesAddressesOrTheHostsError()
{
    const auto uploader = readUploader(uploaderFile(), nullptr);
    QVERIFY(uploader);
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://img.example/upload?key=secret"));
    auto result
        = [&](const HttpReply& reply) { return uploaderResult(*uploader, request, reply, QString()); };

    const UploadResult stored
        = result(replied(200, R"({"data":{"link":"https://i.example/a.png","deletehash":"d1"}})"));
    QCOMPARE(stored.url, QStringLiteral("https://i.example/a.png"));
    QCOMPARE(stored.deletionUrl, QStringLiteral("https://img.example/delete/d1"));
    QVERIFY(stored.error.isEmpty());

    const QByteArray tooLarge = R"({"data":{"error":"File too large"}})";
    QCOMPARE(result(replied(400, tooLarge)).error, QStringLiteral("img.example answered: File too large"));
    // An address the desktop would hand to another program than the browser is no address.
    const QByteArray fileAddress = R"({"data":{"link":"file:///etc/passwd"}})";
    QCOMPARE(result(replied(200, fileAddress)).error,
        QStringLiteral("img.example answered without an address for the picture."));
    QCOMPARE(result(replied(502, "<html><body><h1>Bad gateway</h1></body></html>")).error,
        QStringLiteral("img.example answered HTTP 502."));
    HttpReply tooLong;
    tooLong.error = QStringLiteral("the reply is longer than 1048576 bytes");
    QCOMPARE(result(tooLong).error,
        QStringLiteral("The upload to img.example failed: the reply is longer than 1048576 bytes."));

    // A host's error page through {response} reaches the box as plain, short text.
    const auto whole = readUploader(uploaderFile({ { "ErrorMessage", "{response}" } }), nullptr);
    const UploadResult page = uploaderResult(
        *whole, request, replied(500, "<html><b>Quota</b> " + QByteArray(2000, 'x') + "</html>"), QString());
    QVERIFY(page.error.startsWith(QStringLiteral("img.example answered: Quota xxx")));
    QVERIFY(!page.error.contains(QLatin1Char('<')));
    QVERIFY(page.error.size() < 400);
}

void TestUploaders::listKeepsKeysPrivateAndIsBounded()
{
    QString name;
    bool replaced = true;
    QCOMPARE(UploaderList::import(uploaderFile(), &name, &replaced), QString());
    QCOMPARE(name, QStringLiteral("Host"));
    QVERIFY(!replaced);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(UploaderList::filePath()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
    // The same name again replaces it; a nameless one is named after its host.
    const QByteArray renamed = uploaderFile({ { "FileFormName", "file" } });
    QCOMPARE(UploaderList::import(renamed, &name, &replaced), QString());
    QVERIFY(replaced);
    QCOMPARE(UploaderList::named(QStringLiteral("Host"))->fileFormName, QStringLiteral("file"));
    const QByteArray nameless = uploaderFile({ { "Name", QJsonValue() } });
    QCOMPARE(UploaderList::import(nameless, &name, &replaced), QString());
    QCOMPARE(name, QStringLiteral("img.example"));

    for (int i = 2; i < 1000; ++i) {
        const QString error = UploaderList::import(
            uploaderFile({ { "Name", QStringLiteral("H%1").arg(i) } }), &name, &replaced);
        if (i < UploaderList::MostUploaders)
            QCOMPARE(error, QString());
        else
            QVERIFY2(error.contains(QLatin1String("remove one")), qPrintable(error));
    }
    QCOMPARE(UploaderList::names().size(), UploaderList::MostUploaders);
    QString error;
    QVERIFY(UploaderList::remove(QStringLiteral("H2"), &error));
    QVERIFY(!UploaderList::remove(QStringLiteral("H2"), &error));
    QCOMPARE(UploaderList::names().size(), UploaderList::MostUploaders - 1);

    // A damaged list is left as it is rather than replaced by the one new entry.
    QFile file(UploaderList::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ damaged");
    file.close();
    QVERIFY(UploaderList::import(uploaderFile(), &name, &replaced).contains(QLatin1String("cannot be read")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{ damaged"));
}

QTEST_GUILESS_MAIN(TestUploaders)
#include "tst_uploaders.moc"
