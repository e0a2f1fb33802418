#include "ScreenRecorder.h"

#include "EncoderOutput.h"
#include "EncoderQuery.h"
#include "FramePipe.h"
#include "GifWriter.h"
#include "capture/ScreenCapture.h"
#include "platform/ScreenSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <locale.h>

Q_LOGGING_CATEGORY(lcRecorder, "lumetra.recorder", QtWarningMsg)

namespace {

const QString KilledReason = QStringLiteral("The encoder did not stop; it was ended.");

} // namespace

ScreenRecorder::ScreenRecorder(QObject* parent) : QObject(parent)
{
    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    connect(m_frameTimer, &QTimer::timeout, this, &ScreenRecorder::copyFrame);
    m_stopTimer = new QTimer(this);
    m_stopTimer->setSingleShot(true);
    // Each request to end gets all of its grace: a coarse timer may end it a twentieth early.
    m_stopTimer->setTimerType(Qt::PreciseTimer);
    connect(m_stopTimer, &QTimer::timeout, this, &ScreenRecorder::escalateStop);
}

ScreenRecorder::~ScreenRecorder()
{
    // Whatever ends the program, the file is finished as far as the encoder lets it be.
    stopAndWait();
    // The encoder first: the frame writer may wait for it to read.
    m_encoder.reset();
    m_frames.reset();
}

QString ScreenRecorder::findEncoder()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/ffmpeg");
    const QFileInfo file(beside);
    if (file.isFile() && file.isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

int ScreenRecorder::evenSize(int size)
{
    return std::max(2, int(std::nearbyint(size / 2.0)) * 2);
}

QHash<QString, QString>& ScreenRecorder::encoderListings()
{
    static QHash<QString, QString> listings;
    return listings;
}

void ScreenRecorder::start(ScreenCapture& capture, const ScreenFeed& feed, AreaSource rect)
{
    m_capture = &capture;
    m_stream = feed.stream.get();
    m_grabInput = feed.encoderInput;
    // A GIF's encoder is ended by the end of its frames, never by "q", which would cut off the palette it
    // gathers: its frames always come through the pipe.
    if (m_options.format == RecordingFormat::Gif)
        m_grabInput.clear();
    m_region = nullptr;
    if (m_grabInput.isEmpty()) {
        // The pointer is painted by the frame copy, not by the encoder.
        capture.setShowCursor(m_options.pointer);
        m_region = rect ? std::move(rect) : [area = feed.area] { return area; };
        // Frames in the screen's own pixels (a scaled Wayland output's device pixels).
        const QSize pixels = capture.screen().pixelSizeOf(m_region());
        m_frameSize = QSize(evenSize(pixels.width()), evenSize(pixels.height()));
        // The grid the frame was sized on, asked once: on Wayland each asking is a round trip.
        m_monitors = capture.screen().monitors();
    }
    m_recordedTime = QStringLiteral("00:00:00.00");
    m_running = true;
    m_failure.clear();
    m_lastLine.clear();
    m_errorLine.clear();
    m_stopLevel = -1;
    m_programEnding = false;
    m_gif.reset();
    m_audioSource.clear();
    m_audioAsked = !m_options.audio || m_options.format == RecordingFormat::Gif;
    m_firmStop = false;
    m_endPending = false;
    try {
        if (m_region) {
            m_frames = std::make_unique<FramePipe>();
            if (!m_frames->open(m_frameSize))
                throw Exception(QStringLiteral("The frames could not be handed to the encoder."));
        }
        startWhenKnown();
    } catch (...) {
        dropStart();
        m_running = false;
        throw;
    }
}

void ScreenRecorder::dropStart()
{
    m_query.reset();
    // The encoder before its frames: it may have started, and its end must not be told.
    m_encoder.reset();
    m_frames.reset();
}

void ScreenRecorder::startWhenKnown()
{
    // What the encoder must be asked first, it is asked without blocking: a sound server that hangs
    // would otherwise hold the whole program.
    if (m_options.format == RecordingFormat::Gif && !encoderListings().contains(m_options.encoder)) {
        ask({ QStringLiteral("-hide_banner"), QStringLiteral("-encoders") },
            [this](const QString& listing) { encoderListings().insert(m_options.encoder, listing); });
        return;
    }
    if (!m_audioAsked) {
        ask({ QStringLiteral("-hide_banner"), QStringLiteral("-sources"), QStringLiteral("pulse") },
            [this](const QString& listing) {
                m_audioAsked = true;
                m_audioSource = parseSources(listing);
            });
        return;
    }
    startEncoder();
    emit started();
    emit timeChanged(m_recordedTime.left(8));
}

void ScreenRecorder::ask(const QStringList& arguments, std::function<void(const QString&)> take)
{
    m_query = std::make_unique<EncoderQuery>();
    connect(
        m_query.get(), &EncoderQuery::answered, this, [this, take = std::move(take)](const QString& listing) {
            m_query.release()->deleteLater();
            take(listing);
            // Nothing may throw into the event loop: an encoder that cannot start ends the recording.
            try {
                startWhenKnown();
            } catch (const std::exception& error) {
                dropStart();
                end(QString::fromUtf8(error.what()), true);
            }
        });
    m_query->start(m_options.encoder, arguments, m_options.queryTimeout);
}

void ScreenRecorder::startEncoder()
{
    EncoderInput input;
    input.limitMinutes = m_options.limitMinutes;
    input.output = m_options.output;
    input.format = m_options.format;
    input.gifFramesPerSecond = m_options.gifFramesPerSecond;
    input.gifWidth = m_options.gifWidth;
    if (m_options.format == RecordingFormat::Gif) {
        const GifWriter::Files files = GifWriter::filesFor(m_options.output);
        input.gifFrames = files.frames;
        input.gifPalette = files.palette;
        input.gifFramesInH264
            = encoderListings().value(m_options.encoder).contains(QStringLiteral(" libx264rgb "));
    }
    if (m_frames) {
        input.frameSize = m_frameSize;
        input.frameDescriptor = m_frames->childDescriptor();
    } else {
        input.grabInput = m_grabInput;
    }
    input.audioSource = m_audioSource;

    m_encoder = std::make_unique<ProcessRunner>();
    m_encoder->setLineHandler([this](const QString& line, OutputType type) { onEncoderLine(line, type); });
    m_encoder->setEndHandler([this] { onEncoderEnded(); });
    if (m_frames)
        m_encoder->setInheritedDescriptors({ m_frames->childDescriptor() });
    m_encoder->setProgram(m_options.encoder, encoderArguments(input));
    m_encoder->start();
    if (m_frames) {
        m_frames->childStarted();
        m_clock.start();
        m_framesDue = 0;
        copyFrame();
    }
}

void ScreenRecorder::copyFrame()
{
    if (!m_capture || !m_region || !m_frames)
        return;
    // Every frame the clock has passed is written, the last one copied standing in for any missed: the
    // video lasts as long as the recording, whatever the timer's delays.
    const qint64 due = m_clock.nsecsElapsed() * framesPerSecond() / 1000000000 + 1;
    const int count = int(due - m_framesDue);
    if (count > 0) {
        m_framesDue = due;
        const qint64 copyStart = m_clock.nsecsElapsed();
        // A stream that sent nothing new since the last copy: the last frame again, without a copy. While
        // the encoder is behind, the stream's next picture waits for a buffer rather than being lost.
        QImage* frame = m_frames->hasFreeBuffer() && (!m_stream || m_stream->nextFrame())
            ? m_frames->acquire()
            : nullptr;
        if (frame) {
            // A rectangle larger than the frame (an odd side rounded down) loses its last column or row;
            // a smaller one leaves the rest black.
            const QRect rect = m_region();
            const qreal scale = m_capture->screen().scaleOf(rect);
            const QSize fits = frame->size() / scale;
            const QRect copied(rect.topLeft(), rect.size().boundedTo(fits));
            if (copied.size() != fits)
                frame->fill(Qt::black);
            const bool copiedWell
                = m_stream ? copyStreamed(*frame, copied) : m_capture->grabInto(Canvas { *frame }, copied);
            if (!copiedWell)
                qCDebug(lcRecorder) << "the screen could not be read; the frame shows the last picture";
            m_frames->submit(frame, count);
        } else {
            m_frames->repeat(count);
        }
        // Read by bench/recording.py: when each frame was taken and how long its copy took.
        qCDebug(lcRecorder, "frame %lld at %lld us, copied in %lld us", due, copyStart / 1000,
            (m_clock.nsecsElapsed() - copyStart) / 1000);
    }
    const qint64 next = m_framesDue * 1000000000 / framesPerSecond();
    m_frameTimer->start(int(std::max<qint64>(1, (next - m_clock.nsecsElapsed() + 999999) / 1000000)));
}

bool ScreenRecorder::copyStreamed(QImage& canvas, const QRect& area) const
{
    const QImage picture = m_stream->frame();
    if (picture.isNull())
        return false;
    // The stream is one monitor, in its own pixels; the frame is on the grid of the finest monitor the area
    // touches (as its size was), where the other monitors' parts stay black.
    Monitor streamed;
    streamed.geometry = m_stream->area().isEmpty() ? QRect(QPoint(), picture.size()) : m_stream->area();
    streamed.pixels = picture.size();
    streamed.scale = qreal(picture.width()) / std::max(1, streamed.geometry.width());
    QList<Monitor> monitors = m_monitors;
    monitors.removeIf(
        [&streamed](const Monitor& monitor) { return monitor.geometry.intersects(streamed.geometry); });
    QList<QImage> pictures(monitors.size());
    monitors.append(streamed);
    pictures.append(picture);
    canvas.fill(Qt::black);
    paintFromMonitors(canvas, area, monitors, pictures);
    return true;
}

void ScreenRecorder::onEncoderLine(const QString& line, OutputType type)
{
    const QString time = progressTime(line);
    if (!time.isEmpty()) {
        const bool newSecond = time.left(8) != m_recordedTime.left(8);
        m_recordedTime = time;
        if (newSecond)
            emit timeChanged(time.left(8));
    } else if (type == OutputType::EntireLine) {
        // Statistics and "Conversion failed!" may follow the reason of a failure: a failed system call is
        // the reason, else the last other line.
        const QString text = line.trimmed();
        if (endsInSystemError(text))
            m_errorLine = text;
        else if (!text.isEmpty() && text != QLatin1String("Conversion failed!"))
            m_lastLine = text;
    }
    if (m_options.log)
        appendLog(line);
}

void ScreenRecorder::onEncoderEnded()
{
    m_frameTimer->stop();
    m_stopTimer->stop();
    if (m_frames)
        m_frames->abandon();
    const bool notStarted = m_encoder->endStatus() == ProcessRunner::EndStatus::StartError;
    if (notStarted)
        m_failure = m_encoder->startError();
    if (m_encoder->endStatus() == ProcessRunner::EndStatus::Exited)
        m_failure = endFailure();
    if (m_options.format == RecordingFormat::Gif && !notStarted) {
        if (m_failure.isEmpty() && !m_programEnding) {
            makeGif();
            return;
        }
        const GifWriter::Files files = GifWriter::filesFor(m_options.output);
        m_failure = GifWriter::keepFrames(
            files, m_failure.isEmpty() ? QStringLiteral("the program ended first") : m_failure);
    }
    end(m_failure, notStarted);
}

QString ScreenRecorder::endFailure() const
{
    const bool gif = m_options.format == RecordingFormat::Gif;
    QFile file(gif ? GifWriter::filesFor(m_options.output).frames : m_options.output);
    const bool playable = file.open(QIODevice::ReadOnly)
        && (m_options.format == RecordingFormat::Mp4 ? isPlayableMp4(file) : isPlayableMatroska(file));
    if (m_stopLevel >= Killed || (!playable && m_stopLevel > 0))
        return KilledReason;
    // A write that failed (a full disk, a folder gone): the file ends there, whatever the exit code.
    if (!m_errorLine.isEmpty())
        return m_errorLine;
    if (playable)
        return {};
    return !m_lastLine.isEmpty()
        ? m_lastLine
        : QStringLiteral("ffmpeg ended with exit code %1 and wrote no video.").arg(m_encoder->exitCode());
}

void ScreenRecorder::makeGif()
{
    // Its owner closes the stream now.
    m_stream = nullptr;
    emit capturingEnded();
    m_gif = std::make_unique<GifWriter>(GifWriter::filesFor(m_options.output));
    connect(m_gif.get(), &GifWriter::finished, this, [this](const QString& failure) { end(failure, false); });
    m_gif->start(m_options.encoder, [this](const QString& line) {
        if (m_options.log)
            appendLog(line);
    });
}

void ScreenRecorder::end(const QString& failure, bool notStarted)
{
    m_failure = failure;
    m_running = false;
    emit finished(m_failure, notStarted);
}

void ScreenRecorder::appendLog(const QString& line)
{
    const QString folder = m_options.logFolder ? m_options.logFolder() : QString();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    // No line end: the log holds the encoder's output as the program saw it, lines run together.
    QFile log(QDir(folder).filePath(QStringLiteral("ffmpeg.log")));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line.toUtf8());
}
