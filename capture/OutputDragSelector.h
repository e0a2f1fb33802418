#pragma once

#include "DragSelector.h"
#include "platform/ScreenSource.h"

#include <QEventLoop>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

class FrozenScreenEditor;
class QWidget;
class OutputView;

// The drag-region source where windows cannot place themselves (Wayland): one full-screen window on each
// monitor shows that monitor's frozen picture in its own pixels, darkened outside the rectangle dragged with
// the left button, across monitors too. Escape, or a window closed by the desktop, cancels. The rectangle
// is in desktop coordinates; its picture has the largest scale of the monitors it covers, each part exact
// where its monitor has that scale. The same frozen windows let the user click one pixel for its colour,
// where the pointer cannot be followed.
class OutputDragSelector final : public QObject
{
    Q_OBJECT
public:
    explicit OutputDragSelector(ScreenSource& screen);
    ~OutputDragSelector() override;

    // As DragSelector: `bitmap` is emptied now and receives the selected pixels, `rect` their place.
    void bindSelection(QImage& bitmap, QRect& rect);
    // Freezes the monitors and runs the selection until it is made or cancelled; false, with the bitmap
    // empty, when the screen could not be read.
    bool runSelection();
    // Freezes the monitors and waits for a click: the colour of the device pixel clicked; none when
    // cancelled or when the screen could not be read.
    std::optional<QRgb> pickColor();
    // Once a selection is made, the user marks it up on the frozen monitors before it is given.
    void enableMarkUp(MarkUp markUp) { m_markUp = std::move(markUp); }

    // The picture of `selection` made from the monitors' frozen pictures.
    static QImage pictureOf(
        const QRect& selection, const QList<Monitor>& monitors, const QList<QImage>& pictures);

    // Called by the views.
    void press(QPoint desktop);
    void move(QPoint desktop);
    void release(QPoint desktop);
    void click(qsizetype monitor, QPointF local);
    void cancel();
    // Escape: asks first when there are marks.
    void escape();
    QRect selection() const { return m_selection; }
    bool picksPoint() const { return m_picksPoint; }

private:
    bool freeze();
    void finish(bool accepted);
    void startMarkUp();

    ScreenSource& m_screen;
    QList<Monitor> m_monitors;
    QList<QImage> m_pictures;
    std::vector<std::unique_ptr<OutputView>> m_views;
    QImage* m_bitmap = nullptr;
    QRect* m_rect = nullptr;
    QPoint m_start;
    bool m_selecting = false;
    QRect m_selection;
    QEventLoop m_loop;
    bool m_accepted = false;
    bool m_picksPoint = false;
    std::optional<QRgb> m_picked;
    std::optional<MarkUp> m_markUp;
    std::unique_ptr<FrozenScreenEditor> m_editor;
};
