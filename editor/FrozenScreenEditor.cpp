#include "FrozenScreenEditor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <optional>

// Covers a frozen window: the selection's outline and its handles, which move and resize it.
class SelectionFrame final : public QWidget
{
public:
    SelectionFrame(FrozenScreenEditor& editor, const QRect& area, QWidget* view)
        : QWidget(view), m_editor(editor), m_area(area)
    {
        setGeometry(view->rect());
        setMouseTracking(true);
    }

    void setShown(const QRect& selection)
    {
        m_shown = selection;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect local = m_shown.translated(-m_area.topLeft());
        painter.setPen(QPen(QColor(40, 120, 255), 0));
        painter.drawRect(local.adjusted(-1, -1, 0, 0));
        painter.setBrush(Qt::white);
        for (const QRect& handle : handles(local))
            painter.drawRect(handle.adjusted(0, 0, -1, -1));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_handle = grabAt(event->position().toPoint());
        m_start = event->globalPosition().toPoint();
        m_from = m_shown;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_handle) {
            m_editor.previewSelection(dragged(event->globalPosition().toPoint() - m_start));
            return;
        }
        const std::optional<int> over = grabAt(event->position().toPoint());
        const int i = over.value_or(-1);
        setCursor(!over          ? Qt::ArrowCursor
                : i == Move      ? Qt::SizeAllCursor
                : i % 4 % 2 == 0 ? (i < 4 ? Qt::SizeFDiagCursor : Qt::SizeVerCursor)
                                 : (i < 4 ? Qt::SizeBDiagCursor : Qt::SizeHorCursor));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_handle)
            return;
        const QRect rect = dragged(event->globalPosition().toPoint() - m_start);
        m_handle.reset();
        m_editor.commitSelection(rect);
    }

private:
    static constexpr int Size = 8;
    static constexpr int Reach = 6;
    static constexpr int Move = 8;

    // Corners from the top left clockwise (0-3), then the middles of the top, right, bottom and left edges
    // (4-7); all outside the selection, which the canvas covers.
    static std::array<QRect, 8> handles(const QRect& r)
    {
        const int l = r.left() - Size, t = r.top() - Size, rr = r.left() + r.width(),
                  b = r.top() + r.height();
        const int cx = r.left() + r.width() / 2 - Size / 2, cy = r.top() + r.height() / 2 - Size / 2;
        return { QRect(l, t, Size, Size), QRect(rr, t, Size, Size), QRect(rr, b, Size, Size),
            QRect(l, b, Size, Size), QRect(cx, t, Size, Size), QRect(rr, cy, Size, Size),
            QRect(cx, b, Size, Size), QRect(l, cy, Size, Size) };
    }

    // The handle at a point of the window, or Move on the band just outside the outline; none elsewhere.
    std::optional<int> grabAt(QPoint at) const
    {
        const QRect local = m_shown.translated(-m_area.topLeft());
        const auto all = handles(local);
        for (int i = 0; i < int(all.size()); ++i) {
            if (all[size_t(i)].adjusted(-2, -2, 2, 2).contains(at))
                return i;
        }
        if (local.adjusted(-Reach, -Reach, Reach, Reach).contains(at))
            return Move;
        return std::nullopt;
    }

    QRect dragged(QPoint by) const
    {
        if (*m_handle == Move)
            return m_from.translated(by);
        int left = m_from.left(), top = m_from.top();
        int right = m_from.left() + m_from.width(), bottom = m_from.top() + m_from.height();
        const int h = *m_handle;
        if (h == 0 || h == 3 || h == 7)
            left += by.x();
        if (h == 1 || h == 2 || h == 5)
            right += by.x();
        if (h == 0 || h == 1 || h == 4)
            top += by.y();
        if (h == 2 || h == 3 || h == 6)
            bottom += by.y();
        // A corner dragged past the opposite one turns the rectangle round; it never shrinks below a pixel.
        const QRect turned(QPoint(std::min(left, right), std::min(top, bottom)),
            QSize(std::max(1, std::abs(right - left)), std::max(1, std::abs(bottom - top))));
        return turned;
    }

    FrozenScreenEditor& m_editor;
    QRect m_area;
    QRect m_shown;
    std::optional<int> m_handle;
    QPoint m_start;
    QRect m_from;
};

FrozenScreenEditor::FrozenScreenEditor(
    const QRect& selection, PictureOf pictureOf, std::function<bool()> confirmDiscard, QObject* parent)
    : QObject(parent)
    , m_document(pictureOf(selection))
    , m_pictureOf(std::move(pictureOf))
    , m_confirmDiscard(std::move(confirmDiscard))
{
    m_document.setFrame(selection);
    connect(&m_document, &MarkupDocument::changed, this, &FrozenScreenEditor::onDocumentChanged);
}

FrozenScreenEditor::~FrozenScreenEditor()
{
    // The canvases and the bar live in the frozen windows but draw this editor's document.
    for (View& view : m_views) {
        delete view.canvas.data();
        delete view.frame.data();
    }
    delete m_bar.data();
}

void FrozenScreenEditor::addView(QWidget* view, const QRect& area)
{
    if (!m_bar) {
        m_bar = new EditorToolBar(m_document, EditorToolBar::Form::Screen, view);
        connect(m_bar->addKeyAction(QStringLiteral("복사"), { QKeySequence::Copy }, false),
            &QAction::triggered, this, [this] { deliver(true); });
        QAction* done = m_bar->addKeyAction(
            QStringLiteral("완료"), { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) }, true);
        done->setObjectName(QStringLiteral("editorDone"));
        connect(done, &QAction::triggered, this, [this] { deliver(false); });
        m_bar->setTextTools(std::move(m_textTools));
        m_bar->setAutoFillBackground(true);
    }
    View shown { view, area, new EditorCanvas(m_document, view), new SelectionFrame(*this, area, view) };
    shown.canvas->installEventFilter(this);
    view->installEventFilter(this);
    m_bar->addCanvas(shown.canvas);
    m_bar->addKeysTo(view);
    m_views.append(shown);
}

void FrozenScreenEditor::start()
{
    place();
    // Whichever frozen window has the keyboard, its canvas takes the keys: a focus in each.
    for (const View& view : std::as_const(m_views))
        if (view.canvas && view.canvas->isVisible())
            view.canvas->setFocus();
}

void FrozenScreenEditor::place()
{
    const QRect selection = m_document.frame();
    m_lastFrame = selection;
    const QImage& picture = m_document.picture();
    for (const View& view : std::as_const(m_views)) {
        if (!view.window || !view.canvas)
            continue;
        view.frame->setShown(selection);
        view.frame->show();
        if (!selection.intersects(view.area)) {
            view.canvas->hide();
            continue;
        }
        // A picture pixel is a device pixel where the monitor has the picture's scale.
        view.canvas->setZoom(view.window->devicePixelRatioF() * selection.width() / picture.width());
        view.canvas->move(selection.topLeft() - view.area.topLeft());
        view.canvas->show();
        view.canvas->raise();
    }
    placeBar();
    emit selectionChanged(selection);
}

void FrozenScreenEditor::placeBar()
{
    const QRect selection = m_document.frame();
    // On the monitor that holds most of the selection.
    const View* best = nullptr;
    qint64 most = -1;
    for (const View& view : std::as_const(m_views)) {
        const QRect common = view.area & selection;
        const qint64 size = qint64(common.width()) * common.height();
        if (view.window && size > most) {
            most = size;
            best = &view;
        }
    }
    if (!best)
        return;
    m_bar->setParent(best->window);
    m_bar->adjustSize();
    const QRect local = selection.translated(-best->area.topLeft());
    const QRect room = best->window->rect();
    const int width = std::min(m_bar->sizeHint().width(), room.width());
    const int height = m_bar->sizeHint().height();
    // Below the selection, else above it, else inside its bottom edge: never over it while there is room.
    int y = local.top() + local.height() + 12;
    if (y + height > room.height())
        y = local.top() - 12 - height;
    if (y < 0)
        y = std::clamp(local.top() + local.height() - height - 4, 0, room.height() - height);
    const int x = std::clamp(local.left(), 0, room.width() - width);
    m_bar->setGeometry(x, y, width, height);
    m_bar->show();
    m_bar->raise();
}

void FrozenScreenEditor::previewSelection(const QRect& selection)
{
    // The marks show again where the selection is let go.
    for (const View& view : std::as_const(m_views)) {
        if (view.canvas)
            view.canvas->hide();
        if (view.frame)
            view.frame->setShown(selection);
    }
    emit selectionChanged(selection);
}

void FrozenScreenEditor::commitSelection(const QRect& selection)
{
    const QImage picture = m_pictureOf(selection);
    if (picture.isNull()) {
        place();
        return;
    }
    if (selection == m_document.frame())
        place();
    else
        m_document.reframe(selection, picture);
}

void FrozenScreenEditor::onDocumentChanged()
{
    // Undo and redo take the selection's place back and forth with the marks.
    if (m_lastFrame != m_document.frame())
        place();
}

bool FrozenScreenEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A key that reached a frozen window unused: where the desktop's focus and Qt's disagree (sway hands
    // the keyboard over without Qt taking the window for active), no shortcut fired for it.
    if (event->type() == QEvent::KeyPress && m_bar && m_bar->triggerKey(*static_cast<QKeyEvent*>(event)))
        return true;
    // A double click delivers, except where it writes a text again.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto canvas = qobject_cast<EditorCanvas*>(watched);
        if (canvas && canvas->tool() != EditorCanvas::Tool::Select
            && canvas->tool() != EditorCanvas::Tool::Text) {
            deliver(false);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool FrozenScreenEditor::cancel()
{
    if (m_finished)
        return true;
    if (!m_document.proposals().isEmpty()) {
        m_document.dropProposals(m_document.allProposals());
        return false;
    }
    if (m_document.isModified() && m_confirmDiscard && !m_confirmDiscard())
        return false;
    m_finished = true;
    emit rejected();
    return true;
}

void FrozenScreenEditor::deliver(bool toClipboard)
{
    if (m_finished)
        return;
    if (!m_document.proposals().isEmpty()) {
        m_document.acceptProposals(m_document.allProposals(), m_bar ? m_bar->style() : MarkupStyle());
        return;
    }
    for (const View& view : std::as_const(m_views))
        if (view.canvas)
            view.canvas->finishText();
    m_finished = true;
    emit accepted(m_document.marked(), m_document.frame(), toClipboard);
}
