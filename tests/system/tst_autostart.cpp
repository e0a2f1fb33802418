/*
 * Exercises the autostart support on a real file system under one TestHome that initTestCase
 * creates and applies, with the config folder wiped before every test. Each test checks the
 * desktop entry that setAutoStartEnabled writes, reads back or removes under config/autostart,
 * asserting both the returned flag and what is left on disk. The quoting of the Exec line is
 * checked end to end: GLib's gio launcher runs a generated entry, and a shell script records how
 * it was invoked. Other tests seed entries by hand to cover an old program path, a Hidden=true
 * entry and folders that cannot be written.
 */
#include "TestHome.h"
#include "TestMain.h"
#include "support/AutoStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Gives an empty string when the file cannot be opened, so a missing file and an empty one compare
// alike; the content is decoded as UTF-8.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the parent folders first. A failing QVERIFY here only returns from this helper, so the
// calling test carries on and fails later at its own checks.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Splits on LF only and returns what follows the five-character key on the first "Exec=" line, or
// an empty string when there is no such line.
QString execOf(const QString& entry)
{
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

} // namespace

// Qt Test runs the private slots in declaration order, calls init before each one, and feeds each
// _data slot's rows to the slot of the same name.
class TestAutoStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void execLineSurvivesTheLauncher_data();
    void execLineSurvivesTheLauncher();
    void enableAndDisable();
    void startRewritesAnEntryOfAMovedProgram();
    void switchedOffEntryCountsAsAbsent();
    void unwritableFolderFails_data();
    void unwritableFolderFails();

private:
    // Built from m_home->config, so it is only meaningful after initTestCase has created the home.
    QString entryPath() const { return m_home->config + QStringLiteral("/autostart/Lumetra.desktop"); }
    // Lives for the whole run, so the home applied in initTestCase stays in place for every test.
    std::unique_ptr<TestHome> m_home;
};

void TestAutoStart::initTestCase()
{
    m_home = std::make_unique<TestHome>();
    m_home->apply();
}

void TestAutoStart::init()
{
    // Removing and recreating config leaves no autostart folder, so no test sees an entry or
    // permission change left by the previous one.
    QDir(m_home->config).removeRecursively();
    QDir().mkpath(m_home->config);
}

void TestAutoStart::execLineSurvivesTheLauncher_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "programs";
    QTest::newRow("blanks") << "My Programs/Lumetra 1.0";
    QTest::newRow("double and single quotes") << R"(say "cheese" it's)";
    QTest::newRow("shell characters") << R"(a$HOME`id`;&|<>*?#~(x))";
    QTest::newRow("backslashes") << R"(back\slash\\two\)";
    QTest::newRow("non-ASCII") << "루메트라 プログラム Émile";
    QTest::newRow("tab") << "tab\there";
}

void TestAutoStart::execLineSurvivesTheLauncher()
{
    QFETCH(QString, folder);
    QString error;
    // A missing gio fails the row rather than skipping it, and QFAIL shows the message that
    // haveTool wrote into error.
    if (!haveTool(QStringLiteral("gio"), QStringLiteral("libglib2.0-bin"), &error))
        QFAIL(qPrintable(error));
    // A stand-in program that writes down how it was called, launched by the desktop's own launcher.
    const QString place = m_home->root + QStringLiteral("/launch/") + folder;
    // The row's folder name becomes a real directory, so the program path carries that row's
    // blanks, quotes, shell characters, backslashes, tab or non-ASCII text.
    QVERIFY(QDir().mkpath(place));
    const QString program = place + QStringLiteral("/lumetra");
    const QString record = m_home->root + QStringLiteral("/called");
    QFile::remove(record);
    // The script prints $0 and then each argument on its own line into the record file. Any
    // quoting that desktopExecLine loses or adds therefore shows up as a changed path or an extra
    // line.
    writeFile(
        program, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '%1'\n").arg(record).toUtf8());
    // Owner-only read, write and execute, which is enough for the launcher to run the script.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString exec = desktopExecLine(program, { QStringLiteral("/start") });
    QVERIFY(!exec.isEmpty());
    const QString entry = m_home->root + QStringLiteral("/test.desktop");
    // A minimal entry that holds only the keys gio needs around the generated Exec value.
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Test\nExec=" + exec.toUtf8() + "\n");
    QProcess gio;
    gio.setProcessChannelMode(QProcess::MergedChannels);
    gio.start(QStringLiteral("gio"), { QStringLiteral("launch"), entry });
    // The record is polled afterwards rather than assumed to exist once gio exits; this limit
    // covers gio alone.
    QVERIFY(gio.waitForFinished(10000));
    QVERIFY2(gio.exitCode() == 0, gio.readAll().constData());
    // Polling until the record also ends in a newline avoids reading a file the script has only
    // partly written.
    QTRY_VERIFY(QFile::exists(record) && readFile(record).endsWith(QLatin1Char('\n')));
    // Exactly two lines, the unchanged program path and the single argument, show that the
    // launcher undid the quoting with nothing split or added.
    QCOMPARE(readFile(record), program + QStringLiteral("\n/start\n"));
}

void TestAutoStart::enableAndDisable()
{
    // A percent sign starts a field code and is written doubled. (GLib's launcher checks the program's
    // existence before it expands the codes, so it cannot run such a path; other launchers can.)
    QCOMPARE(
        desktopExecLine(QStringLiteral("/opt/100%/lumetra"), {}), QStringLiteral("\"/opt/100%%/lumetra\""));
    // Other control characters have no way into a desktop entry.
    QVERIFY(desktopExecLine(QStringLiteral("/opt/a\rb/lumetra"), {}).isEmpty());

    // With no entry on disk, the name reads as disabled.
    QVERIFY(!isAutoStartEnabled(QStringLiteral("Lumetra")));
    // Looking does not create anything.
    QVERIFY(!QDir(m_home->config + QStringLiteral("/autostart")).exists());
    QVERIFY(setAutoStartEnabled(QStringLiteral("Lumetra"), false));

    // Enabling creates the autostart folder and the entry. The checks below frame each key with
    // newlines, so a key only counts when it is a whole line.
    QVERIFY(setAutoStartEnabled(QStringLiteral("Lumetra"), true));
    const QString entry = readFile(entryPath());
    QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
    QVERIFY(entry.contains(QLatin1String("\nType=Application\n")));
    QVERIFY(entry.contains(QLatin1String("\nName=Lumetra\n")));
    // Both the running test binary's path and the argument are quoted, giving a value of the form
    // "<binary path>" "/start".
    QCOMPARE(execOf(entry),
        QLatin1Char('"') + QCoreApplication::applicationFilePath() + QStringLiteral("\" \"/start\""));
    QVERIFY(isAutoStartEnabled(QStringLiteral("Lumetra")));

    // Disabling deletes the file rather than marking it hidden.
    QVERIFY(setAutoStartEnabled(QStringLiteral("Lumetra"), false));
    QVERIFY(!QFile::exists(entryPath()));
    QVERIFY(!isAutoStartEnabled(QStringLiteral("Lumetra")));
    // Removing what is not there is a success.
    QVERIFY(setAutoStartEnabled(QStringLiteral("Lumetra"), false));
}

void TestAutoStart::startRewritesAnEntryOfAMovedProgram()
{
    // Seeds an entry whose Exec names another path and leaves its argument unquoted.
    writeFile(
        entryPath(), "[Desktop Entry]\nType=Application\nName=Lumetra\nExec=\"/old/place/lumetra\" /start\n");
    // The query itself reports true and, as the next comparison shows, rewrites the Exec line to
    // point at the current binary.
    QVERIFY(isAutoStartEnabled(QStringLiteral("Lumetra")));
    QCOMPARE(execOf(readFile(entryPath())),
        QLatin1Char('"') + QCoreApplication::applicationFilePath() + QStringLiteral("\" \"/start\""));
    // Entries of other programs stay as they are.
    QVERIFY(!isAutoStartEnabled(QStringLiteral("Other")));
}

void TestAutoStart::switchedOffEntryCountsAsAbsent()
{
    const QByteArray off
        = "[Desktop Entry]\nType=Application\nName=Lumetra\nExec=/old/lumetra /start\nHidden=true\n";
    writeFile(entryPath(), off);
    // An entry marked Hidden=true reads as disabled, and the query leaves it byte for byte as
    // written, unlike the moved-program case.
    QVERIFY(!isAutoStartEnabled(QStringLiteral("Lumetra")));
    QCOMPARE(readFile(entryPath()).toUtf8(), off);
    // Turning it on from the menu replaces the switched-off entry.
    QVERIFY(setAutoStartEnabled(QStringLiteral("Lumetra"), true));
    QVERIFY(isAutoStartEnabled(QStringLiteral("Lumetra")));
    // The replacement entry carries no Hidden key at all.
    QVERIFY(!readFile(entryPath()).contains(QLatin1String("Hidden")));
}

void TestAutoStart::unwritableFolderFails_data()
{
    QTest::addColumn<bool>("byPermissions");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("a file where the folder belongs") << false;
}

void TestAutoStart::unwritableFolderFails()
{
    QFETCH(bool, byPermissions);
    const QString folder = m_home->config + QStringLiteral("/autostart");
    if (byPermissions) {
        // Root bypasses the permission bits, so this row could not fail where expected.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(setAutoStartEnabled(QStringLiteral("Lumetra"), true));
        // Read and execute without write: the entry stays readable, but it cannot be deleted and
        // no new file can be created.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // An entry that cannot be removed would go on starting the program: that is no success.
        QVERIFY(!setAutoStartEnabled(QStringLiteral("Lumetra"), false));
        QVERIFY(QFile::exists(entryPath()));
        // The result of this removal is ignored. The check after write access returns proves that
        // the entry survived the read-only folder.
        QFile::remove(entryPath());
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(QFile::remove(entryPath()));
        // The folder is now empty and read-only again, so enabling has to create a file and must
        // fail without leaving one.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(!setAutoStartEnabled(QStringLiteral("Lumetra"), true));
        QVERIFY(!QFile::exists(entryPath()));
        // Leaves the folder writable again after the read-only checks.
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        // A regular file named autostart stands where the folder belongs, so the folder cannot be
        // created.
        writeFile(folder, "not a folder");
        QVERIFY(!setAutoStartEnabled(QStringLiteral("Lumetra"), true));
        QVERIFY(!isAutoStartEnabled(QStringLiteral("Lumetra")));
        // The failed enable must not have replaced or altered the blocking file.
        QCOMPARE(readFile(folder), QStringLiteral("not a folder"));
        // An entry that is a folder cannot be removed.
        QFile::remove(folder);
        // mkpath turns the entry path itself into a folder that holds a child, so it cannot be
        // deleted like a file.
        QVERIFY(QDir().mkpath(entryPath() + QStringLiteral("/inside")));
        QVERIFY(!setAutoStartEnabled(QStringLiteral("Lumetra"), false));
    }
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestAutoStart)
#include "tst_autostart.moc"
