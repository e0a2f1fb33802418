#pragma once

#include "CaptureOutcome.h"
#include "editor/MarkupFile.h"
#include "editor/TextActions.h"
#include "targets/CaptureRequest.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRgb>

#include <functional>
#include <optional>
#include <vector>

class CaptureSource;
class EditorWindow;
class QTimer;
class RecordingController;
class SaveDialog;
class ScreenCapture;
class SoundPlayer;
class SourceTable;
struct TakeOptions;
class Target;
class TargetTable;
class UserMessages;
struct Delivered;
struct Shot;

// Carries out capture requests, from the hotkey or another process: counts down the delay, takes the
// picture from the request's source and hands it to its target, or starts and stops the recording. One at a
// time: a request while another is under way is refused as busy, except that a recording's request stops
// the recording that runs.
// A picture that went out, as the history keeps it.
struct DeliveredPicture
{
    QImage picture;
    // The editor's marks, for a PNG that opens again with them.
    QByteArray markup;
    QString source;
    QString target;
    // The file written, or the address of an upload; empty where there is neither.
    QString destination;
    QString deletionAddress;
};

class CaptureDispatcher final : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Idle,
        // A request waits out its delay.
        CountingDown,
        // The picture is being taken and handed to its target.
        Capturing,
        // A target works on after the capture (an upload, a recognition); it reports the end.
        Delivering,
        // The picture is in the editor, until it is done or closed.
        Editing,
        StartingRecording,
        Recording,
    };

    // Hears how a request ended, once; before any box about it is shown.
    using Finished = CaptureFinished;
    // Who asked: the user (the hotkey, the plain form of the command that key bindings send), who is told in
    // boxes, may be asked for what is missing, and is answered as soon as the target has the picture (a
    // recording as soon as it is asked to stop); or a script, which is only answered, once all is done.
    enum class Asker { User, Script };

    CaptureDispatcher(SourceTable& sources, TargetTable& targets, ScreenCapture& engine,
        RecordingController& recording, SoundPlayer& sound, SaveDialog& saveDialog, UserMessages& messages);
    ~CaptureDispatcher() override;

    // Requests before this are refused as busy: the start-up is still under way.
    void acceptRequests() { m_accepting = true; }
    State state() const { return m_state; }

    void start(const CaptureRequest& request, Asker asker = Asker::User, Finished finished = {});
    // Ends the countdown under way without a capture; its request ends as cancelled.
    void cancelCountdown();

signals:
    // The request's target cannot work any more, or the user can give what it lacks (the image store's
    // address): handled as if it had just been chosen.
    void targetUnavailable(int target);
    // Whole seconds left of the countdown; 0 once it is over or cancelled, a moment before the picture is
    // taken, so that nothing that shows the countdown is in the picture.
    void countdownChanged(int secondsLeft);
    void colorTaken(QRgb color);
    void recordingStarted();
    void recordingTimeChanged(const QString& time);
    void recordingEnded();
    // A picture reached its target: what went and where, for the history.
    void pictureDelivered(const DeliveredPicture& picture);
    // What the user should hear of how a capture went, beside its outcome (a scrolling capture that stopped
    // short).
    void noticeGiven(const QString& text);

private:
    struct Pending
    {
        CaptureRequest request;
        Asker asker = Asker::User;
        Finished finished;
        // The editor the picture came from, closed once it is delivered.
        QPointer<EditorWindow> editor {};
        // Delivered from the editor at least once: closing it then cancels nothing.
        bool delivered = false;
        // What is on its way, for the history once it has arrived.
        DeliveredPicture going {};
    };

    // Ends the request under way: answers it, then tells the user what went wrong if it did.
    void finish(Pending& pending, const CaptureOutcome& outcome);
    // Answers the user's request now, as carried out, while its work goes on.
    static void answerUser(Pending& pending);
    void refuse(const Pending& pending, InstanceProtocol::Status status, const QString& reason);
    void countDown(Pending pending);
    void onCountdownTick();
    void run(Pending pending);
    void capture(Pending pending);
    void deliver(Pending pending, Target& target, Shot& shot);
    // The editor for the picture, with the marks its file keeps.
    EditorWindow* openEditor(const CaptureRequest& request, const Shot& shot);
    // A picture file dropped on the editor replaces its picture; `request` then names that file.
    void onFileDroppedOnEditor(EditorWindow& editor, CaptureRequest& request, const QString& file);
    // Opens the picture in the editor; Done delivers it, closing it cancels the request.
    void edit(Pending pending, const Shot& shot);
    // Reading text for the editor, with the TXT target's engine and language.
    TextTools textTools(const CaptureRequest& request);
    // How the source is to take the picture for `request` and its target.
    TakeOptions takeOptions(const CaptureRequest& request, Target* target);
    // Asks whether the marks drawn may be thrown away.
    bool confirmDiscard();
    // Throws the reason when the file is no picture that can be opened (or an empty or huge one).
    static QImage openPicture(const QString& file);
    // The marks a PNG file keeps over `flattened`, its pixels; when they cannot be read the user is told and
    // the picture opens flat.
    std::optional<MarkupFile::Restored> readMarks(const QString& file, const QImage& flattened);
    void onDelivered(Pending& pending, bool soundPlayed, const Delivered& delivered);
    void startRecording(Pending pending);
    void onRecordingFinished(const QString& failure, bool notStarted);
    void playSound(const CaptureRequest& request, int when);
    void onRestTimeout();

    SourceTable& m_sources;
    TargetTable& m_targets;
    ScreenCapture& m_engine;
    RecordingController& m_recording;
    SoundPlayer& m_sound;
    SaveDialog& m_saveDialog;
    UserMessages& m_messages;
    State m_state = State::Idle;
    bool m_accepting = false;
    // The editor open, if any: until it is closed, other requests wait.
    QPointer<EditorWindow> m_editor;
    QTimer* m_rest = nullptr;

    // The countdown under way.
    Pending m_waiting;
    QTimer* m_countdown = nullptr;
    QElapsedTimer m_counted;
    int m_secondsShown = 0;

    // The recording under way: who started it, what it shows and where it goes, and who waits for its end.
    Asker m_recordingAsker = Asker::User;
    QPointer<CaptureSource> m_recordedSource;
    QString m_recordingFile;
    std::vector<Finished> m_stopRequests;
};
