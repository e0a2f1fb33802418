#pragma once

#include "targets/Target.h"

#include <QObject>
#include <memory>

class MainWindow;
class Platform;
class QTimer;
class RecordingController;
class Settings;
class SourceWindows;
class ScreenCapture;
class WebBrowser;
class TargetTable;
class UserMessages;

// Carries out the capture command, from the hotkey or another process: takes the picture from the chosen
// source and hands it to the chosen target, or starts and stops the recording. One at a time: a command
// while a capture, a delivery or the start of a recording is under way does nothing.
class CaptureDispatcher final : public QObject, public TargetHost
{
    Q_OBJECT

public:
    enum class State {
        Idle,
        // The picture is being taken and handed to its target.
        Capturing,
        // A target works on after the capture (an upload, a recognition); it reports the end.
        Delivering,
        StartingRecording,
        Recording,
    };

    CaptureDispatcher(Platform& platform, Settings& settings, MainWindow& window, SourceWindows& sources,
        RecordingController& recording, UserMessages& messages);
    ~CaptureDispatcher() override;

    // The capture engine; commands before it exists do nothing.
    void createEngine();
    State state() const { return m_state; }
    TargetTable& targets() const { return *m_targets; }

    // The capture command.
    void start();

    QString newFileName(const QString& extension) override;
    QString saveFolder() const override;
    int jpegQuality() const override;
    int webpQuality() const override;
    int recognitionLanguage() const override;
    int pixelsPerInch() const override;
    Platform& platform() const override { return m_platform; }
    void showMessage(MessageIcon icon, const QString& text) override;
    void finishDelivery(const QString& failure) override;
    void endDelivery() override;

signals:
    // The chosen target cannot work any more (its encoder has gone since it was chosen); handled as if it
    // had just been chosen.
    void targetUnavailable(int target);

private:
    static inline const QString ScreenUnreadable = QStringLiteral("The screen could not be read.");

    void capture(int source, Target* target);
    // Takes the picture into `shot`; false when there is none to deliver (a cancelled selection, a colour,
    // a page already written in bands). Throws when the screen or the page cannot be read.
    bool take(int source, Target* target, Shot& shot);
    void deliver(Target& target, Shot& shot);
    // The dragged rectangle and its pixels; false when the screen cannot be read. A cancel leaves the bitmap
    // empty.
    bool selectRegion(Shot& shot);
    // Fills the shot for the sources read from the screen; throws when the screen cannot be read.
    void grab(int source, Shot& shot);
    // The browser window's page; throws when the window is not open.
    WebBrowser& shownWebPage() const;
    // The web page source straight into a target that takes bands.
    void writeWebPageInBands(Target& target);
    void startRecording(int source);
    void onRecordingTimeChanged(const QString& time);
    void onRecordingEnded(const QString& failure);
    void playCaptureSound();
    void onRestTimeout();

    Platform& m_platform;
    Settings& m_settings;
    MainWindow& m_window;
    SourceWindows& m_sources;
    RecordingController& m_recording;
    UserMessages& m_messages;
    std::unique_ptr<TargetTable> m_targets;
    std::unique_ptr<ScreenCapture> m_engine;
    State m_state = State::Idle;
    QTimer* m_rest = nullptr;
};
