/*
 * Tests RegionFrame, the bordered window whose see-through hole marks the capture area, together
 * with RegionSizeDialog's size presets, in a TestProgram running on FakePlatform. The fake desktop
 * is a 3200 × 1080 coordinate pattern over two monitors, so geometry checks and the final pixel
 * comparison have exact expected values. init empties the config folder and builds a new platform
 * before each test. openFrame then starts a program and chooses the region source, and cleanup
 * destroys the program before the platform it was built on. readPlacement and storePlacement read
 * and write four stored integers, letting tests seed a placement or wait for the frame to save
 * one.
 */
#include "TestHome.h"
#include "TestMain.h"
#include "TestProgram.h"
#include "capture/RegionFrame.h"
#include "capture/RegionSizeDialog.h"
#include "capture/SourceIndex.h"
#include "platform/fake/FakePlatform.h"
#include "support/SettingsStore.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

// The stored placement: left and top are the frame window's position, width and height the hole's
// size, as storedPlacement compares them.
struct Placement
{
    int left;
    int top;
    int width;
    int height;
};
// Registered so Placement can be used as a Qt Test data column.
Q_DECLARE_METATYPE(Placement)

namespace {

// The left monitor is 1280 x 1024, the primary 1920 x 1080 right of it; below the left one lies a gap.
const QRect Desk(0, 0, 3200, 1080);

QImage deskPicture()
{
    QImage desk(Desk.size(), QImage::Format_RGB32);
    // Each pixel encodes its own coordinates, so the pattern repeats only every 256 pixels and a
    // copy offset by less cannot match. At (300, 5) the pixel is (44, 5, 41).
    for (int y = 0; y < desk.height(); ++y)
        for (int x = 0; x < desk.width(); ++x)
            desk.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    return desk;
}

Placement readPlacement()
{
    // A missing key reads as -1, which lets tests tell a placement never saved from a stored one.
    SettingsStore config;
    return { config.readInteger(QStringLiteral("left"), -1), config.readInteger(QStringLiteral("top"), -1),
        config.readInteger(QStringLiteral("width"), -1), config.readInteger(QStringLiteral("height"), -1) };
}

void storePlacement(const Placement& p)
{
    // Writes the same four keys that readPlacement reads back.
    SettingsStore config;
    config.writeInteger(QStringLiteral("left"), p.left);
    config.writeInteger(QStringLiteral("top"), p.top);
    config.writeInteger(QStringLiteral("width"), p.width);
    config.writeInteger(QStringLiteral("height"), p.height);
}

} // namespace

// Needed so QCOMPARE can compare Placement values.
bool operator==(const Placement& a, const Placement& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

namespace QTest {
// Qt Test prints mismatches with this and frees the buffer with delete[], so the string must come
// from qstrdup.
template <> char* toString(const Placement& p)
{
    return qstrdup(QStringLiteral("%1,%2 %3x%4").arg(p.left).arg(p.top).arg(p.width).arg(p.height).toUtf8());
}
} // namespace QTest

class TestArea : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void geometryOfTheSmallestPreset();
    void headerPanelsByWidth_data();
    void headerPanelsByWidth();
    void pulseSequence();
    void keyboardMovesAndResizes();
    void storedPlacement_data();
    void storedPlacement();
    void presetsFromTheStore_data();
    void presetsFromTheStore();
    void presetMenuUsesTheFieldsAndApplyRenames();
    void sizeFields_data();
    void sizeFields();
    void closeButtonHideAndSourceChange();
    void hitTest_data();
    void hitTest();
    void borderAndHeaderDragWithTheMouse();
    void regionCaptureTakesTheHole();

private:
    // Starts a fresh program on each call and returns the region source's frame.
    RegionFrame* openFrame();
    // Looks the dialog up among the main window's children on each call; findChild returns null
    // when there is none.
    RegionSizeDialog* sizes() const { return m_program->window().findChild<RegionSizeDialog*>(); }

    // The home lives for the whole test case, while platform and program are rebuilt for each
    // test.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestProgram> m_program;
};

void TestArea::initTestCase()
{
    // Made once for the whole case; init only empties its config folder between tests.
    m_home = std::make_unique<TestHome>();
    m_home->apply();
}

void TestArea::init()
{
    // Wiping the stored settings gives every test default presets and no saved placement;
    // storedPlacement and presetsFromTheStore seed their own values.
    QDir(m_home->config).removeRecursively();
    m_platform = std::make_unique<FakePlatform>();
    m_platform->fakeScreen.setDesktop(deskPicture());
    // A 1920 × 1080 monitor at x 1280 and a 1280 × 1024 one at the origin, matching Desk.
    m_platform->fakeScreen.setMonitors(
        { Monitor { QRect(1280, 0, 1920, 1080), true, {} }, Monitor { QRect(0, 0, 1280, 1024), false, {} } });
}

void TestArea::cleanup()
{
    // The program goes first because it was built from *m_platform.
    m_program.reset();
    m_platform.reset();
}

RegionFrame* TestArea::openFrame()
{
    m_program = std::make_unique<TestProgram>(*m_platform);
    m_program->start();
    m_program->chooseSource(SourceIndex::Region);
    return m_program->program().sources().region().frame();
}

void TestArea::geometryOfTheSmallestPreset()
{
    RegionFrame* frame = openFrame();
    QVERIFY(frame && frame->isVisible());
    // The sizes below are built from this 25-row header and a 6-pixel border on every side of the
    // hole.
    const int header = frame->headerHeight();
    QCOMPARE(header, 25);
    frame->setHoleSize(64, 64);
    // The window is 64 + 2 × 6 = 76 wide and 25 + 6 + 64 + 6 = 101 high.
    QCOMPARE(frame->size(), QSize(76, header + 76));
    QCOMPARE(frame->holeRect(), QRect(frame->x() + 6, frame->y() + header + 6, 64, 64));
    // The hole is cut out of the window; the ring around it is not.
    const QRegion shape = frame->mask();
    // The hole spans x 6 to 69 and rows header+6 to header+69, so the pixels just outside it, at x
    // 5 and 70 and at row header+70, belong to the ring.
    QVERIFY(!shape.contains(QPoint(6, header + 6)));
    QVERIFY(!shape.contains(QPoint(69, header + 69)));
    QVERIFY(shape.contains(QPoint(5, header + 6)));
    QVERIFY(shape.contains(QPoint(70, header + 69)));
    QVERIFY(shape.contains(QPoint(30, header + 70)));
    // Both the header label and the dialog's current-size width field show the new hole size.
    QCOMPARE(component<QLabel>(frame, QStringLiteral("LblSize"))->text(), QStringLiteral("64x64"));
    QCOMPARE(component<QSpinBox>(sizes(), QStringLiteral("EditWidth"))->value(), 64);
}

void TestArea::headerPanelsByWidth_data()
{
    // Each row gives a window width, and the hole is 12 narrower. The record panel needs 293
    // pixels, the close panel 113 and the size label 65, and each disappears one pixel below its
    // threshold.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rec");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("size");
    QTest::newRow("293") << 293 << true << true << true;
    QTest::newRow("292") << 292 << false << true << true;
    QTest::newRow("113") << 113 << false << true << true;
    QTest::newRow("112") << 112 << false << false << true;
    QTest::newRow("65") << 65 << false << false << true;
    QTest::newRow("64") << 64 << false << false << false;
}

void TestArea::headerPanelsByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, rec);
    QFETCH(bool, close);
    QFETCH(bool, size);
    RegionFrame* frame = openFrame();
    // Subtracting the two 6-pixel borders makes the window exactly width wide.
    frame->setHoleSize(width - 12, 100);
    QCOMPARE(frame->width(), width);
    QCOMPARE(component<QWidget>(frame, QStringLiteral("PnlRec"))->isVisible(), rec);
    QCOMPARE(component<QWidget>(frame, QStringLiteral("PnlClose"))->isVisible(), close);
    QCOMPARE(component<QLabel>(frame, QStringLiteral("LblSize"))->isVisible(), size);
}

void TestArea::pulseSequence()
{
    RegionFrame* frame = openFrame();
    auto timer = component<QTimer>(frame, QStringLiteral("TmrColor"));
    auto border = component<QWidget>(frame, QStringLiteral("ShpBack"));
    // With the timer stopped, only pulse() advances the colour, so each step can be checked in
    // turn.
    timer->stop();
    // Darker by 5 % a step down to 45 %, then lighter again, twice round.
    const QList<int> cycle { 0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 40, 35, 30, 25, 20, 15, 10, 5 };
    // The cycle has 18 steps; it runs twice and then takes one more pulse at 0, for 37 pulses, the
    // first giving 0 %.
    for (int percent : cycle + cycle + QList<int> { 0 }) {
        frame->pulse();
        QCOMPARE(
            border->palette().color(QPalette::Window), RegionFrame::darkened(QColor(255, 0, 0), percent));
    }
    // The darkest point: 255 less 45 % rounded to nearest (114.75 becomes 115).
    QCOMPARE(RegionFrame::darkened(QColor(255, 0, 0), 45), QColor(140, 0, 0));
    // Each channel loses its own share, rounded to the nearest value. 10 loses 0.5, rounded up to
    // 1, giving 9; 255 loses 12.75, rounded to 13, giving 242; 1 loses 0.05, rounded to 0, and
    // stays 1.
    QCOMPARE(RegionFrame::darkened(QColor(10, 255, 1), 5), QColor(9, 242, 1));
    // The pulse runs only while the frame is shown.
    QVERIFY(!timer->isActive());
    frame->hide();
    frame->show();
    QVERIFY(timer->isActive());
    frame->hide();
    QVERIFY(!timer->isActive());
}

void TestArea::keyboardMovesAndResizes()
{
    RegionFrame* frame = openFrame();
    frame->setHoleSize(64, 64);
    // Waits until the 64-wide hole has been saved, so later reads start from a known stored state.
    QTRY_COMPARE(readPlacement().width, 64);
    const QPoint start = frame->pos();

    // Plain arrow keys move the frame one pixel per press without resizing it.
    QTest::keyClick(frame, Qt::Key_Right);
    QTest::keyClick(frame, Qt::Key_Down);
    QTest::keyClick(frame, Qt::Key_Down);
    QCOMPARE(frame->pos(), start + QPoint(1, 2));
    // Gives any pending save time to arrive before checking that none did.
    QTest::qWait(300);
    // Keyboard moves are not saved by themselves.
    QCOMPARE(readPlacement().left, start.x());

    // Shift+Right widens the hole by 1 (64 to 65), and Ctrl+Up shortens it by 10 (64 to 54).
    QTest::keyClick(frame, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(frame, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(frame->holeRect().size(), QSize(65, 54));
    // Resizes are, and the move with them.
    QTRY_COMPARE(readPlacement(), (Placement { start.x() + 1, start.y() + 2, 65, 54 }));

    // Shrinking stops at a 2 x 2 hole; the label shows what the fields make of it.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(frame, Qt::Key_Left, Qt::ControlModifier);
        QTest::keyClick(frame, Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier);
    }
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(frame, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(frame->holeRect().size(), QSize(2, 2));
    // The fields cannot go below 64 (see sizeFields), so the 2 × 2 hole is shown as 64x64.
    QCOMPARE(component<QLabel>(frame, QStringLiteral("LblSize"))->text(), QStringLiteral("64x64"));
    QCOMPARE(component<QSpinBox>(sizes(), QStringLiteral("EditWidth"))->value(), 64);

    // Alt+F4 leaves the frame where it is.
    QTest::keyClick(frame, Qt::Key_F4, Qt::AltModifier);
    QVERIFY(frame->isVisible());
}

void TestArea::storedPlacement_data()
{
    // The rows expect a stored rectangle to be kept while it stays at least one pixel clear of
    // every monitor edge. It is replaced when it touches an edge, leaves the monitors, lies in the
    // gap or overflows.
    QTest::addColumn<Placement>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("inside") << Placement { 100, 100, 480, 360 } << true;
    QTest::newRow("one pixel from the left edge") << Placement { 1, 100, 480, 360 } << true;
    QTest::newRow("touching the left edge") << Placement { 0, 100, 480, 360 } << false;
    QTest::newRow("touching the top edge") << Placement { 100, 0, 480, 360 } << false;
    // The check uses the stored hole width. 2719 + 480 = 3199 stops short of the 3200 edge, while
    // 2720 + 480 = 3200 touches it.
    QTest::newRow("one pixel from the right edge") << Placement { 2719, 100, 480, 360 } << true;
    QTest::newRow("touching the right edge") << Placement { 2720, 100, 480, 360 } << false;
    // 720 + 360 = 1080, which reaches the bottom edge of the 1080-row monitor.
    QTest::newRow("touching the bottom edge") << Placement { 1500, 720, 480, 360 } << false;
    QTest::newRow("off every monitor") << Placement { 5000, 5000, 480, 360 } << false;
    QTest::newRow("left of the desktop") << Placement { -300, 100, 480, 360 } << false;
    // Rows 1030 to 1069 at x 100 to 199 lie below the 1024-row left monitor.
    QTest::newRow("in the gap below the smaller monitor") << Placement { 100, 1030, 100, 40 } << false;
    // left + width here exceeds the int range, and this rectangle must still be rejected.
    QTest::newRow("numbers that would overflow") << Placement { 2147483000, 100, 2147483000, 360 } << false;
}

void TestArea::storedPlacement()
{
    QFETCH(Placement, stored);
    QFETCH(bool, kept);
    storePlacement(stored);
    RegionFrame* frame = openFrame();
    // The fallback is centred on the primary monitor.
    const Placement expected
        = kept ? stored : Placement { 1280 + (1920 - 480) / 2, (1080 - 360) / 2, 480, 360 };
    QCOMPARE(frame->pos(), QPoint(expected.left, expected.top));
    QCOMPARE(frame->holeRect().size(), QSize(expected.width, expected.height));
    // A fallback is written back at once.
    QCOMPARE(readPlacement(), expected);
}

void TestArea::presetsFromTheStore_data()
{
    // Stored preset values are clamped into the fields' 64 to 9999 range, so 0 becomes 64 and
    // 100000 becomes 9999.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("caption");
    QTest::newRow("zero") << 0 << 0 << QStringLiteral("64x64");
    QTest::newRow("huge") << 100000 << 100000 << QStringLiteral("9999x9999");
    QTest::newRow("ordinary") << 800 << 600 << QStringLiteral("800x600");
}

void TestArea::presetsFromTheStore()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, caption);
    {
        SettingsStore config;
        // Preset 2 is seeded before the frame opens, so the frame starts with these stored values.
        config.writeInteger(QStringLiteral("width_2"), width);
        config.writeInteger(QStringLiteral("height_2"), height);
    }
    RegionFrame* frame = openFrame();
    // The menu caption, the dialog's preset fields and the hole after triggering must all agree on
    // the clamped size.
    QCOMPARE(component<QAction>(frame, QStringLiteral("PopSize_2"))->text(), caption);
    QCOMPARE(QStringLiteral("%1x%2")
                 .arg(component<QSpinBox>(sizes(), QStringLiteral("EditWidth_2"))->value())
                 .arg(component<QSpinBox>(sizes(), QStringLiteral("EditHeight_2"))->value()),
        caption);
    // Preset 1 keeps its 320x240 default.
    QCOMPARE(component<QAction>(frame, QStringLiteral("PopSize_1"))->text(), QStringLiteral("320x240"));
    component<QAction>(frame, QStringLiteral("PopSize_2"))->trigger();
    QCOMPARE(QStringLiteral("%1x%2").arg(frame->holeRect().width()).arg(frame->holeRect().height()), caption);
}

void TestArea::presetMenuUsesTheFieldsAndApplyRenames()
{
    RegionFrame* frame = openFrame();
    RegionSizeDialog* sizes = this->sizes();
    // The field is changed without Apply. Triggering the preset still uses the field values (500
    // wide, 480 high), but the caption stays 720x480 and nothing is stored.
    component<QSpinBox>(sizes, QStringLiteral("EditWidth_3"))->setValue(500);
    component<QAction>(frame, QStringLiteral("PopSize_3"))->trigger();
    QCOMPARE(frame->holeRect().size(), QSize(500, 480));
    QCOMPARE(component<QAction>(frame, QStringLiteral("PopSize_3"))->text(), QStringLiteral("720x480"));
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("width_3"), -1), -1);

    // Apply renames the menu entry and stores the preset; preset 1's height is written too, as its
    // default 240.
    component<QPushButton>(sizes, QStringLiteral("BtnApply_3"))->click();
    QCOMPARE(component<QAction>(frame, QStringLiteral("PopSize_3"))->text(), QStringLiteral("500x480"));
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("width_3"), -1), 500);
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("height_1"), -1), 240);

    // The current size: the frame takes it, no preset changes its name.
    component<QSpinBox>(sizes, QStringLiteral("EditWidth"))->setValue(300);
    component<QSpinBox>(sizes, QStringLiteral("EditHeight"))->setValue(200);
    component<QPushButton>(sizes, QStringLiteral("BtnApply"))->click();
    QCOMPARE(frame->holeRect().size(), QSize(300, 200));
    QCOMPARE(component<QAction>(frame, QStringLiteral("PopSize_1"))->text(), QStringLiteral("320x240"));
    // The current size is saved later, so the stored width is polled.
    QTRY_COMPARE(readPlacement().width, 300);

    // The dialog opens from the frame's menu.
    component<QAction>(frame, QStringLiteral("PopConfig"))->trigger();
    QVERIFY(sizes->isVisible());
}

void TestArea::sizeFields_data()
{
    // After Apply, both a typed value below the minimum and empty text end at 64, not at the 300
    // set beforehand.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("in range") << QStringLiteral("640") << 640;
    QTest::newRow("below the minimum") << QStringLiteral("12") << 64;
    QTest::newRow("empty") << QString() << 64;
    QTest::newRow("the maximum") << QStringLiteral("9999") << 9999;
}

void TestArea::sizeFields()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    openFrame();
    QSpinBox* field = component<QSpinBox>(sizes(), QStringLiteral("EditHeight_1"));
    field->setValue(300);
    // Text written into the spin box's line edit leaves value() at 300 until the text is
    // interpreted.
    field->findChild<QLineEdit*>()->setText(typed);
    // Applying takes the text as leaving the field would.
    component<QPushButton>(sizes(), QStringLiteral("BtnApply_1"))->click();
    QCOMPARE(field->value(), value);
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("height_1"), -1), value);

    // setValue clamps the same way: 0 becomes 64 and 100000 becomes 9999.
    field->setValue(0);
    QCOMPARE(field->value(), 64);
    field->setValue(100000);
    QCOMPARE(field->value(), 9999);
}

void TestArea::closeButtonHideAndSourceChange()
{
    RegionFrame* frame = openFrame();
    // Waits for the frame's first saved placement; "area" reads 1 while the region is the source.
    QTRY_VERIFY(readPlacement().left >= 0);
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("area"), -1), 1);

    // Hiding through the menu: no save, the source stays.
    const Placement before = readPlacement();
    // Moves one pixel left and then hides the frame from the menu, which must not save that move.
    QTest::keyClick(frame, Qt::Key_Left);
    component<QAction>(frame, QStringLiteral("PopClose"))->trigger();
    QVERIFY(!frame->isVisible());
    QTest::qWait(300);
    QCOMPARE(readPlacement(), before);
    QCOMPARE(m_program->source(), int(SourceIndex::Region));

    // Choosing another source closes it, which saves; choosing the region again shows the same frame.
    m_program->chooseSource(SourceIndex::Region);
    QCOMPARE(m_program->program().sources().region().frame(), frame);
    QVERIFY(frame->isVisible());
    // A second move puts the frame two pixels left of before; switching to the active-window
    // source hides it and saves that position.
    QTest::keyClick(frame, Qt::Key_Left);
    m_program->chooseSource(SourceIndex::ActiveWindow);
    QVERIFY(!frame->isVisible());
    QCOMPARE(readPlacement().left, before.left - 2);

    // The close button: full screen, stored, and the placement saved.
    m_program->chooseSource(SourceIndex::Region);
    // A third move. The close button, a clickable label, then hides the frame, switches to full
    // screen, stores "area" as 0 and saves left as before minus 3.
    QTest::keyClick(frame, Qt::Key_Left);
    QTest::mouseClick(component<QLabel>(frame, QStringLiteral("BtnClose")), Qt::LeftButton);
    QVERIFY(!frame->isVisible());
    QCOMPARE(m_program->source(), int(SourceIndex::FullScreen));
    QCOMPARE(SettingsStore().readInteger(QStringLiteral("area"), -1), 0);
    QCOMPARE(readPlacement().left, before.left - 3);
}

void TestArea::hitTest_data()
{
    using Hit = RegionFrame::Hit;
    // Points are given in window coordinates, and recording is passed straight to hitTest.
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("hit");
    // A window of 200 x 125 with a 25-pixel header: the hole is (6, 31) to (194, 119).
    QTest::newRow("top-left corner") << QPoint(0, 0) << false << int(Hit::TopLeft);
    QTest::newRow("header middle") << QPoint(100, 10) << false << int(Hit::Top);
    QTest::newRow("top-right corner") << QPoint(199, 10) << false << int(Hit::TopRight);
    // Rows 25 to 30, between the header and the hole, still count as the top border.
    QTest::newRow("strip below the header") << QPoint(100, 28) << false << int(Hit::Top);
    QTest::newRow("left side") << QPoint(3, 60) << false << int(Hit::Left);
    QTest::newRow("right side") << QPoint(196, 60) << false << int(Hit::Right);
    QTest::newRow("bottom-left corner") << QPoint(3, 123) << false << int(Hit::BottomLeft);
    QTest::newRow("bottom side") << QPoint(100, 124) << false << int(Hit::Bottom);
    QTest::newRow("bottom-right corner") << QPoint(198, 122) << false << int(Hit::BottomRight);
    // Inside the hole the result is Caption, not Default.
    QTest::newRow("hole") << QPoint(100, 60) << false << int(Hit::Caption);
    // A point outside the window gives Default.
    QTest::newRow("outside") << QPoint(-1, 5) << false << int(Hit::Default);
    // While recording, sides and corners give Default as well.
    QTest::newRow("recording: side") << QPoint(3, 60) << true << int(Hit::Default);
    QTest::newRow("recording: corner") << QPoint(199, 124) << true << int(Hit::Default);
}

void TestArea::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(bool, recording);
    QFETCH(int, hit);
    // hitTest is static, so it works from a size and a header height with no window.
    QCOMPARE(int(RegionFrame::hitTest(point, QSize(200, 125), 25, recording)), hit);
}

void TestArea::borderAndHeaderDragWithTheMouse()
{
    // The offscreen platform has no window manager to take the drag, so the frame follows the mouse itself.
    RegionFrame* frame = openFrame();
    frame->setHoleSize(300, 200);
    const QRect start = frame->geometry();
    // This point is two pixels inside the right edge, on the border. The drag's 40-pixel vertical
    // part is ignored, and only the width grows, by 30.
    const QPoint edge(frame->width() - 2, 100);
    QTest::mousePress(frame, Qt::LeftButton, {}, edge);
    QTest::mouseMove(frame, edge + QPoint(30, 40));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, edge + QPoint(30, 40));
    QCOMPARE(frame->geometry(), start.adjusted(0, 0, 30, 0));
    // The hole's new width, 300 + 30 = 330, is saved.
    QTRY_COMPARE(readPlacement().width, 330);

    // (1, 1) is the top-left corner, so dragging by (−10, −5) moves the left and top edges out
    // while the right and bottom edges stay.
    const QPoint corner(1, 1);
    QTest::mousePress(frame, Qt::LeftButton, {}, corner);
    QTest::mouseMove(frame, corner + QPoint(-10, -5));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, corner + QPoint(-10, -5));
    QCOMPARE(frame->geometry(), start.adjusted(-10, -5, 30, 0));

    // The header moves the frame, and the move is saved.
    const QRect before = frame->geometry();
    // After the corner drag the window is 352 wide (a 340 hole plus 12), above the 293 the record
    // panel needs, so PnlRec is shown and can take the press. Mouse positions are in PnlRec's own
    // coordinates.
    QTest::mousePress(
        component<QWidget>(frame, QStringLiteral("PnlRec")), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(component<QWidget>(frame, QStringLiteral("PnlRec")), QPoint(70, 30));
    QTest::mouseRelease(
        component<QWidget>(frame, QStringLiteral("PnlRec")), Qt::LeftButton, {}, QPoint(70, 30));
    // A header drag of (50, 20) moves the frame without resizing it.
    QCOMPARE(frame->geometry(), before.translated(50, 20));
    QTRY_COMPARE(readPlacement().left, before.left() + 50);
}

void TestArea::regionCaptureTakesTheHole()
{
    RegionFrame* frame = openFrame();
    // The hole's top-left corner will be at 1400 + 6 = 1406 across and 300 + header + 6 down.
    frame->moveFrameTo(1400, 300);
    frame->setHoleSize(320, 240);
    // The save folder is emptied and recreated, so the file read below can only come from this
    // capture.
    m_program->settings().setSaveFolder(m_home->desktop);
    QDir(m_home->desktop).removeRecursively();
    QDir().mkpath(m_home->desktop);
    // ChkMouse is cleared when it is set, so the saved picture can equal the plain desk pattern.
    if (m_program->checked(QStringLiteral("ChkMouse")))
        m_program->click(QStringLiteral("ChkMouse"));
    m_program->capture();
    const QRect hole(1406, 300 + frame->headerHeight() + 6, 320, 240);
    QCOMPARE(frame->holeRect(), hole);
    const QImage saved(m_home->desktop + QStringLiteral("/Q-001.png"));
    // The desk starts at the origin, so the hole's screen coordinates index the pattern directly;
    // converting to RGB32 makes both formats match for the comparison.
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), deskPicture().copy(hole));
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestArea)
#include "tst_area.moc"
