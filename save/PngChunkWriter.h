#pragma once

// Writes the chunks of a PNG file, shared by the writer of whole pictures and the one of pictures that
// arrive in bands.

#include "PngEncoder.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <vector>

namespace png {

// Compressed data is cut into IDAT chunks of at most this size.
constexpr std::size_t ChunkBytes = 256 * 1024;

inline void putU32(uchar* out, quint32 value)
{
    qToBigEndian(value, out);
}

// Writes whole chunks: length, type, data, CRC.
class ChunkWriter
{
public:
    explicit ChunkWriter(const PngSink& sink) : m_sink(sink) { }

    void chunk(const char type[4], const uchar* data, std::size_t size)
    {
        uchar head[8];
        putU32(head, quint32(size));
        std::memcpy(head + 4, type, 4);
        // libdeflate's checksum uses the processor's carry-less multiply; Debian's zlib does not.
        quint32 crc = libdeflate_crc32(0, head + 4, 4);
        if (size > 0)
            crc = libdeflate_crc32(crc, data, size);
        uchar tail[4];
        putU32(tail, quint32(crc));
        m_sink(head, sizeof(head));
        if (size > 0)
            m_sink(data, size);
        m_sink(tail, sizeof(tail));
    }

    // IDAT data arrives in pieces; it is sent on in chunks of ChunkBytes.
    void idat(const uchar* data, std::size_t size)
    {
        while (size > 0) {
            const std::size_t take = std::min(size, ChunkBytes - m_pending.size());
            m_pending.insert(m_pending.end(), data, data + take);
            data += take;
            size -= take;
            if (m_pending.size() == ChunkBytes)
                flushIdat();
        }
    }

    void flushIdat()
    {
        if (m_pending.empty())
            return;
        chunk("IDAT", m_pending.data(), m_pending.size());
        m_pending.clear();
    }

private:
    const PngSink& m_sink;
    std::vector<uchar> m_pending;
};

} // namespace png
