#include "RecordingController.h"

#include "platform/ScreenSource.h"
#include "support/Exception.h"
#include "support/SettingsStore.h"

RecordingController::RecordingController(ScreenSource& screen, QObject* parent)
    : QObject(parent), m_screen(screen)
{ }

RecordingController::~RecordingController()
{
    // The recorder finishes its file as it goes, and reads the feed until then.
    m_recorder.reset();
    m_ended.reset();
}

bool RecordingController::start(
    const ScreenRecorder::Options& options, ScreenCapture& capture, std::function<QRect()> area)
{
    m_ended.reset();
    FeedRequest request;
    request.wanted = area ? area() : QRect();
    request.pointer = options.pointer;
    request.restoreToken = SettingsStore().read(Setting::ScreencastToken);
    DesktopAnswer<ScreenFeed> answer = m_screen.openFeed(request);
    if (answer.status == DesktopAnswer<ScreenFeed>::Status::Cancelled)
        return false;
    if (answer.status == DesktopAnswer<ScreenFeed>::Status::Refused) {
        throw Exception(answer.reason.isEmpty()
                ? QStringLiteral("The desktop did not let the screen be recorded.")
                : answer.reason);
    }
    m_feed = std::make_unique<ScreenFeed>(std::move(answer.value));
    if (!m_feed->restoreToken.isEmpty() && m_feed->restoreToken != request.restoreToken)
        SettingsStore().write(Setting::ScreencastToken, m_feed->restoreToken);
    // The desktop's own stop button ends the recording as a stop command does.
    if (m_feed->stream)
        m_feed->stream->setEndedHandler([this] { stopRecording(); });
    auto recorder = std::make_unique<ScreenRecorder>();
    recorder->setOptions(options);
    connect(recorder.get(), &ScreenRecorder::timeChanged, this, &RecordingController::timeChanged);
    connect(recorder.get(), &ScreenRecorder::finished, this, &RecordingController::onRecorderFinished);
    // The desktop stops showing that the screen is shared while the GIF is made.
    connect(recorder.get(), &ScreenRecorder::capturingEnded, this, &RecordingController::closeFeed);
    try {
        recorder->start(capture, *m_feed, std::move(area));
    } catch (...) {
        closeFeed();
        throw;
    }
    m_recorder = std::move(recorder);
    return true;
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
    // The session ends: the file is finished within a second, whatever the encoder still has queued.
    if (m_recorder)
        m_recorder->stopAndWait(std::chrono::milliseconds(600));
}

void RecordingController::onRecorderFinished(const QString& failure, bool notStarted)
{
    m_ended = std::move(m_recorder);
    closeFeed();
    emit finished(failure, notStarted);
}

void RecordingController::closeFeed()
{
    m_feed.reset();
}
