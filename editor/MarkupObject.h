#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QImage;
class QPainter;

// How a mark looks: its colour, its line width in picture pixels, whether a shape is filled, and the
// font of a text.
struct MarkupStyle
{
    QColor color { 220, 30, 30 };
    qreal width = 4;
    bool filled = false;
    QFont font;
};

// One mark drawn over a picture, kept as an object until the picture goes out. Its points are in the
// picture's own pixels, so that it is exact on every output scale: a stroke's points, a line's two ends, a
// shape's two corners, a text's or a numbered step's place.
class MarkupObject
{
public:
    enum class Kind {
        Pen,
        Line,
        Arrow,
        Rectangle,
        Ellipse,
        Marker,
        Text,
        Step,
        Pixelate,
        Blur,
        Spotlight,
        Magnifier,
        Redact
    };

    MarkupObject(Kind kind, MarkupStyle style, QList<QPointF> points, QString text = {});

    Kind kind() const { return m_kind; }
    const MarkupStyle& style() const { return m_style; }
    void setStyle(const MarkupStyle& style) { m_style = style; }
    const QList<QPointF>& points() const { return m_points; }
    void setPoints(QList<QPointF> points) { m_points = std::move(points); }
    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    // Shapes, lines and regions have two points; strokes any number; texts and steps one.
    bool isTwoPoint() const;
    // Blur, pixelate and redact: what they cover must never reach a written file.
    bool hides() const;
    // A hiding mark that the picture already holds where its box is now, as in a picture opened again: it
    // is not applied a second time there, which would change its look. Moved or resized, it applies anew.
    void setAppliedToPicture() { m_appliedBox = box(); }
    bool isAppliedToPicture() const { return !m_appliedBox.isNull() && m_appliedBox == box(); }

    // The rectangle of a shape or region, from its two corners.
    QRectF box() const;
    // What it covers on the picture, its line included.
    QRectF bounds() const;
    // What painting it changes: its bounds, or everywhere for a spotlight, which darkens all but its box.
    QRectF paintedBounds() const;
    // Whether a click at `at` takes it: on its line within `slack`, or inside what is filled.
    bool hits(QPointF at, qreal slack) const;
    void moveBy(QPointF delta);
    // Paints it over `picture` (which a pixelated or blurred region reads); `number` is a step's.
    void paint(QPainter& painter, const QImage& picture, int number) const;

private:
    // The marks that read the picture under them: blur, pixelate, spotlight and magnifier.
    void paintRegion(QPainter& painter, const QImage& picture) const;
    // A text, or a numbered step's disc with `number` in it.
    void paintLabel(QPainter& painter, int number) const;

    Kind m_kind;
    MarkupStyle m_style;
    QList<QPointF> m_points;
    QString m_text;
    // Fixes the random choices of a blur or pixelation, so that it looks the same at every repaint.
    quint32 m_seed;
    QRectF m_appliedBox;
};
