#include "EncoderQuery.h"

#include <utility>

EncoderQuery::EncoderQuery(QObject* parent) : QObject(parent)
{
    m_runner.setLineHandler([this](const QString& line, OutputType type) {
        m_output += line;
        if (type == OutputType::EntireLine)
            m_output += QLatin1Char('\n');
    });
    m_runner.setEndHandler([this] { answer(m_output); });
    // A sound server that does not answer must not hold the recording for long.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_runner.kill();
        answer({});
    });
}

void EncoderQuery::start(
    const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    m_runner.setProgram(program, arguments);
    m_runner.start();
    m_timer.start(timeout);
}

void EncoderQuery::answer(const QString& output)
{
    if (std::exchange(m_answered, true))
        return;
    m_timer.stop();
    emit answered(output);
}
