#pragma once

class QWidget;
class WindowSystem;

// The main window and its taskbar presence leave the screen; the notification-area icon stays. On a Wayland
// desktop without a tray the window is minimized instead, so that it can still be found.
void hideToTray(QWidget* window, const WindowSystem& windows);
// The window comes back, restored and in front of the other programs.
void showFromTray(QWidget* window, WindowSystem& windows);
void forceForeground(QWidget* window, WindowSystem& windows);
