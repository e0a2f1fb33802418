#pragma once

#include "ProcessRunner.h"
#include "RecordingFormat.h"
#include "platform/ScreenSource.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

class EncoderQuery;
class FrameStream;
class GifWriter;
class QTimer;
class ScreenCapture;
class FramePipe;
struct ScreenFeed;

// The screen rectangle to record, asked for anew at every frame.
using AreaSource = std::function<QRect()>;

// What one run of the encoder records, from which the argument vector is built.
struct EncoderInput
{
    RecordingFormat format = RecordingFormat::Mp4;
    // A GIF's frame rate and widest width; the frames and the palette its first run writes.
    int gifFramesPerSecond = 15;
    int gifWidth = 960;
    QString gifFrames;
    QString gifPalette;
    // The frames as lossless H.264 where the encoder has libx264, else as FFV1, which every build has.
    bool gifFramesInH264 = true;
    // The PulseAudio source to record; empty for no sound. A GIF has none.
    QString audioSource;
    // The encoder's own input options for a monitor it reads itself (the screen's feed gives them).
    QStringList grabInput;
    // Otherwise (when `frameSize` is not empty): raw frames of this size on this inherited descriptor.
    QSize frameSize;
    int frameDescriptor = -1;
    // Minutes; 0 for no limit.
    int limitMinutes = 0;
    QString output;
};

// One screen recording to MP4, WebM or GIF through the encoder program ffmpeg, from what the screen feeds it:
// a monitor the encoder reads itself, or frames this program hands to the encoder on a pipe of its own 30
// times a second, taken from a stream of the desktop's pictures or copied from the screen. Follows the
// encoder's progress, optionally appends its output to "ffmpeg.log" in the save folder, and asks it to finish
// by typing "q". Everything runs on the user-interface thread except the writing of frames.
class ScreenRecorder : public QObject
{
    Q_OBJECT
public:
    explicit ScreenRecorder(QObject* parent = nullptr);
    ~ScreenRecorder() override;

    // The encoder: "ffmpeg" in the program's folder, else on PATH; empty when there is none.
    static QString findEncoder();

    struct Options
    {
        // The encoder program.
        QString encoder;
        QString output;
        RecordingFormat format = RecordingFormat::Mp4;
        int gifFramesPerSecond = 15;
        int gifWidth = 960;
        bool audio = false;
        bool pointer = true;
        // Appends the encoder's output to "ffmpeg.log" in `logFolder`.
        bool log = false;
        // Minutes of the recording limit; 0 for none.
        int limitMinutes = 0;
        // The folder of the log, asked for at every line.
        std::function<QString()> logFolder;
        // How long a stopping encoder gets after "q", after SIGINT and after SIGTERM before the next,
        // stronger request to end; SIGKILL comes last.
        std::chrono::milliseconds graceAfterQuit = std::chrono::seconds(3);
        std::chrono::milliseconds graceAfterInterrupt = std::chrono::seconds(2);
        std::chrono::milliseconds graceAfterTerminate = std::chrono::seconds(2);
        // How long the encoder gets to list its sound sources or its encoders before a recording starts
        // without them.
        std::chrono::milliseconds queryTimeout = std::chrono::seconds(5);
    };
    // Takes effect at the next start.
    void setOptions(Options options) { m_options = std::move(options); }
    const Options& options() const { return m_options; }

    bool isRunning() const { return m_running; }
    // The elapsed time as the encoder last reported it, "hh:mm:ss.cc".
    QString recordedTime() const { return m_recordedTime; }
    // Once the encoder has ended: why the file does not hold what was recorded (the encoder's error line,
    // that it had to be killed, or why it could not start); empty when the recording is fine or was never
    // started.
    QString failure() const { return m_failure; }

    // Records what `feed` gives: the monitor the encoder reads itself, or the rectangle `rect` gives (else
    // the feed's area) at every frame, from the feed's stream or copied through `capture` (whose pointer
    // setting follows the options). The stream stays the caller's and must outlive the recording. Throws an
    // Exception when there is no encoder or the frame pipe cannot be set up. Otherwise `started` follows:
    // within this call, or, where the encoder must first list its sound sources or its encoders, once it has
    // answered; and `finished` once the recording has ended (also when it is stopped before it started).
    void start(ScreenCapture& capture, const ScreenFeed& feed, AreaSource rect = {});
    // Asks the encoder to finish; isRunning() turns false once it has written the file and ended. An
    // encoder that does not end is asked ever more firmly (SIGINT, SIGTERM) and at last killed, so that a
    // stop always ends the recording.
    void stop();
    // The same, blocking this thread until the encoder has ended: for the program's own end, which waits
    // for nothing else; `grace` instead of the options' first one where that end has a deadline. Returns
    // whether it ended without being killed.
    bool stopAndWait(std::optional<std::chrono::milliseconds> grace = std::nullopt);

    // The encoder's arguments, in the order of its options.
    static QStringList encoderArguments(const EncoderInput& input);
    // A frame side made even: half of it rounded to nearest, halves to even, doubled.
    static int evenSize(int size);

signals:
    // The encoder runs.
    void started();
    // The screen is no longer read: a GIF is being made from what was recorded.
    void capturingEnded();
    // The elapsed time, "hh:mm:ss", each time the encoder reports a new second.
    void timeChanged(const QString& time);
    // The recording has ended, whatever ended it (a stop, the time limit, a failure, a stop before the
    // encoder started): `failure` says why no playable file came of it, empty when all went well;
    // `notStarted` when the encoder could not even start.
    void finished(const QString& failure, bool notStarted);

private:
    // The stop's next, firmer request to the encoder.
    void escalateStop();
    void stopWithin(std::chrono::milliseconds grace);
    void quitWhenFramesAreOut();
    // Starts the encoder once what it must be asked first is known.
    void startWhenKnown();
    void ask(const QStringList& arguments, std::function<void(const QString&)> take);
    // Lets go of what a recording that never got going holds: the question, an encoder, the frame pipe.
    void dropStart();
    // The encoders each encoder program lists, by program: asked once.
    static QHash<QString, QString>& encoderListings();
    void startEncoder();
    void copyFrame();
    // The part of the stream's current picture that `area` covers, at `scale`; false before its first.
    bool copyStreamed(QImage& canvas, const QRect& area) const;
    void onEncoderLine(const QString& line, OutputType type);
    void onEncoderEnded();
    // Why the file the encoder ended on is not a playable recording; empty when it is.
    QString endFailure() const;
    // The GIF from the frames and palette the recording left.
    void makeGif();
    void end(const QString& failure, bool notStarted);
    void appendLog(const QString& line);

    Options m_options;
    std::unique_ptr<ProcessRunner> m_encoder;
    // The second run of a GIF recording, once the first has ended well.
    std::unique_ptr<GifWriter> m_gif;
    ScreenCapture* m_capture = nullptr;
    FrameStream* m_stream = nullptr;
    QStringList m_grabInput;
    QTimer* m_frameTimer = nullptr;
    QString m_audioSource;
    bool m_audioAsked = true;
    // A stop came before the encoder started: its end is still to be told.
    bool m_endPending = false;
    // The question the encoder is asked before it starts.
    std::unique_ptr<EncoderQuery> m_query;
    // A stop with a deadline (the session's end): no more time for a slow encoder.
    bool m_firmStop = false;
    // The program ends: no time to make a GIF, whose frames are kept instead.
    bool m_programEnding = false;
    // Frames written when the stop last looked: more since then means the encoder is still taking them.
    qint64 m_writtenAtStop = 0;
    QString m_recordedTime;
    bool m_running = false;
    AreaSource m_region;

    // The region's frames: their size, their pipe and the recording's clock.
    static constexpr int FramesPerSecond = 30;
    // A GIF's frames come at its own, lower rate.
    int framesPerSecond() const
    {
        return m_options.format == RecordingFormat::Gif ? std::clamp(m_options.gifFramesPerSecond, 1, 30)
                                                        : FramesPerSecond;
    }
    // The firmer requests to end that follow an unheeded "q", in order.
    static constexpr int StopSignals[] = { SIGINT, SIGTERM, SIGKILL };
    static constexpr int Killed = int(std::size(StopSignals));

    QSize m_frameSize;
    QList<Monitor> m_monitors;
    std::unique_ptr<FramePipe> m_frames;
    QElapsedTimer m_clock;
    qint64 m_framesDue = 0;
    // The encoder's last line, and its last report of a failed system call.
    QString m_lastLine;
    QString m_errorLine;
    QString m_failure;

    // The stop under way: how many requests past "q" were sent (SIGINT, SIGTERM, SIGKILL), 0 before; -1 when
    // no stop was asked for.
    int m_stopLevel = -1;
    QTimer* m_stopTimer = nullptr;
};
