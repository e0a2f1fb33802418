#include "OverlayInput.h"

#include "OverlayConnection.h"
#include "OverlaySurface.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <xkbcommon/xkbcommon.h>

using State = WaylandOverlays::State;

namespace {

Qt::KeyboardModifiers modifiersOf(const State& state)
{
    Qt::KeyboardModifiers modifiers;
    if (!state.keyState)
        return modifiers;
    const auto active = [&state](const char* name) {
        return xkb_state_mod_name_is_active(state.keyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    modifiers.setFlag(Qt::ShiftModifier, active(XKB_MOD_NAME_SHIFT));
    modifiers.setFlag(Qt::ControlModifier, active(XKB_MOD_NAME_CTRL));
    modifiers.setFlag(Qt::AltModifier, active(XKB_MOD_NAME_ALT));
    modifiers.setFlag(Qt::MetaModifier, active(XKB_MOD_NAME_LOGO));
    return modifiers;
}

// Qt's key for a key symbol: the keys that windows and menus of this program answer to, and characters.
int qtKeyOf(xkb_keysym_t symbol)
{
    static const std::pair<xkb_keysym_t, int> Named[] = {
        { XKB_KEY_Escape, Qt::Key_Escape },
        { XKB_KEY_Return, Qt::Key_Return },
        { XKB_KEY_KP_Enter, Qt::Key_Enter },
        { XKB_KEY_Tab, Qt::Key_Tab },
        { XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab },
        { XKB_KEY_BackSpace, Qt::Key_Backspace },
        { XKB_KEY_Delete, Qt::Key_Delete },
        { XKB_KEY_Insert, Qt::Key_Insert },
        { XKB_KEY_Home, Qt::Key_Home },
        { XKB_KEY_End, Qt::Key_End },
        { XKB_KEY_Page_Up, Qt::Key_PageUp },
        { XKB_KEY_Page_Down, Qt::Key_PageDown },
        { XKB_KEY_Left, Qt::Key_Left },
        { XKB_KEY_Right, Qt::Key_Right },
        { XKB_KEY_Up, Qt::Key_Up },
        { XKB_KEY_Down, Qt::Key_Down },
        { XKB_KEY_Shift_L, Qt::Key_Shift },
        { XKB_KEY_Shift_R, Qt::Key_Shift },
        { XKB_KEY_Control_L, Qt::Key_Control },
        { XKB_KEY_Control_R, Qt::Key_Control },
        { XKB_KEY_Alt_L, Qt::Key_Alt },
        { XKB_KEY_Alt_R, Qt::Key_Alt },
        { XKB_KEY_Super_L, Qt::Key_Meta },
        { XKB_KEY_Super_R, Qt::Key_Meta },
    };
    for (const auto& [named, key] : Named) {
        if (symbol == named)
            return key;
    }
    if (symbol >= XKB_KEY_F1 && symbol <= XKB_KEY_F24)
        return Qt::Key_F1 + int(symbol - XKB_KEY_F1);
    if (const char32_t character = xkb_keysym_to_utf32(symbol))
        return QChar::toUpper(character);
    return Qt::Key_unknown;
}

} // namespace

void deliverMouse(State& state, QEvent::Type type, Qt::MouseButton button)
{
    OverlaySurface* overlay = state.pointerFocus;
    QWidget* window = overlay ? overlay->widget() : nullptr;
    if (!window)
        return;
    QWidget* popup = QApplication::activePopupWidget();
    if (type == QEvent::MouseButtonPress && popup && popup != window) {
        // As with Qt's own menus: a click beside an open menu closes it and goes no further.
        popup->close();
        state.pressed = nullptr;
        return;
    }
    QWidget* target = state.pressed;
    if (!target) {
        target = window->childAt(state.pointerAt.toPoint());
        target = target ? target : window;
    }
    if (type == QEvent::MouseButtonPress && state.buttons == button) {
        state.pressed = target;
        state.placedAtPress = overlay->placedAt();
        overlay->takeKeys();
    }
    // sway reports a held pointer relative to where the surface was when the button went down, however the
    // surface has moved since; other compositors relative to where it is.
    const QPoint origin
        = state.pressed && state.heldPointerStaysAtPress ? state.placedAtPress : overlay->placedAt();
    const QPointF global = QPointF(origin) + state.pointerAt;
    const QPointF local = state.pointerAt - QPointF(target->mapTo(window, QPoint()));
    const Qt::KeyboardModifiers modifiers = modifiersOf(state);
    QMouseEvent event(type, local, state.pointerAt, global, button, state.buttons, modifiers);
    QApplication::sendEvent(target, &event);
    if (type == QEvent::MouseButtonPress && button == Qt::RightButton && target) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local.toPoint(), global.toPoint(), modifiers);
        QApplication::sendEvent(target, &menu);
    }
    if (type == QEvent::MouseButtonRelease && state.buttons == Qt::NoButton)
        state.pressed = nullptr;
}

void deliverKey(State& state, quint32 code, bool pressed)
{
    if (!state.keyState)
        return;
    QWidget* target = QApplication::activePopupWidget();
    if (!target && state.keyboardFocus && state.keyboardFocus->widget()) {
        QWidget* window = state.keyboardFocus->widget();
        target = window->focusWidget() ? window->focusWidget() : window;
    }
    if (!target)
        return;
    // xkb numbers keys from 8, the evdev codes Wayland sends from 0.
    const xkb_keycode_t key = code + 8;
    char text[16] = {};
    xkb_state_key_get_utf8(state.keyState, key, text, sizeof text);
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease,
        qtKeyOf(xkb_state_key_get_one_sym(state.keyState, key)), modifiersOf(state), QString::fromUtf8(text));
    QApplication::sendEvent(target, &event);
}
