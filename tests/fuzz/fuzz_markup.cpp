// Reads arbitrary bytes as the marks a PNG keeps: as the chunk's data over a small picture, and as a whole
// file in which the chunk is looked for. Either is refused with an Exception or gives marks within bounds and
// the picture's own size; nothing else may happen, however the sizes and counts inside are crafted.
//
// Input: the bytes, used both ways; or "J" and a description, which the target compresses into a chunk with
// no pixel difference, so that the marks' reader sees mutations the compression would otherwise hide.

#include "FuzzCheck.h"
#include "editor/MarkupFile.h"
#include "support/Exception.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

namespace {

const QImage& picture()
{
    static const QImage flat = [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(0xff336699);
        return image;
    }();
    return flat;
}

QByteArray chunkFor(const QByteArray& description)
{
    static const QByteArray nothingChanged = qCompress(QByteArray(16 * 16 * 3, '\0')).mid(4);
    const QByteArray compressed = qCompress(description).mid(4);
    QByteArray chunk(5, '\0');
    chunk[0] = 1;
    qToBigEndian(quint32(compressed.size()), chunk.data() + 1);
    return chunk + compressed + nothingChanged;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Fonts are read from the marks' styles.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith('J'))
        bytes = chunkFor(bytes.mid(1));
    try {
        const MarkupFile::Restored restored = MarkupFile::decode(bytes, picture());
        check(restored.picture.size() == picture().size(), "the picture keeps its size");
        check(restored.marks.size() <= 10000, "marks within bounds");
    } catch (const Exception&) { }
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    try {
        check(MarkupFile::readChunk(file).size() <= bytes.size(), "a chunk is part of the file");
    } catch (const Exception&) { }
    return 0;
}
