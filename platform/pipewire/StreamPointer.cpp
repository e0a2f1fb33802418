#include "StreamPointer.h"

#include <QPainter>

#include <cstring>

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

namespace {

// Pointers beyond this are nobody's pointer: a malformed message.
constexpr int LargestSide = 1024;

QImage::Format imageFormatOf(uint32_t format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRA:
        return QImage::Format_ARGB32;
    case SPA_VIDEO_FORMAT_RGBA:
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

void StreamPointer::update(const void* meta, std::size_t size)
{
    if (!meta || size < sizeof(spa_meta_cursor))
        return;
    const auto* cursor = static_cast<const spa_meta_cursor*>(meta);
    // An id of 0: nothing new about the pointer in this buffer.
    if (!spa_meta_cursor_is_valid(cursor))
        return;
    m_position = QPoint(cursor->position.x, cursor->position.y);
    // No bitmap: the pointer looks as before.
    const std::size_t bitmapAt = cursor->bitmap_offset;
    if (bitmapAt == 0 || bitmapAt < sizeof(spa_meta_cursor) || bitmapAt > size - sizeof(spa_meta_bitmap))
        return;
    // Copied out: the offset need not be aligned for the structure.
    spa_meta_bitmap header;
    std::memcpy(&header, static_cast<const char*>(meta) + bitmapAt, sizeof header);
    const spa_meta_bitmap* bitmap = &header;
    if (bitmap->format == SPA_VIDEO_FORMAT_UNKNOWN)
        return;
    m_hotspot = QPoint(cursor->hotspot.x, cursor->hotspot.y);
    const int width = int(bitmap->size.width), height = int(bitmap->size.height);
    const QImage::Format format = imageFormatOf(bitmap->format);
    const std::size_t pixelsAt = bitmapAt + bitmap->offset;
    // Without pixels the pointer is invisible; pixels that do not fit the buffer are not taken either.
    if (bitmap->offset < sizeof(spa_meta_bitmap) || format == QImage::Format_Invalid || width <= 0
        || height <= 0 || width > LargestSide || height > LargestSide || bitmap->stride < width * 4
        || pixelsAt > size || std::size_t(bitmap->stride) * std::size_t(height) > size - pixelsAt) {
        m_image = QImage();
        return;
    }
    m_image = QImage(static_cast<const uchar*>(meta) + pixelsAt, width, height, bitmap->stride, format)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void StreamPointer::drawOn(QImage& picture) const
{
    if (m_image.isNull())
        return;
    QPainter painter(&picture);
    painter.drawImage(m_position - m_hotspot, m_image);
}
