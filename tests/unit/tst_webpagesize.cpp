/*
 * Checks how ScreenCapture sizes a whole web page from its body, document element and frame sizes,
 * and how it draws that page through a browser that reports fixed sizes and paints numbered rows.
 * The wholePageSize rows test the size rules on their own. grabWebPage runs the rules end to end
 * into one picture. grabWebPageInBands hands the size to one callback before streaming row bands
 * to another, and a refusal from either stops the capture with its reason.
 */
#include "TestMain.h"
#include "capture/ScreenCapture.h"
#include "platform/fake/FakePlatform.h"

#include <QImage>

namespace {

// A browser that reports given sizes and paints each page row in a colour of its own.
class SizedBrowser : public WebBrowser
{
public:
    // The sizes are kept as given and handed back unchanged by every pageSizes call.
    explicit SizedBrowser(WebPageSizes sizes) : m_sizes(std::move(sizes)) { }
    QWidget* widget() override { return nullptr; }
    void navigate(const QString&) override { }
    void goBack() override { }
    void goForward() override { }
    QString location() const override { return {}; }
    bool pageSizes(WebPageSizes& sizes, QString*) override
    {
        sizes = m_sizes;
        return true;
    }
    bool renderPage(int width, QSize size, const BandSink& sink, QString* error) override
    {
        // Recording the width asked for lets tests see whether drawing began; it stays 0 when the
        // capture gives up first.
        renderedWidth = width;
        // Bands of 100 rows, each row's first byte its number.
        for (int top = 0; top < size.height(); top += 100) {
            // The last band may be shorter: for a height of 1050 the tops run 0 to 1000, and the
            // band at 1000 holds 50 rows.
            QImage band(size.width(), std::min(100, size.height() - top), QImage::Format_RGB32);
            band.fill(Qt::white);
            for (int y = 0; y < band.height(); ++y)
                band.scanLine(y)[0] = uchar(top + y);
            // A refusing sink ends the drawing at once and leaves its error for the caller.
            if (!sink(band, top, error))
                return false;
        }
        return true;
    }
    bool isBusy() const override { return false; }
    void cancel() override { }

    int renderedWidth = 0;

private:
    WebPageSizes m_sizes;
};

// When element and frames are left out, the element stays an invalid QSize and the frame list
// stays empty, so only the body counts.
WebPageSizes page(QSize body, QSize element = {}, QList<QSize> frames = {})
{
    WebPageSizes sizes;
    sizes.body = body;
    sizes.documentElement = element;
    sizes.frames = std::move(frames);
    return sizes;
}

} // namespace

// This lets WebPageSizes serve as a QTest data column.
Q_DECLARE_METATYPE(WebPageSizes)

class TestWebPageSize : public QObject
{
    Q_OBJECT
private slots:
    void wholePageSize_data();
    void wholePageSize();
    void pictureLeavesTheScrollBarRoomOut_data();
    void pictureLeavesTheScrollBarRoomOut();
    void bandsHaveNoPixelLimit();
};

void TestWebPageSize::wholePageSize_data()
{
    QTest::addColumn<WebPageSizes>("sizes");
    QTest::addColumn<QSize>("expected");
    // Edge 2 and scroll bar 15 throughout: the body's width gets 2 + 15 + 6 = 23 more.
    QTest::newRow("body alone") << page({ 1500, 3000 }) << QSize(1523, 3000);
    QTest::newRow("document element taller and wider")
        << page({ 800, 600 }, { 2000, 4000 }) << QSize(2000, 4000);
    // 810 is under the body's 823, so the body's width wins.
    QTest::newRow("element within the body's room") << page({ 800, 600 }, { 810, 500 }) << QSize(823, 600);
    // Each dimension takes the largest value over all sizes: width 1200 from the second frame,
    // height 5000 from the first.
    QTest::newRow("frames raise both")
        << page({ 800, 600 }, { 800, 600 }, { { 300, 5000 }, { 1200, 100 } }) << QSize(1200, 5000);
    QTest::newRow("blank page: both fallbacks") << page({ 0, 0 }, { 0, 0 }) << QSize(1024, 768);
    QTest::newRow("no body") << page({}, { 50, 50 }) << QSize(1024, 768);
    // 60 + 23 = 83 is below 100, so the width becomes 1024 while the height of 500 stays.
    QTest::newRow("narrow: the width falls back, the height stays") << page({ 60, 500 }) << QSize(1024, 500);
    QTest::newRow("low: the height falls back, the width stays") << page({ 700, 99 }) << QSize(723, 768);
    QTest::newRow("exactly 100 high stays") << page({ 700, 100 }) << QSize(723, 100);
    // 77 + 23 lands on exactly 100, the lowest width that is kept.
    QTest::newRow("width 100 with the room stays") << page({ 77, 300 }) << QSize(100, 300);
}

void TestWebPageSize::wholePageSize()
{
    QFETCH(WebPageSizes, sizes);
    QFETCH(QSize, expected);
    QCOMPARE(ScreenCapture::wholePageSize(sizes, 2, 15), expected);
}

void TestWebPageSize::pictureLeavesTheScrollBarRoomOut_data()
{
    QTest::addColumn<WebPageSizes>("sizes");
    QTest::addColumn<int>("drawnWidth");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("error");
    WebPageSizes withBar = page({ 1500, 3000 });
    withBar.scrollBar = 15;
    // The page is drawn 1523 wide, as wholePageSize gives, but the picture keeps 1506, which is 17
    // columns fewer.
    QTest::newRow("body with a scroll bar") << withBar << 1523 << QSize(1506, 3000) << QString();
    WebPageSizes blank = page({ 0, 0 });
    blank.scrollBar = 15;
    QTest::newRow("blank page") << blank << 1024 << QSize(1007, 768) << QString();
    WebPageSizes wide = page({ 20000, 500 });
    // With no scroll bar the reported width is the body plus 6, and a page this wide is refused
    // before any drawing, so the drawn width stays 0.
    QTest::newRow("wider than the engine draws")
        << wide << 0 << QSize(0, 0) << QStringLiteral("The page is 20006 pixels wide, too wide to capture");
    WebPageSizes huge = page({ 1000, 1100000 });
    QTest::newRow("more pixels than a picture holds")
        << huge << 0 << QSize(0, 0)
        << QStringLiteral("The page is 1006 x 1100000 pixels, too large to capture");
}

void TestWebPageSize::pictureLeavesTheScrollBarRoomOut()
{
    QFETCH(WebPageSizes, sizes);
    QFETCH(int, drawnWidth);
    QFETCH(QSize, picture);
    QFETCH(QString, error);
    FakeScreen screen;
    ScreenCapture capture(screen);
    SizedBrowser browser(sizes);
    // The bitmap starts at 5x5, so the empty size in failing rows shows that the capture clears
    // it.
    QImage bitmap(5, 5, QImage::Format_RGB32);
    QString reason;
    const bool taken = capture.grabWebPage(bitmap, browser, &reason);
    QCOMPARE(taken, error.isEmpty());
    QCOMPARE(bitmap.size(), picture);
    QCOMPARE(browser.renderedWidth, drawnWidth);
    // An empty error matches any reason, and failing rows may carry more text after the checked
    // start.
    QVERIFY2(reason.startsWith(error), qPrintable(reason));
    // The last row's marker shows that each band was placed at its own top.
    if (taken)
        QCOMPARE(bitmap.scanLine(picture.height() - 1)[0], uchar(picture.height() - 1));
}

void TestWebPageSize::bandsHaveNoPixelLimit()
{
    FakeScreen screen;
    ScreenCapture capture(screen);
    // Beyond what one picture may hold, the bands still go: the size first, then the rows in order.
    SizedBrowser huge(page({ 1000, 1100000 }));
    QSize announced;
    QString reason;
    // When the size callback refuses, nothing is drawn, so renderedWidth stays 0 and the
    // callback's reason survives.
    QVERIFY(!capture.grabWebPageInBands(
        huge,
        [&](QSize size) {
            announced = size;
            reason = QStringLiteral("refused");
            return false;
        },
        [](const QImage&, int, QString*) { return true; }, &reason));
    QCOMPARE(announced, QSize(1006, 1100000));
    QCOMPARE(huge.renderedWidth, 0);
    QCOMPARE(reason, QStringLiteral("refused"));

    SizedBrowser tall(page({ 300, 1050 }));
    int next = 0;
    QVERIFY(capture.grabWebPageInBands(
        tall, [](QSize) { return true; },
        [&next](const QImage& band, int top, QString*) {
            // Bands must come in order, each starting where the last ended, 306 wide (body 300
            // plus 6), and marked with their own top.
            if (top != next || band.width() != 306 || band.scanLine(0)[0] != uchar(top))
                return false;
            next += band.height();
            return true;
        },
        &reason));
    QCOMPARE(next, 1050);
    // A sink that stops the drawing fails it with its reason.
    QVERIFY(!capture.grabWebPageInBands(
        tall, [](QSize) { return true; },
        [](const QImage&, int top, QString* error) {
            *error = QStringLiteral("disk full");
            // Tops 0 through 400 pass, so the band at 500 is the one that fails.
            return top < 500;
        },
        &reason));
    QCOMPARE(reason, QStringLiteral("disk full"));
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestWebPageSize)
#include "tst_webpagesize.moc"
