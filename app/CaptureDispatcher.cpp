#include "CaptureDispatcher.h"

#include "RecordingController.h"
#include "UserMessages.h"
#include "capture/CaptureSource.h"
#include "capture/ColorSource.h"
#include "capture/ScreenCapture.h"
#include "capture/SourceTable.h"
#include "editor/EditorWindow.h"
#include "platform/SoundPlayer.h"
#include "support/Exception.h"
#include "support/Translation.h"
#include "targets/Target.h"
#include "targets/Targets.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <malloc.h>

Q_LOGGING_CATEGORY(lcCapture, "lumetra.capture", QtWarningMsg)

namespace {

// The countdown's display goes this long before the picture is taken, so that it is not in the picture.
constexpr qint64 CountdownGoneMs = 150;

QString reasonOf(const std::exception& error)
{
    const auto own = dynamic_cast<const Exception*>(&error);
    return own ? own->message() : QString::fromLocal8Bit(error.what());
}

} // namespace

CaptureDispatcher::CaptureDispatcher(SourceTable& sources, TargetTable& targets, ScreenCapture& engine,
    RecordingController& recording, SoundPlayer& sound, SaveDialog& saveDialog, UserMessages& messages)
    : m_sources(sources)
    , m_targets(targets)
    , m_engine(engine)
    , m_recording(recording)
    , m_sound(sound)
    , m_saveDialog(saveDialog)
    , m_messages(messages)
    , m_rest(new QTimer(this))
    , m_countdown(new QTimer(this))
{
    m_rest->setSingleShot(true);
    m_rest->setInterval(1000);
    connect(m_rest, &QTimer::timeout, this, &CaptureDispatcher::onRestTimeout);
    m_countdown->setInterval(50);
    m_countdown->setTimerType(Qt::PreciseTimer);
    connect(m_countdown, &QTimer::timeout, this, &CaptureDispatcher::onCountdownTick);
    connect(&m_recording, &RecordingController::timeChanged, this, [this](const QString& time) {
        emit recordingTimeChanged(time);
        if (m_recordedSource)
            m_recordedSource->showRecordingTime(time, true);
    });
    connect(&m_recording, &RecordingController::finished, this, &CaptureDispatcher::onRecordingFinished);
}

// The targets' work (an upload, a recognition, the floating windows) ends with them, unheard.
CaptureDispatcher::~CaptureDispatcher() = default;

void CaptureDispatcher::start(const CaptureRequest& request, Asker asker, Finished finished)
{
    Pending pending { request, asker, std::move(finished) };
    // Requests can arrive while the start-up shows a message, before the program is ready for them.
    if (!m_accepting)
        return refuse(pending, InstanceProtocol::Busy, QStringLiteral("Lumetra is still starting."));
    const bool byUser = asker == Asker::User;
    CaptureSource* source = m_sources.at(request.source);
    Target* target = m_targets.at(request.target);
    // A colour goes nowhere but the colour list, whatever the target. Each refusal is answered before the
    // user's box about it shows.
    // A file has no source: what the source could give does not matter.
    if (source && target && request.file.isEmpty() && request.source != SourceIndex::ColorPicker
        && ((target->records() && !source->recordable())
            || (target->needsScreenPlace() && !source->hasScreenPlace()))) {
        refuse(pending, InstanceProtocol::Invalid,
            QStringLiteral("The %1 source cannot go to the %2 target.").arg(source->name(), target->name()));
        if (byUser)
            m_messages.show(
                MessageIcon::Information, translateText(QStringLiteral("지원하지 않는 캡쳐영역입니다.")));
        return;
    }
    if (target && target->records() && m_state == State::Recording) {
        // The same command again stops the recording; a script hears of it once the file is finished.
        answerUser(pending);
        if (pending.finished)
            m_stopRequests.push_back(std::move(pending.finished));
        m_recording.stopRecording();
        return;
    }
    // An editor still open (after a delivery that failed) keeps its picture: one at a time.
    if (m_state != State::Idle || m_editor)
        return refuse(pending, InstanceProtocol::Busy, QStringLiteral("Another capture is under way."));
    if (const auto problem = target ? target->problemFor(request) : std::nullopt) {
        refuse(pending, InstanceProtocol::Unavailable,
            QStringLiteral("The %1 target cannot work here: %2").arg(target->name(), problem->text));
        // The encoder may have gone since the target was chosen; the image store's address can be given now.
        if (byUser && (target->records() || problem->asksForAddress))
            emit targetUnavailable(request.target);
        else if (byUser)
            m_messages.showUnavailable(*problem);
        return;
    }
    const QString reason = source && request.file.isEmpty() ? source->unavailableReason() : QString();
    if (!reason.isEmpty()) {
        return refuse(pending, InstanceProtocol::Unavailable,
            QStringLiteral("The %1 source cannot work on this desktop: %2").arg(source->name(), reason));
    }
    if (request.delay.count() > 0)
        countDown(std::move(pending));
    else
        run(std::move(pending));
}

void CaptureDispatcher::refuse(const Pending& pending, InstanceProtocol::Status status, const QString& reason)
{
    if (pending.finished)
        pending.finished(CaptureOutcome::failed(status, reason));
}

void CaptureDispatcher::finish(Pending& pending, const CaptureOutcome& outcome)
{
    if (pending.editor && outcome.status == InstanceProtocol::Done)
        pending.editor->closeDelivered();
    // Answered before any box: a command must not wait for the user to close one.
    if (const Finished finished = std::exchange(pending.finished, nullptr))
        finished(outcome);
    if (outcome.status == InstanceProtocol::Failed && pending.asker == Asker::User)
        m_messages.showCaptureFailed(outcome.text);
    m_state = State::Idle;
}

void CaptureDispatcher::answerUser(Pending& pending)
{
    if (pending.asker != Asker::User)
        return;
    if (const Finished finished = std::exchange(pending.finished, nullptr))
        finished(CaptureOutcome::done());
}

void CaptureDispatcher::countDown(Pending pending)
{
    m_state = State::CountingDown;
    m_waiting = std::move(pending);
    m_secondsShown = -1;
    m_counted.start();
    m_countdown->start();
    onCountdownTick();
}

void CaptureDispatcher::onCountdownTick()
{
    const qint64 remaining = m_waiting.request.delay.count() - m_counted.elapsed();
    const int seconds = remaining <= CountdownGoneMs ? 0 : int((remaining + 999) / 1000);
    if (seconds != m_secondsShown) {
        m_secondsShown = seconds;
        emit countdownChanged(seconds);
    }
    if (remaining > 0)
        return;
    m_countdown->stop();
    run(std::exchange(m_waiting, {}));
}

void CaptureDispatcher::cancelCountdown()
{
    if (m_state != State::CountingDown)
        return;
    m_countdown->stop();
    Pending cancelled = std::exchange(m_waiting, {});
    m_state = State::Idle;
    refuse(cancelled, InstanceProtocol::Cancelled, QStringLiteral("The countdown was cancelled."));
    if (m_secondsShown != 0)
        emit countdownChanged(0);
}

void CaptureDispatcher::run(Pending pending)
{
    const Target* target = m_targets.at(pending.request.target);
    if (target && target->records()) {
        startRecording(std::move(pending));
        return;
    }
    capture(std::move(pending));
    m_rest->start();
}

void CaptureDispatcher::capture(Pending pending)
{
    m_state = State::Capturing;
    const CaptureRequest& request = pending.request;
    CaptureSource* source = m_sources.at(request.source);
    Target* target = m_targets.at(request.target);
    const TakeOptions options = takeOptions(request, target);
    QElapsedTimer timer;
    timer.start();
    // With no source chosen (a stored index outside the list) the target gets an empty picture.
    Taken taken(Taken::Kind::Picture);
    try {
        if (!request.file.isEmpty()) {
            taken.shot.bitmap = openPicture(request.file);
            // A floating window shows it in the middle of the main monitor.
            const QList<Monitor> monitors = m_engine.screen().monitors();
            const auto primary = std::find_if(
                monitors.begin(), monitors.end(), [](const Monitor& monitor) { return monitor.primary; });
            const QRect screen = primary != monitors.end() ? primary->geometry : QRect(0, 0, 1, 1);
            taken.shot.rect = QRect(QPoint(), taken.shot.bitmap.size());
            taken.shot.rect.moveCenter(screen.center());
        } else if (source)
            taken = source->take(options);
    } catch (const std::exception& error) {
        finish(pending, CaptureOutcome::failed(InstanceProtocol::Failed, reasonOf(error)));
        return;
    }
    if (!taken.notice.isEmpty())
        emit noticeGiven(taken.notice);
    switch (taken.kind) {
    case Taken::Kind::Cancelled:
        finish(pending,
            CaptureOutcome::failed(
                InstanceProtocol::Cancelled, QStringLiteral("The capture was cancelled.")));
        return;
    case Taken::Kind::Colour:
        emit colorTaken(taken.colour);
        finish(pending, CaptureOutcome::done(ColorSource::codeOf(taken.colour)));
        return;
    case Taken::Kind::WrittenInBands:
        playSound(request, Setting::SoundAfter);
        finish(pending, CaptureOutcome::done(taken.file));
        return;
    case Taken::Kind::Picture:
        break;
    }
    if (!target) {
        finish(pending, CaptureOutcome::done());
        return;
    }
    qCDebug(lcCapture) << "took" << taken.shot.bitmap.size() << "in" << timer.nsecsElapsed() / 1000 << "us";
    if (taken.toClipboard) {
        pending.request.target = SaveTarget::Clipboard;
        target = m_targets.at(SaveTarget::Clipboard);
    }
    if (request.edit && !taken.markedUp)
        edit(std::move(pending), taken.shot);
    else
        deliver(std::move(pending), *target, taken.shot);
}

void CaptureDispatcher::deliver(Pending pending, Target& target, Shot& shot)
{
    m_state = State::Delivering;
    const bool soundOnHandOver = target.soundsOnHandOver();
    // Kept before the target takes the bitmap over (the text target lets it go), for the history.
    if (pending.request.keepInHistory)
        pending.going = { shot.bitmap, shot.markup, {}, target.name(), {}, {} };
    // Kept until the target is done: that may be before deliver returns, or long after.
    auto kept = std::make_shared<Pending>(std::move(pending));
    try {
        target.deliver(kept->request, shot, [this, kept, soundOnHandOver](const Delivered& delivered) {
            onDelivered(*kept, soundOnHandOver, delivered);
        });
    } catch (const std::exception& error) {
        finish(*kept, CaptureOutcome::failed(InstanceProtocol::Failed, reasonOf(error)));
        return;
    }
    if (soundOnHandOver)
        playSound(kept->request, Setting::SoundAfter);
    answerUser(*kept);
}

void CaptureDispatcher::onDelivered(Pending& pending, bool soundPlayed, const Delivered& delivered)
{
    if (delivered.failure.isEmpty()) {
        if (!soundPlayed)
            playSound(pending.request, Setting::SoundAfter);
        if (!pending.going.picture.isNull()) {
            DeliveredPicture going = std::exchange(pending.going, {});
            const CaptureSource* source = m_sources.at(pending.request.source);
            going.source = pending.request.file.isEmpty() && source ? source->name() : QStringLiteral("file");
            going.destination = !delivered.file.isEmpty() ? delivered.file : delivered.address;
            going.deletionAddress = delivered.deletionAddress;
            emit pictureDelivered(going);
        }
        qCDebug(lcCapture) << "delivered" << delivered.file;
        finish(pending, CaptureOutcome::done(delivered.file));
        return;
    }
    if (delivered.notice.isEmpty()) {
        finish(pending, CaptureOutcome::failed(InstanceProtocol::Failed, delivered.failure));
        return;
    }
    // The target words the failure itself; for the user the capture ends as any other.
    if (!soundPlayed)
        playSound(pending.request, Setting::SoundAfter);
    if (const Finished finished = std::exchange(pending.finished, nullptr))
        finished(CaptureOutcome::failed(InstanceProtocol::Failed, delivered.failure));
    if (pending.asker == Asker::User)
        m_messages.show(delivered.noticeIcon, delivered.notice);
    m_state = State::Idle;
}

void CaptureDispatcher::startRecording(Pending pending)
{
    m_state = State::StartingRecording;
    emit recordingStarted();
    const CaptureRequest& request = pending.request;
    CaptureSource* source = m_sources.at(request.source);
    ScreenRecorder::Options options;
    options.encoder = ScreenRecorder::findEncoder();
    options.audio = request.recordAudio;
    options.pointer = request.pointer;
    options.log = request.encoderLog;
    options.limitMinutes = request.recordLimitMinutes;
    options.format = request.recordFormat;
    options.gifFramesPerSecond = request.gifFramesPerSecond;
    options.gifWidth = request.gifWidth;
    options.logFolder = [folder = request.folder] { return folder; };
    bool started = false;
    try {
        options.output = request.fileName(extensionOf(request.recordFormat));
        started = m_recording.start(
            options, m_engine, source ? source->recordedArea() : std::function<QRect()>());
    } catch (const std::exception& error) {
        emit recordingEnded();
        finish(pending, CaptureOutcome::failed(InstanceProtocol::Failed, reasonOf(error)));
        return;
    }
    if (!started) {
        // The user said no to the desktop's question which monitor to record.
        emit recordingEnded();
        const Asker asker = pending.asker;
        finish(pending,
            CaptureOutcome::failed(
                InstanceProtocol::Cancelled, QStringLiteral("The recording was cancelled.")));
        if (asker == Asker::User)
            m_messages.showCaptureFailed(QStringLiteral("The desktop did not let the screen be recorded."));
        return;
    }
    m_state = State::Recording;
    m_recordingAsker = pending.asker;
    m_recordedSource = source;
    m_recordingFile = options.output;
    if (const Finished finished = std::exchange(pending.finished, nullptr))
        finished(CaptureOutcome::done(m_recordingFile));
}

void CaptureDispatcher::onRecordingFinished(const QString& failure, bool notStarted)
{
    if (m_recordedSource)
        m_recordedSource->showRecordingTime(QStringLiteral("00:00:00"), false);
    m_recordedSource = nullptr;
    emit recordingEnded();
    m_state = State::Idle;
    const CaptureOutcome outcome = failure.isEmpty()
        ? CaptureOutcome::done(m_recordingFile)
        : CaptureOutcome::failed(InstanceProtocol::Failed, failure);
    for (const Finished& finished : std::exchange(m_stopRequests, {}))
        finished(outcome);
    // An encoder that failed early would otherwise leave the user believing a file was written.
    if (m_recordingAsker == Asker::Script)
        return;
    if (notStarted)
        m_messages.showStartError(failure);
    else if (!failure.isEmpty())
        m_messages.showCaptureFailed(failure);
}

void CaptureDispatcher::playSound(const CaptureRequest& request, int when)
{
    if (request.sound != when)
        return;
    static const QByteArray wave = [] {
        QFile file(QStringLiteral(":/sound/capture.wav"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    if (!wave.isEmpty())
        m_sound.play(wave);
}

void CaptureDispatcher::onRestTimeout()
{
    // Captures in quick succession reuse the screen's shared segment and the encoder's buffers; once the
    // program rests, they go: the segment, and the free pages the allocator keeps.
    if (m_state != State::Idle) {
        m_rest->start();
        return;
    }
    m_engine.screen().releaseMemory();
    malloc_trim(0);
}
