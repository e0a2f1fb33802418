#pragma once

#include "CaptureDispatcher.h"
#include "Settings.h"

#include <QObject>
#include <QStringList>
#include <memory>

class CaptureControl;
class CaptureRequests;
class CommandHandler;
class HistoryController;
class HotKeyDialog;
class MainMenu;
class MainWindow;
class Platform;
class RecordingController;
class ScreenCapture;
class SourceTable;
class TargetTable;
class TrayPresence;
class UpdatePrompt;
class TargetChoices;
class UserMessages;

// The running program: makes its parts, wires them together, and keeps the order of the start-up and
// the shut-down. Answers what the user and other processes ask of the program as a whole: the choices of
// the main window and its menu, capture requests, the language, the save folder, showing and quitting.
class Lumetra final : public QObject
{
    Q_OBJECT

public:
    // `arguments`: the command line without the program's name.
    Lumetra(Platform& platform, QStringList arguments);
    ~Lumetra() override;

    // The start-up; the command channel listens from its first step on.
    void start();

    MainWindow& window() const { return *m_window; }
    MainMenu& menu() const { return *m_menu; }
    Settings& settings() { return m_settings; }
    CaptureDispatcher& dispatcher() const { return *m_dispatcher; }
    RecordingController& recording() const { return *m_recording; }
    SourceTable& sources() const { return *m_sources; }
    TargetTable& targets() const { return *m_targets; }
    HotKeyDialog* hotKeyWindow() const { return m_hotKeys; }
    HistoryController& history() const { return *m_history; }

    CaptureControl& capture() const { return *m_capture; }

    // Asks before quitting, as the menu's quit item does.
    void askToQuit();
    // Ends the program unless a recording runs, which the user is told.
    void quit();

signals:
    // The main window has closed for good: the program ends.
    void ended();

private:
    void tellAboutDesktopConsent();
    // A note that needs no answer: the desktop's notification, else a line in the main window.
    void tellOnce(const QString& text);
    void loadSettings();
    void translate(const QString& language);
    void wireMenu();
    void wireWindow();
    void onSourceActivated(int index);
    void onTargetActivated(int index);
    // Asks for the image store's address until a valid one is given (and kept) or the user cancels.
    bool askForImageStore(const QString& question);
    void onLanguageChosen(const QString& code);
    void onAutoStartToggled(bool on);
    void onChooseFolderRequested();
    void onOpenFolderRequested();
    void onAboutRequested();
    void onHotKeySettingsRequested();
    void onShowRequested();
    void onSessionEnding();
    bool hasArgument(const QString& argument) const;

    Platform& m_platform;
    const QStringList m_arguments;
    Settings m_settings;
    // Declared first of the windows, so that it goes last: the others are its children or lean on it.
    std::unique_ptr<MainWindow> m_window;
    MainMenu* m_menu = nullptr;
    std::unique_ptr<UserMessages> m_messages;
    TargetChoices* m_targetChoices = nullptr;
    std::unique_ptr<ScreenCapture> m_engine;
    std::unique_ptr<RecordingController> m_recording;
    std::unique_ptr<SourceTable> m_sources;
    std::unique_ptr<TargetTable> m_targets;
    std::unique_ptr<CaptureRequests> m_requests;
    std::unique_ptr<CaptureDispatcher> m_dispatcher;
    std::unique_ptr<UpdatePrompt> m_update;
    HistoryController* m_history = nullptr;
    CommandHandler* m_commands = nullptr;
    TrayPresence* m_tray = nullptr;
    // A child of the main window.
    HotKeyDialog* m_hotKeys = nullptr;
    CaptureControl* m_capture = nullptr;
};
