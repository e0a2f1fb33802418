/*
 * Prints for real through a private CUPS with a PDF printer and checks the pages by rendering them
 * back with pdftoppm. initTestCase starts the print server and points the program at it.
 * noDefaultPrinter runs first, while no printer exists, and printsAtWholeFactorsInTheCorner then
 * adds the PDF printer, so the tests depend on their declaration order.
 */
#include "Pictures.h"
#include "PrintDesk.h"
#include "TestHome.h"
#include "TestMain.h"
#include "platform/Platform.h"
#include "platform/cups/QtPrinter.h"
#include "save/Save.h"
#include "support/Exception.h"

#include <QTemporaryDir>

namespace {

// The bounding box of everything that is not white on the page.
QRect inked(const QImage& page)
{
    // Null until the first inked pixel, so a blank page gives a null rectangle. The page must be
    // 32-bit RGB for the scan-line cast, which the caller ensures by converting it.
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        auto line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            // Any channel below 200 counts as ink, so near-white pixels are left out.
            if (qRed(line[x]) < 200 || qGreen(line[x]) < 200 || qBlue(line[x]) < 200)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// Printing for real: QPrinter on a private CUPS with the cups-pdf printer, the PDF read back as a picture.
class TestX11Printer : public QObject
{
    Q_OBJECT
public:
    explicit TestX11Printer(XDesk&) { }

private slots:
    void initTestCase();
    void noDefaultPrinter();
    void printsAtWholeFactorsInTheCorner();

private:
    TestHome m_home;
    std::unique_ptr<PrintDesk> m_print;
    std::unique_ptr<Platform> m_platform;
};

void TestX11Printer::initTestCase()
{
    QString error;
    QVERIFY2(
        haveTool(QStringLiteral("pdftoppm"), QStringLiteral("poppler-utils"), &error), qPrintable(error));
    m_home.apply();
    m_print = PrintDesk::start(&error);
    QVERIFY2(m_print, qPrintable(error));
    m_print->apply();
    m_platform = createPlatform();
}

void TestX11Printer::noDefaultPrinter()
{
    QtPrinter printer;
    QString error;
    // Both the printer itself and printBitmap must fail with the same message, and no PDF may
    // appear.
    QVERIFY(!printer.begin(QStringLiteral("test"), &error));
    QCOMPARE(error, QStringLiteral("No default printer is set up."));
    try {
        printBitmap(*m_platform, Pictures::quarters(10, 10), 96);
        QFAIL("printing without a printer succeeded");
    } catch (const Exception& failure) {
        QCOMPARE(failure.message(), QStringLiteral("No default printer is set up."));
    }
    QVERIFY(m_print->pdfFiles().isEmpty());
}

void TestX11Printer::printsAtWholeFactorsInTheCorner()
{
    QString error;
    QVERIFY2(m_print->addPdfPrinter(QStringLiteral("LumetraPDF"), &error), qPrintable(error));
    {
        QtPrinter printer;
        // An empty job: it shows the driver's resolution and leaves one blank PDF, which is set
        // aside below so the bitmap's file can be told apart.
        QVERIFY2(printer.begin(QStringLiteral("resolution"), &error), qPrintable(error));
        // The cups-pdf driver's default resolution.
        QCOMPARE(printer.resolution(), QSize(300, 300));
        QVERIFY(printer.end(&error));
    }
    // CUPS writes the PDF in its own time, hence the long retry.
    QTRY_COMPARE_WITH_TIMEOUT(m_print->pdfFiles().size(), 1, 60000);
    const QString blank = m_print->pdfFiles().first();

    // 100 × 50 screen pixels at 96 per inch on 300 dpi: three dots a pixel, 300 × 150 dots.
    printBitmap(*m_platform, Pictures::quarters(100, 50), 96);
    QTRY_COMPARE_WITH_TIMEOUT(m_print->pdfFiles().size(), 2, 60000);
    QStringList files = m_print->pdfFiles();
    files.removeAll(blank);
    const QString pdf = files.value(0);
    QTemporaryDir folder;
    QProcess render;
    // Rendered at the printer's own 300 dpi, so one printed dot is one page pixel; -singlefile
    // writes page.png with no page number in the name.
    render.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
            pdf, folder.filePath(QStringLiteral("page")) });
    QVERIFY(render.waitForFinished(60000));
    const QImage page
        = QImage(folder.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!page.isNull());
    const QRect box = inked(page);
    // The driver's printable area is the whole sheet, so the corner is the page's.
    QVERIFY2(std::abs(box.left()) <= 1 && std::abs(box.top()) <= 1,
        qPrintable(QStringLiteral("%1,%2").arg(box.left()).arg(box.top())));
    // Two dots of slack either way for the edges of the rendered print.
    QVERIFY2(std::abs(box.width() - 300) <= 2 && std::abs(box.height() - 150) <= 2,
        qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
    // Each channel may differ by less than 40, which allows for colour changes through the PDF and
    // its rendering.
    auto near = [&page](int x, int y, QRgb want) {
        const QRgb got = page.pixel(x, y);
        return std::abs(qRed(got) - qRed(want)) < 40 && std::abs(qGreen(got) - qGreen(want)) < 40
            && std::abs(qBlue(got) - qBlue(want)) < 40;
    };
    // The centres of the four quarters of the 300 x 150 print are at 75 and 225 across and 37 and
    // 112 down: red top-left, green top-right, blue bottom-left, black bottom-right.
    QVERIFY(near(box.left() + 75, box.top() + 37, qRgb(255, 0, 0)));
    QVERIFY(near(box.left() + 225, box.top() + 37, qRgb(0, 160, 0)));
    QVERIFY(near(box.left() + 75, box.top() + 112, qRgb(0, 0, 255)));
    QVERIFY(near(box.left() + 225, box.top() + 112, qRgb(0, 0, 0)));
}

LUMETRA_X11_TEST_MAIN(TestX11Printer, XDesk::Server::Xvfb, false)
#include "tst_x11printer.moc"
