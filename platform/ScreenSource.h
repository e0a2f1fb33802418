#pragma once

#include "FrameStream.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// A top-level window as the desktop names it. Only the screen that gave it out reads it; everyone else
// compares it and hands it back.
class WindowId
{
public:
    WindowId() = default;
    explicit WindowId(QString key) : m_key(std::move(key)) { }
    bool isNull() const { return m_key.isEmpty(); }
    // For the screen that made it.
    const QString& key() const { return m_key; }
    friend bool operator==(const WindowId&, const WindowId&) = default;

private:
    QString m_key;
};

struct CursorImage
{
    QImage image; // premultiplied ARGB, drawn source-over
    QPoint hotSpot;
    QPoint position; // pointer position in root coordinates
};

struct Monitor
{
    QRect geometry;
    bool primary = false;
    QString name;
    // Device pixels per desktop pixel: 1 on X11; on Wayland the output's scale (fractional ones too).
    qreal scale = 1.0;
    // The monitor's own pixels; empty where they are the geometry at `scale`.
    QSize pixels {};

    // Where a desktop rectangle falls in the monitor's own picture: each edge to the nearest device pixel,
    // axis by axis, so that a rectangle on the monitor is a plain cut of its picture at any scale and
    // rectangles that meet on the desktop meet in pixels. Beyond the monitor the same grid goes on.
    QRect pixelsOf(const QRect& area) const;
};

// The monitors' pictures, each in its own pixels, put together into one picture of `area` at (0, 0) of
// `canvas`: on the grid of the finest monitor the area touches, whose part is copied pixel for pixel, the
// others' enlarged onto it. The rest of the canvas, and the part of a monitor whose picture is null, is left
// as it is.
void paintFromMonitors(
    QImage& canvas, const QRect& area, const QList<Monitor>& monitors, const QList<QImage>& pictures);
// The size of such a picture of `area`.
QSize pixelSizeFromMonitors(const QRect& area, const QList<Monitor>& monitors);

// How a request to the desktop ended: what it gave, that the user cancelled, or why it was refused.
template <typename T> struct DesktopAnswer
{
    enum class Status { Taken, Cancelled, Refused };

    static DesktopAnswer taken(T value) { return { Status::Taken, std::move(value), {} }; }
    static DesktopAnswer cancelled() { return { Status::Cancelled, T {}, {} }; }
    static DesktopAnswer refused(QString reason) { return { Status::Refused, T {}, std::move(reason) }; }

    Status status = Status::Refused;
    T value {};
    QString reason;
};

// Where the desktop names no windows: the picture of the window the user picks in its own dialog.
class WindowPicker
{
public:
    virtual DesktopAnswer<QImage> pickWindow() = 0;

protected:
    ~WindowPicker() = default;
};

// Where the program cannot follow the pointer and the desktop has a colour picker of its own.
class ColorPicker
{
public:
    virtual DesktopAnswer<QRgb> pickColor() = 0;

protected:
    ~ColorPicker() = default;
};

// What a recording asks of the screen.
struct FeedRequest
{
    // The desktop rectangle to record; empty for the monitor under the pointer.
    QRect wanted;
    bool pointer = true;
    int framesPerSecond = 30;
    // The desktop's leave from the last time to stream a monitor without asking the user again.
    QString restoreToken;
};

// What a recording reads, as the screen hands it over. With neither encoder input nor stream, the
// recording copies its rectangle from the screen (copyArea) at every frame.
struct ScreenFeed
{
    // The monitor given, or the rectangle asked for, in desktop coordinates.
    QRect area;
    // The encoder's own input options for reading the monitor itself (an X11 display grabbed by ffmpeg).
    QStringList encoderInput;
    // The pictures of one monitor, in the order the desktop sent them.
    std::unique_ptr<FrameStream> stream;
    // The desktop's leave renewed; empty when it gave none.
    QString restoreToken;
};

// The monitor that holds the point, else the one closest to it.
QRect nearestMonitor(const QList<Monitor>& monitors, QPoint point);

// Pixels and windows of the screen. Rectangles are desktop coordinates: root-window pixels on X11, the
// compositor's logical layout on Wayland, where a copy comes in the outputs' device pixels. QRect::right()
// is inclusive, so callers work with x() + width(). The optional capabilities at the end are asked for
// explicitly and say how each request ended.
class ScreenSource
{
public:
    virtual ~ScreenSource() = default;

    // Copies `area` of the screen into `canvas` at (0, 0); the canvas is Format_RGB32 and at least as large
    // as the area at scaleOf(area). Pixels of the area that lie outside the screen come out black. Returns
    // false and leaves the canvas untouched when the screen cannot be read.
    virtual bool copyArea(const QRect& area, QImage& canvas) = 0;
    // Device pixels per desktop pixel in a copy of `area`: the largest scale of the monitors it touches.
    virtual qreal scaleOf(const QRect& area)
    {
        Q_UNUSED(area)
        return 1.0;
    }
    // The size of a copy of `area` in device pixels.
    virtual QSize pixelSizeOf(const QRect& area)
    {
        const qreal scale = scaleOf(area);
        return scale == 1.0 ? area.size()
                            : QSize(qRound(area.width() * scale), qRound(area.height() * scale));
    }
    // Why the last copy that failed could not read the screen; empty where nobody can tell.
    virtual QString readFailure() const { return {}; }
    // One pixel of the screen; empty when it cannot be read.
    virtual std::optional<QRgb> pixel(QPoint at) = 0;
    virtual QPoint cursorPos() = 0;
    // The pointer as it is drawn now; empty when the server cannot tell.
    virtual std::optional<CursorImage> cursorImage() = 0;
    // Never empty: without monitor information the whole screen is one monitor.
    virtual QList<Monitor> monitors() = 0;
    virtual QRect virtualScreen() = 0;
    // The focused window; null when none is, or the desktop does not tell.
    virtual WindowId activeWindow() = 0;
    // The innermost shown window under the point; null when none is, or the desktop does not tell.
    virtual WindowId windowAt(QPoint at) = 0;
    // The window's visible frame; empty when the window is gone.
    virtual std::optional<QRect> frameBounds(const WindowId& window) = 0;
    // The id under which this screen names one of the program's own windows; null where it names none.
    virtual WindowId idOf(const QWidget& window)
    {
        Q_UNUSED(window)
        return {};
    }
    // What of the monitor windows may cover: the monitor less what panels reserve along its edges. The
    // whole monitor where nothing is reserved or nobody can tell.
    virtual QRect workArea(const QRect& monitor) { return monitor; }
    // Gives back the memory kept to make the next read fast; the next read sets it up again.
    virtual void releaseMemory() { }
    // Where the display draws the pointer into copies itself (Wayland's screen copy), whether it should;
    // elsewhere the pointer comes from cursorImage() and this does nothing.
    virtual void setPointerInCopies(bool drawn) { Q_UNUSED(drawn) }
    // Whether cursorPos() follows the pointer everywhere; a Wayland client learns it only over its own
    // windows, and cursorPos() is then a guess at the monitor.
    virtual bool followsPointer() const { return true; }
    // Whether screenshots are asked of the desktop, which may ask the user for leave the first time.
    virtual bool asksDesktopForShots() const { return false; }
    // Turns the mouse wheel `notches` steps (positive: down the page) with the pointer at `at`, for the user,
    // where the desktop lets a program send wheel events, then leaves the pointer at `restAt`: off the
    // window, neither the pointer nor what it lights up is in the next picture. False with the reason when it
    // cannot.
    virtual bool turnWheel(QPoint at, int notches, QPoint restAt, QString* reason)
    {
        Q_UNUSED(at)
        Q_UNUSED(notches)
        Q_UNUSED(restAt)
        *reason = QStringLiteral("This desktop lets no program scroll a window.");
        return false;
    }

    // The desktop's own window dialog, where windows cannot be named; null elsewhere.
    virtual WindowPicker* windowPicker() { return nullptr; }
    // The desktop's own colour picker, where the program picks colours in no other way; null elsewhere.
    virtual ColorPicker* colorPicker() { return nullptr; }
    // What a recording of `request.wanted` reads. Where the desktop streams a monitor of its choice it may
    // ask the user which; the stream's end by itself (the desktop's own stop button, the monitor gone) is
    // told through the stream.
    virtual DesktopAnswer<ScreenFeed> openFeed(const FeedRequest& request)
    {
        Q_UNUSED(request)
        return DesktopAnswer<ScreenFeed>::refused(
            QStringLiteral("This desktop gives no screen copy to record from."));
    }
};
