#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>

class QProcess;
class QTimer;

// One listing asked of the encoder program (its encoders, its sound sources), read as it arrives rather
// than waited for. After start(), `answered` follows once, never from within start(): with what the
// program wrote, or empty when it could not start or did not end in the time given (it is killed then).
class EncoderQuery final : public QObject
{
    Q_OBJECT

public:
    explicit EncoderQuery(QObject* parent = nullptr);
    // A listing still running is killed.
    ~EncoderQuery() override;

    void start(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout);

signals:
    void answered(const QString& output);

private:
    void answer(const QString& output);

    QProcess* m_process;
    QTimer* m_timer;
    bool m_answered = false;
};
