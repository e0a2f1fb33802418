/*
 * Answers questions about the top-level windows of one X screen: which has the focus, which lies
 * under a point, where a window's visible frame is, and how much of a monitor the panels leave
 * free. Atoms are interned once at construction. A missing atom is 0, which makes every lookup
 * that needs it give no answer. Properties are read in single round trips, and readValues and
 * readCardinals accept only 32-bit data.
 */
#include "X11Windows.h"

#include "XcbPointers.h"

#include <algorithm>
#include <cstring>
#include <vector>

// This makes six blocking round trips in member order, and the raw connection pointer is kept for
// every later query.
X11Windows::X11Windows(xcb_connection_t* connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root)
    , m_netActiveWindow(internAtom("_NET_ACTIVE_WINDOW"))
    , m_netFrameExtents(internAtom("_NET_FRAME_EXTENTS"))
    , m_gtkFrameExtents(internAtom("_GTK_FRAME_EXTENTS"))
    , m_netClientList(internAtom("_NET_CLIENT_LIST"))
    , m_netStrut(internAtom("_NET_WM_STRUT"))
    , m_netStrutPartial(internAtom("_NET_WM_STRUT_PARTIAL"))
{ }

quint32 X11Windows::internAtom(const char* name)
{
    auto reply = XCB_REPLY(xcb_intern_atom, m_connection, 0, uint16_t(std::strlen(name)), name);
    return reply ? reply->atom : 0;
}

xcb_window_t X11Windows::focused()
{
    xcb_connection_t* c = m_connection;
    if (m_netActiveWindow) {
        auto reply = XCB_REPLY(xcb_get_property, c, 0, m_root, m_netActiveWindow, XCB_ATOM_WINDOW, 0, 1);
        // Only 32-bit data holding at least one window is taken; a value of 0 falls through to the
        // focus fallback.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
            const auto window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
            if (window)
                return window;
        }
    }
    // No window manager answers: the focus window's top level.
    auto focus = XCB_REPLY(xcb_get_input_focus, c);
    // None and PointerRoot name no window, so no focus is reported.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    xcb_window_t window = focus->focus;
    // Climbs through the parents until it reaches a child of the root or a window with no parent;
    // a failed query gives 0.
    while (window != m_root) {
        auto tree = XCB_REPLY(xcb_query_tree, c, window);
        if (!tree)
            return 0;
        if (tree->parent == m_root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
    return 0;
}

xcb_window_t X11Windows::under(QPoint at)
{
    xcb_connection_t* c = m_connection;
    xcb_window_t window = m_root;
    // Depth is bounded: a window tree is never this deep, and a racing change must not loop forever.
    for (int depth = 0; depth < 64; ++depth) {
        auto reply
            = XCB_REPLY(xcb_translate_coordinates, c, m_root, window, int16_t(at.x()), int16_t(at.y()));
        if (!reply || reply->child == XCB_NONE)
            break;
        window = reply->child;
    }
    return window;
}

int X11Windows::readValues(xcb_window_t window, quint32 atom, quint32 type, quint32* values, int count)
{
    if (!atom)
        return 0;
    auto reply = XCB_REPLY(xcb_get_property, m_connection, 0, window, atom, type, 0, quint32(count));
    if (!reply || reply->format != 32)
        return 0;
    // The count is capped both by what was asked for and by what the property holds.
    const int found = std::min(count, xcb_get_property_value_length(reply.get()) / 4);
    std::memcpy(values, xcb_get_property_value(reply.get()), std::size_t(found) * 4);
    return found;
}

QRect X11Windows::workArea(const QRect& monitor, const QRect& root)
{
    constexpr int MaxClients = 4096;
    std::vector<quint32> clients(MaxClients);
    const int count = readValues(m_root, m_netClientList, XCB_ATOM_WINDOW, clients.data(), MaxClients);
    // Edges of the free part, right and bottom exclusive.
    int left = monitor.left(), top = monitor.top(), right = monitor.left() + monitor.width(),
        bottom = monitor.top() + monitor.height();
    for (int i = 0; i < count; ++i) {
        // left, right, top, bottom; then the start and end of the span along each of those edges.
        quint32 strut[12] = {};
        if (readValues(clients[std::size_t(i)], m_netStrutPartial, XCB_ATOM_CARDINAL, strut, 12) < 12) {
            if (readValues(clients[std::size_t(i)], m_netStrut, XCB_ATOM_CARDINAL, strut, 4) < 4)
                continue;
            // A plain strut spans its whole edge.
            for (int edge = 0; edge < 4; ++edge) {
                // Indices 4 to 11 hold the start and end for left, right, top and bottom. Left and
                // right run along y, so they take the root's height.
                strut[4 + edge * 2] = 0;
                strut[5 + edge * 2] = quint32(edge < 2 ? root.height() - 1 : root.width() - 1);
            }
        }
        auto spans = [](quint32 start, quint32 end, int low, int high) {
            return int(start) < high && int(end) >= low;
        };
        const int monitorBottom = monitor.top() + monitor.height();
        const int monitorRight = monitor.left() + monitor.width();
        // Struts are measured from the root's edges, not the monitor's, and count only where their
        // span meets this monitor. A top strut of 32 spanning x 0 to 1919 on monitor
        // (0,0,1920,1080) gives top 32, so the result is (0,32,1920,1048).
        if (strut[0] && spans(strut[4], strut[5], monitor.top(), monitorBottom))
            left = std::max(left, root.left() + int(strut[0]));
        if (strut[1] && spans(strut[6], strut[7], monitor.top(), monitorBottom))
            right = std::min(right, root.left() + root.width() - int(strut[1]));
        if (strut[2] && spans(strut[8], strut[9], monitor.left(), monitorRight))
            top = std::max(top, root.top() + int(strut[2]));
        if (strut[3] && spans(strut[10], strut[11], monitor.left(), monitorRight))
            bottom = std::min(bottom, root.top() + root.height() - int(strut[3]));
    }
    const QRect free(QPoint(left, top), QPoint(right - 1, bottom - 1));
    // If the struts leave no free area, the whole monitor is returned.
    return free.isValid() ? free : monitor;
}

bool X11Windows::readCardinals(xcb_window_t window, quint32 atom, quint32 (&values)[4])
{
    if (!atom)
        return false;
    auto reply = XCB_REPLY(xcb_get_property, m_connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4);
    // Exactly four 32-bit values, 16 bytes, are needed.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16)
        return false;
    std::memcpy(values, xcb_get_property_value(reply.get()), 16);
    return true;
}

std::optional<QRect> X11Windows::frameOf(xcb_window_t window)
{
    xcb_connection_t* c = m_connection;
    auto geometry = XCB_REPLY(xcb_get_geometry, c, window);
    if (!geometry)
        return std::nullopt;
    auto origin = XCB_REPLY(xcb_translate_coordinates, c, window, m_root, 0, 0);
    if (!origin)
        return std::nullopt;
    // The geometry leaves out the X border, so the border is added on every side, around the
    // origin translated into root coordinates.
    const int border = geometry->border_width;
    QRect bounds(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
        geometry->height + 2 * border);
    quint32 extents[4]; // left, right, top, bottom
    // The frame extents grow the rectangle by the window manager's decorations. A window at
    // (100,50) sized 800×600 with extents 2,2,30,2 becomes (98,20,804,632).
    if (readCardinals(window, m_netFrameExtents, extents))
        bounds.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    // Client-side decorations draw their shadow inside the window; it is not part of the visible frame.
    if (readCardinals(window, m_gtkFrameExtents, extents))
        bounds.adjust(int(extents[0]), int(extents[2]), -int(extents[1]), -int(extents[3]));
    return bounds;
}
