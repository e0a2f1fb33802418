/*
 * Computes the geometry, hit testing and painting of a single mark, all in the picture's pixels.
 * bounds and hits choose their rule by kind, and widen by half the line width (three times that
 * for a marker) plus a margin or the slack. paint sets up antialiasing inside a saved painter
 * state, then hands texts and steps to paintLabel and region kinds to paintRegion, which reads the
 * picture under the mark. A random seed fixed at construction keeps a blur or pixelation the same
 * at every repaint. A remembered applied box stops a hiding mark from being applied twice to a
 * picture that already holds it.
 */
#include "MarkupObject.h"
#include "Obscure.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

// Projects `at` onto the segment and clamps to its ends. From (0,0) to (10,0), the point (5,5) is
// 5 away, and (15,0) is 5 away from the far end. A zero-length segment measures to `from`.
qreal distanceToSegment(QPointF at, QPointF from, QPointF to)
{
    const QPointF along = to - from;
    const qreal length = QPointF::dotProduct(along, along);
    const qreal t = length > 0 ? std::clamp(QPointF::dotProduct(at - from, along) / length, 0.0, 1.0) : 0.0;
    return QLineF(at, from + t * along).length();
}

qreal stepRadius(const MarkupStyle& style)
{
    // At least 12: a width of 4 gives 12, and a width of 6 gives 18.
    return std::max<qreal>(12, style.width * 3);
}

// The arrow's head: a triangle at `to`, sized by the line width.
QPolygonF arrowHead(QPointF from, QPointF to, qreal width)
{
    // Angles are measured from the tip back toward `from`, so the two sides at ±25° open behind
    // the tip. Each side is max(16, 5 × width) long, which is 20 for a width of 4.
    const QLineF line(to, from);
    const qreal length = std::max<qreal>(16, width * 5);
    QLineF left = QLineF::fromPolar(length, line.angle() + 25).translated(to);
    QLineF right = QLineF::fromPolar(length, line.angle() - 25).translated(to);
    return QPolygonF({ to, left.p2(), right.p2() });
}

} // namespace

MarkupObject::MarkupObject(Kind kind, MarkupStyle style, QList<QPointF> points, QString text)
    : m_kind(kind)
    , m_style(std::move(style))
    , m_points(std::move(points))
    , m_text(std::move(text))
    , m_seed(QRandomGenerator::global()->generate())
{ }

bool MarkupObject::isTwoPoint() const
{
    // Nine of the thirteen kinds. markFrom refuses one of these read back with other than two
    // points.
    return m_kind != Kind::Pen && m_kind != Kind::Marker && m_kind != Kind::Text && m_kind != Kind::Step;
}

bool MarkupObject::hides() const
{
    return m_kind == Kind::Pixelate || m_kind == Kind::Blur || m_kind == Kind::Redact;
}

QRectF MarkupObject::box() const
{
    if (m_points.isEmpty())
        return {};
    // Uses the first and last points, which for two-point kinds are the corners. Normalized so
    // that dragging up or left still gives a positive size.
    return QRectF(m_points.first(), m_points.last()).normalized();
}

QRectF MarkupObject::bounds() const
{
    if (m_points.isEmpty())
        return {};
    switch (m_kind) {
    case Kind::Text: {
        // Laid out in a huge rectangle so the text never wraps. An empty text is measured as a
        // space so it still has a box to click, and a 2 pixel margin is added.
        const QRectF text
            = QFontMetricsF(m_style.font)
                  .boundingRect(QRectF(m_points.first(), QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop,
                      m_text.isEmpty() ? QStringLiteral(" ") : m_text);
        return text.adjusted(-2, -2, 2, 2);
    }
    case Kind::Step: {
        const qreal r = stepRadius(m_style);
        return QRectF(m_points.first() - QPointF(r, r), QSizeF(2 * r, 2 * r));
    }
    case Kind::Pixelate:
    case Kind::Blur:
    case Kind::Spotlight:
    case Kind::Redact:
        return box();
    case Kind::Magnifier: {
        const qreal half = m_style.width / 2 + 1;
        return box().adjusted(-half, -half, half, half);
    }
    default:
        break;
    }
    QPolygonF outline(m_points);
    if (m_kind == Kind::Arrow && m_points.size() >= 2)
        outline += arrowHead(m_points.first(), m_points.last(), m_style.width);
    // Half the stroke plus a pixel for antialiasing: a line from (0,0) to (10,0) of width 4 gives
    // (-3,-3) to (13,3), and an arrow's head is included in the outline.
    const qreal half = (m_kind == Kind::Marker ? m_style.width * 3 : m_style.width) / 2 + 1;
    return outline.boundingRect().adjusted(-half, -half, half, half);
}

QRectF MarkupObject::paintedBounds() const
{
    if (m_kind == Kind::Spotlight)
        return QRectF(-1e7, -1e7, 2e7, 2e7);
    return bounds();
}

bool MarkupObject::hits(QPointF at, qreal slack) const
{
    if (m_points.isEmpty())
        return false;
    // A width of 4 with slack 2 reaches 4 pixels from the line; a marker's threefold width makes
    // that 8.
    const qreal reach = (m_kind == Kind::Marker ? m_style.width * 3 : m_style.width) / 2 + slack;
    switch (m_kind) {
    case Kind::Pen:
    case Kind::Marker:
    case Kind::Line:
    case Kind::Arrow:
        // A single-point stroke is a dot, and a click within reach of it takes it.
        if (m_points.size() == 1)
            return QLineF(at, m_points.first()).length() <= reach;
        for (qsizetype i = 1; i < m_points.size(); ++i) {
            if (distanceToSegment(at, m_points[i - 1], m_points[i]) <= reach)
                return true;
        }
        return false;
    case Kind::Rectangle: {
        const QRectF r = box();
        // A filled rectangle takes the whole inflated box; an unfilled one takes only its four
        // edges.
        if (m_style.filled)
            return r.adjusted(-reach, -reach, reach, reach).contains(at);
        const QPointF corners[] = { r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft() };
        for (int i = 0; i < 4; ++i) {
            if (distanceToSegment(at, corners[i], corners[(i + 1) % 4]) <= reach)
                return true;
        }
        return false;
    }
    case Kind::Ellipse: {
        const QRectF r = box();
        // The radii are floored at 0.5 so a flat ellipse does not divide by zero.
        const qreal rx = std::max<qreal>(r.width() / 2, 0.5);
        const qreal ry = std::max<qreal>(r.height() / 2, 0.5);
        const QPointF d = at - r.center();
        const qreal scaled = std::hypot(d.x() / rx, d.y() / ry);
        if (m_style.filled && scaled <= 1)
            return true;
        // The distance from the outline in normalized units, scaled back to pixels by the smaller
        // radius. With radius 10, a click 13 from the centre gives 0.3 × 10 = 3 pixels.
        return std::abs(scaled - 1) * std::min(rx, ry) <= reach;
    }
    case Kind::Step:
        return QLineF(at, m_points.first()).length() <= stepRadius(m_style) + slack;
    case Kind::Text:
    case Kind::Pixelate:
    case Kind::Blur:
    case Kind::Spotlight:
    case Kind::Magnifier:
    case Kind::Redact:
        // The box plus slack: a text or region is taken anywhere inside it, not only on its edge.
        return bounds().adjusted(-slack, -slack, slack, slack).contains(at);
    }
    return false;
}

void MarkupObject::moveBy(QPointF delta)
{
    for (QPointF& point : m_points)
        point += delta;
}

void MarkupObject::paint(QPainter& painter, const QImage& picture, int number) const
{
    if (m_points.isEmpty())
        return;
    // The state is saved and restored around every kind, so pen, brush, font and composition mode
    // never leak into the next mark.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_style.color, m_style.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (m_kind) {
    case Kind::Pen:
    case Kind::Line:
        painter.setPen(pen);
        if (m_points.size() == 1)
            painter.drawPoint(m_points.first());
        else
            painter.drawPolyline(QPolygonF(m_points));
        break;
    case Kind::Marker: {
        QColor see = m_style.color;
        // Translucent and multiplied, so the highlight tints what lies under it without hiding it;
        // the square cap makes the ends flat.
        see.setAlpha(110);
        painter.setPen(QPen(see, m_style.width * 3, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        QPainterPath path(m_points.first());
        for (qsizetype i = 1; i < m_points.size(); ++i)
            path.lineTo(m_points[i]);
        painter.drawPath(path);
        break;
    }
    case Kind::Arrow: {
        painter.setPen(pen);
        const QPolygonF head = arrowHead(m_points.first(), m_points.last(), m_style.width);
        // The line stops inside the head, whose tip stays sharp.
        const QPointF base = (head[1] + head[2]) / 2;
        painter.drawLine(m_points.first(), base);
        // The head is filled and outlined with a 1 pixel pen, not with the line's own width.
        painter.setPen(QPen(m_style.color, 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        painter.setBrush(m_style.color);
        painter.drawPolygon(head);
        break;
    }
    case Kind::Rectangle:
    case Kind::Ellipse:
        painter.setPen(pen);
        painter.setBrush(m_style.filled ? QBrush(m_style.color) : QBrush());
        if (m_kind == Kind::Rectangle)
            painter.drawRect(box());
        else
            painter.drawEllipse(box());
        break;
    case Kind::Text:
    case Kind::Step:
        paintLabel(painter, number);
        break;
    case Kind::Pixelate:
    case Kind::Blur:
    case Kind::Spotlight:
    case Kind::Magnifier:
    case Kind::Redact:
        paintRegion(painter, picture);
        break;
    }
    painter.restore();
}

void MarkupObject::paintRegion(QPainter& painter, const QImage& picture) const
{
    switch (m_kind) {
    case Kind::Pixelate:
    case Kind::Blur:
    case Kind::Redact: {
        // Clipped to the picture, so a region wholly outside it paints nothing.
        const QRect region = box().toAlignedRect() & picture.rect();
        if (region.isEmpty())
            break;
        // The picture already holds the effect here, so its own pixels are drawn back over the
        // region, covering anything painted there before.
        if (isAppliedToPicture())
            painter.drawImage(region, picture, region);
        else if (m_kind == Kind::Redact)
            painter.fillRect(region, QColor(m_style.color.rgb()));
        else if (m_kind == Kind::Pixelate)
            painter.drawImage(region.topLeft(),
                Obscure::pixelated(picture, region, std::max(8, int(m_style.width * 3)), m_seed));
        else
            painter.drawImage(region.topLeft(),
                Obscure::blurred(picture, region, std::max(8, int(m_style.width * 2)), m_seed));
        break;
    }
    case Kind::Spotlight: {
        QPainterPath outside;
        outside.addRect(QRectF(picture.rect()));
        // With QPainterPath's default odd-even fill, the box inside the picture's rectangle
        // becomes a hole, so everything but the box is darkened.
        outside.addRect(box());
        painter.fillPath(outside, QColor(0, 0, 0, 150));
        break;
    }
    case Kind::Magnifier: {
        // The lens shows the picture under its middle at twice the size.
        const QRectF lens = box();
        if (lens.isEmpty())
            break;
        QPainterPath round;
        round.addEllipse(lens);
        painter.save();
        painter.setClipPath(round);
        // The black shows wherever the source reaches past the picture.
        painter.fillRect(lens, Qt::black);
        // Half the lens's size around its centre is drawn into the whole lens: a 100 × 100 lens at
        // (0,0) shows (25,25) to (75,75).
        const QRectF source(lens.center() - QPointF(lens.width(), lens.height()) / 4, lens.size() / 2);
        painter.drawImage(lens, picture, source);
        painter.restore();
        // Drawn after the restore, so the ring is not clipped by the circle.
        painter.setPen(QPen(m_style.color, m_style.width));
        painter.drawEllipse(lens);
        break;
    }
    default:
        break;
    }
}

void MarkupObject::paintLabel(QPainter& painter, int number) const
{
    switch (m_kind) {
    case Kind::Text:
        if (m_style.filled)
            painter.fillRect(bounds(), QColor(255, 255, 255, 220));
        painter.setPen(m_style.color);
        painter.setFont(m_style.font);
        painter.drawText(QRectF(m_points.first(), QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop, m_text);
        break;
    case Kind::Step: {
        const qreal r = stepRadius(m_style);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.color);
        painter.drawEllipse(m_points.first(), r, r);
        QFont font = m_style.font;
        // A radius of 12 gives digits 13 pixels high.
        font.setPixelSize(int(r * 1.1));
        font.setBold(true);
        painter.setFont(font);
        // Black digits on light discs and white on dark ones, for contrast.
        painter.setPen(m_style.color.lightness() > 160 ? Qt::black : Qt::white);
        painter.drawText(bounds(), Qt::AlignCenter, QString::number(number));
        break;
    }
    default:
        break;
    }
}
