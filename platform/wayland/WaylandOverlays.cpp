/*
 * Runs a Wayland connection of its own for overlays. open binds the compositor, shared memory, the
 * layer shell, one seat and the outputs through the registry listener, then hands the socket to a
 * QSocketNotifier so events are read on Qt's loop and requests are flushed before it sleeps. adopt
 * wraps a window and its popup children in OverlaySurface objects kept in State::surfaces. Seat
 * events look up the surface under the pointer or keyboard through State::find and pass input on
 * through deliverMouse and deliverKey. State owns every protocol and xkb object here, and its
 * destructor releases them before the display disconnects.
 */
#include "WaylandOverlays.h"

#include "OverlayConnection.h"
#include "OverlayInput.h"
#include "OverlaySurface.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWidget>

#include <cstring>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

Q_DECLARE_LOGGING_CATEGORY(lcWayland)

using State = WaylandOverlays::State;

namespace {

// Other buttons, side buttons among them, map to NoButton, and the button handler drops them.
Qt::MouseButton qtButtonOf(quint32 button)
{
    switch (button) {
    case BTN_LEFT:
        return Qt::LeftButton;
    case BTN_RIGHT:
        return Qt::RightButton;
    case BTN_MIDDLE:
        return Qt::MiddleButton;
    default:
        return Qt::NoButton;
    }
}

const wl_pointer_listener PointerListener {
    .enter =
        [](void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x,
            wl_fixed_t y) {
            auto& state = *static_cast<State*>(data);
            // Null when the surface belongs to no live overlay, so later motion and buttons reach
            // no widget.
            state.pointerFocus = state.find(surface);
            state.pointerAt = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
            // Loaded when first needed: most starts never show an overlay.
            if (!state.cursorTheme)
                state.cursorTheme = wl_cursor_theme_load(nullptr, 24, state.shm);
            // Theme loaded by default name at size 24. When it or its "left_ptr" cursor is
            // missing, the pointer keeps whatever the compositor last showed.
            wl_cursor* arrow
                = state.cursorTheme ? wl_cursor_theme_get_cursor(state.cursorTheme, "left_ptr") : nullptr;
            if (!arrow || arrow->image_count == 0)
                return;
            wl_cursor_image* image = arrow->images[0];
            // set_cursor needs this enter's serial, so the arrow is set again on every enter,
            // using the first image of the cursor only.
            wl_pointer_set_cursor(
                pointer, serial, state.cursorSurface, int32_t(image->hotspot_x), int32_t(image->hotspot_y));
            wl_surface_attach(state.cursorSurface, wl_cursor_image_get_buffer(image), 0, 0);
            wl_surface_damage(state.cursorSurface, 0, 0, int32_t(image->width), int32_t(image->height));
            wl_surface_commit(state.cursorSurface);
        },
    .leave = [](void* data, wl_pointer*, uint32_t,
                 wl_surface*) { static_cast<State*>(data)->pointerFocus = nullptr; },
    .motion =
        [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto& state = *static_cast<State*>(data);
            // Surface-local coordinates, in logical pixels of the overlay.
            state.pointerAt = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
            deliverMouse(state, QEvent::MouseMove, Qt::NoButton);
        },
    .button =
        [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t pressed) {
            auto& state = *static_cast<State*>(data);
            const Qt::MouseButton qtButton = qtButtonOf(button);
            if (qtButton == Qt::NoButton)
                return;
            // The flag is updated before delivery, so a press event's buttons include the pressed
            // one and a release's do not.
            state.buttons.setFlag(qtButton, pressed == WL_POINTER_BUTTON_STATE_PRESSED);
            deliverMouse(state, pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, qtButton);
        },
    .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
    .frame = nullptr,
    .axis_source = nullptr,
    .axis_stop = nullptr,
    .axis_discrete = nullptr,
    .axis_value120 = nullptr,
};

const wl_keyboard_listener KeyboardListener {
    .keymap =
        [](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
            auto& state = *static_cast<State*>(data);
            // The fd is closed whether or not it was mapped, including for keymap formats other
            // than XKB.
            void* map = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
                ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                : MAP_FAILED;
            ::close(fd);
            if (map == MAP_FAILED)
                return;
            // `size` counts the keymap text's terminating zero byte, which the buffer length given
            // to xkb leaves out.
            xkb_keymap* keymap = xkb_keymap_new_from_buffer(state.keys, static_cast<const char*>(map),
                size - 1, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            ::munmap(map, size);
            if (!keymap)
                return;
            // Old state and keymap are dropped only after the new keymap compiled, so a map that
            // fails to compile leaves the previous one in use.
            xkb_state_unref(state.keyState);
            xkb_keymap_unref(state.keymap);
            state.keymap = keymap;
            state.keyState = xkb_state_new(keymap);
        },
    .enter
    = [](void* data, wl_keyboard*, uint32_t, wl_surface* surface,
          wl_array*) { static_cast<State*>(data)->keyboardFocus = static_cast<State*>(data)->find(surface); },
    .leave =
        [](void* data, wl_keyboard*, uint32_t, wl_surface*) {
            // Focus is cleared before any popup closes, so keys that still arrive go to no
            // overlay.
            static_cast<State*>(data)->keyboardFocus = nullptr;
            // The user went to another window: an open menu of an overlay would otherwise stay.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        },
    .key =
        [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
            // `key` is the Linux input key code, as the compositor sent it.
            deliverKey(*static_cast<State*>(data), key, pressed == WL_KEYBOARD_KEY_STATE_PRESSED);
        },
    .modifiers =
        [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
            uint32_t group) {
            auto& state = *static_cast<State*>(data);
            // Modifiers before any keymap are dropped. The group goes in as the locked layout,
            // with the depressed and latched layouts zero.
            if (state.keyState)
                xkb_state_update_mask(state.keyState, depressed, latched, locked, 0, 0, group);
        },
    .repeat_info = nullptr,
};

const wl_seat_listener SeatListener {
    .capabilities =
        [](void* data, wl_seat* seat, uint32_t capabilities) {
            auto& state = *static_cast<State*>(data);
            // A device that goes (the last keyboard unplugged) leaves its object dead: a new one is asked for
            // when a device comes back.
            const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
            // A pointer gained gets a fresh object. A pointer lost is released, and its focus and
            // pressed overlay are cleared so no stale widget receives a later event.
            if (pointer && !state.pointer) {
                state.pointer = wl_seat_get_pointer(seat);
                wl_pointer_add_listener(state.pointer, &PointerListener, &state);
            } else if (!pointer && state.pointer) {
                wl_pointer_release(state.pointer);
                state.pointer = nullptr;
                state.pointerFocus = nullptr;
                state.pressed = nullptr;
            }
            const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
            // The keyboard follows the same rule as the pointer, clearing its focus on loss.
            if (keyboard && !state.keyboard) {
                state.keyboard = wl_seat_get_keyboard(seat);
                wl_keyboard_add_listener(state.keyboard, &KeyboardListener, &state);
            } else if (!keyboard && state.keyboard) {
                wl_keyboard_release(state.keyboard);
                state.keyboard = nullptr;
                state.keyboardFocus = nullptr;
            }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_registry_listener RegistryListener {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto& state = *static_cast<State*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
            // Capped at 4, and the version is kept in State beside the object.
            state.compositorVersion = std::min(version, 4u);
            state.compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, state.compositorVersion));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            state.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
            state.layerShellVersion = std::min(version, 4u);
            state.layerShell = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, state.layerShellVersion));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state.seat) {
            // Version 3: buttons, motion and keys are all this program reads.
            state.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 3));
            wl_seat_add_listener(state.seat, &SeatListener, &state);
        } else {
            // The outputs take wl_output and the xdg-output manager and ignore every other global.
            state.outputs.bindGlobal(registry, name, interface, version);
        }
    },
    [](void* data, wl_registry*, uint32_t name) { static_cast<State*>(data)->outputs.removeGlobal(name); },
};

} // namespace

// Input objects go before their seat, the cursor surface before its theme and compositor, the
// outputs before the registry, and the display last, after every object made on it.
State::~State()
{
    if (keyboard)
        wl_keyboard_destroy(keyboard);
    if (pointer)
        wl_pointer_destroy(pointer);
    if (seat)
        wl_seat_destroy(seat);
    if (cursorSurface)
        wl_surface_destroy(cursorSurface);
    if (cursorTheme)
        wl_cursor_theme_destroy(cursorTheme);
    xkb_state_unref(keyState);
    xkb_keymap_unref(keymap);
    xkb_context_unref(keys);
    if (layerShell)
        zwlr_layer_shell_v1_destroy(layerShell);
    if (shm)
        wl_shm_destroy(shm);
    if (compositor)
        wl_compositor_destroy(compositor);
    outputs.clear();
    if (registry)
        wl_registry_destroy(registry);
    if (display)
        wl_display_disconnect(display);
}

// Entries whose OverlaySurface was deleted read as null and are skipped.
OverlaySurface* State::find(wl_surface* surface) const
{
    for (const auto& overlay : surfaces) {
        if (overlay && overlay->surface() == surface)
            return overlay;
    }
    return nullptr;
}

WaylandOverlays::WaylandOverlays() : m_state(std::make_unique<State>()) { }

// The loop runs while m_state still exists; State's destructor runs only afterwards, when the
// unique_ptr member is destroyed.
WaylandOverlays::~WaylandOverlays()
{
    // The surfaces go before the connection they live on.
    for (const auto& overlay : m_state->surfaces)
        delete overlay.data();
}

bool WaylandOverlays::open(QString* error)
{
    State& state = *m_state;
    // A null name connects to the display named by WAYLAND_DISPLAY.
    state.display = wl_display_connect(nullptr);
    if (!state.display) {
        *error = QStringLiteral("no Wayland compositor answers");
        return false;
    }
    state.registry = wl_display_get_registry(state.display);
    wl_registry_add_listener(state.registry, &RegistryListener, &state);
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(state.display) < 0 || wl_display_roundtrip(state.display) < 0) {
        *error = QStringLiteral("the Wayland compositor does not answer");
        return false;
    }
    // The xdg-output manager is required as well, since overlays are placed by logical layout.
    if (!state.layerShell || !state.compositor || !state.shm || !state.outputs.hasLayout()) {
        *error = QStringLiteral("the compositor offers no layer shell");
        return false;
    }
    // Both input behaviours are switched on only when SWAYSOCK is set.
    state.heldPointerStaysAtPress = !qEnvironmentVariableIsEmpty("SWAYSOCK");
    state.keysGoToNewOverlays = state.heldPointerStaysAtPress;
    // The keymap handler compiles keymaps with this context, and the destructor releases it.
    state.keys = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // One surface carries the arrow and is reused on every pointer enter.
    state.cursorSurface = wl_compositor_create_surface(state.compositor);
    m_notifier = new QSocketNotifier(wl_display_get_fd(state.display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandOverlays::onReadable);
    // Requests made anywhere during an event go out before the loop sleeps.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
        &WaylandOverlays::flush);
    return true;
}

void WaylandOverlays::adopt(QWidget* window)
{
    const auto adopted = [this](QWidget* widget) {
        return std::any_of(m_state->surfaces.begin(), m_state->surfaces.end(),
            [widget](
                const QPointer<OverlaySurface>& overlay) { return overlay && overlay->widget() == widget; });
    };
    QList<QWidget*> widgets { window };
    // findChildren searches all descendants, but only those existing now; a menu made later
    // becomes an overlay only through another adopt.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->windowType() == Qt::Popup)
            widgets.append(child);
    }
    // Dead entries are pruned first, so the list does not grow with every adopt of recreated
    // widgets.
    std::erase_if(
        m_state->surfaces, [](const QPointer<OverlaySurface>& overlay) { return overlay.isNull(); });
    for (QWidget* widget : widgets) {
        if (!adopted(widget))
            m_state->surfaces.emplace_back(new OverlaySurface(*m_state, widget));
    }
}

void WaylandOverlays::onReadable()
{
    wl_display* display = m_state->display;
    // prepare_read refuses while events are still queued, so those are dispatched first, as
    // libwayland's read sequence requires.
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    // Requests made by the handlers just run go out before the read.
    wl_display_flush(display);
    // On error the notifier is disabled, so a dead socket stops waking the loop and flush stops
    // writing to it.
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
        // The compositor has gone; what was shown through it is gone with it.
        qCWarning(lcWayland) << "the overlays' connection to the compositor was lost";
        m_notifier->setEnabled(false);
    }
}

void WaylandOverlays::flush()
{
    // Runs each time the loop is about to sleep: not before open made a notifier, nor after the
    // connection was lost.
    if (m_notifier && m_notifier->isEnabled())
        wl_display_flush(m_state->display);
}
