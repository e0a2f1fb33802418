#include "ScreenSource.h"

#include <QPainter>

#include <cmath>
#include <limits>

QRect nearestMonitor(const QList<Monitor>& monitors, QPoint point)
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

QRect Monitor::pixelsOf(const QRect& area) const
{
    const QSize own = pixels.isEmpty() ? (QSizeF(geometry.size()) * scale).toSize() : pixels;
    const qreal across = geometry.width() > 0 ? qreal(own.width()) / geometry.width() : scale;
    const qreal down = geometry.height() > 0 ? qreal(own.height()) / geometry.height() : scale;
    const auto column = [&](int x) { return int(std::lround((x - geometry.x()) * across)); };
    const auto row = [&](int y) { return int(std::lround((y - geometry.y()) * down)); };
    const int left = column(area.x());
    const int top = row(area.y());
    return QRect(left, top, column(area.x() + area.width()) - left, row(area.y() + area.height()) - top);
}

namespace {

const Monitor* finestOf(const QRect& area, const QList<Monitor>& monitors)
{
    const Monitor* finest = nullptr;
    for (const Monitor& monitor : monitors) {
        if (monitor.geometry.intersects(area) && (!finest || monitor.scale > finest->scale))
            finest = &monitor;
    }
    return finest;
}

} // namespace

QSize pixelSizeFromMonitors(const QRect& area, const QList<Monitor>& monitors)
{
    const Monitor* finest = finestOf(area, monitors);
    return finest ? finest->pixelsOf(area).size() : area.size();
}

void paintFromMonitors(
    QImage& canvas, const QRect& area, const QList<Monitor>& monitors, const QList<QImage>& pictures)
{
    const Monitor* finest = finestOf(area, monitors);
    if (!finest)
        return;
    const QPoint origin = finest->pixelsOf(area).topLeft();
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (qsizetype i = 0; i < monitors.size() && i < pictures.size(); ++i) {
        const QRect part = area & monitors[i].geometry;
        // A monitor without a picture stays as the canvas is there.
        if (part.isEmpty() || pictures[i].isNull())
            continue;
        const QRect source = monitors[i].pixelsOf(part);
        const QRect target = finest->pixelsOf(part).translated(-origin);
        if (source.size() == target.size()) {
            painter.drawImage(target.topLeft(), pictures[i], source);
        } else {
            // A coarser monitor, enlarged to the finest one's grid.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, pictures[i], source);
        }
    }
}
