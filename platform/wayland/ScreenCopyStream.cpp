#include "ScreenCopyStream.h"

#include <QLoggingCategory>
#include <QMetaObject>

Q_DECLARE_LOGGING_CATEGORY(lcWayland)

ScreenCopyStream::ScreenCopyStream(
    std::unique_ptr<WaylandDisplay> display, const WaylandOutput& output, bool pointer)
    : m_display(std::move(display)), m_output(output), m_pointer(pointer)
{ }

std::unique_ptr<ScreenCopyStream> ScreenCopyStream::open(
    const WaylandOutput& output, bool pointer, QString* error)
{
    auto display = std::make_unique<WaylandDisplay>();
    if (!display->open(error))
        return nullptr;
    QImage first = display->copyOutput(output.name, pointer, error);
    if (first.isNull())
        return nullptr;
    std::unique_ptr<ScreenCopyStream> stream(new ScreenCopyStream(std::move(display), output, pointer));
    stream->m_pictures.push(std::move(first));
    stream->m_thread = std::thread(&ScreenCopyStream::run, stream.get());
    return stream;
}

ScreenCopyStream::~ScreenCopyStream()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ScreenCopyStream::run()
{
    const auto stop = [this] { return m_stop.load(); };
    while (!m_stop) {
        // The compositor answers once the output has changed: as often as it draws something new.
        QString error;
        QImage frame = m_display->copyOutput(m_output.name, m_pointer, &error, true, stop);
        if (!frame.isNull()) {
            m_pictures.push(std::move(frame));
        } else if (!error.isEmpty()) {
            // The output went away, or the compositor did: the recording ends with what it has.
            qCWarning(lcWayland) << "the recording's output can no longer be copied:" << error;
            QMetaObject::invokeMethod(
                this, [this] { notifyEnded(); }, Qt::QueuedConnection);
            return;
        }
    }
}
