#pragma once

#include "X11PixelFormat.h"
#include "X11Windows.h"

#include "XcbPointers.h"
#include "platform/ScreenSource.h"

#include <cstddef>
#include <optional>

// The screen of an X server through XCB. Reads go through one MIT-SHM segment kept for the object's
// lifetime; without SHM, or when the server cannot attach the segment, through plain GetImage.
class X11Screen final : public ScreenSource
{
public:
    X11Screen() = default;
    ~X11Screen() override;
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;

    // Connects to the display (the DISPLAY variable when null); false when it cannot. Without
    // `sharedMemory` every read travels through the socket, as with a server that offers no SHM.
    bool open(const char* display = nullptr, bool sharedMemory = true);
    bool usesSharedMemory() const { return m_shm.attached; }

    bool copyArea(const QRect& area, QImage& canvas) override;
    std::optional<QRgb> pixel(QPoint at) override;
    QPoint cursorPos() override;
    std::optional<CursorImage> cursorImage() override;
    QList<Monitor> monitors() override;
    QRect virtualScreen() override;
    WindowId activeWindow() override;
    WindowId windowAt(QPoint at) override;
    std::optional<QRect> frameBounds(const WindowId& window) override;
    WindowId idOf(const QWidget& window) override;
    QRect workArea(const QRect& monitor) override;
    bool turnWheel(QPoint at, int notches, QPoint restAt, QString* reason) override;
    // Detaches the shared segment.
    void releaseMemory() override;
    // The encoder reads a whole monitor from the display itself; a region is copied frame by frame.
    DesktopAnswer<ScreenFeed> openFeed(const FeedRequest& request) override;
    // The encoder's input options for reading `monitor` of `display` itself.
    static QStringList grabInput(
        const QString& display, const QRect& monitor, bool pointer, int framesPerSecond);

private:
    struct SharedSegment
    {
        int id = -1;
        void* address = nullptr;
        std::size_t size = 0;
        quint32 xid = 0;
        bool attached = false;
    };

    bool ensureSegment(std::size_t bytes);
    void releaseSegment();
    bool readRows(const QRect& source, QImage& canvas, QPoint to);

    XcbConnection m_connection;
    // The display's name, as the encoder opens it.
    QString m_display;
    xcb_window_t m_root = 0;
    X11PixelFormat m_format;
    bool m_hasShm = false;
    bool m_hasXfixes = false;
    bool m_hasMonitors = false;
    // Whether the server takes made-up input; asked the first time the wheel is turned.
    std::optional<bool> m_hasXTest;
    SharedSegment m_shm;
    // Once the display is open.
    std::optional<X11Windows> m_windows;
};
