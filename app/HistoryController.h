#pragma once

#include "HistoryWindow.h"
#include "history/CaptureHistory.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

class CaptureDispatcher;
class CaptureRequests;
class MainMenu;
class Settings;
class Shell;
class TargetTable;
class UserMessages;
struct DeliveredPicture;

// Keeps every picture that reached its target in the history, shows the history in its window and in the
// menu's submenu, and carries out what the user asks of an entry: open it in the editor, copy it (an
// upload's address) again, open its folder, send it to another target, delete it. Files are written and
// removed on a thread of their own, one change at a time, so that no capture waits for the history.
class HistoryController final : public QObject
{
    Q_OBJECT

public:
    HistoryController(Settings& settings, CaptureDispatcher& dispatcher, const CaptureRequests& requests,
        TargetTable& targets, Shell& shell, UserMessages& messages, MainMenu& menu,
        QObject* parent = nullptr);
    // Waits for the changes under way.
    ~HistoryController() override;

    void showWindow();
    HistoryWindow* window() const { return m_window; }
    const CaptureHistory& store() const { return m_store; }
    // Answers the command line's `lumetra history`: one line per entry, newest first.
    static QString listing(const QList<HistoryEntry>& entries);

signals:
    // The history changed on disk (the tests wait for it).
    void changed();

private:
    void onPictureDelivered(const DeliveredPicture& picture);
    void onKeepToggled(bool on);
    // Runs `change` on the writer; a failure is shown in the window, and everything is shown again.
    void change(std::function<void(CaptureHistory&)> change);
    void refresh();
    void fillMenu();
    // A new request for the entry's picture: to `target`, through the editor when `edit`.
    void resend(const HistoryEntry& entry, int target, bool edit);
    void copyAgain(const HistoryEntry& entry);
    void openFolder(const HistoryEntry& entry);

    Settings& m_settings;
    CaptureDispatcher& m_dispatcher;
    const CaptureRequests& m_requests;
    TargetTable& m_targets;
    Shell& m_shell;
    UserMessages& m_messages;
    MainMenu& m_menu;
    CaptureHistory m_store;
    QThreadPool m_writer;
    QPointer<HistoryWindow> m_window;
};
