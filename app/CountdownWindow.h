#pragma once

#include <QWidget>

class QLabel;

// The seconds left before a delayed capture, in a small window in a corner of the monitor under the
// pointer, above the others and never taking the focus. A click on it cancels the capture. It goes a moment
// before the picture is taken, so that it is never in the picture.
class CountdownWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit CountdownWindow(QWidget* parent = nullptr);

    // Shows the seconds at the top right of `monitor`'s work area.
    void showSeconds(int seconds, const QRect& monitor);

signals:
    void cancelRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* m_seconds = nullptr;
};
