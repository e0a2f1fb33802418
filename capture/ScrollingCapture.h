#pragma once

#include "ScrollJoiner.h"
#include "SourceContext.h"
#include "platform/ScreenSource.h"

#include <QImage>
#include <QObject>
#include <QRect>

#include <memory>

class ScrollingPanel;

// One scrolling capture from start to end: takes the window once it is still, turns the wheel under the
// point the user chose (or waits for the user to scroll, where no program may turn it), and joins the
// steps until the content ends, the picture reaches its height limit or the user stops it.
class ScrollingCapture final : public QObject
{
    Q_OBJECT

public:
    struct Window
    {
        // Null when the desktop names no window: the monitor is taken then.
        WindowId id;
        QRect area;
        QPoint scrollAt;
    };
    ScrollingCapture(const SourceContext& context, const Window& window, int maxHeight, bool manual);
    ~ScrollingCapture() override;

    // Runs the capture to its end, the event loop running meanwhile, handing rows to `sink` as they are
    // certain. Returns what the user should hear of how it ended: empty for the end of the content or a
    // stop. Throws ECaptureError when not even the first step can be taken.
    QString run(const ScrollJoiner::RowSink& sink);
    // Ends the capture at the next moment, keeping what is joined.
    void stop();

private:
    // Waits `ms` with the event loop running; false when the capture was stopped meanwhile.
    bool pause(int ms);
    // The window now; false, with the reason kept, when it is gone or cannot be read.
    bool grab(QImage& picture);
    // The window once two pictures in a row are alike (smooth scrolling and lazy loading settle).
    bool takeStill(QImage& picture);
    // Waits until the window differs from `shown`: the user scrolled.
    bool waitForChange(const QImage& shown);
    bool turnWheel();
    // Beside the window where there is room, else over its top edge.
    QRect panelPlace();
    void showPanel(const QRect& place);
    // Steps until the end, a limit or a stop, from the first step `shown`; what the user is told of the end.
    std::optional<QString> scrollToTheEnd(QImage shown);
    // What ends the capture after a step, for the user; nothing when it goes on.
    std::optional<QString> judge(ScrollJoiner::Result result);

    const SourceContext m_context;
    Window m_window;
    const int m_maxHeight;
    bool m_manual;
    bool m_stopped = false;
    QString m_ending;
    int m_notches;
    double m_rowsPerNotch = 0;
    // Where the pointer rests between steps.
    QPoint m_rest;
    std::unique_ptr<ScrollJoiner> m_joiner;
    std::unique_ptr<ScrollingPanel> m_panel;
    // Where the panel covers the window (a thin bar over its top edge), the first step's pixels stand in.
    QRect m_coveredPixels;
    QImage m_firstStep;
    // The loop of the current wait, to end it at once on a stop.
    class QEventLoop* m_waiting = nullptr;
};
