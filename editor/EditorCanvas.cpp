/*
 * Shows a MarkupDocument's picture at a zoom and paints its marks over it, along with the pending
 * edits that the mouse handlers keep. Picture units become widget pixels through scale(), which is
 * the zoom divided by the device pixel ratio, so at 100 % one picture pixel fills one device
 * pixel. Every change goes through the document, and onDocumentChanged() brings the selection, the
 * text editor and the widget size back in line with it. Texts are written in a child QLineEdit
 * whose keys this canvas filters, then committed by finishText() or thrown away by dropText().
 */
#include "EditorCanvas.h"

#include "support/Translation.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

EditorCanvas::EditorCanvas(MarkupDocument& document, QWidget* parent) : QWidget(parent), m_document(document)
{
    // New texts and steps start at 24 pixels.
    m_style.font.setPixelSize(24);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills every exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_document, &MarkupDocument::changed, this, &EditorCanvas::onDocumentChanged);
}

void EditorCanvas::setTool(Tool tool)
{
    // A text being written is committed before the tool changes.
    finishText();
    m_tool = tool;
    // Only the select tool keeps a selection, so handles and restyling apply in it alone.
    if (tool != Tool::Select)
        m_selection.clear();
    setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
    update();
}

void EditorCanvas::setStyle(const MarkupStyle& style)
{
    m_style = style;
    // The selected marks take the change, as one step to undo.
    if (!m_selection.isEmpty()) {
        m_document.undoStack().beginMacro(QStringLiteral("restyle"));
        for (int index : std::as_const(m_selection)) {
            MarkupObject object = m_document.objects()[size_t(index)];
            MarkupStyle kept = style;
            // Marks other than texts and steps keep their own font, so a font change reaches only
            // those two kinds.
            if (object.kind() != MarkupObject::Kind::Text && object.kind() != MarkupObject::Kind::Step)
                kept.font = object.style().font;
            object.setStyle(kept);
            m_document.replace(index, object);
        }
        m_document.undoStack().endMacro();
    }
    emit styleChanged(m_style);
}

void EditorCanvas::setZoom(qreal zoom)
{
    // From 5 % to 1600 %; a zoom equal to the current one changes nothing and emits nothing.
    zoom = std::clamp(zoom, 0.05, 16.0);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    resize(sizeHint());
    updateGeometry();
    update();
    emit zoomChanged(m_zoom);
}

qreal EditorCanvas::scale() const
{
    // For example, zoom 1 on a display at ratio 2 gives 0.5: one picture pixel is half a widget
    // pixel, which is one device pixel.
    return m_zoom / devicePixelRatioF();
}

QRect EditorCanvas::widgetRect(const QRectF& picture) const
{
    const qreal s = scale();
    // The handles and the selection's frame reach a few device pixels beyond the marks at any zoom.
    return QRectF(picture.topLeft() * s, picture.size() * s).toAlignedRect().adjusted(-8, -8, 8, 8);
}

QRectF EditorCanvas::selectionBounds(QPointF by) const
{
    QRectF bounds;
    for (int index : m_selection)
        bounds |= m_document.objects()[size_t(index)].paintedBounds().translated(by);
    return bounds;
}

int EditorCanvas::handledObject() const
{
    // Handles exist only for a single selected two-point mark under the select tool; any other
    // case gives -1.
    if (m_tool != Tool::Select || m_selection.size() != 1)
        return -1;
    const int index = m_selection.first();
    return m_document.objects()[size_t(index)].isTwoPoint() ? index : -1;
}

std::optional<int> EditorCanvas::handleAt(QPointF at) const
{
    const int index = handledObject();
    if (index < 0)
        return std::nullopt;
    const QList<QPointF>& points = m_document.objects()[size_t(index)].points();
    const qreal reach = 6 / scale();
    // The last end is tried before the first, so when the two ends meet, the press takes the last
    // one.
    for (int handle : { int(points.size()) - 1, 0 }) {
        if (QLineF(at, points[handle]).length() <= reach)
            return handle;
    }
    return std::nullopt;
}

const QImage& EditorCanvas::shownPicture()
{
    const QImage& picture = m_document.picture();
    const QSize size = (QSizeF(sizeHint()) * devicePixelRatioF()).toSize();
    // The copy is made again only when the picture or the size changes. For example, a picture
    // 4000 wide at zoom 0.25 and ratio 1 wants 1000 pixels and gets a scaled copy, while at zoom 1
    // it wants 4000 and gets the picture itself.
    if (m_shownKey != picture.cacheKey() || m_shownSize != size) {
        // At 100 % or larger the picture itself, enlarged as it is painted; smaller, a copy scaled
        // smoothly once per zoom.
        m_shown = size.width() >= picture.width()
            ? picture
            : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_shownKey = picture.cacheKey();
        m_shownSize = size;
    }
    return m_shown;
}

QSize EditorCanvas::sizeHint() const
{
    // Never smaller than 1x1, even for an empty picture.
    return (QSizeF(m_document.picture().size()) * scale()).toSize().expandedTo(QSize(1, 1));
}

void EditorCanvas::paintSelection(QPainter& painter, QPointF moved)
{
    const auto& objects = m_document.objects();
    // The selection's frames and the crop, one device pixel wide at any zoom.
    QPen frame(QColor(40, 120, 255), 0, Qt::DashLine);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    for (int index : std::as_const(m_selection))
        painter.drawRect(objects[size_t(index)].bounds().translated(moved));
    // Handles are hidden while the selection moves; during a reshape they follow the copy, not the
    // stored mark.
    if (const int index = handledObject(); index >= 0 && moved.isNull()) {
        // Handles a few device pixels wide, whatever the zoom.
        const qreal half = 4 / scale();
        painter.setPen(QPen(QColor(40, 120, 255), 0));
        painter.setBrush(Qt::white);
        const MarkupObject& shown = m_reshaped ? *m_reshaped : objects[size_t(index)];
        for (const QPointF& point : { shown.points().first(), shown.points().last() })
            painter.drawRect(QRectF(point - QPointF(half, half), QSizeF(2 * half, 2 * half)));
    }
    if (m_cropping) {
        QPainterPath outside;
        outside.addRect(QRectF(QPointF(), QSizeF(m_document.picture().size())));
        // The path's odd-even fill darkens the picture outside the crop only.
        outside.addRect(*m_cropping);
        painter.fillPath(outside, QColor(0, 0, 0, 120));
        painter.drawRect(*m_cropping);
    }
}

QPointF EditorCanvas::toPicture(QPointF widget) const
{
    return widget / scale();
}

void EditorCanvas::deleteSelection()
{
    m_document.remove(m_selection);
    // Removal shifts the indices, so the old selection is dropped.
    m_selection.clear();
    update();
}

void EditorCanvas::selectAll()
{
    m_selection.clear();
    for (int i = 0; i < int(m_document.objects().size()); ++i)
        m_selection.append(i);
    update();
}

void EditorCanvas::duplicateSelection()
{
    // The document gives back the copies' indices, so the copies are selected rather than the
    // originals.
    m_selection = m_document.duplicate(m_selection);
    update();
}

void EditorCanvas::raiseSelection()
{
    // The document gives back the mark's new index, so the selection follows the mark through the
    // list.
    if (m_selection.size() == 1)
        m_selection = { m_document.raise(m_selection.first()) };
}

void EditorCanvas::lowerSelection()
{
    if (m_selection.size() == 1)
        m_selection = { m_document.lower(m_selection.first()) };
}

void EditorCanvas::onDocumentChanged()
{
    // A text being written again whose mark went away or moved in the list (an undo, a delete from the
    // bar): its editor goes, rather than writing into another mark.
    if (m_textEditor && m_textEditing >= 0) {
        const auto& objects = m_document.objects();
        if (size_t(m_textEditing) >= objects.size()
            || objects[size_t(m_textEditing)].kind() != MarkupObject::Kind::Text)
            dropText();
    }
    // Indices past the end are dropped; indices still in range stay selected.
    m_selection.removeIf([this](int index) { return index >= int(m_document.objects().size()); });
    const QSize wanted = sizeHint();
    // A crop or an undo can change the picture's size, and with it the widget's.
    if (size() != wanted)
        resize(wanted);
    update();
}

void EditorCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().window());
    // Only what is exposed: a mark's move repaints a small part of a large picture.
    const QImage& shown = shownPicture();
    // Widget pixels to the shown picture's: the device pixel ratio, or less where the picture is enlarged.
    const qreal ratio = shown.width() / std::max<qreal>(1, width());
    painter.drawImage(
        QRectF(exposed), shown, QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
    // From here on the marks are drawn in picture units.
    painter.scale(scale(), scale());
    // The exposed rectangle in picture units, used to skip marks outside it.
    const QRectF inPicture = QRectF(QPointF(exposed.topLeft()) / scale(), QSizeF(exposed.size()) / scale());
    const QPointF moved = m_moveStart ? m_moved : QPointF();
    int steps = 0;
    const auto& objects = m_document.objects();
    for (int i = 0; i < int(objects.size()); ++i) {
        const MarkupObject& object = objects[size_t(i)];
        // Steps are counted whether they show or not: the number is their place among all of them.
        if (object.kind() == MarkupObject::Kind::Step)
            ++steps;
        const bool shifted = !moved.isNull() && m_selection.contains(i);
        const QRectF bounds = object.paintedBounds().translated(shifted ? moved : QPointF());
        // The reshaped copy is painted before the culling test, so it shows wherever it has been
        // dragged.
        if (m_reshaped && i == handledObject()) {
            m_reshaped->paint(painter, m_document.picture(), steps);
            continue;
        }
        if (!bounds.intersects(inPicture))
            continue;
        if (shifted) {
            MarkupObject copy = object;
            copy.moveBy(moved);
            copy.paint(painter, m_document.picture(), steps);
        } else {
            object.paint(painter, m_document.picture(), steps);
        }
    }
    if (m_drawing)
        m_drawing->paint(painter, m_document.picture(), m_document.stepNumber(int(objects.size())) + 1);
    paintSelection(painter, moved);
    paintProposals(painter);
}

void EditorCanvas::paintProposals(QPainter& painter)
{
    if (m_document.proposals().isEmpty())
        return;
    painter.save();
    QPen outline(QColor(255, 140, 0), 0, Qt::DashLine);
    painter.setPen(outline);
    painter.setBrush(QBrush(QColor(255, 140, 0, 150), Qt::BDiagPattern));
    for (const QRectF& box : m_document.proposals())
        painter.drawRect(box);
    // What to do with them, over the top of the canvas, where it is read before the boxes are clicked.
    painter.resetTransform();
    const QString hint = translateText(
        QStringLiteral("클릭하면 가리고 오른쪽 클릭하면 버립니다. Enter: 모두 가리기, Esc: 모두 버리기"));
    // The hint is word-wrapped inside a 6-pixel margin of the widget, then padded for its dark
    // box.
    QRect room = fontMetrics().boundingRect(rect().adjusted(6, 6, -6, -6), Qt::TextWordWrap, hint);
    room.adjust(-4, -3, 4, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 190));
    painter.drawRect(room);
    painter.setPen(Qt::white);
    painter.drawText(room.adjusted(4, 3, -4, -3), Qt::TextWordWrap, hint);
    painter.restore();
}

void EditorCanvas::startText(QPointF at, int editing)
{
    m_textAt = at;
    m_textEditing = editing;
    auto editor = new QLineEdit(this);
    editor->setObjectName(QStringLiteral("markupText"));
    // A line edit keeps 32,767 characters unless told otherwise; a pasted log may be longer.
    editor->setMaxLength(1 << 20);
    QFont font = m_style.font;
    // An existing text opens in its own font and words; the colour comes from the current style in
    // either case.
    if (editing >= 0) {
        const MarkupObject& object = m_document.objects()[size_t(editing)];
        font = object.style().font;
        editor->setText(object.text());
    }
    // The mark's pixel size at the current scale, at least 8: a 24-pixel font at scale 0.5 shows
    // at 12.
    font.setPixelSize(std::max(8, int(font.pixelSize() * scale())));
    editor->setFont(font);
    editor->setFrame(false);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, m_style.color);
    editor->setPalette(palette);
    editor->move((at * scale()).toPoint());
    // At least 200 pixels wide, or a third of the canvas if that is wider.
    editor->resize(std::max(200, width() / 3), editor->sizeHint().height());
    editor->installEventFilter(this);
    m_textEditor = editor;
    editor->show();
    editor->setFocus();
}

bool EditorCanvas::eventFilter(QObject* watched, QEvent* event)
{
    const bool shortcut = event->type() == QEvent::ShortcutOverride;
    if (watched == m_textEditor && shortcut) {
        // The window's Enter and Escape are the text's while it is written.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Accepting the override keeps the window's shortcuts from taking these keys, so they
            // arrive as key presses below.
            event->accept();
            return true;
        }
    }
    if (watched == m_textEditor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            finishText();
            return true;
        }
        if (key == Qt::Key_Escape) {
            dropText();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditorCanvas::dropText()
{
    // deleteLater, because this can run from inside the editor's own key handling.
    if (m_textEditor)
        m_textEditor->deleteLater();
    m_textEditor = nullptr;
    m_textEditing = -1;
    // Focus comes back to the canvas, so its own keys work again.
    setFocus();
}

void EditorCanvas::finishText()
{
    if (!m_textEditor)
        return;
    const QString text = m_textEditor->text();
    m_textEditor->deleteLater();
    // Cleared before the document changes, so that onDocumentChanged() does not drop the editor in
    // the middle of this commit.
    m_textEditor = nullptr;
    if (m_textEditing >= 0) {
        MarkupObject object = m_document.objects()[size_t(m_textEditing)];
        if (text.isEmpty()) {
            // Emptying an existing text removes its mark; text that is left unchanged adds no undo
            // step.
            m_document.remove({ m_textEditing });
        } else if (text != object.text()) {
            object.setText(text);
            m_document.replace(m_textEditing, object);
        }
    } else if (!text.isEmpty()) {
        // A new text that is left empty adds nothing.
        m_document.add(MarkupObject(MarkupObject::Kind::Text, m_style, { m_textAt }, text));
    }
    m_textEditing = -1;
    setFocus();
}
