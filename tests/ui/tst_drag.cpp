/*
 * Tests the drag-to-select overlay on a fake platform whose screen holds a synthetic two-monitor
 * desk picture, rebuilt before each test. An overlay is opened either directly through
 * runSelection or through the test program's capture command. Scripted mouse and key steps reach
 * it from a zero-delay timer, so they run inside the overlay's own modal loop. The checks cover
 * the static helpers (rectangle normalization, darkening), the match between the shown picture and
 * a from-scratch recomposition after every move, and the bound bitmap and rectangle results. They
 * also cover each way of cancelling, and how the capture dispatcher saves, plays the sound and
 * reports an unreadable screen around the overlay.
 */
#include "TestHome.h"
#include "TestMain.h"
#include "TestProgram.h"
#include "capture/DragSelector.h"
#include "capture/SourceIndex.h"
#include "platform/fake/FakePlatform.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// Two monitors of different heights, each with its own pattern, and a gap below the smaller one.
QImage deskPicture()
{
    // The width is the two monitors side by side (1280 + 1920) and the height is the taller one.
    // Left of x = 1280 the blue channel is 255, with red and green taken from the low bits of x
    // and y. To the right, red is 255 and the other channels come from x * 3 and y * 5. For
    // example, pixel (1300, 10) is qRgb(255, 3900 & 0xFF = 60, 50).
    QImage desk(3200, 1080, QImage::Format_RGB32);
    for (int y = 0; y < desk.height(); ++y) {
        // In an RGB32 image each pixel is one QRgb, so the raw scan line can be indexed by x
        // directly.
        auto line = reinterpret_cast<QRgb*>(desk.scanLine(y));
        for (int x = 0; x < desk.width(); ++x)
            line[x] = x < 1280 ? qRgb(x & 0xFF, y & 0xFF, 255) : qRgb(255, (x * 3) & 0xFF, (y * 5) & 0xFF);
    }
    return desk;
}

// The bound selection bitmap comes out as RGB888, so reference pictures are converted to match it
// before comparing.
QImage rgb888(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB888);
}

// The reference picture in the format the overlay shows.
QImage composed(const QImage& screen, const QRect& selection)
{
    // Converted to RGB32 so that it compares directly with overlay.picture().
    return DragSelector::composeFromScratch(screen, selection).convertToFormat(QImage::Format_RGB32);
}

// Returns the first visible DragSelector among the top-level windows, or nullptr when none is
// shown. The tests use it both to reach the overlay that runSelection opened and to check that no
// overlay appeared.
DragSelector* openOverlay()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto drag = qobject_cast<DragSelector*>(window); drag && drag->isVisible())
            return drag;
    }
    return nullptr;
}

// Runs `steps` inside the overlay's modal loop once it is on screen. An overlay still open afterwards (a
// failed step) is cancelled, so that a failure cannot hang the test.
void whenShown(std::function<void(DragSelector*)> steps)
{
    // The zero-delay timer fires on the next turn of an event loop, which is the modal loop of
    // runSelection or capture, started right after this call.
    QTimer::singleShot(0, [steps = std::move(steps)] {
        // QTRY_VERIFY and the other test macros return from the enclosing function when they fail.
        // Wrapping them in an inner lambda makes a failure leave only that lambda, so the Escape
        // below still runs.
        [&steps] {
            // Polls, processing events, until an overlay is visible or the macro's timeout passes.
            QTRY_VERIFY(openOverlay());
            steps(openOverlay());
        }();
        if (DragSelector* left = openOverlay())
            QTest::keyClick(left, Qt::Key_Escape);
    });
}

// Goes through the midpoint, so the overlay sees a move between press and release. A single move
// could otherwise be treated like a click without movement.
void drag(QWidget* overlay, QPoint from, QPoint to)
{
    QTest::mousePress(overlay, Qt::LeftButton, {}, from);
    QTest::mouseMove(overlay, (from + to) / 2);
    QTest::mouseMove(overlay, to);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
}

} // namespace

class TestDrag : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void normalizedRect_data();
    void normalizedRect();
    void darkening_data();
    void darkening();
    void pictureMatchesAFullRecomposition();
    void selectionAcrossMonitorsAndOffTheEdge();
    void clickWithoutMovementKeepsTheOverlayOpen();
    void rightButtonIsIgnored();
    void escapeCancels();
    void anotherProgramBecomingActiveCancels();
    void dispatchSavesTheSelectionAndSoundsAfterIt();
    void cancelledDragWritesAndSoundsNothing();
    void unreadableScreenIsReported();

private:
    // Created once for the whole run. The platform is replaced before every test.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePlatform> m_platform;
};

void TestDrag::initTestCase()
{
    m_home = std::make_unique<TestHome>();
    m_home->apply();
}

void TestDrag::init()
{
    // Removes the settings left by the previous test, so each test starts from defaults.
    QDir(m_home->config).removeRecursively();
    m_platform = std::make_unique<FakePlatform>();
    m_platform->fakeScreen.setDesktop(deskPicture());
    // The first monitor sits right of the second, at x 1280. The second is 1280 by 1024, so rows
    // 1024 to 1079 left of x 1280 lie on no monitor.
    m_platform->fakeScreen.setMonitors(
        { Monitor { QRect(1280, 0, 1920, 1080), true, {} }, Monitor { QRect(0, 0, 1280, 1024), false, {} } });
}

void TestDrag::cleanup()
{
    // Destroys the fake platform, so the next init builds a fresh one with zeroed sound, message
    // and window counters.
    m_platform.reset();
}

void TestDrag::normalizedRect_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("expected");
    // Width and height are the plain differences of the coordinates, so the far corner's pixel is
    // excluded. The same point gives a 0 by 0 rectangle, and a straight vertical drag gives a
    // zero-width one.
    QTest::newRow("top-left to bottom-right") << QPoint(10, 10) << QPoint(20, 20) << QRect(10, 10, 10, 10);
    QTest::newRow("bottom-right to top-left") << QPoint(20, 20) << QPoint(10, 10) << QRect(10, 10, 10, 10);
    QTest::newRow("top-right to bottom-left") << QPoint(20, 10) << QPoint(10, 20) << QRect(10, 10, 10, 10);
    QTest::newRow("same point") << QPoint(7, 9) << QPoint(7, 9) << QRect(7, 9, 0, 0);
    QTest::newRow("straight down") << QPoint(5, 1) << QPoint(5, 30) << QRect(5, 1, 0, 29);
}

void TestDrag::normalizedRect()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);
    const QRect rect = DragSelector::normalizedRect(from, to);
    QCOMPARE(rect, expected);
}

void TestDrag::darkening_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("darkened");
    // Every pair fits 60 percent rounded to the nearest integer: 255 gives 153, 100 gives 60, 128
    // gives 76.8 and so 77, and 1 gives 0.6 and so 1.
    QTest::newRow("white") << 255 << 153;
    QTest::newRow("black") << 0 << 0;
    QTest::newRow("one stays one") << 1 << 1;
    QTest::newRow("half rounds down") << 128 << 77;
    QTest::newRow("hundred") << 100 << 60;
}

void TestDrag::darkening()
{
    QFETCH(int, value);
    QFETCH(int, darkened);
    QCOMPARE(int(DragSelector::darken(quint8(value))), darkened);
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(qRgb(value, value, value));
    // With an empty selection every pixel is darkened, so a one-pixel grey image shows the darken
    // result on each channel.
    QCOMPARE(DragSelector::composeFromScratch(one, QRect()).pixel(0, 0), qRgb(darkened, darkened, darkened));
}

void TestDrag::pictureMatchesAFullRecomposition()
{
    DragSelector overlay(m_platform->screen(), m_platform->windows(), nullptr);
    // The overlay lives on the stack. With delete-on-close left on, the closing Escape at the end
    // would delete a stack object.
    overlay.setAttribute(Qt::WA_DeleteOnClose, false);
    QImage bitmap;
    QRect rect;
    overlay.bindSelection(bitmap, rect);
    // freeze takes the screen into the overlay. Before any drag the picture is the whole desk
    // darkened.
    QVERIFY(overlay.freeze());
    const QImage snapshot = rgb888(deskPicture());
    QCOMPARE(overlay.picture(), composed(snapshot, QRect()));
    overlay.show();

    // Growing, shrinking, crossing the start point and leaving the picture, as a hand does.
    const QPoint start(1200, 500);
    // The moves cross the start point, shrink the selection and leave the picture on every side.
    // After each one, the overlay's incrementally kept picture must equal a full recomposition for
    // its current selection.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, start);
    for (const QPoint to : { QPoint(1210, 505), QPoint(1500, 900), QPoint(1300, 700), QPoint(900, 100),
             QPoint(1199, 501), QPoint(-40, 1200), QPoint(3300, -5), QPoint(1250, 520) }) {
        QTest::mouseMove(&overlay, to);
        QCOMPARE(overlay.picture(), composed(snapshot, overlay.selection()));
    }
    // What the window paints is that picture.
    const QImage painted = overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(painted, overlay.picture());
    QTest::keyClick(&overlay, Qt::Key_Escape);
}

void TestDrag::selectionAcrossMonitorsAndOffTheEdge()
{
    struct Case
    {
        QPoint from;
        QPoint to;
        QRect expected;
    };
    // The far corner's pixel is outside; a pointer beyond the picture stops at its edge.
    for (const Case& c : { Case { QPoint(1500, 700), QPoint(1000, 300), QRect(1000, 300, 500, 400) },
             Case { QPoint(3000, 900), QPoint(3600, 1300), QRect(3000, 900, 200, 180) },
             Case { QPoint(20, 30), QPoint(-100, -100), QRect(0, 0, 20, 30) } }) {
        // The pointer over the selection is never part of it.
        QImage arrow(16, 16, QImage::Format_ARGB32_Premultiplied);
        arrow.fill(qRgb(0, 255, 0));
        // A solid green pointer is placed in the middle of the expected area. The bitmap must
        // still equal the plain desk, which proves the pointer is not drawn into it.
        m_platform->fakeScreen.setCursor(c.expected.center(), arrow);
        QImage bitmap(5, 5, QImage::Format_RGB32);
        QRect rect;
        auto overlay = new DragSelector(m_platform->screen(), m_platform->windows(), nullptr);
        overlay->bindSelection(bitmap, rect);
        // bindSelection clears the bound bitmap, so only a finished selection can fill it.
        QVERIFY(bitmap.isNull());
        whenShown([&](DragSelector* shown) {
            drag(shown, c.from, c.to);
            // The desk changes after the overlay opened: the result is the frozen picture.
            QImage changed = deskPicture();
            changed.fill(Qt::red);
            // The desk is changed after the drag, but the comparison below uses the original desk.
            // This shows the result is cut from the picture frozen when the overlay opened.
            m_platform->fakeScreen.setDesktop(changed);
        });
        // runSelection returns true here and in the cancel tests too. Whether a selection was made
        // shows only in the bound bitmap and rectangle.
        QVERIFY(overlay->runSelection());
        QCOMPARE(rect, c.expected);
        QCOMPARE(bitmap.format(), QImage::Format_RGB888);
        QCOMPARE(bitmap, rgb888(deskPicture().copy(c.expected)));
        // Restores the desk for the next case, since the steps above replaced it.
        m_platform->fakeScreen.setDesktop(deskPicture());
    }
}

void TestDrag::clickWithoutMovementKeepsTheOverlayOpen()
{
    QImage bitmap;
    QRect rect;
    // QPointer turns null once the overlay deletes itself after closing, which the final
    // QTRY_VERIFY waits for.
    QPointer overlay = new DragSelector(m_platform->screen(), m_platform->windows(), nullptr);
    overlay->bindSelection(bitmap, rect);
    whenShown([&](DragSelector* shown) {
        // A click without movement and a vertical drag that leaves zero width both give an empty
        // rectangle. Neither ends the overlay, and the bitmap stays null.
        QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(400, 400));
        QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(400, 400));
        QTest::mouseMove(shown, QPoint(400, 600));
        QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(400, 600));
        QVERIFY(shown->isVisible());
        QVERIFY(bitmap.isNull());
        // Nothing is selected, so everything is darkened.
        QCOMPARE(shown->picture(), composed(deskPicture(), QRect()));
        drag(shown, QPoint(100, 100), QPoint(110, 120));
    });
    QVERIFY(overlay->runSelection());
    // The drag from (100, 100) to (110, 120) gives width 10 and height 20.
    QCOMPARE(rect, QRect(100, 100, 10, 20));
    QTRY_VERIFY(overlay.isNull());
}

void TestDrag::rightButtonIsIgnored()
{
    QImage bitmap;
    QRect rect;
    auto overlay = new DragSelector(m_platform->screen(), m_platform->windows(), nullptr);
    overlay->bindSelection(bitmap, rect);
    whenShown([&](DragSelector* shown) {
        // A right-button drag selects nothing and leaves the overlay open.
        QTest::mousePress(shown, Qt::RightButton, {}, QPoint(10, 10));
        QTest::mouseMove(shown, QPoint(200, 200));
        QTest::mouseRelease(shown, Qt::RightButton, {}, QPoint(200, 200));
        QVERIFY(shown->selection().isEmpty());
        QVERIFY(shown->isVisible());
        // A right release in the middle of a left drag does not end it.
        QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(50, 60));
        QTest::mouseMove(shown, QPoint(70, 90));
        QTest::mouseRelease(shown, Qt::RightButton, {}, QPoint(70, 90));
        QVERIFY(shown->isVisible());
        QTest::mouseMove(shown, QPoint(80, 100));
        QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(80, 100));
    });
    QVERIFY(overlay->runSelection());
    QCOMPARE(rect, QRect(50, 60, 30, 40));
}

void TestDrag::escapeCancels()
{
    QImage bitmap;
    QRect rect;
    auto overlay = new DragSelector(m_platform->screen(), m_platform->windows(), nullptr);
    overlay->bindSelection(bitmap, rect);
    whenShown([&](DragSelector* shown) {
        QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(shown, QPoint(200, 200));
        // Other keys change nothing; Enter in particular does not end the selection.
        QTest::keyClick(shown, Qt::Key_Return);
        QTest::keyClick(shown, Qt::Key_A);
        QVERIFY(shown->isVisible());
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    // A cancel ends runSelection normally but leaves the bound bitmap null.
    QVERIFY(overlay->runSelection());
    QVERIFY(bitmap.isNull());
}

void TestDrag::anotherProgramBecomingActiveCancels()
{
    QImage bitmap;
    QRect rect;
    auto overlay = new DragSelector(m_platform->screen(), m_platform->windows(), nullptr);
    overlay->bindSelection(bitmap, rect);
    FakeScreen& screen = m_platform->fakeScreen;
    whenShown([&](DragSelector* shown) {
        // Before the overlay has had the focus, another active program is what it came from.
        screen.setActiveWindow(0x5000001);
        shown->checkStillActive();
        QVERIFY(shown->isVisible());
        QVERIFY(m_platform->fakeWindows.foregrounds > 0);
        screen.setActiveWindow(quint32(shown->winId()));
        shown->checkStillActive();
        // The desktop cannot tell for a moment: no reason to cancel.
        screen.setActiveWindow(0);
        shown->checkStillActive();
        QVERIFY(shown->isVisible());
        QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(shown, QPoint(200, 200));
        // The overlay has had focus by now, so a foreign active window cancels it without any
        // explicit checkStillActive call.
        screen.setActiveWindow(0x5000001);
        // The watchdog's own timer notices within its 100 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!shown->isVisible(), 150);
    });
    QVERIFY(overlay->runSelection());
    QVERIFY(bitmap.isNull());
}

void TestDrag::dispatchSavesTheSelectionAndSoundsAfterIt()
{
    TestProgram program(*m_platform);
    program.start();
    program.settings().setSaveFolder(m_home->desktop);
    // An emptied save folder makes the single-file comparison below exact.
    QDir(m_home->desktop).removeRecursively();
    QDir().mkpath(m_home->desktop);
    program.chooseSource(SourceIndex::DragRegion);
    program.click(QStringLiteral("ChkSound2"));
    // click toggles the box, so it is clicked only when the box is not already checked.
    if (!program.checked(QStringLiteral("ChkMouse")))
        program.click(QStringLiteral("ChkMouse"));
    whenShown([&](DragSelector* shown) {
        // The sound comes once the selection is made, not when the overlay opens.
        QCOMPARE(m_platform->fakeSound.plays, 0);
        QCOMPARE(program.state(), CaptureDispatcher::State::Capturing);
        // The hotkey pressed again meanwhile starts nothing.
        program.capture();
        drag(shown, QPoint(1400, 600), QPoint(1100, 200));
    });
    // Opens the overlay and returns only after the scripted steps have ended it.
    program.capture();
    QCOMPARE(m_platform->fakeSound.plays, 1);
    QCOMPARE(program.state(), CaptureDispatcher::State::Idle);
    QCOMPARE(QDir(m_home->desktop).entryList(QDir::Files), QStringList { QStringLiteral("Q-001.png") });
    const QImage saved(m_home->desktop + QStringLiteral("/Q-001.png"));
    // The drag from (1400, 600) to (1100, 200) normalizes to (1100, 200, 300, 400), which spans
    // both monitors.
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), deskPicture().copy(1100, 200, 300, 400));
    QVERIFY(m_platform->fakeMessages.shown.isEmpty());
}

void TestDrag::cancelledDragWritesAndSoundsNothing()
{
    TestProgram program(*m_platform);
    program.start();
    program.settings().setSaveFolder(m_home->desktop);
    program.chooseSource(SourceIndex::DragRegion);
    const QStringList before = QDir(m_home->desktop).entryList(QDir::Files);
    // Each sound box is tried in turn, with the overlay cancelled by Escape every time.
    for (const QString& sound : { QStringLiteral("ChkSound2"), QStringLiteral("ChkSound3") }) {
        program.click(sound);
        whenShown([](DragSelector* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
        program.capture();
        QCOMPARE(program.state(), CaptureDispatcher::State::Idle);
    }
    QCOMPARE(m_platform->fakeSound.plays, 0);
    QCOMPARE(QDir(m_home->desktop).entryList(QDir::Files), before);
    QVERIFY(m_platform->fakeMessages.shown.isEmpty());
}

void TestDrag::unreadableScreenIsReported()
{
    TestProgram program(*m_platform);
    program.start();
    program.chooseSource(SourceIndex::DragRegion);
    // With the screen unreadable, capture shows one message made of the failure prefix and the
    // reason. It never opens an overlay and returns the dispatcher to Idle.
    m_platform->fakeScreen.setBroken(true);
    program.capture();
    QCOMPARE(m_platform->fakeMessages.shown.size(), 1);
    QCOMPARE(m_platform->fakeMessages.shown.first().text,
        QStringLiteral("캡쳐가 실패하였습니다.\r\rThe screen could not be read."));
    QCOMPARE(program.state(), CaptureDispatcher::State::Idle);
    QVERIFY(!openOverlay());
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestDrag)
#include "tst_drag.moc"
