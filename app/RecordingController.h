#pragma once

#include "capture/RecordingControl.h"
#include "recording/ScreenRecorder.h"

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>

class ScreenCapture;
class ScreenSource;
struct ScreenFeed;

// One screen recording at a time, started and stopped by the capture command. It asks the screen for what
// to record from (where the desktop streams a monitor, it may ask the user which, once: its leave is kept),
// and holds that feed until the recording has ended, whatever ended it (a stop, the time limit, the
// desktop's own stop button, a failure).
class RecordingController final : public QObject, public RecordingControl
{
    Q_OBJECT

public:
    explicit RecordingController(ScreenSource& screen, QObject* parent = nullptr);
    ~RecordingController() override;

    // Records the rectangle `area` gives at every frame, through `capture`; an empty function records the
    // monitor under the pointer. Blocks while the desktop asks the user. False when the user cancelled the
    // desktop's question; throws an Exception with the reason when the recording cannot start. Nothing runs
    // then.
    bool start(const ScreenRecorder::Options& options, ScreenCapture& capture, std::function<QRect()> area);
    bool isRecording() const override;
    // Asks the encoder to finish; `finished` follows once it has written the file.
    void stopRecording() override;
    // The session is ending: finishes the file, waiting a few seconds at most.
    void finishNow();

signals:
    // The elapsed time, "hh:mm:ss", while the recording runs.
    void timeChanged(const QString& time);
    // The recording has ended; `failure` says why no playable file came of it, empty when all went well;
    // `notStarted` when the encoder could not even start.
    void finished(const QString& failure, bool notStarted);

private:
    void onRecorderFinished(const QString& failure, bool notStarted);
    // Lets the feed go: the one place where a recording's stream closes.
    void closeFeed();

    ScreenSource& m_screen;
    std::unique_ptr<ScreenFeed> m_feed;
    std::unique_ptr<ScreenRecorder> m_recorder;
    // The last recorder, kept until the next start: it may still be on the call stack that ended it.
    std::unique_ptr<ScreenRecorder> m_ended;
};
