// The scrolling capture through the command line against the built program, on a private X desk with a
// window manager: a window of the tests' own (scrolled-page) with a known page, a header and a footer, the
// wheel turned by the program itself or the page scrolled "by the user", and the ways a capture ends early.
#include "CaptureCommand.h"
#include "Pictures.h"
#include "ScrolledPage.h"
#include "TestHome.h"
#include "TestMain.h"
#include "platform/InstanceClient.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

const QString Program = QStringLiteral(LUMETRA_BINARY_DIR "/lumetra");

} // namespace

class TestE2EScrolling : public QObject
{
    Q_OBJECT
public:
    explicit TestE2EScrolling(XDesk& desk) : m_desk(desk) { }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void theWheelScrollsTheWholePageIntoOnePicture();
    void byHandTheCaptureFollowsTheUser();
    void endsEarlyWithWhatIsCertain_data();
    void endsEarlyWithWhatIsCertain();

private:
    QProcessEnvironment environment() const { return m_home->environment(m_desk.environment()); }
    QString out() const { return m_home->root + QStringLiteral("/out/long.png"); }
    QString log() const
    {
        QFile file(m_home->root + QStringLiteral("/lumetra.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    XDesk& m_desk;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QProcess> m_lumetra;
};

void TestE2EScrolling::initTestCase()
{
    QString error;
    QVERIFY2(haveTool(QStringLiteral("xdotool"), QStringLiteral("xdotool"), &error), qPrintable(error));
    m_home = std::make_unique<TestHome>();
    {
        QSettings store(m_home->config + QStringLiteral("/Brenholt/Lumetra.conf"), QSettings::IniFormat);
        store.setValue(QStringLiteral("mouse"), 0);
        store.setValue(QStringLiteral("language"), QStringLiteral("en"));
    }
    m_lumetra = std::make_unique<QProcess>();
    m_lumetra->setProcessEnvironment(environment());
    m_lumetra->setStandardOutputFile(m_home->root + QStringLiteral("/lumetra.log"));
    m_lumetra->setStandardErrorFile(m_home->root + QStringLiteral("/lumetra.log"));
    m_lumetra->start(Program, { QStringLiteral("/start") });
    QTRY_VERIFY_WITH_TIMEOUT(
        InstanceClient::isRunning(m_home->runtime.toStdString() + "/TFrmLumetra"), 30000);
}

void TestE2EScrolling::cleanupTestCase()
{
    if (m_lumetra)
        m_home->stop(*m_lumetra, Program, m_desk.environment(), 5000);
}

void TestE2EScrolling::init()
{
    QDir(m_home->root + QStringLiteral("/out")).removeRecursively();
    QDir().mkpath(m_home->root + QStringLiteral("/out"));
}

void TestE2EScrolling::theWheelScrollsTheWholePageIntoOnePicture()
{
    Page page;
    QVERIFY(page.start({}, environment()));
    QCursor::setPos(page.view.center());
    const CaptureRun run = runCapture(
        { QStringLiteral("--source"), QStringLiteral("scrolling"), QStringLiteral("--path"), out() },
        environment());
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, out());
    const QImage joined(out());
    QVERIFY(!joined.isNull());
    const QString fault = checkJoined(joined, Pictures::document(1000, 4000), 4000, true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestE2EScrolling::byHandTheCaptureFollowsTheUser()
{
    Page page;
    QVERIFY(page.start({}, environment()));
    QCursor::setPos(page.view.center());
    QProcess capture;
    startCapture(capture,
        { QStringLiteral("--source"), QStringLiteral("scrolling"), QStringLiteral("--scroll"),
            QStringLiteral("manual"), QStringLiteral("--path"), out() },
        environment());
    // Unequal steps, as a hand scrolls, to the end of the page; once back up a little and down again, which
    // the capture waits out.
    QTest::qWait(1500);
    for (const int rows : { 300, 120, 450, -500, 500, 380, 500, 250, 420, 390, 500, 400 }) {
        page.scroll(rows);
        QTest::qWait(400);
    }
    QString panel;
    QVERIFY(m_desk.run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Scrolling window$") },
        &panel));
    QString geometry;
    QVERIFY(m_desk.run(QStringLiteral("xdotool"),
        { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), panel.split(u'\n').first() },
        &geometry));
    QMap<QString, int> place;
    for (const QString& line : geometry.split(u'\n')) {
        const QStringList pair = line.split(u'=');
        if (pair.size() == 2)
            place[pair[0]] = pair[1].toInt();
    }
    // The Stop button at the panel's foot.
    QVERIFY(m_desk.run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(place["X"] + place["WIDTH"] / 2),
            QString::number(place["Y"] + place["HEIGHT"] - 18), QStringLiteral("click"),
            QStringLiteral("1") }));
    const CaptureRun run = finishCapture(capture);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QString fault = checkJoined(QImage(out()), Pictures::document(1000, 4000), 4000, true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestE2EScrolling::endsEarlyWithWhatIsCertain_data()
{
    QTest::addColumn<QStringList>("options");
    // What happens while it runs: "close" the window, press "escape".
    QTest::addColumn<QString>("during");
    // The page's rows in the picture, the footer right below them; -1 for as many as it got to.
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("footer");
    // Whether the picture is one step only: the window as it was.
    QTest::addColumn<bool>("oneStep");
    QTest::addColumn<QString>("said");
    const QStringList longPage { "--height", "30000" };
    QTest::newRow("a page that fits")
        << QStringList { "--height", "500" } << "" << 500 << false << true << "did not scroll";
    QTest::newRow("a feed that starts over") << QStringList { "--height", "2000", "--loop" } << "" << -1
                                             << true << false << "went back to its top";
    QTest::newRow("a page that changes all the time")
        << QStringList { "--video" } << "" << 0 << false << true << "does not continue";
    QTest::newRow("a page that scrolls sideways")
        << QStringList { "--sideways" } << "" << 0 << false << true << "does not continue";
    QTest::newRow("the window closes") << longPage << "close" << -1 << true << false << "The window closed";
    QTest::newRow("escape") << longPage << "escape" << -1 << true << false << "";
}

void TestE2EScrolling::endsEarlyWithWhatIsCertain()
{
    QFETCH(QStringList, options);
    QFETCH(QString, during);
    QFETCH(int, rows);
    QFETCH(bool, footer);
    QFETCH(bool, oneStep);
    QFETCH(QString, said);
    Page page;
    QVERIFY(page.start(options, environment()));
    QCursor::setPos(page.view.center());
    const qsizetype logged = log().size();
    QProcess capture;
    startCapture(capture,
        { QStringLiteral("--source"), QStringLiteral("scrolling"), QStringLiteral("--path"), out() },
        environment());
    if (!during.isEmpty()) {
        QTest::qWait(2000);
        if (during == QLatin1String("close"))
            page.process.kill();
        else
            QVERIFY(
                m_desk.run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") }));
    }
    const CaptureRun run = finishCapture(capture);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QImage joined(out());
    QVERIFY(!joined.isNull());
    QCOMPARE(joined.height() < 760, oneStep);
    const int height = options.contains(QLatin1String("--height"))
        ? options[options.indexOf(QLatin1String("--height")) + 1].toInt()
        : 4000;
    const QString fault = checkJoined(joined, Pictures::document(1000, height), rows, footer);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (!said.isEmpty())
        QTRY_VERIFY2(log().mid(logged).contains(said), qPrintable(log().mid(logged)));
}

LUMETRA_X11_TEST_MAIN(TestE2EScrolling, XDesk::Server::Xvfb, true)
#include "tst_e2e_scrolling.moc"
