#pragma once

#include "platform/WindowSystem.h"

#include <memory>

class WaylandOverlays;

// Windows on a Wayland desktop: the desktop places them, except those kept in place as overlays where the
// compositor offers the layer shell.
class WaylandWindowSystem final : public WindowSystem
{
public:
    // `overlays` is open, or null where the compositor offers none.
    explicit WaylandWindowSystem(std::unique_ptr<WaylandOverlays> overlays);
    ~WaylandWindowSystem() override;

    void setWindowClass(QWidget* window, const QString& className) override;
    void forceForeground(QWidget* window) override;
    bool placesWindows() const override { return m_overlays != nullptr; }
    bool spansMonitors() const override { return false; }
    // Only a status-notifier tray, which Qt looks for once.
    bool trayMayComeLater() const override { return false; }
    void keepInPlace(QWidget* window) override;

private:
    std::unique_ptr<WaylandOverlays> m_overlays;
};
