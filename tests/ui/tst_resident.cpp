/*
 * Exercises the program as it runs in the background on a fake platform: decoding, registering and
 * showing the stored hotkey, OK, Cancel and Escape in the hotkey dialog, the binding line for
 * desktops that bind keys themselves, autostart, teardown and session end. init wipes the config
 * and desktop folders and creates a fresh FakePlatform, startProgram builds the program over it,
 * and cleanup destroys the program first. Stored values pack the key code in the low byte, with
 * Shift 0x2000, Ctrl 0x4000 and Alt 0x8000. The grab uses Shift 4, Ctrl 2 and Alt 1, so 0xC02E
 * grabs modifiers 3 with key 0x2E.
 */
#include "TestHome.h"
#include "TestMain.h"
#include "TestProgram.h"
#include "capture/HotKeyDialog.h"
#include "platform/fake/FakePlatform.h"
#include "support/AutoStart.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Message texts the program must show word for word; the tests compare the fake's recorded text
// against these constants.
const QString StartConflict
    = QStringLiteral("알수없는 프로그램이 단축키를 사용중입니다.\r\r단축키를 변경해주세요.");
const QString OkConflict = QStringLiteral("단축키가 다른 프로그램에서 사용중입니다.");
const QString CancelConflict = QStringLiteral("단축키가 설정되지 못해 캡쳐기능이 작동하지 않습니다.");
const QString NoKeyChosen = QStringLiteral("단축키로 사용할 키를 선택해주세요.");
const QString AutoStartRefused
    = QStringLiteral("잘못된 백신 또는 악성 프로그램이 부팅시 실행을 차단하였습니다.");

using Key = FakeHotKeys::Key;

} // namespace

namespace {

// The hotkey dialog's fields, found by the names the translation table knows them by.
struct HotKeyFields
{
    // Looks up each dialog field once by the object name the dialog gives it.
    explicit HotKeyFields(const QObject* dialog)
        : key(component<QComboBox>(dialog, QStringLiteral("ChkHotKey")))
        , shift(component<QCheckBox>(dialog, QStringLiteral("ChkShift")))
        , ctrl(component<QCheckBox>(dialog, QStringLiteral("ChkCtrl")))
        , alt(component<QCheckBox>(dialog, QStringLiteral("ChkAlt")))
        , ok(component<QPushButton>(dialog, QStringLiteral("BtnYes")))
        , cancel(component<QPushButton>(dialog, QStringLiteral("BtnNo")))
    { }
    // Index -1 means no entry is selected and yields an empty string, which the data rows write as
    // an empty entry.
    QString keyText() const { return key->currentIndex() < 0 ? QString() : key->currentText(); }
    // `modifiers` holds "shift", "ctrl" and "alt" as wanted.
    void choose(const QString& entry, const QString& modifiers) const
    {
        // findText returns -1 for text not in the list, and that index clears the selection.
        key->setCurrentIndex(key->findText(entry));
        shift->setChecked(modifiers.contains(QLatin1String("shift")));
        ctrl->setChecked(modifiers.contains(QLatin1String("ctrl")));
        alt->setChecked(modifiers.contains(QLatin1String("alt")));
    }

    QComboBox* key;
    QCheckBox* shift;
    QCheckBox* ctrl;
    QCheckBox* alt;
    QPushButton* ok;
    QPushButton* cancel;
};

} // namespace

class TestResident : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedHotKey_data();
    void storedHotKey();
    void pressesStartCaptures();
    void okStoresTheChosenKey_data();
    void okStoresTheChosenKey();
    void okWhenTheKeyIsTaken();
    void okWithoutAKeyIsRefused();
    void cancelWhenTheStoredKeyIsTaken();
    void desktopThatBindsKeysGetsTheLine();
    void dialogActionTwiceOpensOneDialog();
    void destroyingReleasesTheHotKey();
    void runOnSignIn();
    void sessionEndClosesWithoutAQuestion();

private:
    // Writes the raw packed value to the user-scope native settings, where the program's own OK
    // also stores it.
    void storeHotKey(int value);
    // Returns -1 when nothing is stored, so a case can prove that nothing was written.
    int readStoredHotKey();
    // Creates the main window; a hotkey dialog that opens modally during start-up is closed with Cancel.
    void startProgram();
    QStringList savedFiles() const { return QDir(m_home->desktop).entryList(QDir::Files); }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestProgram> m_program;
    // Set by the deferred step in startProgram when it finds the hotkey dialog both visible and
    // modal; init resets it for each case.
    bool m_dialogWasModal = false;
};

void TestResident::initTestCase()
{
    m_home = std::make_unique<TestHome>();
    m_home->apply();
}

void TestResident::init()
{
    // Wiping both folders drops the stored hotkey, the autostart entry, the told marker and
    // earlier captures, so no case sees another's leftovers.
    QDir(m_home->config).removeRecursively();
    QDir(m_home->desktop).removeRecursively();
    QDir().mkpath(m_home->desktop);
    m_platform = std::make_unique<FakePlatform>();
    m_dialogWasModal = false;
}

void TestResident::cleanup()
{
    // The program goes before the platform because it was built on a reference to that platform.
    m_program.reset();
    m_platform.reset();
}

void TestResident::storeHotKey(int value)
{
    QSettings(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brenholt"), QStringLiteral("Lumetra"))
        .setValue(QStringLiteral("hotkey"), value);
}

int TestResident::readStoredHotKey()
{
    return QSettings(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brenholt"), QStringLiteral("Lumetra"))
        .value(QStringLiteral("hotkey"), -1)
        .toInt();
}

void TestResident::startProgram()
{
    // Installed before the program exists, because the start-up conflict box appears while start
    // is still running.
    m_platform->fakeMessages.whileShown = [this](const ShownMessage& message) {
        if (message.text != StartConflict)
            return;
        // The dialog opens right after this box; take note of it and leave it with Cancel.
        QTimer::singleShot(0, this, [this] {
            HotKeyDialog* dialog = m_program->program().hotKeyWindow();
            m_dialogWasModal = dialog && dialog->isVisible() && dialog->isModal();
            if (dialog)
                HotKeyFields(dialog).cancel->click();
        });
    };
    m_program = std::make_unique<TestProgram>(*m_platform);
    m_program->start();
    // Cleared so later messages are only recorded, and the lambda no longer reaches into this case
    // after start.
    m_platform->fakeMessages.whileShown = nullptr;
}

void TestResident::storedHotKey_data()
{
    QTest::addColumn<int>("stored"); // -1: nothing stored
    QTest::addColumn<QString>("entry"); // empty: no selection
    QTest::addColumn<QString>("modifiers");
    QTest::addColumn<bool>("registered");
    // Modifiers as the grab sees them: Alt 1, Ctrl 2, Shift 4, added together.
    QTest::addColumn<quint32>("grabModifiers");
    QTest::addColumn<quint32>("grabKey");
    // With nothing stored, start-up falls back to the PrintScreen entry, key 0x2C, with no
    // modifiers.
    QTest::newRow("nothing stored") << -1 << "PrintScreen"
                                    << "" << true << 0u << 0x2Cu;
    // 0xC02E splits into Alt 0x8000, Ctrl 0x4000 and key 0x2E, so the grab is 1+2=3 with 0x2E.
    QTest::newRow("Ctrl+Alt+Del") << 0xC02E << "DEL"
                                  << "ctrl alt" << true << 3u << 0x2Eu;
    QTest::newRow("Shift+F12") << 0x207B << "F12"
                               << "shift" << true << 4u << 0x7Bu;
    QTest::newRow("digit zero") << 0x30 << "0"
                                << "" << true << 0u << 0x30u;
    // 0x4020 is Ctrl with key 0x20: it registers, yet no list entry matches it, so the key chooser
    // shows no selection.
    QTest::newRow("key outside the list") << 0x4020 << ""
                                          << "ctrl" << true << 2u << 0x20u;
    // Rows that cannot register: zero, every bit set, and modifier bits without a key; the last
    // two still tick the modifier boxes their bits name.
    QTest::newRow("zero") << 0 << ""
                          << "" << false << 0u << 0u;
    QTest::newRow("65535") << 65535 << ""
                           << "shift ctrl alt" << false << 0u << 0u;
    QTest::newRow("modifier bits only") << 0x6000 << ""
                                        << "shift ctrl" << false << 0u << 0u;
}

void TestResident::storedHotKey()
{
    QFETCH(int, stored);
    QFETCH(QString, entry);
    QFETCH(QString, modifiers);
    QFETCH(bool, registered);
    QFETCH(quint32, grabModifiers);
    QFETCH(quint32, grabKey);
    // A stored value of -1 means nothing is written, so the default is used.
    if (stored >= 0)
        storeHotKey(stored);
    startProgram();
    HotKeyDialog* dialog = m_program->program().hotKeyWindow();
    QVERIFY(dialog);
    // A child of the main window: translated with it, and gone with it.
    QCOMPARE(dialog->parentWidget(), &m_program->window());
    // Registrations are keyed by this id, so it must be the atom the fake returns for the hotkey's
    // name.
    QCOMPARE(dialog->hotKeyId(), m_platform->fakeHotKeys.atom(QStringLiteral("LumetraHotKey")));
    if (registered) {
        QVERIFY(m_platform->fakeMessages.shown.isEmpty());
        QVERIFY(!m_dialogWasModal);
        // Exactly one registration, under the dialog's id, holding the decoded modifiers and key.
        QCOMPARE(m_platform->fakeHotKeys.registered.size(), size_t(1));
        QCOMPARE(m_platform->fakeHotKeys.registered.at(dialog->hotKeyId()), (Key { grabModifiers, grabKey }));
    } else {
        // Reported, then the dialog modally during start-up; its Cancel could not register either.
        QCOMPARE(m_platform->fakeMessages.shown.size(), 2);
        const ShownMessage& first = m_platform->fakeMessages.shown.first();
        QCOMPARE(first.text, StartConflict);
        QCOMPARE(first.icon, MessageIcon::Error);
        QCOMPARE(first.title, QStringLiteral("단축키 설정"));
        QVERIFY(m_dialogWasModal);
        QCOMPARE(m_platform->fakeMessages.shown.last().text, CancelConflict);
        QVERIFY(m_platform->fakeHotKeys.registered.empty());
    }
    // The choosers show the stored value; it is never rewritten by loading.
    const HotKeyFields fields(dialog);
    QCOMPARE(fields.keyText(), entry);
    QCOMPARE(fields.shift->isChecked(), modifiers.contains(QLatin1String("shift")));
    QCOMPARE(fields.ctrl->isChecked(), modifiers.contains(QLatin1String("ctrl")));
    QCOMPARE(fields.alt->isChecked(), modifiers.contains(QLatin1String("alt")));
    // Loading leaves the stored value as it was, including -1 when nothing was stored and values
    // that failed to register.
    QCOMPARE(readStoredHotKey(), stored);
    // The key chooser holds 50 entries in every row, whatever was stored.
    QCOMPARE(fields.key->count(), 50);
}

void TestResident::pressesStartCaptures()
{
    startProgram();
    FakeHotKeys& keys = m_platform->fakeHotKeys;
    // Shift with 0x2C is not the registered combination, so the fake reports that press as
    // unhandled; the bare key is handled.
    QVERIFY(!keys.pressHotKey(HotKeys::ModShift, 0x2C));
    QVERIFY(keys.pressHotKey(0, 0x2C));
    // Handed to the event loop: nothing runs inside the key dispatch.
    QVERIFY(savedFiles().isEmpty());
    QTRY_COMPARE(savedFiles(), QStringList { QStringLiteral("Q-001.png") });
    // Automatic repeats are presses too; each starts once the previous capture is done.
    for (int i = 0; i < 3; ++i)
        QVERIFY(keys.pressHotKey(0, 0x2C));
    // One capture plus three repeats gives four files, and the dispatcher is idle again
    // afterwards.
    QTRY_COMPARE(savedFiles().size(), 4);
    QCOMPARE(m_program->state(), CaptureDispatcher::State::Idle);
}

void TestResident::okStoresTheChosenKey_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("modifiers");
    QTest::addColumn<int>("stored");
    QTest::addColumn<quint32>("grabModifiers");
    QTest::addColumn<quint32>("grabKey");
    // 0x202C is Shift 0x2000 plus key 0x2C, and 0xE070 is all three modifier bits plus F1's 0x70,
    // grabbed as 7.
    QTest::newRow("Ctrl+Alt+DEL") << "DEL"
                                  << "ctrl alt" << 0xC02E << 3u << 0x2Eu;
    QTest::newRow("PrintScreen with Shift") << "PrintScreen"
                                            << "shift" << 0x202C << 4u << 0x2Cu;
    QTest::newRow("Q alone") << "Q"
                             << "" << 0x51 << 0u << 0x51u;
    QTest::newRow("all three with F1") << "F1"
                                       << "shift ctrl alt" << 0xE070 << 7u << 0x70u;
}

void TestResident::okStoresTheChosenKey()
{
    QFETCH(QString, entry);
    QFETCH(QString, modifiers);
    QFETCH(int, stored);
    QFETCH(quint32, grabModifiers);
    QFETCH(quint32, grabKey);
    startProgram();
    HotKeyDialog* dialog = m_program->program().hotKeyWindow();
    // show() returns at once, so the test can set the fields and click OK without a nested loop.
    dialog->show();
    HotKeyFields(dialog).choose(entry, modifiers);
    HotKeyFields(dialog).ok->click();
    // OK writes the packed value, hides the dialog and leaves one registration under the dialog's
    // id.
    QCOMPARE(readStoredHotKey(), stored);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(m_platform->fakeHotKeys.registered.size(), size_t(1));
    QCOMPARE(m_platform->fakeHotKeys.registered.at(dialog->hotKeyId()), (Key { grabModifiers, grabKey }));
    QVERIFY(m_platform->fakeMessages.shown.isEmpty());
}

void TestResident::okWhenTheKeyIsTaken()
{
    startProgram();
    // Set after start, so the start-up default registers freely and only the new choice collides.
    m_platform->fakeHotKeys.heldElsewhere = { Key { HotKeys::ModControl, 'A' } };
    HotKeyDialog* dialog = m_program->program().hotKeyWindow();
    dialog->show();
    const HotKeyFields fields(dialog);
    fields.choose(QStringLiteral("A"), QStringLiteral("ctrl"));
    fields.ok->click();
    QCOMPARE(m_platform->fakeMessages.shown.size(), 1);
    QCOMPARE(m_platform->fakeMessages.shown.first().text, OkConflict);
    QCOMPARE(m_platform->fakeMessages.shown.first().icon, MessageIcon::Information);
    QCOMPARE(m_platform->fakeMessages.shown.first().title, QStringLiteral("단축키 설정"));
    // Still open, nothing stored, and no hotkey at all until Cancel puts the stored one back.
    QVERIFY(dialog->isVisible());
    QCOMPARE(readStoredHotKey(), -1);
    // The failed OK left no hotkey registered, so the old one was let go before the new one was
    // tried.
    QVERIFY(m_platform->fakeHotKeys.registered.empty());
    fields.cancel->click();
    QVERIFY(!dialog->isVisible());
    // Cancel resets the choosers to the stored state, here the PrintScreen default with no
    // modifiers, and registers it again without a further message.
    QCOMPARE(fields.keyText(), QStringLiteral("PrintScreen"));
    QVERIFY(!fields.ctrl->isChecked());
    QCOMPARE(m_platform->fakeHotKeys.registered.at(dialog->hotKeyId()), (Key { 0, 0x2C }));
    QCOMPARE(m_platform->fakeMessages.shown.size(), 1);
}

void TestResident::okWithoutAKeyIsRefused()
{
    storeHotKey(0x2020); // Shift+Space: registered, but not among the entries
    startProgram();
    HotKeyDialog* dialog = m_program->program().hotKeyWindow();
    dialog->show();
    // Counts registration tries, so an unchanged count after OK proves that none was made.
    const int attempts = m_platform->fakeHotKeys.attempts;
    HotKeyFields(dialog).ok->click();
    QCOMPARE(m_platform->fakeMessages.shown.size(), 1);
    QCOMPARE(m_platform->fakeMessages.shown.first().text, NoKeyChosen);
    QVERIFY(dialog->isVisible());
    // The working hotkey is left alone.
    QCOMPARE(m_platform->fakeHotKeys.attempts, attempts);
    QCOMPARE(m_platform->fakeHotKeys.registered.at(dialog->hotKeyId()), (Key { HotKeys::ModShift, 0x20 }));
    QCOMPARE(readStoredHotKey(), 0x2020);
    // Escape is Cancel.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
}

void TestResident::cancelWhenTheStoredKeyIsTaken()
{
    startProgram();
    HotKeyDialog* dialog = m_program->program().hotKeyWindow();
    dialog->show();
    // Releasing the key and marking it held elsewhere stands for another program taking it while
    // the dialog is open, so Cancel's re-registration fails.
    m_platform->fakeHotKeys.unregisterHotKey(dialog->hotKeyId());
    m_platform->fakeHotKeys.heldElsewhere = { Key { 0, 0x2C } };
    HotKeyFields(dialog).cancel->click();
    QCOMPARE(m_platform->fakeMessages.shown.size(), 1);
    QCOMPARE(m_platform->fakeMessages.shown.first().text, CancelConflict);
    QCOMPARE(m_platform->fakeMessages.shown.first().icon, MessageIcon::Error);
    // The dialog still closes after reporting the failure.
    QVERIFY(!dialog->isVisible());
}

void TestResident::desktopThatBindsKeysGetsTheLine()
{
    // With the desktop binding keys itself, nothing is grabbed; the program describes a line to
    // add instead.
    m_platform->fakeHotKeys.desktopBindsKeys = true;
    storeHotKey(0x4041); // Ctrl+A
    startProgram();
    // Told once what to add to the desktop's settings, in the desktop's notification: no box, nothing modal,
    // nothing grabbed.
    QVERIFY(m_platform->fakeMessages.shown.isEmpty());
    QCOMPARE(m_platform->fakeNotifications.notes.size(), 1);
    const QString told = m_platform->fakeNotifications.notes.first();
    // The line holds the grab modifiers plus the key code in decimal, then the program path and a
    // capture command: Ctrl+A, stored as 0x4041, gives 2+65.
    QVERIFY2(told.endsWith(QLatin1String("\n2+65 ") + QCoreApplication::applicationFilePath()
                 + QLatin1String(" --command '{\"command\":\"capture\"}'")),
        qPrintable(told));
    QVERIFY(!m_dialogWasModal);
    QVERIFY(m_platform->fakeHotKeys.registered.empty());

    // The dialog shows the line for the key as it is chosen, and copies it.
    HotKeyDialog* dialog = m_program->program().hotKeyWindow();
    dialog->show();
    auto line = component<QLabel>(dialog, QStringLiteral("LblBinding"));
    QVERIFY(line->text().startsWith(QLatin1String("2+65 ")));
    const HotKeyFields fields(dialog);
    fields.choose(QStringLiteral("F1"), QStringLiteral("shift"));
    // Shift+F1 gives 4+112, since Shift grabs as 4 and 0x70 is 112.
    QVERIFY(line->text().startsWith(QLatin1String("4+112 ")));
    component<QPushButton>(dialog, QStringLiteral("BtnCopyBinding"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), line->text());
    // OK keeps the choice, which only shapes the line.
    fields.ok->click();
    QVERIFY(!dialog->isVisible());
    // 0x2070 is Shift's 0x2000 plus F1's 0x70; it is stored although nothing is registered.
    QCOMPARE(readStoredHotKey(), 0x2070);
    QVERIFY(m_platform->fakeMessages.shown.isEmpty());

    // The next start says nothing more.
    m_program.reset();
    startProgram();
    // Still one notification and no note: the marker written at the first start keeps the program
    // from telling again.
    QCOMPARE(m_platform->fakeNotifications.notes.size(), 1);
    QVERIFY(m_program->window().note().isEmpty());

    // Where the desktop runs no notification service, the main window says it, until clicked away.
    m_program.reset();
    // On this platform the native user settings are this INI file, so removing the marker makes
    // the next start tell again.
    QSettings(m_home->config + QStringLiteral("/Brenholt/Lumetra.conf"), QSettings::IniFormat)
        .remove(QStringLiteral("desktop_keys_told"));
    // Without a notification service the text goes to the main window's note, which now carries
    // the stored Shift+F1.
    m_platform->fakeNotifications.service = false;
    startProgram();
    QVERIFY2(m_program->window().note().contains(QLatin1String("\n4+112 ")),
        qPrintable(m_program->window().note()));
    QVERIFY(m_platform->fakeMessages.shown.isEmpty());
    auto note = component<QLabel>(&m_program->window(), QStringLiteral("LblNote"));
    const int tall = m_program->window().height();
    QTest::mouseClick(note, Qt::LeftButton);
    QVERIFY(m_program->window().note().isEmpty());
    // Clicking the note clears it and the window becomes shorter.
    QVERIFY(m_program->window().height() < tall);
}

void TestResident::dialogActionTwiceOpensOneDialog()
{
    startProgram();
    HotKeyDialog* dialog = m_program->program().hotKeyWindow();
    int nestedReturned = 0;
    // The outer click opens the dialog modally and returns only when it closes, so this timer runs
    // inside that loop.
    QTimer::singleShot(0, this, [&] {
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        // The second click only brings the open dialog forward and returns at once.
        m_program->click(QStringLiteral("N1"));
        ++nestedReturned;
        HotKeyFields(dialog).cancel->click();
    });
    m_program->click(QStringLiteral("N1"));
    // The nested click returned before Cancel ended the outer one, and the hotkey is still
    // registered only once.
    QCOMPARE(nestedReturned, 1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(m_platform->fakeHotKeys.registered.size(), size_t(1));
}

void TestResident::destroyingReleasesTheHotKey()
{
    startProgram();
    QCOMPARE(m_platform->fakeHotKeys.registered.size(), size_t(1));
    // The press is accepted and its capture queued.
    QVERIFY(m_platform->fakeHotKeys.pressHotKey(0, 0x2C));
    // A press still queued when the program goes does not reach the destroyed window.
    m_program->reset();
    QVERIFY(m_platform->fakeHotKeys.registered.empty());
    // Delivering the queued event after teardown must not write a capture.
    QCoreApplication::processEvents();
    QVERIFY(savedFiles().isEmpty());
}

void TestResident::runOnSignIn()
{
    startProgram();
    // The autostart entry's path under the config folder.
    const QString entry = m_home->config + QStringLiteral("/autostart/Lumetra.desktop");
    m_program->click(QStringLiteral("ChkRegStart"));
    QVERIFY(m_program->checked(QStringLiteral("ChkRegStart")));
    QVERIFY(QFile::exists(entry));
    m_program->click(QStringLiteral("ChkRegStart"));
    QVERIFY(!m_program->checked(QStringLiteral("ChkRegStart")));
    // Toggling twice creates the entry and then removes it, with no message either time.
    QVERIFY(!QFile::exists(entry));
    QVERIFY(m_platform->fakeMessages.shown.isEmpty());

    // A folder that cannot be written: the refusal is reported and the mark shows that nothing is set.
    QDir(m_home->config).removeRecursively();
    QDir().mkpath(m_home->config);
    // A plain file where the autostart folder belongs stops the entry from being written.
    QFile blocker(m_home->config + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_program->click(QStringLiteral("ChkRegStart"));
    QVERIFY(!m_program->checked(QStringLiteral("ChkRegStart")));
    QCOMPARE(m_platform->fakeMessages.shown.size(), 1);
    QCOMPARE(m_platform->fakeMessages.shown.first().text, AutoStartRefused);
    QCOMPARE(m_platform->fakeMessages.shown.first().icon, MessageIcon::Error);
}

void TestResident::sessionEndClosesWithoutAQuestion()
{
    startProgram();
    QSignalSpy ended(&m_program->program(), &Lumetra::ended);
    m_program->window().show();
    m_platform->fakeSession.end();
    // The fake ends the session synchronously, so ended is counted without waiting, the window is
    // hidden and no question is asked.
    QCOMPARE(ended.size(), 1);
    QVERIFY(!m_program->window().isVisible());
    QVERIFY(m_platform->fakeMessages.shown.isEmpty());
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestResident)
#include "tst_resident.moc"
