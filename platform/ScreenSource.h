#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// An X window id; 0 means "no window".
using WindowHandle = quint32;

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
};

// Pixels and windows of the screen. Rectangles are desktop coordinates: root-window pixels on X11, the
// compositor's logical layout on Wayland, where a copy comes in the outputs' device pixels. QRect::right()
// is inclusive, so callers work with x() + width().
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
    // One pixel of the screen; empty when it cannot be read.
    virtual std::optional<QRgb> pixel(QPoint at) = 0;
    virtual QPoint cursorPos() = 0;
    // The pointer as it is drawn now; empty when the server cannot tell.
    virtual std::optional<CursorImage> cursorImage() = 0;
    // Never empty: without monitor information the whole screen is one monitor.
    virtual QList<Monitor> monitors() = 0;
    virtual QRect virtualScreen() = 0;
    virtual WindowHandle activeWindow() = 0;
    // The innermost mapped window under the point, 0 when none.
    virtual WindowHandle windowAt(QPoint at) = 0;
    // The window's visible frame in root coordinates; empty when the window is gone.
    virtual std::optional<QRect> frameBounds(WindowHandle window) = 0;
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
    // Where no window can be named (a Wayland desktop that tells nothing of its windows), the picture of the
    // window the user picks in the desktop's own dialog: null when cancelled, with `error` when it failed.
    // Empty where windows can be named, or no such dialog exists.
    virtual std::optional<QImage> pickWindow(QString* error)
    {
        Q_UNUSED(error)
        return std::nullopt;
    }
    // Where the desktop's own colour picker is used (a desktop whose portal takes the screenshots), the
    // colour the user picked there, unset when cancelled, with `error` when it failed; true. False where the
    // program picks colours itself.
    virtual bool pickColorByDesktop(std::optional<QRgb>* color, QString* error)
    {
        Q_UNUSED(color)
        Q_UNUSED(error)
        return false;
    }
    // Whether screenshots are asked of the desktop, which may ask the user for leave the first time.
    virtual bool asksDesktopForShots() const { return false; }
    // Whether recordings read a stream of one monitor (openFrameStream()) rather than copies of their own.
    virtual bool recordsFromStream() const { return false; }
    // Opens the stream a recording of `wanted` (empty: the monitor the pointer is on) reads: while it is
    // open, copyArea() takes its current picture (nextStreamedPicture()). Where the desktop streams a monitor
    // of its choice, it may ask the user which; `restoreToken` holds its leave from the last time and comes
    // back renewed. `ended` is called when the stream ends by itself (the desktop's own stop button, the
    // monitor gone). The streamed monitor's rectangle, or empty with `error` (empty when the user cancelled).
    virtual std::optional<QRect> openFrameStream(
        const QRect& wanted, QString* restoreToken, bool pointer, std::function<void()> ended, QString* error)
    {
        Q_UNUSED(wanted)
        Q_UNUSED(restoreToken)
        Q_UNUSED(pointer)
        Q_UNUSED(ended)
        *error = QStringLiteral("This desktop gives no screen copy to record from.");
        return std::nullopt;
    }
    virtual void closeFrameStream() { }
    // While a stream is open, steps to its next picture, which copyArea() then takes: false when it sent
    // nothing since the last step, so the last frame stands. True without a stream.
    virtual bool nextStreamedPicture() { return true; }
};
