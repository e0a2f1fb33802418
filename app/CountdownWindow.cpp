#include "CountdownWindow.h"

#include "support/Dpi.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

CountdownWindow::CountdownWindow(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool
            | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("FrmCountdown"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor(32, 32, 32));
    colors.setColor(QPalette::WindowText, Qt::white);
    setPalette(colors);
    setCursor(Qt::PointingHandCursor);
    m_seconds = new QLabel(this);
    m_seconds->setAlignment(Qt::AlignCenter);
    // Clicks go to the window, which cancels.
    m_seconds->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = m_seconds->font();
    font.setBold(true);
    font.setPixelSize(scaled(this, 36));
    m_seconds->setFont(font);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_seconds);
    setFixedSize(scaled(this, 64), scaled(this, 64));
}

void CountdownWindow::showSeconds(int seconds, const QRect& monitor)
{
    m_seconds->setText(QString::number(seconds));
    const int margin = scaled(this, 16);
    move(monitor.x() + monitor.width() - width() - margin, monitor.y() + margin);
    show();
    raise();
}

void CountdownWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit cancelRequested();
    QWidget::mousePressEvent(event);
}
