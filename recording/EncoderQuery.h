#pragma once

#include "ProcessRunner.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>

// One listing asked of the encoder program (its encoders, its sound sources), read as it arrives rather
// than waited for. After start(), `answered` follows once, never from within start(): with what the
// program wrote, or empty when it could not start or did not end in the time given (it is killed then,
// with its process group, as it is when the query goes).
class EncoderQuery final : public QObject
{
    Q_OBJECT

public:
    explicit EncoderQuery(QObject* parent = nullptr);

    // Raises ProcessRunnerMisuse when there is no program.
    void start(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout);

signals:
    void answered(const QString& output);

private:
    void answer(const QString& output);

    ProcessRunner m_runner;
    QTimer m_timer;
    QString m_output;
    bool m_answered = false;
};
