#include "WaylandWindowSystem.h"

#include "WaylandOverlays.h"

#include <QWidget>

WaylandWindowSystem::WaylandWindowSystem(std::unique_ptr<WaylandOverlays> overlays)
    : m_overlays(std::move(overlays))
{ }

WaylandWindowSystem::~WaylandWindowSystem() = default;

void WaylandWindowSystem::setWindowClass(QWidget* window, const QString&)
{
    // The desktop knows the program by its desktop file's name, set once for all windows; the caller relies
    // on the native window existing afterwards.
    window->winId();
}

void WaylandWindowSystem::forceForeground(QWidget* window)
{
    window->raise();
    window->activateWindow();
}

void WaylandWindowSystem::keepInPlace(QWidget* window)
{
    if (m_overlays)
        m_overlays->adopt(window);
}
