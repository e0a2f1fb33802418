#include "ScreenCapture.h"

#include <QPainter>

#include <limits>

ScreenCapture::ScreenCapture(ScreenSource& screen) : m_screen(screen) { }

bool ScreenCapture::grabInto(Canvas canvas, const QRect& rect)
{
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
    const qreal scale = m_screen.scaleOf(rect);
    const QSize size
        = scale == 1.0 ? rect.size() : QSize(qRound(rect.width() * scale), qRound(rect.height() * scale));
    bitmap = QImage(size, QImage::Format_RGB32);
    if (bitmap.isNull())
        return false; // not enough memory for a bitmap of that size
    if (grabInto(Canvas { bitmap }, rect))
        return true;
    // A fresh bitmap is black, as a failed copy leaves it.
    bitmap.fill(Qt::black);
    return false;
}

bool ScreenCapture::grabWindow(QImage& bitmap, WindowHandle window, QRect& rect)
{
    if (window != 0) {
        if (const auto bounds = m_screen.frameBounds(window))
            rect = *bounds;
    } else {
        rect = nearestMonitor(m_screen.monitors(), m_screen.cursorPos());
    }
    return grabRect(bitmap, rect);
}

void ScreenCapture::drawCursor(QImage& canvas, int left, int top)
{
    const auto cursor = m_screen.cursorImage();
    if (!cursor)
        return;
    const QPoint at = cursor->position - QPoint(left, top) - cursor->hotSpot;
    QPainter painter(&canvas);
    painter.drawImage(at, cursor->image);
}

QRect ScreenCapture::nearestMonitor(const QList<Monitor>& monitors, QPoint point)
{
    QRect best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const Monitor& monitor : monitors) {
        const QRect& r = monitor.geometry;
        const qint64 dx
            = point.x() < r.x() ? r.x() - point.x() : std::max(0, point.x() - (r.x() + r.width() - 1));
        const qint64 dy
            = point.y() < r.y() ? r.y() - point.y() : std::max(0, point.y() - (r.y() + r.height() - 1));
        const qint64 distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = r;
        }
    }
    return best;
}
