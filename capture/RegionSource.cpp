/*
 * Implements the region capture source around a RegionFrame that ensureFrame creates on first use
 * and then keeps. take grabs the frame's hole rectangle from the screen, or passes it to
 * DragSource for marking up. recordedArea gives the recorder a function that reads the hole each
 * time it is called. The frame receives whatever m_sizes holds when it is created, so
 * createSizeDialog is meant to run before the frame is first needed.
 */
#include "RegionSource.h"

#include "DragSource.h"
#include "RegionFrame.h"
#include "RegionSizeDialog.h"
#include "ScreenCapture.h"
#include "platform/WindowSystem.h"
#include "support/Translation.h"

RegionSource::RegionSource(const SourceContext& context)
    : CaptureSource(SourceIndex::Region, QStringLiteral("region"), QStringLiteral("영역화면 캡쳐"))
    , m_context(context)
{ }

// The frame asks the recording about its state; it goes before the recording does.
RegionSource::~RegionSource()
{
    // m_frame is a QPointer, so if the frame is already gone, data() is null and the delete does
    // nothing.
    delete m_frame.data();
}

void RegionSource::createSizeDialog()
{
    m_sizes = new RegionSizeDialog(m_context.owner);
    m_sizes->initialize();
}

QString RegionSource::unavailableReason() const
{
    if (m_context.windows.placesWindows())
        return {};
    return translateText(QStringLiteral("이 데스크톱은 프로그램이 화면에 영역 프레임을 놓도록 허락하지 "
                                        "않습니다. 대신 화면에서 영역을 드래그하세요."));
}

RegionFrame& RegionSource::ensureFrame()
{
    if (!m_frame) {
        m_frame = new RegionFrame(m_context.owner, m_context.engine.screen(), m_sizes, m_context.recording);
        // The frame's closedByUser is forwarded as the source's own signal.
        connect(m_frame, &RegionFrame::closedByUser, this, &CaptureSource::closedByUser);
        m_context.windows.keepInPlace(m_frame);
        m_frame->initialize();
    }
    return *m_frame;
}

Taken RegionSource::take(const TakeOptions& options)
{
    // Through ensureFrame, a take works even when the frame was never shown: the frame is created
    // and its hole is used.
    const QRect hole = ensureFrame().holeRect();
    // Marked up on the frozen screen, the frame's rectangle to start with.
    if (options.markUp)
        return DragSource::fromFrozenScreen(m_context, options, hole);
    options.shutter();
    Taken taken(Taken::Kind::Picture);
    taken.shot.rect = hole;
    m_context.engine.setShowCursor(options.pointer);
    // A failed read becomes an exception that carries the engine's failure text, with the screen's
    // reason when it gives one.
    if (!m_context.engine.grabRect(taken.shot.bitmap, hole))
        throw ECaptureError(m_context.engine.unreadable());
    return taken;
}

std::function<QRect()> RegionSource::recordedArea()
{
    ensureFrame();
    // The QPointer is captured by value, so once the frame is deleted the function returns an
    // empty QRect instead of touching a dead object.
    return [frame = m_frame] { return frame ? frame->holeRect() : QRect(); };
}

void RegionSource::showRecordingTime(const QString& time, bool recording)
{
    if (m_frame)
        m_frame->showRecordingTime(time, recording);
}

bool RegionSource::open(QString*)
{
    // Always reports success and leaves the error string untouched.
    ensureFrame().show();
    return true;
}

void RegionSource::close()
{
    if (m_frame && m_frame->isVisible())
        m_frame->close();
}

QList<QWidget*> RegionSource::windows() const
{
    QList<QWidget*> windows;
    if (m_frame)
        windows.append(m_frame);
    if (m_sizes)
        windows.append(m_sizes);
    return windows;
}
