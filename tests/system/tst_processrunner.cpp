/*
 * Tests LineSplitter on scripted reads and ProcessRunner on real /bin/sh children. The splitter
 * rows show that each line end yields an Entire line, and that an unterminated read yields a
 * Beginning line which is repeated as Entire once it ends. finish returns any rest still pending.
 * watch records every line with its type into a Run, flags the end callback and counts lines
 * arriving after it. With it, the runner tests check line order before the end, the exit code,
 * stdin writes, the fate of a grandchild when the runner is destroyed, and start failures.
 */
#include "platform/fake/FakePlatform.h"
#include "recording/ProcessRunner.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Line = LineSplitter::Line;
// Needed so QList<Line> can serve as a Qt Test data column.
Q_DECLARE_METATYPE(QList<Line>)

namespace {

constexpr auto Entire = OutputType::EntireLine;
constexpr auto Beginning = OutputType::BeginningOfLine;

// The record that watch fills from the runner's callbacks.
struct Run
{
    QList<Line> lines;
    bool terminated = false;
    // Lines that arrived after the end was reported.
    int late = 0;
};

// Both handlers hold run by reference, so run must stay alive for as long as command can call
// them.
void watch(ProcessRunner& command, Run& run)
{
    command.setLineHandler([&run](const QString& line, OutputType type) {
        run.late += run.terminated ? 1 : 0;
        run.lines.append({ line, type });
    });
    command.setEndHandler([&run] { run.terminated = true; });
}

} // namespace

// The console process runner: its line splitting and real children.
class TestProcessRunner : public QObject
{
    Q_OBJECT

private slots:
    void splitter_data();
    void splitter();
    void linesInOrderThenTheEnd();
    void inputInOrderWithoutBlocking();
    void endingARunEndsTheWholeGroup();
    void programThatCannotStart();
};

void TestProcessRunner::splitter_data()
{
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QList<Line>>("expected");
    QTest::addColumn<QString>("last");
    QTest::newRow("CR LF in one read") << QStringList { QStringLiteral("a\r\nb\r\n") }
                                       << QList<Line> { { "a", Entire }, { "b", Entire } } << QString();
    // The CR ends "a", and the LF at the start of the next read is taken as the rest of that CR LF
    // pair, not as an empty line. "b" has no end, so it comes out as Beginning and finish returns
    // it.
    QTest::newRow("CR, then LF in the next read")
        << QStringList { QStringLiteral("a\r"), QStringLiteral("\nb") }
        << QList<Line> { { "a", Entire }, { "b", Beginning } } << QStringLiteral("b");
    // "abc" is reported as Beginning, then reported again in full as "abcdef" once the CR ends it.
    QTest::newRow("a partial line grows")
        << QStringList { QStringLiteral("abc"), QStringLiteral("def\r") }
        << QList<Line> { { "abc", Beginning }, { "abcdef", Entire } } << QString();
    QTest::newRow("progress ended by CR alone")
        << QStringList { QStringLiteral("frame=1 time=00:00:01.00 \rframe=2 time=00:00:02.00 \r") }
        << QList<Line> { { "frame=1 time=00:00:01.00 ", Entire }, { "frame=2 time=00:00:02.00 ", Entire } }
        << QString();
    // LF followed by CR counts as two line ends, so the trailing CR produces an empty Entire line.
    QTest::newRow("LF alone, empty lines, LF CR is two ends")
        << QStringList { QStringLiteral("a\n\nb\n\r") }
        << QList<Line> { { "a", Entire }, { "", Entire }, { "b", Entire }, { "", Entire } } << QString();
    // The explicit length of 5 keeps the embedded NUL, which the splitter drops.
    QTest::newRow("NUL dropped") << QStringList { QString::fromUtf16(u"a\0b\r\n", 5) }
                                 << QList<Line> { { "ab", Entire } } << QString();
    QTest::newRow("no final line end")
        << QStringList { QStringLiteral("x\ny") } << QList<Line> { { "x", Entire }, { "y", Beginning } }
        << QStringLiteral("y");
}

void TestProcessRunner::splitter()
{
    QFETCH(QStringList, reads);
    QFETCH(QList<Line>, expected);
    QFETCH(QString, last);
    LineSplitter splitter;
    QList<Line> lines;
    for (const QString& read : std::as_const(reads))
        lines += splitter.feed(read);
    QCOMPARE(lines, expected);
    // finish yields no value when nothing is pending; value_or maps that case to the empty string
    // the rows expect.
    QCOMPARE(splitter.finish().value_or(QString()), last);
}

void TestProcessRunner::linesInOrderThenTheEnd()
{
    ProcessRunner command;
    Run run;
    watch(command, run);
    command.setProgram(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral(R"(printf 'one\r\ntwo\r'; sleep 0.2; printf 'thr'; exit 3)") });
    command.start();
    // The runner reports running as soon as start returns.
    QVERIFY(command.isRunning());
    QCOMPARE(command.endStatus(), ProcessRunner::EndStatus::Running);
    QTRY_VERIFY_WITH_TIMEOUT(run.terminated, 10000);
    QVERIFY(!command.isRunning());
    QCOMPARE(run.late, 0);
    // The unterminated "thr" comes first as Beginning and is emitted again as Entire when the
    // process ends, before the end callback fires.
    const QList<Line> expected { { "one", Entire }, { "two", Entire }, { "thr", Beginning },
        { "thr", Entire } };
    QCOMPARE(run.lines, expected);
    QCOMPARE(command.endStatus(), ProcessRunner::EndStatus::Exited);
    // The shell's exit status 3 arrives unchanged.
    QCOMPARE(command.exitCode(), 3u);
    // Sending to a finished process throws ProcessRunnerMisuse instead of being ignored.
    QVERIFY_THROWS_EXCEPTION(ProcessRunnerMisuse, command.sendLine(QStringLiteral("q"), false));
}

void TestProcessRunner::inputInOrderWithoutBlocking()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("input"));
    ProcessRunner command;
    Run run;
    watch(command, run);
    // The child takes five bytes and ends.
    command.setProgram(
        QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("head -c 5 > \"$0\""), file });
    command.start();
    // Lines are sent right after start, before the child reads anything. false writes the text
    // alone, an empty text writes nothing, and true appends CR LF, so the bytes are 1 for q, 2 for
    // é in UTF-8 and 2 for CR LF: exactly the 5 that head takes.
    command.sendLine(QStringLiteral("q"), false);
    command.sendLine(QString(), false);
    command.sendLine(QStringLiteral("é"), true);
    QTRY_VERIFY_WITH_TIMEOUT(run.terminated, 10000);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("q\xC3\xA9\r\n"));
    QCOMPARE(command.endStatus(), ProcessRunner::EndStatus::Exited);
}

void TestProcessRunner::endingARunEndsTheWholeGroup()
{
    auto command = std::make_unique<ProcessRunner>();
    Run run;
    watch(*command, run);
    // A grandchild that would outlive a child ended alone.
    command->setProgram(
        QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; wait") });
    command->start();
    QTRY_VERIFY_WITH_TIMEOUT(!run.lines.isEmpty(), 10000);
    // The first output line is the grandchild's pid, printed by echo $!.
    const pid_t grandchild = pid_t(run.lines.first().text.toInt());
    QVERIFY(grandchild > 0);
    // Destroying the runner ends the run, and the check after it shows that destruction does not
    // call the end handler.
    command.reset();
    QVERIFY(!run.terminated);
    // Gone, or a zombie where nobody reaps orphans.
    auto ended = [grandchild] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(grandchild));
        // The state letter follows the last ')' in /proc/<pid>/stat, because the command name
        // inside the parentheses may itself contain ')'.
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().split(')').last().trimmed().startsWith('Z');
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 5000);
}

void TestProcessRunner::programThatCannotStart()
{
    ProcessRunner command;
    Run run;
    watch(command, run);
    // The blank in the path shows that the start error quotes the program.
    command.setProgram(
        QStringLiteral("/nonexistent/enc oder"), { QStringLiteral("-y"), QStringLiteral("out.mp4") });
    command.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.terminated, 10000);
    QCOMPARE(command.endStatus(), ProcessRunner::EndStatus::StartError);
    QVERIFY2(command.startError().startsWith(
                 QStringLiteral("Error creating Process: \"/nonexistent/enc oder\" -y out.mp4 - (")),
        qPrintable(command.startError()));

    ProcessRunner empty;
    // Starting a runner that was never given a program throws rather than reporting a start error.
    QVERIFY_THROWS_EXCEPTION(ProcessRunnerMisuse, empty.start());
}

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
