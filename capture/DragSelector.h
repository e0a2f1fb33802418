#pragma once

#include "editor/TextActions.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>

class FrozenScreenEditor;
class ScreenSource;
class WindowId;
class WindowSystem;
class QTimer;

// What marking up on the frozen screen needs, for either kind of selector.
struct MarkUp
{
    // Asks whether the marks may be thrown away; true when they may.
    std::function<bool()> confirmDiscard;
    // Set when the user gives the picture for the clipboard rather than the chosen target.
    bool* toClipboard = nullptr;
    // Set to the marks, for a file that can keep them.
    QByteArray* markup = nullptr;
    // Reading text for the editor: finding what looks sensitive, copying text.
    TextTools textTools;
    // Marked up from the start, without a drag (desktop coordinates).
    std::optional<QRect> selection;
};

// The overlay of the drag-region source: a frozen picture of every monitor, darkened outside the rectangle
// the user drags with the left button. Escape, or another program becoming active, cancels. It frees
// itself when it closes.
class DragSelector : public QDialog
{
    Q_OBJECT
public:
    DragSelector(ScreenSource& screen, WindowSystem& windows, QWidget* owner);
    ~DragSelector() override;

    // Binds the caller's variables: `bitmap` is emptied now and receives the selected pixels (24 bits per
    // pixel), `rect` their place in root coordinates. Call before runSelection.
    void bindSelection(QImage& bitmap, QRect& rect);
    // Freezes the screen and runs the selection until it is made or cancelled; a cancel leaves the bound
    // bitmap empty. False, with the bitmap empty, when the screen could not be read. The overlay is gone
    // (or going) when this returns.
    bool runSelection();
    // Once a selection is made, the user marks it up on the frozen screen before it is given.
    void enableMarkUp(MarkUp markUp) { m_markUp = std::move(markUp); }

    // One colour byte outside the selection: about 60 %, rounded to nearest.
    static quint8 darken(quint8 c) { return quint8((quint32(c) * 19660u + 16384u) >> 15); }
    // The rectangle between two corners; the pixel at the second corner lies outside it.
    static QRect normalizedRect(QPoint a, QPoint b);
    // The picture for a selection, composed from scratch pixel by pixel on a 24-bit copy: the reference
    // that the overlay's picture must match.
    static QImage composeFromScratch(const QImage& screen, const QRect& selection);

    // What the overlay shows (32 bits per pixel, the window's format), and the selection in client
    // coordinates.
    const QImage& picture() const { return m_picture; }
    QRect selection() const { return m_selection; }

    // One look of the 100 ms watchdog: another program that took the focus cancels the selection.
    void checkStillActive();
    // Takes the frozen picture of the whole virtual screen, covers it and shows it darkened, ready for a
    // selection; false when the screen cannot be read.
    bool freeze();
    // A new selection and its picture, as a mouse move makes it.
    void setSelection(const QRect& rect);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Recomposes the picture when the selection changed, else only repaints the window.
    void drawSelection(bool selectionChanged);
    void stayOnTop();
    void cancel();
    void finish(int result);
    void startMarkUp();
    bool takeSnapshot();
    // Client position of an event, kept on the picture.
    QPoint clientPoint(const QMouseEvent* event) const;
    bool isOwnWindow(const WindowId& window) const;
    // Darkens `area` from the snapshot into the picture, then restores the part inside the selection.
    void compose(const QRect& area);

    QTimer* m_activeTimer = nullptr;
    QPoint m_startPoint;
    QPoint m_endPoint;
    bool m_selecting = false;
    QRect m_selection;
    QImage m_snapshot;
    QImage m_picture;
    QImage* m_bitmap = nullptr;
    QRect* m_rect = nullptr;

    ScreenSource& m_screen;
    WindowSystem& m_windows;
    // Root position of the client origin: the virtual screen's top-left.
    QPoint m_origin;
    // The part of the picture that shows the undarkened snapshot now.
    QRect m_shown;
    // The window manager takes a moment to hand the focus over; until it has, nobody took it away.
    bool m_seenActive = false;
    int m_ticksWithoutFocus = 0;
    bool m_finished = false;
    std::optional<MarkUp> m_markUp;
    FrozenScreenEditor* m_editor = nullptr;
};
