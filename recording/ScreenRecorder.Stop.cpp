#include "ScreenRecorder.h"

#include "EncoderQuery.h"
#include "FramePipe.h"
#include "GifWriter.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <utility>

// How a recording ends: the encoder asked to finish, then ever more firmly.

Q_DECLARE_LOGGING_CATEGORY(lcRecorder)

namespace {

const QString StoppedBeforeStart = QStringLiteral("The recording was stopped before it started.");

} // namespace

void ScreenRecorder::stop()
{
    stopWithin(m_options.graceAfterQuit);
}

void ScreenRecorder::stopWithin(std::chrono::milliseconds grace)
{
    m_frameTimer->stop();
    if (m_query) {
        // Told after stop() has returned, as any other end is, unless stopAndWait() tells it first.
        dropStart();
        m_endPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (std::exchange(m_endPending, false))
                    end(StoppedBeforeStart, false);
            },
            Qt::QueuedConnection);
        return;
    }
    if (!m_encoder || !m_encoder->isRunning() || m_stopLevel >= 0) {
        if (m_frames)
            m_frames->finish();
        return;
    }
    m_stopLevel = 0;
    if (m_frames) {
        // The end of the frames finishes the file, once those still queued (an encoder behind) are
        // written: a "q" would cut them from the video. They get the time they play for on top.
        grace += std::chrono::milliseconds(m_frames->framesQueued() * 1000 / framesPerSecond());
        m_writtenAtStop = m_frames->framesWritten();
        m_frames->finish();
        // The sound has no end of its own: "q" once the last frame is out.
        if (!m_audioSource.isEmpty())
            quitWhenFramesAreOut();
    } else {
        m_encoder->sendLine(QStringLiteral("q"), false);
    }
    m_stopTimer->start(grace);
}

void ScreenRecorder::escalateStop()
{
    if (!m_encoder || !m_encoder->isRunning() || m_stopLevel < 0 || m_stopLevel >= Killed)
        return;
    // An encoder still taking the queued frames is slow, not stuck: it gets more time while it takes them.
    if (m_stopLevel == 0 && !m_firmStop && m_frames && !m_frames->closed()
        && m_frames->framesWritten() > m_writtenAtStop) {
        m_writtenAtStop = m_frames->framesWritten();
        m_stopTimer->start(m_options.graceAfterQuit);
        return;
    }
    const int signal = StopSignals[m_stopLevel++];
    qCWarning(lcRecorder, "the encoder has not ended; sending it signal %d", signal);
    m_encoder->sendSignal(signal);
    const std::chrono::milliseconds grace[]
        = { m_options.graceAfterInterrupt, m_options.graceAfterTerminate };
    if (m_stopLevel < Killed)
        m_stopTimer->start(grace[m_stopLevel - 1]);
}

void ScreenRecorder::quitWhenFramesAreOut()
{
    if (!m_frames || !m_encoder || !m_encoder->isRunning())
        return;
    if (m_frames->closed())
        m_encoder->sendLine(QStringLiteral("q"), false);
    else
        QTimer::singleShot(20, this, &ScreenRecorder::quitWhenFramesAreOut);
}

bool ScreenRecorder::stopAndWait(std::optional<std::chrono::milliseconds> grace)
{
    m_programEnding = true;
    if (m_query || m_endPending) {
        dropStart();
        m_endPending = false;
        end(StoppedBeforeStart, false);
        return true;
    }
    if (m_gif && m_gif->isRunning()) {
        end(m_gif->abandon(), false);
        return true;
    }
    if (!m_encoder || !m_encoder->isRunning())
        return m_stopLevel < Killed;
    if (grace) {
        // A firm limit: the frames still queued get no extra time.
        m_firmStop = true;
        stopWithin(*grace);
        m_stopTimer->start(*grace);
    } else {
        stop();
    }
    // No timers run while this waits: with sound, the "q" goes here once the last frame is out.
    if (m_frames && !m_audioSource.isEmpty()) {
        while (!m_frames->closed() && m_encoder->isRunning() && m_stopTimer->remainingTime() > 0)
            m_encoder->waitForFinished(QDeadlineTimer(std::chrono::milliseconds(10)));
        if (m_frames->closed() && m_encoder->isRunning())
            m_encoder->sendLine(QStringLiteral("q"), false);
    }
    // This wait takes the steps itself, sleeping in the system in between.
    while (m_encoder->isRunning() && m_stopLevel < Killed) {
        const auto remaining = std::chrono::milliseconds(m_stopTimer->remainingTime());
        m_stopTimer->stop();
        if (m_encoder->waitForFinished(QDeadlineTimer(std::max(remaining, std::chrono::milliseconds(0)))))
            break;
        escalateStop();
    }
    m_stopTimer->stop();
    // A killed group ends at once; the runner's end still reaps it if the system is slower than this.
    if (m_encoder->isRunning())
        m_encoder->waitForFinished(QDeadlineTimer(std::chrono::seconds(1)));
    return m_stopLevel < Killed;
}
