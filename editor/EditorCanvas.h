#pragma once

#include "MarkupDocument.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;

// The picture and its marks at a zoom, where the user draws with the chosen tool. Everything it is told in
// widget coordinates it keeps in the picture's own pixels; at 100 % a picture pixel is a device pixel, so the
// picture is sharp at every output scale.
class EditorCanvas final : public QWidget
{
    Q_OBJECT

public:
    enum class Tool {
        Select,
        Pen,
        Line,
        Arrow,
        Rectangle,
        Ellipse,
        Marker,
        Text,
        Step,
        Blur,
        Pixelate,
        Redact,
        Spotlight,
        Magnifier,
        Crop,
        Eyedropper
    };

    EditorCanvas(MarkupDocument& document, QWidget* parent = nullptr);

    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    const MarkupStyle& style() const { return m_style; }
    // Also restyles the selected marks.
    void setStyle(const MarkupStyle& style);
    // Draws the next marks so, leaving those drawn alone: another canvas of the same picture changed it.
    void adoptStyle(const MarkupStyle& style) { m_style = style; }
    // Picture pixels per device pixel shown: 1 is 100 %.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    const QList<int>& selection() const { return m_selection; }

    // Ends the text being written, keeping it.
    void finishText();

    void deleteSelection();
    void selectAll();
    void duplicateSelection();
    void raiseSelection();
    void lowerSelection();

    QSize sizeHint() const override;
    // Where a widget point falls on the picture.
    QPointF toPicture(QPointF widget) const;

signals:
    void styleChanged(const MarkupStyle& style);
    void zoomChanged(qreal zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Enter in the text being written finishes it, Escape drops it: neither reaches the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal scale() const;
    // The widget's rectangle round a rectangle of the picture, with room for antialiasing.
    QRect widgetRect(const QRectF& picture) const;
    // The picture as shown at the zoom, made again only when the picture or the zoom changes.
    const QImage& shownPicture();
    // What the selection covers, moved by `by`.
    QRectF selectionBounds(QPointF by) const;
    // The mark whose handles show: the one selected mark, when it has two points.
    int handledObject() const;
    // The handle of the handled mark at `at`, if any.
    std::optional<int> handleAt(QPointF at) const;
    void onDocumentChanged();
    // The selected marks' frames and handles, and the crop being drawn, over the picture (`moved`: a move
    // under way).
    void paintSelection(QPainter& painter, QPointF moved);
    // The boxes proposed for hiding, and what clicks and keys do with them.
    void paintProposals(QPainter& painter);
    // A click on a proposal accepts it, a right click drops it; true when the click was one of those.
    bool takeProposalClick(QMouseEvent* event);
    // Shift keeps lines at multiples of 45° and shapes square.
    QPointF constrained(
        QPointF from, QPointF to, Qt::KeyboardModifiers modifiers, MarkupObject::Kind kind) const;
    void startText(QPointF at, int editing);
    void dropText();

    MarkupDocument& m_document;
    Tool m_tool = Tool::Arrow;
    MarkupStyle m_style;
    qreal m_zoom = 1.0;
    QList<int> m_selection;
    // The mark being drawn, not yet in the document.
    std::optional<MarkupObject> m_drawing;
    // A move of the selection under way: where it started, and how far it has gone.
    std::optional<QPointF> m_moveStart;
    QPointF m_moved;
    std::optional<QRectF> m_cropping;
    // A single selected line or shape is resized by the handles on its two points; the one held, and the
    // mark as it is being reshaped.
    std::optional<int> m_handle;
    std::optional<MarkupObject> m_reshaped;
    QImage m_shown;
    qint64 m_shownKey = 0;
    QSize m_shownSize;
    QPointer<QLineEdit> m_textEditor;
    QPointF m_textAt;
    int m_textEditing = -1;
};
