#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// What KDE's window manager tells through its scripting interface on the session bus: a short script of ours
// runs inside it and sends back the pointer's place and the windows. KWin gives no other way to learn them
// under Wayland.
class KWinScripting
{
public:
    struct Window
    {
        // KWin's own id of the window, stable while it lives.
        QString id;
        // The window with its title bar and borders, in the logical layout.
        QRect frame;
    };
    struct Desk
    {
        QPoint pointer;
        // Empty when no window has the focus.
        QString activeId;
        // The shown windows of the current desktop, topmost first (minimized ones, panels and the desktop
        // itself left out).
        QList<Window> windows;
    };

    // Whether KWin's scripting interface is on the session bus.
    static bool available();
    // Asks KWin once; empty when it does not answer within `timeoutMs` or answers nonsense.
    static std::optional<Desk> ask(int timeoutMs = 1000);
};
