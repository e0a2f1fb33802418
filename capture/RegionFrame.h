#pragma once

#include "RecordingControl.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class ScreenSource;
class RegionSizeDialog;

// The region frame: a hollow, always-on-top window with a pulsing border and a header bar. Its hole is
// cut out of the window's shape, so the desktop shows through and takes the mouse; what lies in the hole
// is what a region capture or recording takes. Closing only hides it.
class RegionFrame : public QWidget
{
    Q_OBJECT
public:
    // Border width on every side; not scaled with the DPI.
    static constexpr int Border = 6;
    // What the border answers to the mouse: nothing special, a move, or a resize from one side or corner.
    enum class Hit { Default, Caption, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

    // Owned by `owner` but a window of its own. `sizes`, when there is one, holds the current size and the
    // presets.
    RegionFrame(QWidget* owner, ScreenSource& screen, RegionSizeDialog* sizes, RecordingControl& recording);
    ~RegionFrame() override;

    // Translation, the stored placement and the first layout; run once after construction.
    void initialize();

    // The hole in root coordinates: what a capture takes.
    QRect holeRect() const;
    // Sizes the frame so that its hole is width x height; a preset of 1 to 3 also renames that menu item.
    void setHoleSize(int width, int height, int preset = 0);
    // Places the frame's top-left corner; such a move is not stored by itself.
    void moveFrameTo(int left, int top);
    int headerHeight() const;
    // The header's recording label: "[REC] " and the time, bold yellow while recording, plain maroon after.
    void showRecordingTime(const QString& time, bool recording);

    // The border's answer at client point `p` of a window of `size`; while recording it stays Default.
    static Hit hitTest(QPoint p, QSize size, int headerHeight, bool recording);
    // Each channel loses `percent` of itself, rounded to nearest.
    static QColor darkened(QColor color, int percent);

    // One step of the border's pulse; the frame's own timer takes one every 100 ms while it is shown.
    void pulse();

signals:
    // The close button was clicked: the frame is no longer the source. Sent before the frame closes.
    void closedByUser();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void createHeader();
    void createMenu();
    void layOut();
    void loadPlacement();
    void savePlacement();
    void onHeaderPressed(QPoint globalPos);
    void onCloseClicked();
    void onPresetChosen(int preset);
    // Hands the move or resize to the window manager; follows the mouse itself where it cannot.
    void startSystemDrag(Hit hit, QPoint globalPos);
    void followDrag(QPoint globalPos);
    // A new window size, never below the smallest hole of 2 x 2.
    void resizeFrame(int width, int height);
    int scaled(int value) const;

    ScreenSource& m_screen;
    // The dialog lives as long as the owner does, but may go first when the owner is destroyed.
    QPointer<RegionSizeDialog> m_sizes;
    RecordingControl& m_recording;

    QWidget* m_background = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_sizePanel = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QWidget* m_recordingPanel = nullptr;
    QLabel* m_recordingTime = nullptr;
    QWidget* m_closePanel = nullptr;
    QLabel* m_closeButton = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_presetItems[3] = {};
    QTimer* m_pulseTimer = nullptr;

    // The border's pulse: how far it is darkened now, and whether it is getting darker.
    const QColor m_color = QColor(255, 0, 0);
    int m_darkenPercent = 0;
    bool m_darkening = true;

    // Moves made with the mouse are saved once they settle; keyboard moves are not saved by themselves.
    bool m_mouseMoving = false;
    QTimer* m_saveLater = nullptr;
    // The manual move or resize when the window manager does not take it.
    Hit m_dragHit = Hit::Default;
    QPoint m_dragStart;
    QRect m_dragGeometry;
};
