#include "TrayWindow.h"

#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWidget>

void hideToTray(QWidget* window, const WindowSystem& windows)
{
    if (!window)
        return;
    // Without a tray to come back through, a shown window stays in the task list, minimized. One never
    // shown (a start in the background) stays unshown.
    if (window->isVisible() && !windows.trayMayComeLater() && !QSystemTrayIcon::isSystemTrayAvailable()) {
        window->showMinimized();
        return;
    }
    window->hide();
}

void showFromTray(QWidget* window, WindowSystem& windows)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // Without any monitor there is nowhere to show it.
    if (QGuiApplication::screens().isEmpty())
        return;
    window->show();
    forceForeground(window, windows);
}

void forceForeground(QWidget* window, WindowSystem& windows)
{
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    windows.forceForeground(window);
}
