#pragma once

#include "CaptureDispatcher.h"
#include "RemoteCommand.h"

#include <QObject>
#include <QPointer>

class CaptureRequests;
class CountdownWindow;
class MainWindow;
class Platform;
class TrayPresence;

// The capture side of the running program: hands what the hotkey and other processes ask for to the
// dispatcher, and shows what goes on meanwhile (the countdown, the recording, the colour taken).
class CaptureControl final : public QObject
{
    Q_OBJECT

public:
    CaptureControl(Platform& platform, CaptureDispatcher& dispatcher, const CaptureRequests& requests,
        MainWindow& window, QObject* parent = nullptr);

    // The countdown shows in its tooltip too, once the program has its icon.
    void setTray(TrayPresence* tray);

    // The hotkey: a capture, or the end of the countdown under way.
    void onHotKeyPressed();
    // A capture command from another process; `finished` answers it.
    void onCaptureCommand(const CaptureArguments& arguments, bool plain, const CaptureFinished& finished);

private:
    void onCountdownChanged(int secondsLeft);

    Platform& m_platform;
    CaptureDispatcher& m_dispatcher;
    const CaptureRequests& m_requests;
    MainWindow& m_window;
    QPointer<TrayPresence> m_tray;
    QPointer<CountdownWindow> m_countdown;
};
