/*
 * Turns mouse input on the canvas into edits held in four pending states: a mark being drawn, a
 * mark reshaped by one end's handle, the selection moved by an offset, and a crop rectangle. A
 * press sets at most one of them, moves update it and repaint only what changed, and the left
 * release commits it to the document in one call and clears it, so the document sees each gesture
 * once. Until then paintEvent draws the pending state over the document.
 */
#include "EditorCanvas.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

// The canvas under the mouse: drawing, selecting, moving and reshaping marks, cropping, zooming.

namespace {

// The tools that draw a mark by dragging; any other tool gives none, and its press then starts
// nothing.
std::optional<MarkupObject::Kind> kindOf(EditorCanvas::Tool tool)
{
    using Tool = EditorCanvas::Tool;
    using Kind = MarkupObject::Kind;
    switch (tool) {
    case Tool::Pen:
        return Kind::Pen;
    case Tool::Line:
        return Kind::Line;
    case Tool::Arrow:
        return Kind::Arrow;
    case Tool::Rectangle:
        return Kind::Rectangle;
    case Tool::Ellipse:
        return Kind::Ellipse;
    case Tool::Marker:
        return Kind::Marker;
    case Tool::Blur:
        return Kind::Blur;
    case Tool::Pixelate:
        return Kind::Pixelate;
    case Tool::Redact:
        return Kind::Redact;
    case Tool::Spotlight:
        return Kind::Spotlight;
    case Tool::Magnifier:
        return Kind::Magnifier;
    default:
        return std::nullopt;
    }
}

} // namespace

QPointF EditorCanvas::constrained(
    QPointF from, QPointF to, Qt::KeyboardModifiers modifiers, MarkupObject::Kind kind) const
{
    if (!(modifiers & Qt::ShiftModifier))
        return to;
    const QPointF d = to - from;
    if (kind == MarkupObject::Kind::Line || kind == MarkupObject::Kind::Arrow) {
        // Lines and arrows snap to the nearest multiple of 45° and keep their length: from (0,0)
        // to (10,3) the angle is about 0.29 rad, 0.37 of 45°, which rounds to 0 and gives about
        // (10.44,0).
        const qreal angle = std::round(std::atan2(d.y(), d.x()) / (M_PI / 4)) * (M_PI / 4);
        const qreal length = std::hypot(d.x(), d.y());
        return from + QPointF(std::cos(angle), std::sin(angle)) * length;
    }
    // Other marks become squares of the larger side in the drag's direction: an offset of (10,-3)
    // becomes (10,-10).
    const qreal side = std::max(std::abs(d.x()), std::abs(d.y()));
    return from + QPointF(d.x() < 0 ? -side : side, d.y() < 0 ? -side : side);
}

bool EditorCanvas::takeProposalClick(QMouseEvent* event)
{
    const int proposal = m_document.proposalAt(toPicture(event->position()));
    // A press outside every proposal goes on to the normal handling.
    if (proposal < 0)
        return false;
    // Left covers the proposal with the current style, right drops it; any other button falls
    // through to the normal press handling.
    if (event->button() == Qt::LeftButton)
        m_document.acceptProposals({ proposal }, m_style);
    else if (event->button() == Qt::RightButton)
        m_document.dropProposals({ proposal });
    else
        return false;
    return true;
}

void EditorCanvas::mousePressEvent(QMouseEvent* event)
{
    if (takeProposalClick(event))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    // A text being written is committed before the press does anything else.
    finishText();
    const QPointF at = toPicture(event->position());
    // Four widget pixels of slack, in picture units.
    const qreal slack = 4 / scale();
    switch (m_tool) {
    case Tool::Select: {
        // A handle of the single selected mark wins over a hit on any mark; the mark is copied,
        // and only the copy changes until release.
        if ((m_handle = handleAt(at))) {
            m_reshaped = m_document.objects()[size_t(handledObject())];
            break;
        }
        const int hit = m_document.objectAt(at, slack);
        if (hit < 0) {
            m_selection.clear();
        } else {
            // Shift toggles the mark; a plain press on a mark already selected keeps the whole
            // selection, so the drag moves all of it.
            if (event->modifiers() & Qt::ShiftModifier) {
                if (!m_selection.removeOne(hit))
                    m_selection.append(hit);
            } else if (!m_selection.contains(hit)) {
                m_selection = { hit };
            }
            m_moveStart = at;
            m_moved = QPointF();
        }
        break;
    }
    case Tool::Text:
        startText(at, -1);
        break;
    case Tool::Step:
        m_document.add(MarkupObject(MarkupObject::Kind::Step, m_style, { at }));
        break;
    case Tool::Crop:
        m_cropping = QRectF(at, at);
        break;
    case Tool::Eyedropper: {
        const QPoint pixel = at.toPoint();
        if (m_document.picture().rect().contains(pixel)) {
            MarkupStyle style = m_style;
            style.color = m_document.picture().pixelColor(pixel);
            setStyle(style);
        }
        break;
    }
    default:
        if (const auto kind = kindOf(m_tool))
            m_drawing = MarkupObject(*kind, m_style, { at, at });
        break;
    }
    update();
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is off, so moves arrive only while a button is held.
    const QPointF at = toPicture(event->position());
    // Only what changed is repainted: where the marks were and where they are now.
    if (m_reshaped && m_handle) {
        const QRectF before = m_reshaped->paintedBounds();
        QList<QPointF> points = m_reshaped->points();
        // The dragged end is constrained against the other one: handle 0 against the last point,
        // the last handle against the first.
        const QPointF other = points[*m_handle == 0 ? points.size() - 1 : 0];
        points[*m_handle] = constrained(other, at, event->modifiers(), m_reshaped->kind());
        m_reshaped->setPoints(std::move(points));
        update(widgetRect(before | m_reshaped->paintedBounds()));
    } else if (m_moveStart) {
        const QRectF before = selectionBounds(m_moved);
        // The offset runs from the press, not from the last move, and the marks stay where they
        // are in the document until release.
        m_moved = at - *m_moveStart;
        update(widgetRect(before | selectionBounds(m_moved)));
    } else if (m_cropping) {
        m_cropping->setBottomRight(at);
        update();
    } else if (m_drawing) {
        QList<QPointF> points = m_drawing->points();
        QRectF changed;
        if (m_drawing->isTwoPoint()) {
            changed = m_drawing->paintedBounds();
            points.last() = constrained(points.first(), at, event->modifiers(), m_drawing->kind());
            m_drawing->setPoints(std::move(points));
            changed |= m_drawing->paintedBounds();
        } else {
            // A freehand mark grows by one point; only the box from its last point to the new one,
            // widened by three pen widths, is repainted.
            const qreal reach = m_drawing->style().width * 3;
            changed = QRectF(points.last(), at).normalized().adjusted(-reach, -reach, reach, reach);
            points.append(at);
            m_drawing->setPoints(std::move(points));
        }
        // Blur and pixelate read the picture under them: their whole rectangle.
        update(widgetRect(changed));
    }
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_reshaped) {
        const int index = handledObject();
        MarkupObject reshaped = std::move(*m_reshaped);
        m_reshaped.reset();
        m_handle.reset();
        // handledObject() is asked again; at -1 the reshaped copy is dropped.
        if (index >= 0)
            m_document.replace(index, std::move(reshaped));
    } else if (m_moveStart) {
        m_document.moveBy(m_selection, m_moved);
        m_moveStart.reset();
        m_moved = QPointF();
    } else if (m_cropping) {
        const QRect kept = m_cropping->normalized().toRect();
        m_cropping.reset();
        // A click without a drag gives a 0x0 rectangle and crops nothing.
        if (kept.width() > 1 && kept.height() > 1)
            m_document.crop(kept);
    } else if (m_drawing) {
        MarkupObject drawn = std::move(*m_drawing);
        m_drawing.reset();
        // A click without a drag draws nothing, except a dot with the pen.
        const QRectF box = drawn.box();
        if (!drawn.isTwoPoint() || box.width() >= 2 || box.height() >= 2)
            m_document.add(std::move(drawn));
    }
    update();
}

void EditorCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A text is written again where it stands.
    const QPointF at = toPicture(event->position());
    const int hit = m_document.objectAt(at, 4 / scale());
    // Only the select tool edits a text in place; the editor opens at the mark's first point with
    // the mark's index.
    if (m_tool == Tool::Select && hit >= 0
        && m_document.objects()[size_t(hit)].kind() == MarkupObject::Kind::Text)
        startText(m_document.objects()[size_t(hit)].points().first(), hit);
}

void EditorCanvas::wheelEvent(QWheelEvent* event)
{
    // Without Ctrl the event is ignored, so it passes on to the parent.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // Factors of 1.25 and 0.8 undo each other, so a step in and a step out give back the same
    // zoom.
    setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
}
