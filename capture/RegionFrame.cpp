/*
 * Builds the region frame window: a header holding the size label, the recording time and a close
 * button, a menu of preset sizes, a red background that pulses, and a window mask that cuts the
 * hole out of the window. Every resize runs layOut, which places the header parts again, takes the
 * size label's text from the dialog, cuts the mask again and restarts a short timer that saves the
 * placement when it runs out; mouse moves restart that timer too. The header and its children send
 * their mouse events through eventFilter into the drag code. A close requested by the window
 * manager is refused; the program's own close stops any recording and saves.
 */
#include "RegionFrame.h"

#include "RegionSizeDialog.h"
#include "support/Dpi.h"
#include "support/Translation.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace {

// The "close" image, drawn at the size the current DPI asks for.
QPixmap CloseIcon(int size)
{
    // A red disc with a white cross whose arms start 30% in from each side. For example, at size
    // 16 the inset is 4.8 and the pen is 2 pixels wide; the pen never goes below 1.5.
    QPixmap icon(size, size);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 60, 60));
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    const qreal inset = size * 0.3;
    painter.setPen(QPen(Qt::white, std::max(1.5, size / 8.0), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(inset, inset), QPointF(size - inset, size - inset));
    painter.drawLine(QPointF(size - inset, inset), QPointF(inset, size - inset));
    return icon;
}

} // namespace

RegionFrame::RegionFrame(
    QWidget* owner, ScreenSource& screen, RegionSizeDialog* sizes, RecordingControl& recording)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_screen(screen)
    , m_sizes(sizes)
    , m_recording(recording)
{
    // The object names are the translation table's keys.
    setObjectName(QStringLiteral("FrmArea"));
    setWindowTitle(QStringLiteral("영역지정 - ") + ProductCaption);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette red = palette();
    red.setColor(QPalette::Window, m_color);
    setPalette(red);
    QFont font = QApplication::font();
    font.setPixelSize(scaled(12));
    setFont(font);

    m_background = new QWidget(this);
    m_background->setObjectName(QStringLiteral("ShpBack"));
    m_background->setAutoFillBackground(true);
    // The background covers the whole window but lets mouse events through, so presses on the
    // border reach mousePressEvent.
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
    createHeader();
    createMenu();

    m_pulseTimer = new QTimer(this);
    m_pulseTimer->setObjectName(QStringLiteral("TmrColor"));
    m_pulseTimer->setInterval(100);
    connect(m_pulseTimer, &QTimer::timeout, this, &RegionFrame::pulse);

    // Single-shot and restarted on every layout and mouse move, so a whole drag ends in one save
    // 150 ms after it settles.
    m_saveLater = new QTimer(this);
    m_saveLater->setSingleShot(true);
    m_saveLater->setInterval(150);
    connect(m_saveLater, &QTimer::timeout, this, &RegionFrame::savePlacement);

    // The smallest hole is 2 x 2.
    setMinimumSize(2 * Border + 2, headerHeight() + 2 * Border + 2);
    if (sizes)
        connect(sizes, &RegionSizeDialog::sizeApplied, this, &RegionFrame::setHoleSize);
}

// The timer is a child object and still exists here, so a pending save is written before the frame
// goes.
RegionFrame::~RegionFrame()
{
    // A move that had not settled yet is still worth keeping.
    if (m_saveLater->isActive())
        savePlacement();
}

int RegionFrame::scaled(int value) const
{
    return ::scaled(this, value);
}

void RegionFrame::createHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("PnlHead"));
    m_header->setAutoFillBackground(true);
    QPalette head = m_header->palette();
    head.setColor(QPalette::Window, QColor(64, 0, 0));
    m_header->setPalette(head);
    // headerHeight, the mask, hitTest and the minimum size all depend on this fixed height.
    m_header->setFixedHeight(scaled(25));

    m_sizePanel = new QWidget(m_header);
    m_sizePanel->setObjectName(QStringLiteral("PnlSize"));
    m_sizeLabel = new QLabel(QStringLiteral("1024x768"), m_sizePanel);
    m_sizeLabel->setObjectName(QStringLiteral("LblSize"));
    QPalette white = m_sizeLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_sizeLabel->setPalette(white);
    m_sizeLabel->move(scaled(6), scaled(5));

    m_recordingPanel = new QWidget(m_header);
    m_recordingPanel->setObjectName(QStringLiteral("PnlRec"));
    m_recordingTime = new QLabel(QStringLiteral("[REC] 00:00:00"), m_recordingPanel);
    m_recordingTime->setObjectName(QStringLiteral("LvlRecTime"));
    m_recordingTime->setAlignment(Qt::AlignCenter);
    QPalette maroon = m_recordingTime->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    m_recordingTime->setPalette(maroon);

    m_closePanel = new QWidget(m_header);
    m_closePanel->setObjectName(QStringLiteral("PnlClose"));
    m_closeButton = new QLabel(m_closePanel);
    m_closeButton->setObjectName(QStringLiteral("BtnClose"));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setGeometry(scaled(58), scaled(5), scaled(16), scaled(16));
    // The close button is filtered separately in eventFilter, so pressing it never starts a move.
    m_closeButton->installEventFilter(this);

    // The whole header moves the frame and opens its menu.
    for (QWidget* part : { m_header, m_closePanel, m_sizePanel, m_recordingPanel,
             static_cast<QWidget*>(m_sizeLabel), static_cast<QWidget*>(m_recordingTime) })
        part->installEventFilter(this);
}

void RegionFrame::createMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopSize"));
    auto item = [this](const QString& name, const QString& caption) {
        QAction* action = m_menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    const QString defaultCaptions[3]
        = { QStringLiteral("320x240"), QStringLiteral("640x480"), QStringLiteral("720x480") };
    for (int i = 0; i < 3; ++i) {
        m_presetItems[i] = item(QStringLiteral("PopSize_%1").arg(i + 1), defaultCaptions[i]);
        // Each item carries its own preset number, i + 1, which onPresetChosen passes to the
        // dialog.
        connect(m_presetItems[i], &QAction::triggered, this, [this, i] { onPresetChosen(i + 1); });
    }
    m_menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    connect(item(QStringLiteral("PopConfig"), QStringLiteral("설정하기")), &QAction::triggered, this, [this] {
        if (m_sizes) {
            m_sizes->show();
            m_sizes->raise();
            m_sizes->activateWindow();
        }
    });
    connect(item(QStringLiteral("PopClose"), QStringLiteral("감추기")), &QAction::triggered, this,
        &QWidget::hide);
}

// winId forces the native window to exist, so windowHandle is not null and the transient parent
// can be cleared. The close icon is drawn from the button's current width. At the end the pulse
// restarts from the plain red.
void RegionFrame::initialize()
{
    translateComponent(this);
    // The frame belongs to the main window but is not its transient: it neither hides nor minimises with it.
    winId();
    if (QWindow* window = windowHandle())
        window->setTransientParent(nullptr);
    loadPlacement();
    m_closeButton->setPixmap(CloseIcon(m_closeButton->width()));
    layOut();
    m_darkenPercent = 0;
    m_darkening = true;
    QPalette red = m_background->palette();
    red.setColor(QPalette::Window, m_color);
    m_background->setPalette(red);
}

int RegionFrame::headerHeight() const
{
    return m_header->height();
}

// For example, a 652 x 519 window at (100, 200) with a 25-pixel header has a hole at (106, 231)
// that is 640 x 482.
QRect RegionFrame::holeRect() const
{
    const int header = headerHeight();
    return QRect(x() + Border, y() + header + Border, width() - 2 * Border, height() - header - 2 * Border);
}

void RegionFrame::showRecordingTime(const QString& time, bool recording)
{
    m_recordingTime->setText(QStringLiteral("[REC] ") + time);
    QFont font = m_recordingTime->font();
    font.setBold(recording);
    m_recordingTime->setFont(font);
    QPalette colour = m_recordingTime->palette();
    colour.setColor(QPalette::WindowText, recording ? QColor(255, 255, 0) : QColor(128, 0, 0));
    m_recordingTime->setPalette(colour);
}

// A preset outside 1 to 3, such as the default 0, renames no menu item.
void RegionFrame::setHoleSize(int width, int height, int preset)
{
    resizeFrame(width + 2 * Border, height + headerHeight() + 2 * Border);
    if (preset >= 1 && preset <= 3)
        m_presetItems[preset - 1]->setText(QStringLiteral("%1x%2").arg(width).arg(height));
}

void RegionFrame::moveFrameTo(int left, int top)
{
    m_mouseMoving = false;
    move(left, top);
}

void RegionFrame::resizeFrame(int width, int height)
{
    resize(std::max(width, 2 * Border + 2), std::max(height, headerHeight() + 2 * Border + 2));
    // A hidden window hears of its new size only when shown; the hole and the fields follow now.
    if (!isVisible())
        layOut();
}

// The size and close panels take the scaled width of 80 at the left and right, and the recording
// panel takes what lies between. The thresholds are raw pixel widths: at a width of 200 the
// recording time is hidden but the close button is shown. The mask keeps only the border and
// header. Every call restarts the save timer, including the call made while loading.
void RegionFrame::layOut()
{
    const int W = width(), H = height(), header = headerHeight();
    // The dialog shows the current size within its limits; the label shows what the dialog shows.
    QSize shown(
        RegionSizeDialog::clampSize(W - 2 * Border), RegionSizeDialog::clampSize(H - header - 2 * Border));
    if (m_sizes)
        shown = m_sizes->showCurrentSize(W - 2 * Border, H - header - 2 * Border);
    const int panel = scaled(80);
    m_header->setGeometry(0, 0, W, header);
    m_sizePanel->setGeometry(0, 0, panel, header);
    m_closePanel->setGeometry(W - panel, 0, panel, header);
    m_recordingPanel->setGeometry(panel, 0, std::max(0, W - 2 * panel), header);
    m_recordingTime->setGeometry(0, 0, m_recordingPanel->width(), header);
    m_background->setGeometry(0, 0, W, H);
    m_background->lower();
    m_sizeLabel->setText(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height()));
    m_sizeLabel->adjustSize();
    m_recordingPanel->setVisible(W > 292);
    m_closePanel->setVisible(W > 112);
    m_sizeLabel->setVisible(W > 64);
    setMask(QRegion(0, 0, W, H)
                .subtracted(QRegion(Border, header + Border, W - 2 * Border, H - header - 2 * Border)));
    m_saveLater->start();
}

void RegionFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void RegionFrame::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_mouseMoving)
        m_saveLater->start();
}

// Bands are counted from the window's edges. The top band covers the header plus one border, and
// the side bands are x < Border on the left and x > width - Border on the right. For example, with
// a width of 100 and a header of 25, the point (3, 10) gives TopLeft and (97, 300) gives Right.
// Points inside the hole give Caption, but the mask keeps the mouse away from them.
RegionFrame::Hit RegionFrame::hitTest(QPoint p, QSize size, int headerHeight, bool recording)
{
    const int CW = size.width(), CH = size.height();
    if (recording || p.x() < 0 || p.y() < 0 || p.x() >= CW || p.y() >= CH)
        return Hit::Default;
    if (p.y() < headerHeight + Border)
        return p.x() < Border ? Hit::TopLeft : p.x() > CW - Border ? Hit::TopRight : Hit::Top;
    if (p.y() > CH - Border)
        return p.x() < Border ? Hit::BottomLeft : p.x() > CW - Border ? Hit::BottomRight : Hit::Bottom;
    return p.x() < Border ? Hit::Left : p.x() > CW - Border ? Hit::Right : Hit::Caption;
}

// For example, 255 at 10% loses (2550 + 50) / 100 = 26 and becomes 229.
QColor RegionFrame::darkened(QColor color, int percent)
{
    // Halves round away from zero.
    auto darken = [percent](int c) { return c - (c * percent + 50) / 100; };
    return QColor(darken(color.red()), darken(color.green()), darken(color.blue()));
}

// The colour is applied before the step. The percentages shown run 0, 5, … 45 and back down
// through 40 … 5 to 0, which is 18 ticks, about 1.8 seconds, per cycle.
void RegionFrame::pulse()
{
    QPalette shade = m_background->palette();
    shade.setColor(QPalette::Window, darkened(m_color, m_darkenPercent));
    m_background->setPalette(shade);
    if (m_darkenPercent > 40)
        m_darkening = false;
    if (m_darkenPercent == 0)
        m_darkening = true;
    m_darkenPercent += m_darkening ? 5 : -5;
}

// The pulse runs only while the frame is shown.
void RegionFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_pulseTimer->start();
}

void RegionFrame::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_pulseTimer->stop();
}

// Spontaneous close events come from the window system; calls to close() made by the program are
// not spontaneous and do close the frame.
void RegionFrame::closeEvent(QCloseEvent* event)
{
    // The window manager's close (Alt+F4, its menu) does not close the frame; the program's own does.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    if (m_recording.isRecording())
        m_recording.stopRecording();
    m_saveLater->stop();
    savePlacement();
    event->accept();
}

void RegionFrame::onCloseClicked()
{
    // The signal goes out while the frame is still open, before close() hides it.
    emit closedByUser();
    close();
}

// The preset size is not stored in the menu item; it is asked of the dialog each time, and nothing
// happens when there is no dialog.
void RegionFrame::onPresetChosen(int preset)
{
    // The dialog's fields as they are now, applied or not.
    if (m_sizes) {
        const QSize size = m_sizes->presetSize(preset);
        setHoleSize(size.width(), size.height());
    }
}

// For the close button, a press is swallowed, and a left-button release closes the frame only if
// it ends over the button, so dragging off the button cancels the click. On the header parts, a
// context-menu event opens the preset menu, and a left press starts a move and is consumed while
// other buttons pass on. Moves and releases are consumed only during a manual drag.
bool RegionFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_closeButton) {
        if (event->type() == QEvent::MouseButtonPress)
            return true; // the button is no handle for moving the frame
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton
                && m_closeButton->rect().contains(mouse->position().toPoint()))
                onCloseClicked();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::ContextMenu:
        m_menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    case QEvent::MouseButtonPress: {
        const auto mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            onHeaderPressed(mouse->globalPosition().toPoint());
        return mouse->button() == Qt::LeftButton;
    }
    case QEvent::MouseMove:
        if (m_dragHit != Hit::Default) {
            followDrag(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragHit != Hit::Default) {
            m_dragHit = Hit::Default;
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
