#include "EncoderQuery.h"

#include <QProcess>
#include <QTimer>

#include <utility>

EncoderQuery::EncoderQuery(
    const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), m_process(new QProcess(this))
{
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(
        m_process, &QProcess::finished, this, [this] { answer(QString::fromUtf8(m_process->readAll())); });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer({});
    });
    // A sound server that does not answer must not hold the recording for long.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
        m_process->kill();
        answer({});
    });
    timer->start(timeout);
    m_process->start(program, arguments);
}

EncoderQuery::~EncoderQuery()
{
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

void EncoderQuery::answer(const QString& output)
{
    if (std::exchange(m_answered, true))
        return;
    emit answered(output);
}
