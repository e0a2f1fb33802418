#include "Pictures.h"
#include "capture/ScrollJoiner.h"

#include <QPainter>
#include <QTest>

namespace {

using Result = ScrollJoiner::Result;

constexpr int Width = 1000;
constexpr int HeaderRows = 60;
constexpr int FooterRows = 40;
constexpr int ViewRows = 600;

// A window over a long page: a fixed header and footer, the page between them from `offset`, a scroll bar
// whose thumb follows, and a caret in the footer that blinks from step to step.
struct Window
{
    QImage page = Pictures::document(Width, 4000);
    QImage header = Pictures::noise(Width, HeaderRows, 11);
    QImage footer = Pictures::noise(Width, FooterRows, 12);
    bool caret = false;

    QImage at(int offset)
    {
        QImage step(Width, HeaderRows + ViewRows + FooterRows, QImage::Format_RGB32);
        QPainter painter(&step);
        painter.drawImage(0, 0, header);
        painter.drawImage(QPoint(0, HeaderRows), page, QRect(0, offset, Width, ViewRows));
        painter.fillRect(Width - 12, HeaderRows, 12, ViewRows, Qt::lightGray);
        painter.fillRect(Width - 12, HeaderRows + offset * ViewRows / page.height(), 12, 90, Qt::darkGray);
        painter.drawImage(0, HeaderRows + ViewRows, footer);
        caret = !caret;
        if (caret)
            painter.fillRect(120, HeaderRows + ViewRows + 10, 2, 20, Qt::black);
        return step;
    }

    // What the joined picture must be: the header, the page down to `end` with its scroll bar as the
    // steps showed it left out of the comparison, and the footer.
    QImage expected(int end) const
    {
        QImage whole(Width, HeaderRows + end + FooterRows, QImage::Format_RGB32);
        QPainter painter(&whole);
        painter.drawImage(0, 0, header);
        painter.drawImage(QPoint(0, HeaderRows), page, QRect(0, 0, Width, end));
        painter.drawImage(0, HeaderRows + end, footer);
        return whole;
    }
};

QImage stacked(const QList<QImage>& bands)
{
    int height = 0;
    for (const QImage& band : bands)
        height += band.height();
    QImage whole(bands.isEmpty() ? 1 : bands.first().width(), std::max(height, 1), QImage::Format_RGB32);
    QPainter painter(&whole);
    int top = 0;
    for (const QImage& band : bands) {
        painter.drawImage(0, top, band);
        top += band.height();
    }
    return whole;
}

// The columns left out: the scroll bar, the caret, and whatever else a case changes.
QImage masked(QImage picture, const QList<QRect>& changing)
{
    QPainter painter(&picture);
    for (const QRect& area : changing)
        painter.fillRect(area, Qt::magenta);
    return picture;
}

} // namespace

class ScrollJoinerTest : public QObject
{
    Q_OBJECT

private slots:
    void joinsScrolledContentRowForRow_data();
    void joinsScrolledContentRowForRow();
    void stopsWhereNothingCertainFollows_data();
    void stopsWhereNothingCertainFollows();
    void keepsTheFooterAtTheHeightLimit();
    void narrowWindowScrolls();
};

void ScrollJoinerTest::joinsScrolledContentRowForRow_data()
{
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<bool>("changingStrip");
    QTest::newRow("even steps to the end")
        << QList<int> { 0, 250, 500, 750, 1000, 1250, 1400, 1400 } << false;
    QTest::newRow("unequal steps, one tiny, one large")
        << QList<int> { 0, 170, 503, 509, 920, 1333, 1340, 1900 } << false;
    // To its end, where only the strip still changes.
    QTest::newRow("a strip that changes every step") << QList<int> { 0, 240, 480, 720, 960, 960 } << true;
}

// Every row of the page exactly once, between one header and one footer, however far each step went.
void ScrollJoinerTest::joinsScrolledContentRowForRow()
{
    QFETCH(QList<int>, offsets);
    QFETCH(bool, changingStrip);
    Window window;
    QList<QImage> bands;
    ScrollJoiner joiner(30000, [&bands](const QImage& rows) { bands.append(rows); });
    const QRect advert(448, HeaderRows, 60, ViewRows);
    Result last = Result::Joined;
    for (int i = 0; i < offsets.size(); ++i) {
        QImage step = window.at(offsets[i]);
        if (changingStrip)
            QPainter(&step).drawImage(
                advert.topLeft(), Pictures::noise(advert.width(), advert.height(), 50 + i));
        last = joiner.add(step);
        if (i > 0 && offsets[i] != offsets[i - 1])
            QCOMPARE(last, Result::Joined);
    }
    if (offsets.last() == offsets[offsets.size() - 2])
        QCOMPARE(last, Result::Unchanged);
    joiner.finish();
    const QImage joined = stacked(bands);
    QVERIFY2(joiner.header() >= HeaderRows && joiner.footer() >= FooterRows,
        qPrintable(QStringLiteral("header %1, footer %2").arg(joiner.header()).arg(joiner.footer())));
    const QImage expected = window.expected(offsets.last() + ViewRows);
    QCOMPARE(joined.size(), expected.size());
    QList<QRect> changing { QRect(Width - 12, 0, 12, joined.height()),
        QRect(0, joined.height() - FooterRows, Width, FooterRows) };
    if (changingStrip)
        changing.append(QRect(advert.x(), 0, advert.width(), joined.height()));
    QCOMPARE(masked(joined, changing), masked(expected, changing));
}

void ScrollJoinerTest::stopsWhereNothingCertainFollows_data()
{
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<bool>("everythingChanges");
    QTest::addColumn<int>("result");
    // What was joined before the step that ended it: the page down to this row.
    QTest::addColumn<int>("certainEnd");
    QTest::newRow("a window that does not scroll")
        << QList<int> { 0, 0 } << false << int(Result::Unchanged) << 600;
    QTest::newRow("a jump past the view")
        << QList<int> { 0, 300, 1200 } << false << int(Result::NoOverlap) << 900;
    QTest::newRow("a feed that starts over")
        << QList<int> { 0, 300, 600, 0 } << false << int(Result::BackAtTop) << 1200;
    QTest::newRow("everything changes, as a video does")
        << QList<int> { 0, 300 } << true << int(Result::NoOverlap) << 600;
}

// The step that ends it adds nothing; what came before is delivered whole.
void ScrollJoinerTest::stopsWhereNothingCertainFollows()
{
    QFETCH(QList<int>, offsets);
    QFETCH(bool, everythingChanges);
    QFETCH(int, result);
    QFETCH(int, certainEnd);
    Window window;
    QList<QImage> bands;
    ScrollJoiner joiner(30000, [&bands](const QImage& rows) { bands.append(rows); });
    Result last = Result::Joined;
    for (int i = 0; i < offsets.size(); ++i)
        last = joiner.add(everythingChanges ? Pictures::noise(Width, 700, 90 + i) : window.at(offsets[i]));
    QCOMPARE(int(last), result);
    joiner.finish();
    const QImage joined = stacked(bands);
    if (everythingChanges) {
        QCOMPARE(joined, Pictures::noise(Width, 700, 90));
        return;
    }
    // One step alone is delivered as it was taken, its scroll bar and caret as they were.
    const QImage expected = window.expected(certainEnd);
    QCOMPARE(joined.size(), expected.size());
    const QList<QRect> changing { QRect(Width - 12, 0, 12, joined.height()),
        QRect(0, joined.height() - FooterRows, Width, FooterRows) };
    QCOMPARE(masked(joined, changing), masked(expected, changing));
}

void ScrollJoinerTest::keepsTheFooterAtTheHeightLimit()
{
    Window window;
    QList<QImage> bands;
    ScrollJoiner joiner(1500, [&bands](const QImage& rows) { bands.append(rows); });
    QList<Result> results;
    for (const int offset : { 0, 400, 800, 1200, 1600 })
        results.append(joiner.add(window.at(offset)));
    QCOMPARE(results,
        (QList<Result> { Result::Joined, Result::Joined, Result::Joined, Result::AtLimit, Result::AtLimit }));
    joiner.finish();
    const QImage joined = stacked(bands);
    QCOMPARE(joined.height(), 1500);
    QCOMPARE(
        joined.copy(200, 1500 - FooterRows, 800, FooterRows), window.footer.copy(200, 0, 800, FooterRows));
    const QImage expected = window.expected(1500 - HeaderRows - FooterRows);
    const QList<QRect> changing { QRect(Width - 12, 0, 12, 1500),
        QRect(0, 1500 - FooterRows, Width, FooterRows) };
    QCOMPARE(masked(joined, changing), masked(expected, changing));
}

// A window narrower than two strips: one changed strip is a changed row.
void ScrollJoinerTest::narrowWindowScrolls()
{
    const QImage page = Pictures::document(127, 2000);
    QList<QImage> bands;
    ScrollJoiner joiner(30000, [&bands](const QImage& rows) { bands.append(rows); });
    for (const int offset : { 0, 150, 300 })
        QCOMPARE(joiner.add(page.copy(0, offset, 127, 400)), Result::Joined);
    joiner.finish();
    QCOMPARE(stacked(bands), page.copy(0, 0, 127, 700));
}

QTEST_GUILESS_MAIN(ScrollJoinerTest)
#include "tst_scrolljoiner.moc"
