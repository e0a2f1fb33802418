/*
 * Builds the panel a scrolling capture shows while it runs, and works out where it goes. The
 * static helpers place it before it is built: besideWindow tries spots around the window on each
 * monitor, and overTopEdge is the fallback bar. The constructor lays out either a bar with status
 * and stop button, or a column that also has a preview and a note. The preview shows the newest
 * rows joined, scaled to PreviewWidth and scrolled in at the bottom by addRows. The stop button
 * and the Esc key both emit stopRequested.
 */
#include "ScrollingPanel.h"

#include "support/Translation.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int PreviewWidth = 180;
constexpr int PreviewHeight = 240;
constexpr int BarHeight = 26;
constexpr int Gap = 8;

} // namespace

ScrollingPanel::ScrollingPanel(Shape shape, QWidget* owner)
    : QWidget(owner,
        Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::X11BypassWindowManagerHint)
    , m_shape(shape)
{
    setObjectName(QStringLiteral("FrmScroll"));
    setWindowTitle(translateText(QStringLiteral("스크롤 캡쳐")));
    // Showing the panel leaves activation with the window being scrolled.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    m_status = new QLabel(this);
    m_status->setMinimumWidth(shape == Shape::Bar ? 0 : PreviewWidth);
    m_stop = new QPushButton(translateText(QStringLiteral("중지")), this);
    m_stop->setObjectName(QStringLiteral("CmdStop"));
    m_stop->setFocusPolicy(Qt::NoFocus);
    connect(m_stop, &QPushButton::clicked, this, &ScrollingPanel::stopRequested);
    if (shape == Shape::Bar) {
        auto row = new QHBoxLayout(this);
        row->setContentsMargins(6, 1, 1, 1);
        row->addWidget(m_status, 1);
        row->addWidget(m_stop);
    } else {
        auto column = new QVBoxLayout(this);
        column->setContentsMargins(6, 6, 6, 6);
        m_preview = new QLabel(this);
        m_preview->setFixedSize(PreviewWidth, PreviewHeight);
        m_preview->setFrameShape(QFrame::Box);
        m_tail = QImage(PreviewWidth, PreviewHeight, QImage::Format_RGB32);
        m_tail.fill(Qt::white);
        m_note = new QLabel(this);
        m_note->setWordWrap(true);
        m_note->setFixedWidth(PreviewWidth);
        m_note->hide();
        column->addWidget(m_preview);
        column->addWidget(m_status);
        column->addWidget(m_note);
        column->addWidget(m_stop);
        // As tall as what it shows: a note grows it.
        column->setSizeConstraint(QLayout::SetFixedSize);
    }
    // Sets the status to 0 pixels; the null rows return before the preview is touched, so it stays
    // white.
    addRows({}, 0);
    // Only the bar gets a fixed size; the column sizes itself through its layout's SetFixedSize
    // constraint.
    if (shape == Shape::Bar)
        setFixedSize(sizeOf(shape));
}

QSize ScrollingPanel::sizeOf(Shape shape)
{
    // Used for placement before the panel exists; a note can make the Beside panel taller than
    // this.
    return shape == Shape::Bar ? QSize(260, BarHeight) : QSize(PreviewWidth + 12, PreviewHeight + 130);
}

QRect ScrollingPanel::besideWindow(const QRect& window, const QList<QRect>& monitors)
{
    const QSize size = sizeOf(Shape::Beside);
    // Tried in order: right of the window, left of it, below it, then above it, the last two
    // aligned to its right edge.
    const QList<QRect> places { QRect(QPoint(window.right() + 1 + Gap, window.top()), size),
        QRect(QPoint(window.left() - Gap - size.width(), window.top()), size),
        QRect(QPoint(window.right() + 1 - size.width(), window.bottom() + 1 + Gap), size),
        QRect(QPoint(window.right() + 1 - size.width(), window.top() - Gap - size.height()), size) };
    for (const QRect& monitor : monitors) {
        // A monitor smaller than the panel can hold none of the places.
        if (monitor.width() < size.width() || monitor.height() < size.height())
            continue;
        for (QRect place : places) {
            // Slid along the window's edge into the monitor, never onto the window.
            place.moveTop(std::clamp(place.top(), monitor.top(), monitor.bottom() + 1 - size.height()));
            place.moveLeft(std::clamp(place.left(), monitor.left(), monitor.right() + 1 - size.width()));
            // A place that clamping pushed onto the window is rejected.
            if (monitor.contains(place) && !place.intersects(window))
                return place;
        }
    }
    return {};
}

QRect ScrollingPanel::overTopEdge(const QRect& window)
{
    const QSize size = sizeOf(Shape::Bar);
    // Clear of the corners, where title bars keep their buttons.
    return QRect(
        QPoint(window.left() + std::max(0, (window.width() - size.width()) / 2), window.top()), size);
}

void ScrollingPanel::addRows(const QImage& rows, int height)
{
    m_status->setText(
        translateText(QStringLiteral("스크롤 캡쳐 중: %1 픽셀")).arg(QLocale().toString(height)));
    if (!m_preview || rows.isNull())
        return;
    const QImage scaled = rows.scaledToWidth(PreviewWidth, Qt::SmoothTransformation);
    // Example: new rows scaled to 100 high keep the old preview's bottom 140 rows, which move to
    // the top.
    const int kept = std::max(0, PreviewHeight - scaled.height());
    // The shifted old rows are read from m_tail unchanged because the painting goes into a
    // separate image.
    QImage tail(m_tail.size(), QImage::Format_RGB32);
    QPainter painter(&tail);
    painter.drawImage(QPoint(0, 0), m_tail, QRect(0, PreviewHeight - kept, PreviewWidth, kept));
    // Rows taller than the preview show only their last 240 scaled rows.
    painter.drawImage(0, kept, scaled, 0, std::max(0, scaled.height() - PreviewHeight));
    painter.end();
    m_tail = tail;
    m_preview->setPixmap(QPixmap::fromImage(m_tail));
}

void ScrollingPanel::setNote(const QString& note)
{
    if (m_note) {
        m_note->setText(note);
        m_note->setVisible(!note.isEmpty());
    } else {
        // The bar has no note label, so the note becomes the status label's tooltip.
        m_status->setToolTip(note);
    }
}

void ScrollingPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit stopRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
