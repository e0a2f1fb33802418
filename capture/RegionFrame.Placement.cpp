// The region frame's placement: the stored one, and moving and resizing with the mouse and the keyboard.

#include "RegionFrame.h"

#include "RegionSizeDialog.h"
#include "platform/ScreenSource.h"
#include "support/SettingsStore.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace {

// Turns a border hit into the window edges it drags: a corner sets two edges, a side one, and
// Default or Caption none. Both the window manager's resize and followDrag's fallback read these
// flags.
Qt::Edges edgesOf(RegionFrame::Hit hit)
{
    using Hit = RegionFrame::Hit;
    Qt::Edges edges;
    if (hit == Hit::Left || hit == Hit::TopLeft || hit == Hit::BottomLeft)
        edges |= Qt::LeftEdge;
    if (hit == Hit::Right || hit == Hit::TopRight || hit == Hit::BottomRight)
        edges |= Qt::RightEdge;
    if (hit == Hit::Top || hit == Hit::TopLeft || hit == Hit::TopRight)
        edges |= Qt::TopEdge;
    if (hit == Hit::Bottom || hit == Hit::BottomLeft || hit == Hit::BottomRight)
        edges |= Qt::BottomEdge;
    return edges;
}

// Default and Caption both fall to the arrow, so a resize cursor appears only over a side or
// corner band.
Qt::CursorShape cursorOf(RegionFrame::Hit hit)
{
    using Hit = RegionFrame::Hit;
    switch (hit) {
    case Hit::Left:
    case Hit::Right:
        return Qt::SizeHorCursor;
    case Hit::Top:
    case Hit::Bottom:
        return Qt::SizeVerCursor;
    case Hit::TopLeft:
    case Hit::BottomRight:
        return Qt::SizeFDiagCursor;
    case Hit::TopRight:
    case Hit::BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// Reads the stored hole size and top-left corner, or the default of a frame centred on the primary
// monitor. It then checks them against the desktop and the monitors. If any check fails, all four
// values go back to their defaults and are written back at once, so the next start finds a valid
// placement. For example, if the fallback width were 400, a primary monitor at x 1920 that is 1920
// wide gives a default left of 1920 + 760 = 2680.
void RegionFrame::loadPlacement()
{
    const QList<Monitor> monitors = m_screen.monitors();
    // With no monitors listed, the whole virtual screen stands in for the primary one. Otherwise
    // the first monitor is used unless the loop finds one flagged primary; when several are
    // flagged, the last one wins.
    QRect primary = monitors.isEmpty() ? m_screen.virtualScreen() : monitors.first().geometry;
    for (const Monitor& monitor : monitors) {
        if (monitor.primary)
            primary = monitor.geometry;
    }
    // Centred on the primary monitor, wherever it sits in the root window.
    const int defaultLeft = primary.x() + (primary.width() - Setting::FrameWidth.fallback) / 2;
    const int defaultTop = primary.y() + (primary.height() - Setting::FrameHeight.fallback) / 2;

    int left = 0, top = 0, width = 0, height = 0;
    QString captions[3];
    {
        SettingsStore config;
        left = config.read(Setting::FrameLeft, defaultLeft);
        top = config.read(Setting::FrameTop, defaultTop);
        width = config.read(Setting::FrameWidth);
        height = config.read(Setting::FrameHeight);
        for (int i = 0; i < 3; ++i) {
            const Setting::Bounded& presetWidth = Setting::PresetWidths[std::size_t(i)];
            const Setting::Bounded& presetHeight = Setting::PresetHeights[std::size_t(i)];
            // The caption names the size that choosing the item gives, which is what the dialog's
            // fields make of the stored one.
            captions[i] = QStringLiteral("%1x%2")
                              .arg(presetWidth.clamp(config.read(presetWidth)))
                              .arg(presetHeight.clamp(config.read(presetHeight)));
        }
    }
    for (int i = 0; i < 3; ++i)
        m_presetItems[i]->setText(captions[i]);

    // Strictly inside the desktop, as the placement was always judged; in 64 bits, because the stored
    // numbers can be anything.
    const QRect desk = m_screen.virtualScreen();
    // `width` and `height` here are the stored hole size, not the full window. The test only needs
    // the corner plus the hole to lie strictly inside, so a frame touching the desktop's edge,
    // such as left equal to desk.left(), is rejected.
    const qint64 right = qint64(left) + width, bottom = qint64(top) + height;
    bool valid = desk.left() < left && right < qint64(desk.left()) + desk.width() && desk.top() < top
        && bottom < qint64(desk.top()) + desk.height();
    // Within the desktop's bounds but on no monitor (beside a smaller monitor) the frame would be lost.
    if (valid) {
        // The rectangle tested against the monitors is the whole window, with the hole raised to
        // at least 2 x 2. This way a stored zero or negative size still has area that can
        // intersect a monitor.
        const QRect frame(
            left, top, std::max(width, 2) + 2 * Border, std::max(height, 2) + headerHeight() + 2 * Border);
        valid = std::any_of(monitors.cbegin(), monitors.cend(),
            [&frame](const Monitor& monitor) { return monitor.geometry.intersects(frame); });
    }
    if (!valid) {
        left = defaultLeft;
        top = defaultTop;
        width = Setting::FrameWidth.fallback;
        height = Setting::FrameHeight.fallback;
    }
    // moveFrameTo clears m_mouseMoving, so this move does not schedule a save by itself.
    moveFrameTo(left, top);
    setHoleSize(width, height);
    if (!valid)
        savePlacement();
}

// Stores the hole size, meaning the window minus both borders and the header, together with the
// window's top-left corner. These are the same four values loadPlacement reads back, so a round
// trip rebuilds the same frame.
void RegionFrame::savePlacement()
{
    const int header = headerHeight();
    SettingsStore config;
    config.write(Setting::FrameWidth, width() - 2 * Border);
    config.write(Setting::FrameHeight, height() - header - 2 * Border);
    config.write(Setting::FrameLeft, x());
    config.write(Setting::FrameTop, y());
}

void RegionFrame::onHeaderPressed(QPoint globalPos)
{
    // A recording takes the rectangle the frame had when it started.
    if (!m_recording.isRecording())
        startSystemDrag(Hit::Caption, globalPos);
}

// Sets m_mouseMoving so the move events that follow schedule a save. When the window manager takes
// the move or resize, m_dragHit stays Default and the mouse handlers only update the cursor.
// Otherwise the press point and the starting geometry are kept for followDrag.
void RegionFrame::startSystemDrag(Hit hit, QPoint globalPos)
{
    m_mouseMoving = true;
    QWindow* window = windowHandle();
    const bool taken = window
        && (hit == Hit::Caption ? window->startSystemMove() : window->startSystemResize(edgesOf(hit)));
    if (taken)
        return;
    m_dragHit = hit;
    m_dragStart = globalPos;
    m_dragGeometry = geometry();
}

// Each step is worked out from the geometry at the press plus the whole offset since then, not
// added to the previous step, so errors cannot pile up.
void RegionFrame::followDrag(QPoint globalPos)
{
    const QPoint delta = globalPos - m_dragStart;
    if (m_dragHit == Hit::Caption) {
        move(m_dragGeometry.topLeft() + delta);
        return;
    }
    const Qt::Edges edges = edgesOf(m_dragHit);
    // For example, with a minimum width of 14 and the left edge dragged 200 pixels right across a
    // 100-wide window, left becomes right + 1 - 14, which leaves exactly 14.
    const QSize least = minimumSize();
    QRect g = m_dragGeometry;
    // The opposite side stays where it is, also when the size reaches its minimum.
    if (edges & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - least.width()));
    if (edges & Qt::RightEdge)
        g.setRight(std::max(g.right() + delta.x(), g.left() + least.width() - 1));
    if (edges & Qt::TopEdge)
        g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - least.height()));
    if (edges & Qt::BottomEdge)
        g.setBottom(std::max(g.bottom() + delta.y(), g.top() + least.height() - 1));
    setGeometry(g);
}

// Only the left button starts a drag. hitTest gives Default outside the window or while recording,
// and then nothing happens.
void RegionFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitTest(event->position().toPoint(), size(), headerHeight(), m_recording.isRecording());
    if (hit != Hit::Default)
        startSystemDrag(hit, event->globalPosition().toPoint());
}

void RegionFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragHit != Hit::Default) {
        followDrag(event->globalPosition().toPoint());
        return;
    }
    setCursor(
        cursorOf(hitTest(event->position().toPoint(), size(), headerHeight(), m_recording.isRecording())));
}

// This ends only the manual fallback drag; a drag the window manager took never set m_dragHit.
void RegionFrame::mouseReleaseEvent(QMouseEvent*)
{
    m_dragHit = Hit::Default;
}

// Alt+F4 is swallowed so it does nothing here. The arrow keys are accepted even while recording,
// but then they change nothing. Other keys go to QWidget.
void RegionFrame::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_F4 && (modifiers & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QPoint step;
    switch (event->key()) {
    case Qt::Key_Up:
        step = QPoint(0, -1);
        break;
    case Qt::Key_Down:
        step = QPoint(0, 1);
        break;
    case Qt::Key_Left:
        step = QPoint(-1, 0);
        break;
    case Qt::Key_Right:
        step = QPoint(1, 0);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_recording.isRecording())
        return;
    // Shift wins when both Shift and Ctrl are held. A resize ends in layOut, which schedules a
    // save, so keyboard resizes are stored while keyboard moves are not.
    if (modifiers & Qt::ShiftModifier) {
        resizeFrame(width() + step.x(), height() + step.y());
    } else if (modifiers & Qt::ControlModifier) {
        resizeFrame(width() + 10 * step.x(), height() + 10 * step.y());
    } else {
        m_mouseMoving = false;
        move(pos() + step);
    }
}
