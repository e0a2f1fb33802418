/*
 * Implements the screen-grabbing core over ScreenSource. grabRect sizes a fresh RGB32 bitmap and
 * calls grabInto, which copies the area and then paints the pointer when that is enabled.
 * grabWindow first settles the rectangle, then goes through grabRect. unreadable builds the
 * failure text from ScreenUnreadable and the source's readFailure.
 */
#include "ScreenCapture.h"

#include <QPainter>

ScreenCapture::ScreenCapture(ScreenSource& screen) : m_screen(screen) { }

QString ScreenCapture::unreadable() const
{
    const QString reason = m_screen.readFailure();
    // chopped(1) drops the constant's final period, so the reason goes in before it: "The screen
    // could not be read: " + reason + ".".
    return reason.isEmpty() ? ScreenUnreadable
                            : ScreenUnreadable.chopped(1) + QStringLiteral(": ") + reason + u'.';
}

bool ScreenCapture::grabInto(Canvas canvas, const QRect& rect)
{
    // An empty rectangle counts as success and leaves the canvas untouched.
    if (rect.isEmpty())
        return true;
    if (!m_screen.copyArea(rect, canvas.image))
        return false;
    if (m_showCursor)
        drawCursor(canvas.image, rect.x(), rect.y());
    return true;
}

bool ScreenCapture::grabRect(QImage& bitmap, const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        bitmap = QImage();
        return true;
    }
    // On a scaled Wayland output the picture has the output's own pixels.
    bitmap = QImage(m_screen.pixelSizeOf(rect), QImage::Format_RGB32);
    if (bitmap.isNull())
        return false; // not enough memory for a bitmap of that size
    if (grabInto(Canvas { bitmap }, rect))
        return true;
    // A fresh bitmap is black, as a failed copy leaves it.
    bitmap.fill(Qt::black);
    return false;
}

bool ScreenCapture::grabWindow(QImage& bitmap, const WindowId& window, QRect& rect)
{
    if (!window.isNull()) {
        if (const auto bounds = m_screen.frameBounds(window))
            rect = *bounds;
    } else {
        // With no window, the monitor nearest the pointer is used; with a window whose bounds
        // cannot be read, `rect` keeps the value the caller passed.
        rect = nearestMonitor(m_screen.monitors(), m_screen.cursorPos());
    }
    return grabRect(bitmap, rect);
}

void ScreenCapture::drawCursor(QImage& canvas, int left, int top)
{
    const auto cursor = m_screen.cursorImage();
    if (!cursor)
        return;
    // The cursor position is in screen coordinates, so the canvas origin and the hot spot are
    // subtracted. For example, a pointer at (500, 300) on a canvas starting at (400, 200), with
    // hot spot (4, 4), draws at (96, 96).
    const QPoint at = cursor->position - QPoint(left, top) - cursor->hotSpot;
    QPainter painter(&canvas);
    painter.drawImage(at, cursor->image);
}
