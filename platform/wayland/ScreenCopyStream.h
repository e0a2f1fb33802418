#pragma once

#include "WaylandDisplay.h"
#include "platform/FrameStream.h"
#include "platform/PictureQueue.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

// One output's pictures for a recording, copied by the compositor on a connection and a thread of this
// class's own, each once something on the output has changed where the compositor can tell (an unchanged
// screen then costs nothing).
class ScreenCopyStream final : public QObject, public FrameStream
{
    Q_OBJECT
public:
    // Null with `error` when the output cannot be copied. The first picture is there on return.
    static std::unique_ptr<ScreenCopyStream> open(const WaylandOutput& output, bool pointer, QString* error);
    ~ScreenCopyStream() override;

    QRect area() const override { return m_output.logical; }
    bool nextFrame() override { return m_pictures.step(); }
    QImage frame() const override { return m_pictures.current(); }
    QString restoreToken() const override { return {}; }

private:
    ScreenCopyStream(std::unique_ptr<WaylandDisplay> display, const WaylandOutput& output, bool pointer);
    void run();

    std::unique_ptr<WaylandDisplay> m_display;
    const WaylandOutput m_output;
    const bool m_pointer;
    std::atomic<bool> m_stop { false };
    PictureQueue m_pictures;
    std::thread m_thread;
};
