#pragma once

#include "WaylandOverlays.h"

#include <QEvent>

// The seat's pointer and keys over an overlay, handed to its widgets as Qt's own events would be.
void deliverMouse(WaylandOverlays::State& state, QEvent::Type type, Qt::MouseButton button);
// `code` is the evdev key code the compositor sends.
void deliverKey(WaylandOverlays::State& state, quint32 code, bool pressed);
