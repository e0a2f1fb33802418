#include "ScreenSource.h"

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
