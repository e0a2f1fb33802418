#include "EncoderQuery.h"

#include <QProcess>
#include <QTimer>

#include <utility>

EncoderQuery::EncoderQuery(QObject* parent)
    : QObject(parent), m_process(new QProcess(this)), m_timer(new QTimer(this))
{
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(
        m_process, &QProcess::finished, this, [this] { answer(QString::fromUtf8(m_process->readAll())); });
    // A program that cannot start is told from within QProcess::start(): the answer waits for the event loop.
    connect(
        m_process, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                answer({});
        },
        Qt::QueuedConnection);
    // A sound server that does not answer must not hold the recording for long.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_process->kill();
        answer({});
    });
}

EncoderQuery::~EncoderQuery()
{
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

void EncoderQuery::start(
    const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    m_timer->start(timeout);
    m_process->start(program, arguments);
}

void EncoderQuery::answer(const QString& output)
{
    if (std::exchange(m_answered, true))
        return;
    m_timer->stop();
    emit answered(output);
}
