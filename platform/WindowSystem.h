#pragma once

#include <QString>

class QWidget;

// The name under which the program's windows kept in place are layers of a Wayland desktop; desktops that
// list layers among their windows (KWin) show them under it.
inline constexpr char OverlayNamespace[] = "lumetra";

// Window-manager facilities that Qt does not cover.
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;
    // Sets the window's class (X11 WM_CLASS) before it is first shown; creates the native window.
    virtual void setWindowClass(QWidget* window, const QString& className) = 0;
    // Brings the window to the front even when another program holds the focus.
    virtual void forceForeground(QWidget* window) = 0;
    // Keeps a window that is not yet shown out of taskbars and pagers; creates the native window.
    virtual void keepOffTaskbar(QWidget*) { }
    // Whether a window lands where it is moved. A Wayland desktop places windows itself, unless it lets
    // this program put some above the others (as layers of the desktop).
    virtual bool placesWindows() const { return true; }
    // Whether one window can cover every monitor at once, at the desktop's coordinates; where it cannot
    // (Wayland), each monitor gets a window of its own.
    virtual bool spansMonitors() const { return true; }
    // Whether a hidden window can always come back: through a tray icon that docks when a tray appears,
    // however late. Where it cannot, a window is minimized rather than hidden while no tray is there.
    virtual bool trayMayComeLater() const { return true; }
    // Makes `window`, not yet shown, one that sits where it is moved, above the others, with its menus,
    // where the desktop would otherwise place it itself; nothing where windows place themselves anyway.
    virtual void keepInPlace(QWidget* window) { Q_UNUSED(window) }
};
