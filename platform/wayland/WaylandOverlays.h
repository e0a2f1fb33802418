#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class OverlaySurface;
class QSocketNotifier;
class QWidget;
struct wl_surface;

// Widgets shown as layers of the desktop (the wlroots layer shell, which sway, Hyprland and KDE offer), for
// the windows that must sit where this program puts them: a Wayland desktop places ordinary windows itself.
// Such a widget never becomes a window of Qt's: it is drawn into a surface on a connection of this class's
// own, and the pointer and keys that reach the surface are handed to it as Qt's events.
class WaylandOverlays : public QObject
{
    Q_OBJECT
public:
    WaylandOverlays();
    ~WaylandOverlays() override;

    // Connects and learns whether the compositor offers the layer shell; false with `error` when not.
    bool open(QString* error);
    // Shows `window` (and the menus it owns) as an overlay from now on: at its geometry() in the logical
    // layout, on the output that holds its top-left corner.
    void adopt(QWidget* window);

    // The connection's objects, known only to the source files.
    struct State;
    State& state() { return *m_state; }

private:
    void onReadable();
    void flush();

    std::unique_ptr<State> m_state;
    QSocketNotifier* m_notifier = nullptr;
};
