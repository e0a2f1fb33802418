/*
 * Captures a picture through the engine's window grab, drawing the pointer when the options ask.
 * It plays the shutter first and turns a failed read into a capture error.
 */
#include "MonitorSource.h"

#include "ScreenCapture.h"

MonitorSource::MonitorSource(const SourceContext& context)
    : CaptureSource(SourceIndex::FullScreen, QStringLiteral("monitor"), QStringLiteral("전체화면 캡쳐"))
    , m_context(context)
{ }

Taken MonitorSource::take(const TakeOptions& options)
{
    options.shutter();
    Taken taken(Taken::Kind::Picture);
    m_context.engine.setShowCursor(options.pointer);
    if (!m_context.engine.grabWindow(taken.shot.bitmap, {}, taken.shot.rect))
        throw ECaptureError(m_context.engine.unreadable());
    return taken;
}
