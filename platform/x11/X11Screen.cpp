/*
 * Reads the pixels, pointer, monitors and windows of one X server screen over an XCB connection.
 * open has to succeed first: it connects, learns the root window's pixel layout and which
 * extensions the server offers, then builds the window helper and the shared-memory segment.
 * Copies go through readRows, which uses the MIT-SHM segment while the server accepts it and
 * otherwise reads banded GetImage replies, for good once a shared read is refused. X11PixelFormat
 * turns the server's rows into RGB32. Window questions go to X11Windows, with identifiers carried
 * as decimal window numbers.
 */
#include "X11Screen.h"

#include <QLoggingCategory>
#include <QWidget>

#include <algorithm>
#include <bit>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

// Warnings and above show by default; the debug lines about falling back from shared memory appear
// only when this category is enabled.
Q_LOGGING_CATEGORY(lcX11, "lumetra.x11", QtWarningMsg)

namespace {

constexpr quint32 AllPlanes = ~0u;

} // namespace

X11Screen::~X11Screen()
{
    // The destructor body runs before the members are destroyed, so the connection still exists to
    // detach the segment on the server.
    releaseSegment();
}

bool X11Screen::open(const char* display, bool sharedMemory)
{
    int screenNumber = 0;
    // xcb_connect fills screenNumber from the display name. The connection stays local until the
    // screen is found, so both early returns leave the object untouched.
    XcbConnection connection(xcb_connect(display, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    const xcb_screen_t* screen = screens.data;
    m_root = screen->root;
    m_format.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        // The pixmap format of the root's depth gives bits per pixel and row padding; if several
        // formats match, the last one wins.
        if (formats.data->depth == screen->root_depth) {
            m_format.bitsPerPixel = formats.data->bits_per_pixel;
            m_format.scanlinePad = formats.data->scanline_pad;
        }
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                m_format.red = visuals.data->red_mask;
                m_format.green = visuals.data->green_mask;
                m_format.blue = visuals.data->blue_mask;
            }
        }
    }
    m_connection = std::move(connection);
    m_display = display ? QString::fromLocal8Bit(display) : qEnvironmentVariable("DISPLAY");
    xcb_connection_t* c = m_connection.get();

    // The server's answer is not enough on its own: with sharedMemory false, every read stays on
    // the socket even where SHM exists.
    if (auto shm = XCB_REPLY(xcb_shm_query_version, c))
        m_hasShm = sharedMemory;
    if (auto fixes = XCB_REPLY(xcb_xfixes_query_version, c, 4, 0))
        m_hasXfixes = fixes->major_version >= 1;
    // Monitor objects need RandR 1.5; an older server leaves monitors() to fall back to the whole
    // root.
    if (auto randr = XCB_REPLY(xcb_randr_query_version, c, 1, 5))
        m_hasMonitors = randr->major_version > 1 || (randr->major_version == 1 && randr->minor_version >= 5);
    m_windows.emplace(c, m_root);

    const QRect root = virtualScreen();
    // Sized for the whole root at 4 bytes a pixel, so 1920×1080 gives 8,294,400 bytes. If this
    // fails, m_hasShm stays set and readRows tries again.
    if (m_hasShm)
        ensureSegment(std::size_t(root.width()) * std::size_t(root.height()) * 4);
    return true;
}

bool X11Screen::ensureSegment(std::size_t bytes)
{
    // A segment is reused whenever it is large enough and is never shrunk; a larger request
    // detaches it and makes a new one.
    if (m_shm.attached && m_shm.size >= bytes)
        return true;
    releaseSegment();
    if (bytes == 0)
        return false;
    // Private to this user: another local account must not be able to read the screen through it.
    m_shm.id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_shm.id < 0) {
        qCDebug(lcX11) << "shmget failed; reading the screen without shared memory";
        return false;
    }
    void* address = shmat(m_shm.id, nullptr, 0);
    // shmat signals failure with (void*)-1, not null.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(m_shm.id, IPC_RMID, nullptr);
        m_shm = {};
        return false;
    }
    m_shm.address = address;
    m_shm.size = bytes;
    xcb_connection_t* c = m_connection.get();
    m_shm.xid = xcb_generate_id(c);
    // The checked request waits for the server, so a refusal is known here rather than on the
    // first read.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_shm_attach_checked(c, m_shm.xid, uint32_t(m_shm.id), 0)));
    // Marked for removal now: the segment goes away once both sides detach, even if this process dies.
    shmctl(m_shm.id, IPC_RMID, nullptr);
    if (error) {
        qCDebug(lcX11) << "the server could not attach the segment; reading without shared memory";
        shmdt(m_shm.address);
        m_shm = {};
        return false;
    }
    m_shm.attached = true;
    return true;
}

void X11Screen::releaseMemory()
{
    releaseSegment();
}

void X11Screen::releaseSegment()
{
    // The server-side detach happens only if the server had attached and the connection still
    // exists; the flush sends it without waiting for an answer.
    if (m_shm.attached && m_connection) {
        xcb_shm_detach(m_connection.get(), m_shm.xid);
        xcb_flush(m_connection.get());
    }
    if (m_shm.address)
        shmdt(m_shm.address);
    m_shm = {};
}

QRect X11Screen::virtualScreen()
{
    // One round trip on every call; copyArea, pixel and the monitor fallback all ask again, so the
    // screen size is never cached. An error gives an empty rectangle.
    auto geometry = XCB_REPLY(xcb_get_geometry, m_connection.get(), m_root);
    if (!geometry)
        return {};
    return QRect(0, 0, geometry->width, geometry->height);
}

bool X11Screen::copyArea(const QRect& area, QImage& canvas)
{
    // An empty area counts as a successful copy of nothing. The canvas must be RGB32 and at least
    // the area's size, because rows land from its top-left corner.
    if (area.isEmpty())
        return true;
    if (canvas.format() != QImage::Format_RGB32 || canvas.width() < area.width()
        || canvas.height() < area.height())
        return false;
    const QRect source = area.intersected(virtualScreen());
    // Parts off the screen become opaque black. For area (-10,0,100,50) on a 1920×1080 root, the
    // source is (0,0,90,50), painted at canvas offset (10,0).
    if (source != area) {
        for (int y = 0; y < area.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(canvas.scanLine(y)), area.width(), 0xFF000000u);
    }
    if (source.isEmpty())
        return true;
    return readRows(source, canvas, source.topLeft() - area.topLeft());
}

bool X11Screen::readRows(const QRect& source, QImage& canvas, QPoint to)
{
    xcb_connection_t* c = m_connection.get();
    // The row length in bytes as the server pads it for this width; it also sizes the segment the
    // whole source needs.
    const int stride = m_format.stride(source.width());
    const std::size_t bytes = std::size_t(stride) * std::size_t(source.height());
    if (m_hasShm && ensureSegment(bytes)) {
        auto reply = XCB_REPLY(xcb_shm_get_image, c, m_root, int16_t(source.x()), int16_t(source.y()),
            uint16_t(source.width()), uint16_t(source.height()), AllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP,
            m_shm.xid, 0);
        if (reply) {
            // The server wrote the image into the segment at offset 0, so the pixels are read from
            // there and not from the reply.
            m_format.convertRows(
                static_cast<const quint8*>(m_shm.address), stride, source.size(), canvas, to);
            return true;
        }
        // A server that refuses once will refuse again: read without shared memory from now on.
        releaseSegment();
        m_hasShm = false;
        qCWarning(lcX11) << "the server refused the shared-memory read; reading without shared memory";
    }
    // Plain reads travel through the socket; split them so that no reply grows beyond a few megabytes.
    const int rowsPerRequest = std::max(1, (4 << 20) / std::max(stride, 1));
    for (int y = 0; y < source.height(); y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, source.height() - y);
        auto reply = XCB_REPLY(xcb_get_image, c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(source.x()),
            int16_t(source.y() + y), uint16_t(source.width()), uint16_t(rows), AllPlanes);
        // A failed band returns false with the bands above it already written into the canvas.
        if (!reply)
            return false;
        const QRect band(source.x(), source.y() + y, source.width(), rows);
        m_format.convertRows(xcb_get_image_data(reply.get()), stride, band.size(), canvas, to + QPoint(0, y));
    }
    return true;
}

std::optional<QRgb> X11Screen::pixel(QPoint at)
{
    if (!virtualScreen().contains(at))
        return std::nullopt;
    // One pixel is read with a stride of 4 and converted through the same path as whole copies; a
    // point off the root gives no value.
    QImage one(1, 1, QImage::Format_RGB32);
    auto reply = XCB_REPLY(xcb_get_image, m_connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
        int16_t(at.x()), int16_t(at.y()), 1, 1, AllPlanes);
    if (!reply)
        return std::nullopt;
    m_format.convertRows(xcb_get_image_data(reply.get()), 4, QSize(1, 1), one, QPoint(0, 0));
    return one.pixel(0, 0);
}

QPoint X11Screen::cursorPos()
{
    auto reply = XCB_REPLY(xcb_query_pointer, m_connection.get(), m_root);
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
}

bool X11Screen::turnWheel(QPoint at, int notches, QPoint restAt, QString* reason)
{
    xcb_connection_t* connection = m_connection.get();
    // XTEST is asked about only on the first turn, and the answer is kept.
    if (!m_hasXTest)
        m_hasXTest = bool(XCB_REPLY(xcb_test_get_version, connection, 2, 2));
    if (!*m_hasXTest) {
        *reason = QStringLiteral("The X server lets no program scroll a window (no XTEST extension).");
        return false;
    }
    // The wheel turns whatever lies under the pointer.
    xcb_test_fake_input(
        connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(at.x()), qint16(at.y()), 0);
    // Buttons 4 and 5 are the wheel's two directions.
    const quint8 button = notches > 0 ? 5 : 4;
    // Positive notches press button 5 and negative ones button 4; zero notches only moves the
    // pointer to at and then to restAt.
    for (int i = 0; i < std::abs(notches); ++i) {
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(restAt.x()),
        qint16(restAt.y()), 0);
    // Answered only once the server has taken every event before it.
    XCB_REPLY(xcb_get_input_focus, connection);
    return true;
}

std::optional<CursorImage> X11Screen::cursorImage()
{
    if (!m_hasXfixes)
        return std::nullopt;
    // XFixes gives premultiplied ARGB at 32 bits a pixel with no row padding, so each row is a
    // straight copy of width × 4 bytes. The hotspot and the pointer's position come from the same
    // reply.
    auto reply = XCB_REPLY(xcb_xfixes_get_cursor_image, m_connection.get());
    if (!reply || reply->width == 0 || reply->height == 0)
        return std::nullopt;
    const quint32* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    QImage image(reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * reply->width, std::size_t(reply->width) * 4);
    return CursorImage { image, QPoint(reply->xhot, reply->yhot), QPoint(reply->x, reply->y) };
}

QList<Monitor> X11Screen::monitors()
{
    QList<Monitor> result;
    if (m_hasMonitors) {
        // Only active monitors are asked for. A monitor with an empty rectangle is skipped, and
        // one whose name cannot be read keeps an empty name.
        if (auto reply = XCB_REPLY(xcb_randr_get_monitors, m_connection.get(), m_root, 1)) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* info = it.data;
                Monitor monitor;
                monitor.geometry = QRect(info->x, info->y, info->width, info->height);
                monitor.primary = info->primary;
                if (auto name = XCB_REPLY(xcb_get_atom_name, m_connection.get(), info->name))
                    monitor.name = QString::fromLatin1(
                        xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
                if (!monitor.geometry.isEmpty())
                    result.append(monitor);
            }
        }
    }
    // With no RandR monitors, or none usable, the whole root counts as one primary monitor.
    if (result.isEmpty())
        result.append(Monitor { virtualScreen(), true, QString() });
    return result;
}

namespace {

// Window 0 maps to a null id, any other window to its decimal number: 0x1a00003 becomes
// "27262979".
WindowId idOfWindow(xcb_window_t window)
{
    return window ? WindowId(QString::number(window)) : WindowId();
}

xcb_window_t windowOfId(const WindowId& id)
{
    // toUInt gives 0, which is XCB_NONE, for a key that is not a number.
    return id.key().toUInt();
}

} // namespace

WindowId X11Screen::activeWindow()
{
    return idOfWindow(m_windows->focused());
}

WindowId X11Screen::windowAt(QPoint at)
{
    return idOfWindow(m_windows->under(at));
}

std::optional<QRect> X11Screen::frameBounds(const WindowId& window)
{
    return window.isNull() ? std::nullopt : m_windows->frameOf(windowOfId(window));
}

QRect X11Screen::workArea(const QRect& monitor)
{
    return m_windows->workArea(monitor, virtualScreen());
}

WindowId X11Screen::idOf(const QWidget& window)
{
    return idOfWindow(xcb_window_t(window.internalWinId()));
}

DesktopAnswer<ScreenFeed> X11Screen::openFeed(const FeedRequest& request)
{
    // A wanted region comes back as it is, with no encoderInput. Only when none is wanted is the
    // monitor nearest the pointer chosen and handed to the encoder as an x11grab input.
    ScreenFeed feed;
    if (!request.wanted.isEmpty()) {
        feed.area = request.wanted;
        return DesktopAnswer<ScreenFeed>::taken(std::move(feed));
    }
    feed.area = nearestMonitor(monitors(), cursorPos());
    feed.encoderInput = grabInput(m_display, feed.area, request.pointer, request.framesPerSecond);
    return DesktopAnswer<ScreenFeed>::taken(std::move(feed));
}

QStringList X11Screen::grabInput(
    const QString& display, const QRect& monitor, bool pointer, int framesPerSecond)
{
    // For display ":0", a 1920×1080 monitor at (1920,0), 30 frames a second and no pointer, this
    // gives -f x11grab -video_size 1920x1080 -framerate 30 -draw_mouse 0 -i :0+1920,0.
    QStringList input { QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-video_size"),
        QStringLiteral("%1x%2").arg(monitor.width()).arg(monitor.height()), QStringLiteral("-framerate"),
        QString::number(framesPerSecond) };
    if (!pointer)
        input << QStringLiteral("-draw_mouse") << QStringLiteral("0");
    input << QStringLiteral("-i")
          << QStringLiteral("%1+%2,%3").arg(display).arg(monitor.x()).arg(monitor.y());
    return input;
}
