/*
 * Runs the whole program on a fake platform to check the capture history. Captures taken with
 * history on are read back by a second program built over the same platform and home, and the
 * history window's send, copy, folder, open and delete buttons act on a chosen entry. Turning
 * history off clears the history and keeps later captures out of it. Each test builds its own
 * FakePlatform and TestProgram, while initTestCase supplies the shared home and the 1920x1080
 * desktop picture. Results come from the fakes' recorded clipboard, shell and message state and
 * from files on the test desktop.
 */
#include "Pictures.h"
#include "TestHome.h"
#include "TestMain.h"
#include "TestProgram.h"
#include "app/HistoryController.h"
#include "app/HistoryWindow.h"
#include "editor/EditorWindow.h"
#include "targets/Targets.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

// The history of captures as the user meets it: every delivered picture kept, across a restart, and what the
// history's window does with an entry, on the fake platform.
class TestRecent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keptCapturesOutliveARestartAndAreActedOn();
    void turnedOffKeepsNothingAndClears();

private:
    // Captures with the hotkey and waits until the history has it.
    void captureAndKeep(TestProgram& program);
    // Finds the window's push button by object name and clicks it.
    void click(HistoryWindow& window, const QString& button);

    std::unique_ptr<TestHome> m_home;
    // The picture every fake screen shows; kept captures are compared against it pixel for pixel.
    QImage m_desk;
};

void TestRecent::initTestCase()
{
    m_home = std::make_unique<TestHome>();
    m_home->apply();
    // Made up front because the tests write captures into this folder and list it.
    QDir().mkpath(m_home->desktop);
    m_desk = Pictures::screen(1920, 1080);
}

void TestRecent::captureAndKeep(TestProgram& program)
{
    // The spy is attached before the capture starts, so a change emitted while it runs is
    // recorded; the history gets up to 10 seconds.
    QSignalSpy kept(&program.program().history(), &HistoryController::changed);
    program.capture();
    QVERIFY(kept.wait(10000));
}

void TestRecent::click(HistoryWindow& window, const QString& button)
{
    component<QPushButton>(&window, button)->click();
}

void TestRecent::keptCapturesOutliveARestartAndAreActedOn()
{
    FakePlatform platform;
    platform.fakeScreen.setDesktop(m_desk);
    // Held in a unique_ptr so it can be replaced by a second program over the same platform, which
    // stands for a restart.
    auto program = std::make_unique<TestProgram>(platform);
    program->start();
    program->click(QStringLiteral("ChkMouse"));
    captureAndKeep(*program);
    captureAndKeep(*program);
    // A restart reads the same history.
    program = std::make_unique<TestProgram>(platform);
    program->start();
    const HistoryController& history = program->program().history();
    const QList<HistoryEntry> entries = history.store().entries();
    // Two captures give two entries, newest first: index 0 is the second file, Q-002.png, and
    // index 1 the first, Q-001.png.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].destination, m_home->desktop + QStringLiteral("/Q-002.png"));
    QCOMPARE(entries[1].destination, m_home->desktop + QStringLiteral("/Q-001.png"));
    QCOMPARE(entries[0].target, QStringLiteral("png"));
    // Converted to RGB32 first, so only the pixels count and not the format the picture was stored
    // in.
    QCOMPARE(QImage(entries[1].picture).convertToFormat(QImage::Format_RGB32), m_desk.copy(0, 0, 1920, 1080));
    // Masks the group and other bits of the Qt permission flags (0x0077); comparing with no
    // permissions requires the history folder to be open to its owner only.
    QCOMPARE(QFileInfo(history.store().folder()).permissions() & 0x0077, QFile::Permissions());

    program->program().history().showWindow();
    HistoryWindow& window = *program->program().history().window();
    auto list = component<QListWidget>(&window, QStringLiteral("historyList"));
    QCOMPARE(list->count(), 2);
    // The older one sent to JPG: written, and not kept a second time.
    list->setCurrentRow(1);
    // Indexes the menu by SaveTarget::Jpeg, so this relies on the send menu listing its targets in
    // that enum's order.
    QMenu* send = component<QPushButton>(&window, QStringLiteral("historySend"))->menu();
    QAction* jpeg = send->actions().at(SaveTarget::Jpeg);
    jpeg->trigger();
    // Waiting for Idle makes sure the send has finished before the desktop is listed.
    QTRY_COMPARE(program->state(), CaptureDispatcher::State::Idle);
    const QStringList jpegs = QDir(m_home->desktop).entryList({ QStringLiteral("*.jpg") });
    QCOMPARE(jpegs.size(), 1);
    QCOMPARE(QImage(m_home->desktop + QLatin1Char('/') + jpegs[0]).size(), QSize(1920, 1080));
    // Still two entries: sending an existing entry adds no new one.
    QCOMPARE(history.store().entries().size(), 2);
    // Copied again: the picture on the clipboard.
    platform.fakeClipboard.image = QImage();
    click(window, QStringLiteral("historyCopy"));
    QTRY_VERIFY(!platform.fakeClipboard.image.isNull());
    // Its folder: the folder the file went to.
    click(window, QStringLiteral("historyFolder"));
    QCOMPARE(platform.fakeShell.opened.last(), QUrl::fromLocalFile(m_home->desktop));
    // Opened in the editor with its picture.
    click(window, QStringLiteral("historyOpen"));
    QTRY_COMPARE(program->state(), CaptureDispatcher::State::Editing);
    EditorWindow* editor = nullptr;
    // Keeps the first EditorWindow found among the top-level widgets and ignores any later one.
    for (QWidget* shown : QApplication::topLevelWidgets())
        editor = editor ? editor : qobject_cast<EditorWindow*>(shown);
    QVERIFY(editor);
    QCOMPARE(editor->document().picture().size(), QSize(1920, 1080));
    // A picture file dropped on it opens in its place.
    const QString dropped = m_home->root + QStringLiteral("/dropped.png");
    QVERIFY(Pictures::pattern(QSize(300, 200)).save(dropped));
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(dropped) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(editor, &enter);
    // In a real drag a widget that rejects the enter event gets no drop, so acceptance is checked
    // before the drop is sent.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(editor, &drop);
    QCOMPARE(editor->document().picture(), Pictures::pattern(QSize(300, 200)));
    editor->close();
    QTRY_COMPARE(program->state(), CaptureDispatcher::State::Idle);
    // Deleted: the entry and its files.
    QSignalSpy changed(&program->program().history(), &HistoryController::changed);
    click(window, QStringLiteral("historyDelete"));
    QVERIFY(changed.wait(5000));
    QCOMPARE(list->count(), 1);
    QVERIFY(!QFileInfo::exists(entries[1].picture));
    QVERIFY(!QFileInfo::exists(entries[1].thumbnail));
    QCOMPARE(history.store().entries().size(), 1);
}

void TestRecent::turnedOffKeepsNothingAndClears()
{
    FakePlatform platform;
    platform.fakeScreen.setDesktop(m_desk);
    TestProgram program(platform);
    program.start();
    captureAndKeep(program);
    QVERIFY(!program.program().history().store().entries().isEmpty());
    // Turned off: the question whether to clear, answered yes.
    platform.fakeMessages.answers = { MessageResult::Yes };
    QSignalSpy changed(&program.program().history(), &HistoryController::changed);
    program.click(QStringLiteral("ChkHistory"));
    QVERIFY(changed.wait(5000));
    QVERIFY(program.program().history().store().entries().isEmpty());
    program.capture();
    QTRY_COMPARE(program.state(), CaptureDispatcher::State::Idle);
    // With history off, the capture brings no change: it has already reached Idle, and a further
    // half second passes without a signal.
    QVERIFY(!changed.wait(500));
    QVERIFY(program.program().history().store().entries().isEmpty());
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestRecent)
#include "tst_recent.moc"
