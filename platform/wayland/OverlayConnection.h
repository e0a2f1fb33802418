#pragma once

#include "WaylandOutputs.h"
#include "WaylandOverlays.h"

#include <QPoint>
#include <QPointF>
#include <QPointer>

#include <vector>

struct wl_compositor;
struct wl_cursor_theme;
struct wl_display;
struct wl_keyboard;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwlr_layer_shell_v1;

// The overlays' own connection to the compositor and what its seat says: where the pointer is over which
// overlay, which buttons it holds, and the keyboard's map.
struct WaylandOverlays::State
{
    ~State();

    OverlaySurface* find(wl_surface* surface) const;

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    quint32 compositorVersion = 0;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    quint32 layerShellVersion = 0;
    WaylandOutputs outputs;

    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_cursor_theme* cursorTheme = nullptr;
    wl_surface* cursorSurface = nullptr;
    xkb_context* keys = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;

    std::vector<QPointer<OverlaySurface>> surfaces;
    QPointer<OverlaySurface> pointerFocus;
    QPointer<OverlaySurface> keyboardFocus;
    // Surface-local, in logical pixels.
    QPointF pointerAt;
    Qt::MouseButtons buttons;
    // The widget a press went to gets the moves and the release, as with Qt's own windows.
    QPointer<QWidget> pressed;
    QPoint placedAtPress;
    bool heldPointerStaysAtPress = false;
    // sway gives the keyboard to an overlay that may take keys as soon as it shows, not only on a click.
    bool keysGoToNewOverlays = false;
};
