#pragma once

#include <QImage>

#include <deque>
#include <mutex>

// The pictures a desktop streams, handed to a recording in the order they came. The recording's clock and
// the desktop's seldom tick together: with only the newest kept, a picture that came just after one tick and
// another just before the next would leave the first out and show the second twice. A few are kept instead,
// so each is shown once, a frame or two later; a stream faster than the recording loses its oldest.
class PictureQueue
{
public:
    // From any thread.
    void push(QImage picture)
    {
        std::lock_guard lock(m_lock);
        m_waiting.push_back(std::move(picture));
        if (m_waiting.size() > Kept)
            m_waiting.pop_front();
        ++m_received;
    }
    // Moves to the next picture; false when none came since the last step, the current one standing.
    bool step()
    {
        std::lock_guard lock(m_lock);
        if (m_waiting.empty())
            return false;
        m_current = std::move(m_waiting.front());
        m_waiting.pop_front();
        return true;
    }
    // Null before the first step.
    QImage current() const
    {
        std::lock_guard lock(m_lock);
        return m_current;
    }
    quint64 received() const
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }

private:
    static constexpr std::size_t Kept = 3;
    mutable std::mutex m_lock;
    std::deque<QImage> m_waiting;
    QImage m_current;
    quint64 m_received = 0;
};
