/*
 * Lets the user drag a rectangle, or click a single pixel, over frozen pictures of every monitor,
 * with one frameless full-screen OutputView on each monitor. freeze copies each monitor's pixels
 * and opens the views. The views turn mouse and key events into calls to press, move, release,
 * click or escape, and the selector keeps the shared selection and repaints every view.
 * runSelection and pickColor run a local event loop until finish quits it and writes the result
 * into the bound bitmap and rectangle. With mark-up enabled, a FrozenScreenEditor takes over the
 * views after the drag and supplies the picture itself.
 */
#include "OutputDragSelector.h"

#include "DragSelector.h"
#include "editor/FrozenScreenEditor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// One monitor's window: its frozen picture, darkened outside the selection.
class OutputView final : public QWidget
{
public:
    // The darkened copy is made once, so painting only copies images. Both images carry the
    // monitor's scale as their device pixel ratio, so they paint at the window's logical size.
    OutputView(OutputDragSelector& selector, qsizetype index, const Monitor& monitor, const QImage& picture)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_selector(selector)
        , m_index(index)
        , m_monitor(monitor)
        , m_picture(picture)
        , m_dark(picture.copy())
    {
        setObjectName(QStringLiteral("FrmDrag"));
        setCursor(Qt::CrossCursor);
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_picture.setDevicePixelRatio(monitor.scale);
        // Each channel goes through DragSelector::darken, and qRgb sets alpha to opaque. For
        // example, 200 becomes (200·19660 + 16384) >> 15 = 120.
        for (int y = 0; y < m_dark.height(); ++y) {
            auto line = reinterpret_cast<QRgb*>(m_dark.scanLine(y));
            for (int x = 0; x < m_dark.width(); ++x)
                line[x] = qRgb(DragSelector::darken(quint8(qRed(line[x]))),
                    DragSelector::darken(quint8(qGreen(line[x]))),
                    DragSelector::darken(quint8(qBlue(line[x]))));
        }
        m_dark.setDevicePixelRatio(monitor.scale);
    }

    // Full screen on its own monitor: the screen is chosen before the window is shown.
    void showOnMonitor()
    {
        // winId creates the native window, so windowHandle exists and the screen can be set before
        // showFullScreen. The monitor is matched to a QScreen by name.
        winId();
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (QScreen* screen : screens) {
            if (screen->name() == m_monitor.name)
                windowHandle()->setScreen(screen);
        }
        showFullScreen();
    }

    void selectionChanged() { update(); }
    const Monitor& monitor() const { return m_monitor; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // When picking a colour, the whole picture is drawn undarkened.
        if (m_selector.picksPoint()) {
            painter.drawImage(QPoint(0, 0), m_picture);
            return;
        }
        painter.drawImage(QPoint(0, 0), m_dark);
        // The selection is in desktop coordinates. It is shifted into this window's coordinates
        // and clipped to the window. The source rectangle is multiplied by the scale because the
        // picture holds device pixels: at scale 2, inside (10,10,100,50) reads (20,20,200,100).
        const QRect inside = m_selector.selection().translated(-m_monitor.geometry.topLeft()) & rect();
        if (!inside.isEmpty()) {
            const qreal scale = m_monitor.scale;
            painter.drawImage(QRectF(inside), m_picture,
                QRectF(
                    inside.x() * scale, inside.y() * scale, inside.width() * scale, inside.height() * scale));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A colour pick needs the window-local position to index this monitor's picture, while a
        // drag works in desktop coordinates shared across windows.
        if (m_selector.picksPoint())
            m_selector.click(m_index, event->position());
        else
            m_selector.press(desktop(event));
    }
    void mouseMoveEvent(QMouseEvent* event) override { m_selector.move(desktop(event)); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_selector.release(desktop(event));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Every key is accepted, so none goes further. Only Escape has an effect.
        event->accept();
        if (event->key() == Qt::Key_Escape)
            m_selector.escape();
    }
    // Closing any one view cancels the whole selection.
    void closeEvent(QCloseEvent*) override { m_selector.cancel(); }

private:
    // The event's place on the desktop: the window covers its monitor, so its origin is the monitor's. A
    // drag held beyond the window still reports positions relative to it.
    QPoint desktop(const QMouseEvent* event) const
    {
        return m_monitor.geometry.topLeft() + event->position().toPoint();
    }

    OutputDragSelector& m_selector;
    qsizetype m_index;
    Monitor m_monitor;
    QImage m_picture;
    QImage m_dark;
};

OutputDragSelector::OutputDragSelector(ScreenSource& screen) : m_screen(screen) { }

OutputDragSelector::~OutputDragSelector() = default;

void OutputDragSelector::bindSelection(QImage& bitmap, QRect& rect)
{
    // Emptying the bitmap now means a cancel leaves it null, which is how callers detect a cancel.
    bitmap = QImage();
    m_bitmap = &bitmap;
    m_rect = &rect;
}

bool OutputDragSelector::freeze()
{
    m_monitors = m_screen.monitors();
    for (const Monitor& monitor : m_monitors) {
        const QRect& area = monitor.geometry;
        // Each monitor is copied at its own pixel size into a 32-bit picture. A failed allocation
        // or copy ends the freeze with false.
        QImage picture(m_screen.pixelSizeOf(area), QImage::Format_RGB32);
        if (picture.isNull() || !m_screen.copyArea(area, picture))
            return false;
        m_pictures.append(picture);
    }
    // A layout that changes under the frozen pictures (an output's scale or place, an output added or gone)
    // would map the pointer onto the wrong pixels: the selection is cancelled, to be made again.
    for (QScreen* screen : QGuiApplication::screens())
        connect(screen, &QScreen::geometryChanged, this, &OutputDragSelector::cancel);
    const auto app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    connect(app, &QGuiApplication::screenAdded, this, &OutputDragSelector::cancel);
    connect(app, &QGuiApplication::screenRemoved, this, &OutputDragSelector::cancel);
    // Views are created only after every picture is stored. Each gets its index into m_monitors
    // and m_pictures, which click uses to find the right picture.
    for (qsizetype i = 0; i < m_monitors.size(); ++i)
        m_views.push_back(std::make_unique<OutputView>(*this, i, m_monitors[i], m_pictures[i]));
    for (const auto& view : m_views)
        view->showOnMonitor();
    return true;
}

bool OutputDragSelector::runSelection()
{
    if (!freeze())
        return false;
    // A preset, non-empty selection skips the drag and opens the editor at once.
    if (m_markUp && m_markUp->selection && !m_markUp->selection->isEmpty()) {
        m_selection = *m_markUp->selection;
        startMarkUp();
    }
    // Blocks until finish quits the loop, whether the selection was made or cancelled.
    m_loop.exec();
    // The editor's canvases live in the views.
    m_editor.reset();
    // The views were only hidden by finish, and they are destroyed here.
    m_views.clear();
    return true;
}

void OutputDragSelector::startMarkUp()
{
    // The editor recomposes any selection it shows from the frozen pictures, not from the live
    // screen.
    const auto picture
        = [this](const QRect& selection) { return pictureOf(selection, m_monitors, m_pictures); };
    m_editor = std::make_unique<FrozenScreenEditor>(m_selection, picture, m_markUp->confirmDiscard);
    m_editor->setTextTools(m_markUp->textTools);
    // The editor may change the selection, so every view repaints its undarkened part.
    connect(m_editor.get(), &FrozenScreenEditor::selectionChanged, this, [this](const QRect& selection) {
        m_selection = selection;
        for (const auto& view : m_views)
            view->selectionChanged();
    });
    connect(m_editor.get(), &FrozenScreenEditor::accepted, this,
        [this](const MarkedPicture& picture, const QRect& selection, bool toClipboard) {
            // The editor's picture becomes the result. Because m_editor is set, finish keeps it
            // and only writes the rectangle.
            if (m_bitmap)
                *m_bitmap = picture.picture;
            if (m_markUp->markup)
                *m_markUp->markup = picture.markup;
            m_selection = selection;
            if (m_markUp->toClipboard)
                *m_markUp->toClipboard = toClipboard;
            finish(true);
        });
    // Rejecting in the editor cancels, and the bound bitmap stays empty.
    connect(m_editor.get(), &FrozenScreenEditor::rejected, this, &OutputDragSelector::cancel);
    for (const auto& view : m_views)
        m_editor->addView(view.get(), view->monitor().geometry);
    m_editor->start();
}

void OutputDragSelector::escape()
{
    // While editing, Escape goes to the editor, which decides whether to reject; otherwise it
    // cancels the drag.
    if (m_editor)
        m_editor->cancel();
    else
        cancel();
}

std::optional<QRgb> OutputDragSelector::pickColor()
{
    // Set before freeze, so the views paint undarkened from their first paint and treat a press as
    // a click.
    m_picksPoint = true;
    if (!freeze())
        return std::nullopt;
    m_loop.exec();
    m_views.clear();
    return m_picked;
}

QImage OutputDragSelector::pictureOf(
    const QRect& selection, const QList<Monitor>& monitors, const QList<QImage>& pictures)
{
    // A selection that touches no monitor gives a null image.
    const bool onScreen = std::any_of(monitors.begin(), monitors.end(),
        [&selection](const Monitor& monitor) { return monitor.geometry.intersects(selection); });
    if (!onScreen)
        return {};
    // Each monitor's pixel size is replaced by the size actually frozen, so the composition maps
    // onto the stored pictures. Parts of the selection between monitors keep the black fill.
    QList<Monitor> frozen = monitors;
    for (qsizetype i = 0; i < frozen.size() && i < pictures.size(); ++i)
        frozen[i].pixels = pictures[i].size();
    QImage result(pixelSizeFromMonitors(selection, frozen), QImage::Format_RGB32);
    result.fill(Qt::black);
    paintFromMonitors(result, selection, frozen, pictures);
    return result;
}

void OutputDragSelector::press(QPoint desktop)
{
    // Presses are ignored while the editor owns the views.
    if (m_editor)
        return;
    m_selecting = true;
    m_start = desktop;
    // Each press starts over with an empty selection, so a previous rectangle disappears.
    m_selection = QRect();
}

void OutputDragSelector::move(QPoint desktop)
{
    if (!m_selecting)
        return;
    // The corner under the pointer is excluded, so a press and move at the same point give an
    // empty rectangle.
    m_selection = DragSelector::normalizedRect(m_start, desktop);
    for (const auto& view : m_views)
        view->selectionChanged();
}

void OutputDragSelector::release(QPoint desktop)
{
    if (!m_selecting)
        return;
    m_selecting = false;
    m_selection = DragSelector::normalizedRect(m_start, desktop);
    // A click without a drag leaves the overlay open for a new try.
    if (m_selection.isEmpty())
        return;
    // With mark-up, the drag only opens the editor, and finish runs later from its accepted
    // signal.
    if (m_markUp)
        startMarkUp();
    else
        finish(true);
}

void OutputDragSelector::click(qsizetype monitor, QPointF local)
{
    // The pixel under the click in the monitor's own pixels, which may be finer than the event's.
    const QImage& picture = m_pictures[monitor];
    const qreal scale = m_monitors[monitor].scale;
    // The local position is scaled into device pixels and clamped into the picture. At scale 1.5,
    // (100.4, 20) gives (150, 30), and an edge click cannot read past the last pixel.
    const QPoint at(std::clamp(int(local.x() * scale), 0, picture.width() - 1),
        std::clamp(int(local.y() * scale), 0, picture.height() - 1));
    m_picked = picture.pixel(at);
    finish(true);
}

void OutputDragSelector::cancel()
{
    finish(false);
}

void OutputDragSelector::finish(bool accepted)
{
    // finish acts only while the loop runs. Later calls, such as a cancel from a screen change
    // after the loop has quit, do nothing.
    if (!m_loop.isRunning())
        return;
    m_accepted = accepted;
    // The picture is composed here only for a plain drag, because the editor has already written
    // its own.
    if (accepted && m_bitmap && !m_editor)
        *m_bitmap = pictureOf(m_selection, m_monitors, m_pictures);
    if (accepted && m_rect)
        *m_rect = m_selection;
    // The views are hidden before quitting, so they are gone from the screen as soon as control
    // returns to the caller.
    for (const auto& view : m_views)
        view->hide();
    m_loop.quit();
}
