#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;

// What a scrolling capture shows while it runs, beside the window it scrolls: the last rows joined, how
// tall the picture has grown, and a button to stop. Where there is no room beside the window it is a thin
// bar over the window's top edge, without the preview.
class ScrollingPanel final : public QWidget
{
    Q_OBJECT

public:
    enum class Shape { Beside, Bar };
    explicit ScrollingPanel(Shape shape, QWidget* owner = nullptr);

    static QSize sizeOf(Shape shape);
    // The place for the panel near `window` on `monitors`, outside the window when there is room; empty when
    // there is none anywhere.
    static QRect besideWindow(const QRect& window, const QList<QRect>& monitors);
    static QRect overTopEdge(const QRect& window);

    // Rows just joined, `height` the picture's height so far.
    void addRows(const QImage& rows, int height);
    // What the user should know now (scrolling by hand, a reason).
    void setNote(const QString& note);

signals:
    void stopRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const Shape m_shape;
    QLabel* m_preview = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_stop = nullptr;
    QImage m_tail;
};
