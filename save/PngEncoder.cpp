#include "PngEncoder.h"
#include "BandCompressor.h"
#include "PngChunkWriter.h"
#include "PngRowFilter.h"

#include "support/Exception.h"

#include <QThreadPool>

#include <algorithm>
#include <latch>
#include <libdeflate.h>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

using png::BandCompressor;
using png::ChunkWriter;
using png::Instructions;
using png::Layout;
using png::putU32;
using png::RowFilter;

// Rows are filtered in strips of about this many bytes, each then compressed while it is in the cache.
constexpr std::size_t StripBytes = 256 * 1024;
// Below this much filtered data a second thread costs more than it saves.
constexpr std::size_t BandMinimumBytes = 1024 * 1024;

Layout layoutOf(const QImage& image)
{
    Layout layout;
    switch (image.format()) {
    case QImage::Format_Indexed8:
        layout.colourType = 3;
        layout.rowBytes = std::size_t(image.width());
        break;
    case QImage::Format_Mono:
        layout.colourType = 3;
        layout.bitDepth = 1;
        layout.rowBytes = (std::size_t(image.width()) + 7) / 8;
        break;
    default:
        layout.rowBytes = std::size_t(image.width()) * 3;
        break;
    }
    return layout;
}

struct Band
{
    int first = 0;
    int last = 0; // exclusive
    std::vector<uchar> compressed; // bands after the first keep their output until their turn
    quint32 adler = 1;
    std::size_t length = 0; // uncompressed bytes, for combining the checksums
    bool failed = false;
};

// Filters and compresses the band's rows strip by strip, handing on the output of each. A band that is
// not the last ends on a byte boundary, so that the bands' outputs join into one stream.
void compressBand(const QImage& image, const Layout& layout, Band& band, bool last, Instructions instructions,
    const std::function<void(std::vector<uchar>&)>& deliver)
{
    RowFilter filter(image, layout, instructions);
    BandCompressor compressor(filter.kernels());
    const std::size_t lineBytes = layout.rowBytes + 1;
    const int rowsPerStrip = int(std::max<std::size_t>(1, StripBytes / lineBytes));
    std::vector<uchar> out;
    filter.prime(band.first);
    for (int y = band.first; y < band.last; y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, band.last - y);
        const std::size_t bytes = std::size_t(rows) * lineBytes;
        uchar* strip = compressor.space(bytes);
        for (int r = 0; r < rows; ++r)
            filter.filter(y + r, strip + std::size_t(r) * lineBytes);
        band.adler = quint32(libdeflate_adler32(band.adler, strip, bytes));
        band.length += bytes;
        using Ending = BandCompressor::Ending;
        compressor.compress(
            bytes, y + rows < band.last ? Ending::More : (last ? Ending::Stream : Ending::Band), out);
        deliver(out);
        out.clear();
    }
}

// Threads that live as long as the program. Each keeps its own heap, so the buffers one image frees are
// reused by the next instead of piling up in the heaps of ever new threads.
QThreadPool& bandWorkers()
{
    static QThreadPool pool;
    static std::once_flag configured;
    std::call_once(configured, [] {
        pool.setExpiryTimeout(-1);
        pool.setMaxThreadCount(int(std::max(1u, std::thread::hardware_concurrency())));
    });
    return pool;
}

std::vector<Band> planBands(const QImage& image, const Layout& layout, int threads)
{
    const std::size_t total = (layout.rowBytes + 1) * std::size_t(image.height());
    const unsigned cores
        = threads > 0 ? unsigned(threads) : std::max(1u, std::thread::hardware_concurrency());
    const int count = int(std::clamp<std::size_t>(
        total / BandMinimumBytes, 1, std::min<std::size_t>({ cores, 8u, std::size_t(image.height()) })));
    std::vector<Band> bands;
    bands.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        bands[std::size_t(i)].first = int(qint64(image.height()) * i / count);
        bands[std::size_t(i)].last = int(qint64(image.height()) * (i + 1) / count);
    }
    return bands;
}

// The bitmap in a format the writer takes; the file has no alpha, so transparency is flattened away.
QImage encodable(const QImage& bitmap)
{
    switch (bitmap.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_RGB32:
        return bitmap;
    case QImage::Format_MonoLSB:
        return bitmap.convertToFormat(QImage::Format_Mono);
    default:
        return bitmap.convertToFormat(QImage::Format_RGB32);
    }
}

void writeHeader(ChunkWriter& writer, const QImage& image, const Layout& layout)
{
    uchar header[13];
    putU32(header, quint32(image.width()));
    putU32(header + 4, quint32(image.height()));
    header[8] = uchar(layout.bitDepth);
    header[9] = uchar(layout.colourType);
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // not interlaced
    writer.chunk("IHDR", header, sizeof(header));
    if (layout.colourType != 3)
        return;
    const QList<QRgb> table = image.colorTable();
    const int entries = 1 << layout.bitDepth;
    std::vector<uchar> palette(std::size_t(entries) * 3, 0);
    for (int i = 0; i < std::min<int>(entries, int(table.size())); ++i) {
        palette[std::size_t(i) * 3] = uchar(qRed(table[i]));
        palette[std::size_t(i) * 3 + 1] = uchar(qGreen(table[i]));
        palette[std::size_t(i) * 3 + 2] = uchar(qBlue(table[i]));
    }
    writer.chunk("PLTE", palette.data(), palette.size());
}

// Compresses a band after the first on a worker, keeping its output until its turn.
void startBand(Band& band, bool last, const QImage& image, const Layout& layout, const PngOptions& options,
    std::latch& finished)
{
    bandWorkers().start([&image, &layout, &options, &band, last, &finished] {
        // Nothing may leave a worker: a failure (no memory) is reported on the calling thread.
        try {
            compressBand(image, layout, band, last, options.instructions, [&band](std::vector<uchar>& out) {
                band.compressed.insert(band.compressed.end(), out.begin(), out.end());
            });
        } catch (...) {
            band.failed = true;
        }
        finished.count_down();
    });
}

// Filters and compresses the rows in bands on the workers, the first band streaming straight into the
// IDAT chunks; then the others' output in order and the stream's checksum.
void writeImageData(ChunkWriter& writer, const QImage& image, const Layout& layout, const PngOptions& options)
{
    // zlib header for the fastest level with a 32 KiB window.
    static const uchar zlibHeader[2] = { 0x78, 0x01 };
    writer.idat(zlibHeader, sizeof(zlibHeader));

    std::vector<Band> bands = planBands(image, layout, options.threads);
    std::latch finished(std::ptrdiff_t(bands.size() - 1));
    std::size_t started = 1;
    try {
        for (; started < bands.size(); ++started)
            startBand(bands[started], started + 1 == bands.size(), image, layout, options, finished);
    } catch (...) {
        // The workers already started read the bitmap and the bands: they must end first.
        finished.count_down(std::ptrdiff_t(bands.size() - started));
        finished.wait();
        throw;
    }
    // The first band's failure must still wait for the others, as they read the bitmap.
    try {
        compressBand(image, layout, bands[0], bands.size() == 1, options.instructions,
            [&writer](std::vector<uchar>& out) { writer.idat(out.data(), out.size()); });
    } catch (...) {
        finished.wait();
        throw;
    }
    finished.wait();
    if (std::any_of(bands.begin(), bands.end(), [](const Band& band) { return band.failed; }))
        throw Exception(QStringLiteral("The image could not be compressed."));

    uLong adler = bands[0].adler;
    for (std::size_t i = 1; i < bands.size(); ++i) {
        writer.idat(bands[i].compressed.data(), bands[i].compressed.size());
        std::vector<uchar>().swap(bands[i].compressed);
        adler = adler32_combine(adler, bands[i].adler, z_off_t(bands[i].length));
    }
    uchar checksum[4];
    putU32(checksum, quint32(adler));
    writer.idat(checksum, sizeof(checksum));
    writer.flushIdat();
}

} // namespace

void encodePng(const QImage& bitmap, const PngSink& sink, const PngOptions& options)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        throw Exception(QStringLiteral("The image is empty; there is nothing to save."));
    const QImage image = encodable(bitmap);
    if (image.isNull())
        throw Exception(QStringLiteral("Not enough memory to convert the image."));
    const Layout layout = layoutOf(image);

    static const uchar signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    sink(signature, sizeof(signature));
    ChunkWriter writer(sink);
    writeHeader(writer, image, layout);
    for (const PngChunk& chunk : options.chunks) {
        if (chunk.type.size() != 4 || chunk.data.size() > 0x7fffffff)
            throw Exception(QStringLiteral("The image could not be compressed."));
        writer.chunk(chunk.type.constData(), reinterpret_cast<const uchar*>(chunk.data.constData()),
            std::size_t(chunk.data.size()));
    }
    writeImageData(writer, image, layout, options);
    writer.chunk("IEND", nullptr, 0);
}
