#include "RecordingController.h"

#include "platform/ScreenSource.h"
#include "support/SettingsStore.h"

#include <QTimer>

namespace {

const QString RestoreTokenKey = QStringLiteral("screencast_token");

} // namespace

RecordingController::RecordingController(ScreenSource& screen, MessageBoxes& messages, QObject* parent)
    : QObject(parent), m_screen(screen), m_messages(messages), m_ticks(new QTimer(this))
{
    m_ticks->setInterval(100);
    connect(m_ticks, &QTimer::timeout, this, &RecordingController::onTick);
}

RecordingController::~RecordingController() = default;

void RecordingController::start(
    const ScreenRecorder::Options& options, ScreenCapture& capture, std::function<QRect()> region)
{
    auto recorder = std::make_unique<ScreenRecorder>(m_screen, &m_messages);
    recorder->setOptions(options);
    try {
        if (region)
            recorder->start(capture, std::move(region));
        else
            recorder->start();
    } catch (...) {
        m_screen.closeFrameStream();
        throw;
    }
    m_recorder = std::move(recorder);
    m_ticks->start();
}

std::optional<QRect> RecordingController::openScreenStream(const QRect& wanted, bool pointer, QString* error)
{
    QString token = SettingsStore().readString(RestoreTokenKey, QString());
    // The desktop's own stop button ends the recording as a stop command does.
    const auto area = m_screen.openFrameStream(
        wanted, &token, pointer, [this] { stopRecording(); }, error);
    if (area && !token.isEmpty())
        SettingsStore().writeString(RestoreTokenKey, token);
    return area;
}

bool RecordingController::isRecording() const
{
    return m_recorder != nullptr;
}

void RecordingController::stopRecording()
{
    if (m_recorder)
        m_recorder->stop();
}

void RecordingController::finishNow()
{
    m_ticks->stop();
    if (m_recorder)
        m_recorder->stopAndWait();
    m_recorder.reset();
    m_screen.closeFrameStream();
}

void RecordingController::onTick()
{
    if (m_recorder && m_recorder->isRunning()) {
        emit timeChanged(m_recorder->recordedTime().left(8));
        return;
    }
    m_ticks->stop();
    const QString failure = m_recorder ? m_recorder->failure() : QString();
    m_recorder.reset();
    m_screen.closeFrameStream();
    emit ended(failure);
}
