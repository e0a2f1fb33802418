#pragma once

#include <QPoint>
#include <QRect>

#include <optional>
#include <xcb/xcb.h>

// The top-level windows of an X server as the window manager announces them (EWMH): the focused one, the
// one under a point, a window's visible frame, and what panels leave free of a monitor.
class X11Windows
{
public:
    // `connection` stays open as long as this object.
    X11Windows(xcb_connection_t* connection, xcb_window_t root);

    // _NET_ACTIVE_WINDOW of the root; else the input-focus window's top level; 0 for none.
    xcb_window_t focused();
    // The deepest mapped window under the point; the root where there is none.
    xcb_window_t under(QPoint at);
    // The window grown by _NET_FRAME_EXTENTS and shrunk by _GTK_FRAME_EXTENTS (client-side shadows); empty
    // when the window is gone.
    std::optional<QRect> frameOf(xcb_window_t window);
    // From the struts of the window manager's clients (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT), per
    // monitor: _NET_WORKAREA covers the whole `root` and is wrong for all but one monitor of several.
    QRect workArea(const QRect& monitor, const QRect& root);

private:
    quint32 internAtom(const char* name);
    bool readCardinals(xcb_window_t window, quint32 atom, quint32 (&values)[4]);
    // Up to `count` 32-bit values of the property; how many there were.
    int readValues(xcb_window_t window, quint32 atom, quint32 type, quint32* values, int count);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    quint32 m_netActiveWindow;
    quint32 m_netFrameExtents;
    quint32 m_gtkFrameExtents;
    quint32 m_netClientList;
    quint32 m_netStrut;
    quint32 m_netStrutPartial;
};
