// The PNG writer's compressor on any bytes in any pieces, and the writer on bitmaps of any size, format
// and stride: the output must inflate to exactly the input, decode to exactly the bitmap, and be the same
// bytes whatever vector unit made it.

#include "FuzzCheck.h"
#include "save/BandCompressor.h"
#include "save/PngEncoder.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

using png::BandCompressor;
using png::Instructions;

// Feeds `data` to a compressor in pieces whose sizes the input chooses, as one stream.
std::vector<uchar> compressInPieces(
    const uchar* sizes, std::size_t sizeCount, const uchar* data, std::size_t size, Instructions instructions)
{
    BandCompressor compressor(png::kernelsFor(instructions));
    std::vector<uchar> out;
    std::size_t taken = 0, turn = 0;
    do {
        std::size_t piece = sizeCount > 0 ? (std::size_t(sizes[turn++ % sizeCount]) + 1) * 37 : size;
        piece = std::min(piece, size - taken);
        if (piece > 0)
            std::memcpy(compressor.space(piece), data + taken, piece);
        taken += piece;
        compressor.compress(
            piece, taken == size ? BandCompressor::Ending::Stream : BandCompressor::Ending::More, out);
    } while (taken < size);
    return out;
}

void checkCompressor(const uchar* data, std::size_t size)
{
    const std::size_t sizeCount = std::min<std::size_t>(size, 4);
    const std::vector<uchar> portable = compressInPieces(data, sizeCount, data, size, Instructions::Portable);
    check(compressInPieces(data, sizeCount, data, size, Instructions::Best) == portable,
        "the vector units write the portable bytes");
    std::vector<uchar> inflated(size + 1);
    z_stream stream {};
    check(inflateInit2(&stream, -15) == Z_OK, "inflate starts");
    stream.next_in = const_cast<uchar*>(portable.data());
    stream.avail_in = uInt(portable.size());
    stream.next_out = inflated.data();
    stream.avail_out = uInt(inflated.size());
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t produced = inflated.size() - stream.avail_out;
    inflateEnd(&stream);
    check(status == Z_STREAM_END, "the stream is whole and valid");
    check(produced == size && std::memcmp(inflated.data(), data, size) == 0,
        "the stream inflates to the input");
}

void checkWriter(const uchar* data, std::size_t size)
{
    if (size < 5)
        return;
    static const QImage::Format formats[]
        = { QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_Indexed8 };
    const int width = 1 + (data[0] | (data[1] & 0x0F) << 8); // up to 4096
    const int height = 1 + data[2] % 128; // above 1 MiB of rows the writer makes two bands
    const QImage::Format format = formats[(data[1] >> 4) % 4];
    const int padding = (data[3] % 4) * 4;
    const int depth = format == QImage::Format_RGB888 ? 3 : (format == QImage::Format_Indexed8 ? 1 : 4);
    const int stride = (width * depth + 3) / 4 * 4 + padding;
    // The pixels repeat the input, so that short inputs still fill large bitmaps.
    std::vector<uchar> pixels(std::size_t(stride) * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = data[4 + i % (size - 4)];
    QImage bitmap(pixels.data(), width, height, stride, format);
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table << qRgb(i, 255 - i, i * 7);
        bitmap.setColorTable(table);
    }
    QByteArray best, portable;
    PngOptions options;
    encodePng(
        bitmap,
        [&best](
            const void* bytes, std::size_t n) { best.append(static_cast<const char*>(bytes), qsizetype(n)); },
        options);
    options.instructions = Instructions::Portable;
    encodePng(
        bitmap,
        [&portable](const void* bytes, std::size_t n) {
            portable.append(static_cast<const char*>(bytes), qsizetype(n));
        },
        options);
    check(best == portable, "the vector units write the portable file");
    const QImage decoded = QImage::fromData(best, "PNG");
    check(decoded.convertToFormat(QImage::Format_RGB32) == bitmap.convertToFormat(QImage::Format_RGB32),
        "the file decodes to the bitmap");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        checkCompressor(data + 1, size - 1);
    else
        checkWriter(data + 1, size - 1);
    return 0;
}
