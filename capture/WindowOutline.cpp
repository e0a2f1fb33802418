#include "WindowOutline.h"

#include "platform/ScreenSource.h"

#include <QCloseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// One dash phase for the whole program, so that the dashes go on crawling from window to window.
quint8 Phase = 0;

} // namespace

WindowOutline::WindowOutline(ScreenSource& screen, QWidget* main)
    : QWidget(main,
        Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus)
    , m_screen(screen)
    , m_main(main)
{
    setObjectName(QStringLiteral("FrmLine"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::CrossCursor);
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // Where the pointer is learnt only by asking the desktop (Wayland), every question costs a round trip to
    // it: a tick every 100 ms then, each one a look-up, the dashes stepping every other tick.
    m_ticksPerStep = screen.followsPointer() ? 10 : 1;
    m_timer->setInterval(100 / m_ticksPerStep);
    connect(m_timer, &QTimer::timeout, this, &WindowOutline::tick);
    Phase = 0;
    updateMask();
}

WindowOutline::~WindowOutline() = default;

QRgb WindowOutline::nextDashColor()
{
    Phase = quint8(Phase << 1);
    if (Phase == 0)
        Phase = 1;
    return Phase >= 32 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

quint8 WindowOutline::dashPhase()
{
    return Phase;
}

void WindowOutline::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
    // In place from the first moment, not one tick later.
    tick();
}

void WindowOutline::closeEvent(QCloseEvent* event)
{
    m_timer->stop();
    event->accept();
}

void WindowOutline::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_main && m_main->isVisible())
        m_main->activateWindow();
}

void WindowOutline::tick()
{
    const QPoint pointer = m_screen.cursorPos();
    // The window under a resting pointer is looked up every tenth tick only: it can still move or close,
    // but asking the server a dozen questions a hundred times a second for nothing is too much.
    if (pointer != m_lastPointer || ++m_restingTicks >= m_ticksPerStep) {
        m_lastPointer = pointer;
        m_restingTicks = 0;
        follow(pointer);
    }
    if (m_ticksSinceDrawn < m_ticksPerStep) {
        ++m_ticksSinceDrawn;
        return;
    }
    m_ticksSinceDrawn = 0;
    drawDashes();
}

void WindowOutline::follow(QPoint pointer)
{
    WindowId target = m_screen.windowAt(pointer);
    // On the ring itself the outline would chase itself; it shows the main window instead.
    if (!target.isNull() && target == m_screen.idOf(*this))
        target = m_main ? m_screen.idOf(*m_main) : WindowId();
    // Without a window, or when it has just gone, the outline stays where it was.
    if (target.isNull())
        return;
    if (const auto bounds = m_screen.frameBounds(target)) {
        const QRect placed = bounds->adjusted(-1, -1, 1, 1);
        if (placed != geometry())
            setGeometry(placed);
    }
}

void WindowOutline::drawDashes()
{
    const int W = width(), H = height(), x1 = W - 1, y1 = H - 1;
    if (m_top.width() != W || m_left.height() != H) {
        m_top = QImage(W, 1, QImage::Format_RGB32);
        m_bottom = QImage(W, 1, QImage::Format_RGB32);
        m_right = QImage(1, H, QImage::Format_RGB32);
        m_left = QImage(1, H, QImage::Format_RGB32);
        for (QImage* edge : { &m_top, &m_bottom, &m_right, &m_left })
            edge->fill(palette().color(QPalette::Window));
    }
    auto top = reinterpret_cast<QRgb*>(m_top.scanLine(0));
    auto bottom = reinterpret_cast<QRgb*>(m_bottom.scanLine(0));
    // Clockwise, each line up to but not including its end; the top-left corner comes first and last.
    for (int x = 0; x < x1; ++x)
        top[x] = nextDashColor();
    for (int y = 0; y < y1; ++y)
        reinterpret_cast<QRgb*>(m_right.scanLine(y))[0] = nextDashColor();
    for (int x = x1; x > 0; --x)
        bottom[x] = nextDashColor();
    for (int y = y1; y >= 0; --y)
        reinterpret_cast<QRgb*>(m_left.scanLine(y))[0] = nextDashColor();
    m_drawnSize = size();
    update(ring());
    // Other always-on-top windows may have come up meanwhile.
    raise();
}

QRegion WindowOutline::ring() const
{
    const int W = width(), H = height();
    QRegion edges(0, 0, W, 1);
    edges += QRect(0, H - 1, W, 1);
    edges += QRect(0, 0, 1, H);
    edges += QRect(W - 1, 0, 1, H);
    return edges;
}

void WindowOutline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void WindowOutline::updateMask()
{
    const int W = width(), H = height();
    QRegion outline(0, 0, W, H);
    if (W > 2 && H > 2)
        outline -= QRegion(1, 1, W - 2, H - 2);
    setMask(outline);
}

void WindowOutline::paintEvent(QPaintEvent*)
{
    // Until the next redraw, a ring of a new size shows the plain background.
    if (size() != m_drawnSize)
        return;
    QPainter painter(this);
    const int x1 = width() - 1, y1 = height() - 1;
    painter.drawImage(0, 0, m_top);
    painter.drawImage(x1, 0, m_right);
    painter.drawImage(0, y1, m_bottom);
    painter.drawImage(0, 0, m_left);
}
