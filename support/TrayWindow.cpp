#include "TrayWindow.h"

#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QWidget>

void hideToTray(QWidget* window)
{
    if (window)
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
