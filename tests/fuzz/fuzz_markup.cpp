// Reads arbitrary bytes as the marks a PNG keeps: as the chunk's data over a small picture, and as a whole
// file in which the chunk is looked for. Either is refused with an Exception or gives marks within bounds and
// the picture's own size; nothing else may happen, however the sizes and counts inside are crafted.
//
// Input: the bytes, used both ways.

#include "FuzzCheck.h"
#include "editor/MarkupFile.h"
#include "support/Exception.h"

#include <QBuffer>
#include <QGuiApplication>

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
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
