#pragma once

// `lumetra capture …` as a script or a desktop key binding runs it.

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

struct CaptureRun
{
    // The exit status; -1 when it did not end in time.
    int status = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

// Starts the command without waiting for it.
inline void startCapture(
    QProcess& process, const QStringList& options, const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.start(
        QStringLiteral(LUMETRA_BINARY_DIR "/lumetra"), QStringList { QStringLiteral("capture") } + options);
}

inline CaptureRun finishCapture(QProcess& process, int timeoutMs = 60000)
{
    CaptureRun run;
    // It may have ended already, while the test served events.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

inline CaptureRun runCapture(const QStringList& options, const QProcessEnvironment& environment)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    startCapture(process, options, environment);
    CaptureRun run = finishCapture(process);
    run.ms = clock.elapsed();
    return run;
}
