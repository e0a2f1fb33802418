#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

// A stream of one monitor's pictures that the desktop sends while a recording runs, where the screen cannot
// be copied frame by frame. Gone with this object.
class FrameStream
{
public:
    virtual ~FrameStream() = default;
    // The monitor's rectangle in the desktop's layout.
    virtual QRect area() const = 0;
    // Steps to the next picture the desktop sent, in the order they came; false when none came since the
    // last step, the current one standing.
    virtual bool nextFrame() = 0;
    // The current picture (Format_RGB32, the monitor's own pixels); null before the first step.
    virtual QImage frame() const = 0;
    // The desktop's leave to stream this monitor again without asking the user; empty when it gave none.
    virtual QString restoreToken() const = 0;
    // Called on the user-interface thread when the desktop ends the stream by itself (its own stop button,
    // the stream's source gone).
    void setEndedHandler(std::function<void()> handler) { m_ended = std::move(handler); }

protected:
    void notifyEnded()
    {
        if (m_ended)
            m_ended();
    }

private:
    std::function<void()> m_ended;
};
