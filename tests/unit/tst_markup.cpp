// The editor's marks: where a click takes them, how they go into the delivered picture, that every change,
// a crop included, undoes exactly, and the marks drawn on a frozen screen across monitors.

#include "Pictures.h"
#include "TestMain.h"
#include "editor/FrozenScreenEditor.h"
#include "editor/MarkupDocument.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>

namespace {

MarkupObject mark(MarkupObject::Kind kind, QList<QPointF> points, bool filled = false)
{
    MarkupStyle style;
    style.filled = filled;
    return MarkupObject(kind, style, std::move(points));
}

using Kind = MarkupObject::Kind;

} // namespace

class TestMarkup : public QObject
{
    Q_OBJECT
private slots:
    void renderedPictureKeepsUntouchedPixels();
    void clicksTakeTheTopmostMarkTheyTouch();
    void stepsCloseUpWhenOneGoes();
    void cropAndMovesUndoExactly();
    void aMovedSelectionKeepsMarksOnTheScreen();
    void turnsAndCanvasSizeTakeTheMarksAlong();
    void spotlightDarkensOnlyOutsideItsBox();
    void theFrozenScreenKeepsMarksAcrossMonitors();
};

void TestMarkup::renderedPictureKeepsUntouchedPixels()
{
    const QImage picture = Pictures::noise(320, 200);
    MarkupDocument document(picture);
    document.add(mark(Kind::Rectangle, { { 20.5, 30.5 }, { 120.5, 90.5 } }));
    document.add(mark(Kind::Arrow, { { 200, 20 }, { 300, 150 } }));
    document.add(mark(Kind::Pixelate, { { 10, 150 }, { 90, 190 } }));
    const QImage rendered = document.render();
    QCOMPARE(rendered.size(), picture.size());
    QRegion covered;
    for (const MarkupObject& object : document.objects())
        covered += object.bounds().toAlignedRect();
    int changed = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (covered.contains(QPoint(x, y)))
                changed += rendered.pixel(x, y) != picture.pixel(x, y);
            else
                QCOMPARE(rendered.pixel(x, y), picture.pixel(x, y));
        }
    QVERIFY(changed > 1000);
    // The rectangle's line is drawn in its colour; inside it the picture shows through.
    QCOMPARE(QColor(rendered.pixel(70, 30)), QColor(220, 30, 30));
    QCOMPARE(rendered.pixel(70, 60), picture.pixel(70, 60));
    // A pixelated region is one colour per cell: a few dozen colours where the noise had thousands.
    QSet<QRgb> colours;
    for (int y = 150; y < 190; ++y)
        for (int x = 10; x < 90; ++x)
            colours.insert(rendered.pixel(x, y));
    QVERIFY2(colours.size() <= (80 / 12 + 2) * (40 / 12 + 2), qPrintable(QString::number(colours.size())));
}

void TestMarkup::clicksTakeTheTopmostMarkTheyTouch()
{
    MarkupDocument document(Pictures::noise(400, 300));
    document.add(mark(Kind::Rectangle, { { 50, 50 }, { 150, 150 } }));
    document.add(mark(Kind::Ellipse, { { 200, 50 }, { 300, 150 } }, true));
    document.add(mark(Kind::Line, { { 0, 100 }, { 400, 100 } }));
    document.add(mark(Kind::Step, { { 350, 250 } }));
    // An outline is taken on its line, not inside; a filled shape anywhere in it.
    QCOMPARE(document.objectAt({ 51, 80 }, 3), 0);
    QCOMPARE(document.objectAt({ 100, 80 }, 3), -1);
    QCOMPARE(document.objectAt({ 250, 70 }, 3), 1);
    QCOMPARE(document.objectAt({ 205, 55 }, 3), -1);
    // Where they cross, the one drawn last.
    QCOMPARE(document.objectAt({ 52, 100 }, 3), 2);
    QCOMPARE(document.objectAt({ 355, 245 }, 3), 3);
    QCOMPARE(document.raise(0), 1);
    QCOMPARE(document.objectAt({ 250, 70 }, 3), 0);
}

void TestMarkup::stepsCloseUpWhenOneGoes()
{
    MarkupDocument document(Pictures::noise(200, 200));
    for (int i = 0; i < 3; ++i) {
        document.add(mark(Kind::Step, { { 30.0 + 50 * i, 30 } }));
        document.add(mark(Kind::Pen, { { 10, 10 }, { 20, 20 } }));
    }
    QCOMPARE(document.stepNumber(4), 3);
    document.remove({ 0 });
    QCOMPARE(document.stepNumber(1), 1);
    QCOMPARE(document.stepNumber(3), 2);
    document.undoStack().undo();
    QCOMPARE(document.stepNumber(0), 1);
    QCOMPARE(document.stepNumber(4), 3);
}

void TestMarkup::cropAndMovesUndoExactly()
{
    const QImage picture = Pictures::noise(300, 200);
    MarkupDocument document(picture);
    QVERIFY(!document.isModified());
    document.add(mark(Kind::Rectangle, { { 100, 100 }, { 150, 150 } }));
    for (int i = 0; i < 1000; ++i)
        document.moveBy({ 0 }, QPointF(i % 2 ? 1 : -1, 0));
    QCOMPARE(document.objects()[0].points().first(), QPointF(100, 100));
    document.moveBy({ 0 }, QPointF(5, 7));
    document.crop(QRect(50, 40, 200, 150));
    QCOMPARE(document.picture(), picture.copy(50, 40, 200, 150));
    QCOMPARE(document.objects()[0].points().first(), QPointF(55, 67));
    document.undoStack().undo();
    QCOMPARE(document.picture(), picture);
    QCOMPARE(document.objects()[0].points().first(), QPointF(105, 107));
    document.undoStack().redo();
    QCOMPARE(document.render().size(), QSize(200, 150));
    // Undone to the start, nothing is left to ask about.
    while (document.undoStack().canUndo())
        document.undoStack().undo();
    QVERIFY(document.objects().empty());
    QVERIFY(!document.isModified());
    QCOMPARE(document.render(), picture);
}

void TestMarkup::aMovedSelectionKeepsMarksOnTheScreen()
{
    // A selection of a frozen screen at scale 2: 100 x 50 desktop pixels from (10, 20).
    const QImage screen = Pictures::noise(600, 400);
    const auto pictureOf
        = [&screen](const QRect& r) { return screen.copy(QRect(r.topLeft() * 2, r.size() * 2)); };
    const QRect first(10, 20, 100, 50);
    MarkupDocument document(pictureOf(first));
    document.setFrame(first);
    document.add(mark(Kind::Line, { { 40, 40 }, { 80, 60 } }));
    // Moved 5 left and up, and larger: the line keeps its place on the screen.
    const QRect second(5, 15, 150, 80);
    document.reframe(second, pictureOf(second));
    QCOMPARE(document.frame(), second);
    QCOMPARE(document.picture(), pictureOf(second));
    QCOMPARE(document.objects()[0].points().first(), QPointF(50, 50));
    document.undoStack().undo();
    QCOMPARE(document.frame(), first);
    QCOMPARE(document.picture(), pictureOf(first));
    QCOMPARE(document.objects()[0].points().first(), QPointF(40, 40));
}

void TestMarkup::turnsAndCanvasSizeTakeTheMarksAlong()
{
    const QImage picture = Pictures::noise(300, 200);
    MarkupDocument document(picture);
    document.add(mark(Kind::Line, { { 10, 20 }, { 100, 50 } }));
    // A quarter turn right: the top left pixel goes to the top right, and the line with it.
    document.turn(MarkupDocument::Turn::Right);
    QCOMPARE(document.picture().size(), QSize(200, 300));
    QCOMPARE(document.picture().pixel(199, 0), picture.pixel(0, 0));
    QCOMPARE(document.objects()[0].points().first(), QPointF(180, 10));
    document.turn(MarkupDocument::Turn::Horizontal);
    QCOMPARE(document.objects()[0].points().first(), QPointF(20, 10));
    QCOMPARE(document.picture().pixel(0, 0), picture.pixel(0, 0));
    document.undoStack().undo();
    document.undoStack().undo();
    QCOMPARE(document.picture(), picture);
    QCOMPARE(document.objects()[0].points().last(), QPointF(100, 50));
    // A larger canvas: white round the picture, the marks where the picture went.
    document.setCanvas(QRect(-10, -5, 320, 210), Qt::white);
    QCOMPARE(document.picture().pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(document.picture().copy(10, 5, 300, 200), picture);
    QCOMPARE(document.objects()[0].points().first(), QPointF(20, 25));
}

void TestMarkup::spotlightDarkensOnlyOutsideItsBox()
{
    const QImage picture = Pictures::noise(200, 100);
    MarkupDocument document(picture);
    document.add(mark(Kind::Spotlight, { { 50, 20 }, { 150, 80 } }));
    const QImage rendered = document.render();
    QCOMPARE(rendered.copy(50, 20, 100, 60), picture.copy(50, 20, 100, 60));
    for (const QPoint at : { QPoint(10, 10), QPoint(190, 90), QPoint(100, 5) })
        QVERIFY(qGray(rendered.pixel(at)) < qGray(picture.pixel(at)) || qGray(picture.pixel(at)) == 0);
    // It paints everywhere, so a repaint of any part draws it; it is taken by a click inside its box only.
    QVERIFY(document.objects()[0].paintedBounds().contains(QRectF(-1000, -1000, 4000, 4000)));
    QCOMPARE(document.objectAt(QPointF(100, 50), 2), 0);
    QCOMPARE(document.objectAt(QPointF(10, 10), 2), -1);
}

void TestMarkup::theFrozenScreenKeepsMarksAcrossMonitors()
{
    // Two monitors side by side, each a window showing its half of a 400 x 200 desktop.
    const QImage screen = Pictures::noise(400, 200);
    const QRect desk(0, 0, 400, 200);
    const auto pictureOf = [&](const QRect& r) { return desk.contains(r) ? screen.copy(r) : QImage(); };
    QWidget left, right;
    left.setGeometry(0, 0, 200, 200);
    right.setGeometry(200, 0, 200, 200);
    bool mayDiscard = false;
    int asked = 0;
    FrozenScreenEditor editor(QRect(150, 50, 100, 100), pictureOf, [&] { return ++asked, mayDiscard; });
    editor.addView(&left, QRect(0, 0, 200, 200));
    editor.addView(&right, QRect(200, 0, 200, 200));
    left.show();
    right.show();
    editor.start();
    // A canvas on each monitor over its part of the selection; an arrow drawn on the right one.
    auto canvasOf = [](QWidget& view) { return view.findChildren<EditorCanvas*>().value(0); };
    QCOMPARE(canvasOf(left)->geometry(), QRect(150, 50, 100, 100));
    QCOMPARE(canvasOf(right)->geometry(), QRect(-50, 50, 100, 100));
    QTest::mousePress(canvasOf(right), Qt::LeftButton, {}, QPoint(60, 20));
    QTest::mouseMove(canvasOf(right), QPoint(80, 40));
    QTest::mouseRelease(canvasOf(right), Qt::LeftButton, {}, QPoint(90, 60));
    QCOMPARE(editor.document().objects().size(), size_t(1));
    // The bottom right handle (just outside the corner) drags the selection 20 wider and 10 taller.
    QWidget* frame = right.childAt(54, 154);
    QVERIFY(frame && frame != canvasOf(right));
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(54, 154));
    QTest::mouseMove(frame, QPoint(64, 159));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(74, 164));
    QCOMPARE(editor.selection(), QRect(150, 50, 120, 110));
    QCOMPARE(
        editor.document().picture(), screen.copy(150, 50, 120, 110).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(editor.document().objects()[0].points().first(), QPointF(60, 20));
    // Escape with marks asks, and No keeps everything.
    QSignalSpy rejected(&editor, &FrozenScreenEditor::rejected);
    QVERIFY(!editor.cancel());
    QCOMPARE(asked, 1);
    QCOMPARE(rejected.count(), 0);
    // Ctrl+C gives the marked-up selection for the clipboard.
    QSignalSpy accepted(&editor, &FrozenScreenEditor::accepted);
    QTest::keyClick(&right, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(accepted[0][0].value<MarkedPicture>().picture, editor.document().render());
    QCOMPARE(accepted[0][1].toRect(), QRect(150, 50, 120, 110));
    QVERIFY(accepted[0][2].toBool());
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestMarkup)
#include "tst_markup.moc"
