#include "FramePipe.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// At least three buffers (one being copied into, one being written, one waiting); more, within a memory
// budget, so that pictures wait while the encoder falls behind on a busy machine instead of being lost.
constexpr qint64 BufferBudget = qint64(64) << 20;
constexpr int FewestBuffers = 3;
constexpr int MostBuffers = 10;
// A larger pipe wakes the encoder a few times per frame instead of some fifty.
constexpr int PipeSize = 1 << 20;

} // namespace

FramePipe::~FramePipe()
{
    abandon();
    if (m_writer.joinable())
        m_writer.join();
    else if (m_write >= 0)
        ::close(m_write);
    if (m_read >= 0)
        ::close(m_read);
}

bool FramePipe::open(QSize frameSize)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    m_read = ends[0];
    m_write = ends[1];
    ::fcntl(m_write, F_SETPIPE_SZ, PipeSize);
    const qint64 bytes = std::max<qint64>(1, qint64(frameSize.width()) * frameSize.height() * 4);
    const int buffers = int(std::clamp<qint64>(BufferBudget / bytes, FewestBuffers, MostBuffers));
    m_buffers.reserve(buffers);
    for (int i = 0; i < buffers; ++i) {
        QImage buffer(frameSize, QImage::Format_RGB32);
        if (buffer.isNull())
            return false;
        buffer.fill(Qt::black);
        m_buffers.push_back(std::move(buffer));
    }
    for (QImage& buffer : m_buffers)
        m_free.push_back(&buffer);
    return true;
}

void FramePipe::childStarted()
{
    if (m_read >= 0)
        ::close(m_read);
    m_read = -1;
    m_writer = std::thread([this] { write(); });
}

bool FramePipe::hasFreeBuffer() const
{
    std::lock_guard lock(m_lock);
    return !m_broken && !m_finishing && !m_free.empty();
}

QImage* FramePipe::acquire()
{
    std::lock_guard lock(m_lock);
    if (m_broken || m_finishing || m_free.empty())
        return nullptr;
    QImage* frame = m_free.back();
    m_free.pop_back();
    return frame;
}

void FramePipe::submit(QImage* frame, int count)
{
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back({ frame, count });
    }
    m_wake.notify_one();
}

void FramePipe::repeat(int count)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_queue.empty())
            m_queue.back().count += count;
    }
    m_wake.notify_one();
}

void FramePipe::finish()
{
    {
        std::lock_guard lock(m_lock);
        m_finishing = true;
    }
    m_wake.notify_one();
}

void FramePipe::abandon()
{
    {
        std::lock_guard lock(m_lock);
        m_finishing = true;
        m_abandoned = true;
    }
    m_wake.notify_one();
}

qint64 FramePipe::framesQueued() const
{
    std::lock_guard lock(m_lock);
    qint64 frames = 0;
    for (const Queued& queued : m_queue)
        frames += std::max(0, queued.count);
    return frames;
}

void FramePipe::write()
{
    // An encoder that has gone makes the write fail with EPIPE instead of ending the program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::unique_lock lock(m_lock);
    while (true) {
        // The last frame stays queued once written, so that it can be repeated; it goes back to the free
        // buffers once a newer one follows it.
        m_wake.wait(lock, [this] {
            return m_finishing || m_queue.size() > 1 || (!m_queue.empty() && m_queue.front().count > 0);
        });
        if (m_abandoned || m_broken || m_queue.empty())
            break;
        Queued& head = m_queue.front();
        if (head.count <= 0) {
            // Finishing, everything is written once the last frame's repeats are.
            if (m_queue.size() == 1)
                break;
            m_free.push_back(head.frame);
            m_queue.pop_front();
            continue;
        }
        --head.count;
        QImage* frame = head.frame;
        lock.unlock();
        const bool written = writeFrame(*frame);
        lock.lock();
        if (!written) {
            m_broken = true;
            break;
        }
        ++m_written;
    }
    for (const Queued& queued : m_queue)
        m_free.push_back(queued.frame);
    m_queue.clear();
    lock.unlock();
    ::close(m_write);
    m_write = -1;
    m_closed = true;
}

bool FramePipe::writeFrame(const QImage& frame)
{
    // RGB32 rows have no padding: the buffer is one block of width x 4 x height bytes.
    const char* data = reinterpret_cast<const char*>(frame.constBits());
    qsizetype left = frame.sizeInBytes();
    while (left > 0) {
        const ssize_t written = ::write(m_write, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
