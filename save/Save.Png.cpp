/*
 * Writes a bitmap as PNG through an AtomicFile, passing the caller's extra chunks to encodePng in
 * PngOptions. The encoder's output is gathered in a buffer that is written out each time it
 * reaches a megabyte.
 */
#include "Save.h"
#include "AtomicFile.h"
#include "PngEncoder.h"
#include "support/Exception.h"

#include <vector>

void savePng(const QImage& bitmap, const QString& fileName, const QList<PngChunk>& chunks)
{
    if (bitmap.isNull())
        throw Exception(QStringLiteral("The image is empty; \"%1\" was not written.").arg(fileName));
    AtomicFile file(fileName);
    // Collected into large writes: the encoder hands out many small pieces.
    std::vector<uchar> buffer;
    buffer.reserve(1 << 20);
    PngOptions options;
    options.chunks = chunks;
    encodePng(
        bitmap,
        [&](const void* data, std::size_t size) {
            const auto bytes = static_cast<const uchar*>(data);
            buffer.insert(buffer.end(), bytes, bytes + size);
            if (buffer.size() >= (1u << 20)) {
                file.write(buffer.data(), buffer.size());
                buffer.clear();
            }
        },
        options);
    // The remainder, under a megabyte, is written here; without it the file would end short.
    file.write(buffer.data(), buffer.size());
    file.commit();
}
