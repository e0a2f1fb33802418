#pragma once

#include <QImage>
#include <QPoint>

#include <cstddef>

// The pointer as a desktop sends it beside the stream's pictures rather than in them (KWin 5.27 can crash
// drawing it in), kept from buffer to buffer and drawn onto each picture here. Everything it reads comes from
// another process and is checked against the space the buffer gives it.
class StreamPointer
{
public:
    // What one buffer's cursor metadata says: `meta` and `size` as the buffer holds them.
    void update(const void* meta, std::size_t size);
    void drawOn(QImage& picture) const;

    QPoint position() const { return m_position; }
    // Null while the pointer is hidden or has not been seen yet.
    const QImage& image() const { return m_image; }

private:
    QPoint m_position;
    QPoint m_hotspot;
    QImage m_image;
};
