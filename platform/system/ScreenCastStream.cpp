#include "ScreenCastStream.h"

#include "platform/pipewire/PipeWireStream.h"
#include "platform/portal/ScreenCastPortal.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The user may take a while to choose in the desktop's dialog.
constexpr int AnswerTimeoutMs = 300000;
constexpr int FirstPictureTimeoutMs = 5000;

} // namespace

ScreenCastStream::ScreenCastStream()
    : m_portal(std::make_unique<ScreenCastPortal>()), m_pipeWire(std::make_unique<PipeWireStream>())
{ }

ScreenCastStream::~ScreenCastStream()
{
    // The frames stop before the session that feeds them.
    m_pipeWire.reset();
    m_portal.reset();
}

std::unique_ptr<ScreenCastStream> ScreenCastStream::open(QString* restoreToken, bool pointer, QString* error)
{
    // Before the desktop asks the user to choose a screen, not after.
    if (!PipeWireStream::available(error))
        return nullptr;
    std::unique_ptr<ScreenCastStream> stream(new ScreenCastStream);
    const auto started = stream->m_portal->start(*restoreToken, pointer, AnswerTimeoutMs, error);
    if (!started)
        return nullptr;
    if (!stream->m_pipeWire->open(started->pipeWireFd, started->node, error))
        return nullptr;
    // A stream that never sends a picture (PipeWire gone, the node missing) would record black for as long
    // as the recording runs: the first picture is waited for, a few seconds at most.
    QEventLoop waiting;
    connect(stream->m_pipeWire.get(), &PipeWireStream::firstPicture, &waiting, &QEventLoop::quit);
    connect(stream->m_pipeWire.get(), &PipeWireStream::ended, &waiting, &QEventLoop::quit);
    QTimer::singleShot(FirstPictureTimeoutMs, &waiting, &QEventLoop::quit);
    if (stream->m_pipeWire->pictureCount() == 0)
        waiting.exec();
    if (stream->m_pipeWire->pictureCount() == 0) {
        *error = QStringLiteral("no picture came from the screen's stream (PipeWire)");
        return nullptr;
    }
    stream->m_area = started->area;
    stream->m_restoreToken = started->restoreToken;
    *restoreToken = started->restoreToken;
    const auto ended = [raw = stream.get()] { raw->notifyEnded(); };
    connect(stream->m_portal.get(), &ScreenCastPortal::closedByDesktop, stream.get(), ended);
    connect(stream->m_pipeWire.get(), &PipeWireStream::ended, stream.get(), ended);
    return stream;
}

bool ScreenCastStream::nextFrame()
{
    return m_pipeWire->pictures().step();
}

QImage ScreenCastStream::frame() const
{
    return m_pipeWire->pictures().current();
}
