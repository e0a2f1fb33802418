#include "SmallMount.h"
#include "save/BandCompressor.h"
#include "save/HuffmanCode.h"
#include "save/PngEncoder.h"
#include "save/PngStream.h"
#include "save/Save.h"
#include "support/Exception.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <bit>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {

struct Decoded
{
    int width = 0, height = 0, colourType = -1, bitDepth = 0;
    bool hasTransparency = false;
    QImage image; // RGB32
};

// Decodes with libpng, independent of the encoder under test.
Decoded decode(const QByteArray& file)
{
    Decoded result;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.constData(), size_t(file.size())))
        return result;
    image.format = PNG_FORMAT_BGRA;
    result.image = QImage(int(image.width), int(image.height), QImage::Format_ARGB32);
    if (!png_image_finish_read(&image, nullptr, result.image.bits(), result.image.bytesPerLine(), nullptr)) {
        result.image = QImage();
        return result;
    }
    result.image = result.image.convertToFormat(QImage::Format_RGB32);
    result.width = int(image.width);
    result.height = int(image.height);
    // The header's colour type and depth, read straight from IHDR.
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    result.bitDepth = bytes[24];
    result.colourType = bytes[25];
    result.hasTransparency = file.contains("tRNS");
    return result;
}

// The size of the picture's data, inflated whole by zlib, or -1 where the stream or its checksum is wrong or
// it is larger than `expected`.
qsizetype inflatedSize(const QByteArray& file, qsizetype expected)
{
    QByteArray compressed;
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const qsizetype length = qFromBigEndian<quint32>(file.constData() + at);
        if (file.mid(at + 4, 4) == "IDAT")
            compressed += file.mid(at + 8, length);
        at += length + 12;
    }
    QByteArray data(expected + 1, 0);
    uLongf size = uLongf(data.size());
    if (uncompress(reinterpret_cast<Bytef*>(data.data()), &size,
            reinterpret_cast<const Bytef*>(compressed.constData()), uLong(compressed.size()))
        != Z_OK)
        return -1;
    return qsizetype(size);
}

QByteArray encode(const QImage& image, const PngOptions& options = {})
{
    QByteArray out;
    const auto append = [&out](const void* data, std::size_t size) {
        out.append(static_cast<const char*>(data), qsizetype(size));
    };
    encodePng(image, append, options);
    return out;
}

QImage noise(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFF);
    }
    return image;
}

// Flat areas, gradients and sharp edges: what screens are made of.
QImage screenLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if ((x / 7 + y / 5) % 9 == 0)
                line[x] = qRgb(20, 20, 20);
            else if (y < height / 3)
                line[x] = qRgb(240, 240, 240);
            else
                line[x] = qRgb(
                    x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), (x ^ y) & 0xFF);
        }
    }
    return image;
}

QImage gradient(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x]
                = qRgba(x * 255 / width, y * 255 / height, (x + y) / 64 & 0xFF, alpha ? (x * 7) & 0xFF : 255);
    }
    return image;
}

// Lines of words made of a few glyphs, as a page of text is: the same shapes again and again.
QImage text(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QRandomGenerator random(7);
    quint64 glyphs[12];
    for (quint64& glyph : glyphs)
        glyph = random.generate64();
    for (int top = 2, line = 0; top + 8 < height; top += 15, ++line) {
        for (int left = 4, letter = line; left + 6 < width; left += 7, ++letter) {
            if (letter % 9 == 0)
                continue; // a space between words
            const quint64 glyph = glyphs[letter % 5 + (line % 3)];
            for (int bit = 0; bit < 48; ++bit) {
                if (glyph >> bit & 1)
                    image.setPixel(left + bit % 6, top + bit / 6, qRgb(20, 20, 20));
            }
        }
    }
    return image;
}

} // namespace

class TestPng : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void bandsJoinIntoOneStream();
    void huffmanCodesKeepTheirLimits();
    void flattensAlpha();
    void palettes();
    void emptyBitmapIsRefused();
    void fileWriting();
    void failedWriteLeavesNothing();
    void streamedBandsMakeThePicture_data();
    void streamedBandsMakeThePicture();
    void streamOnAFullDiskLeavesNothing();
};

void TestPng::roundTrip_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("everyPath");
    QTest::newRow("1x1") << noise(1, 1, 1) << true;
    QTest::newRow("narrow column") << noise(1, 300, 2) << true;
    QTest::newRow("single row, odd width") << noise(517, 1, 3) << true;
    QTest::newRow("odd size noise") << noise(333, 77, 4) << true;
    QTest::newRow("text, odd width") << text(1001, 301) << true;
    QImage flat(1366, 768, QImage::Format_RGB32);
    flat.fill(qRgb(40, 90, 200));
    QTest::newRow("flat") << flat << true;
    QTest::newRow("translucent gradient") << gradient(1921, 1081, true) << true;
    // Large enough to be compressed in bands on several threads.
    QTest::newRow("1920x1080 noise") << noise(1920, 1080, 5) << true;
    QTest::newRow("1920x1080 screen-like") << screenLike(1920, 1080) << true;
    QTest::newRow("8192x8192 gradient") << gradient(8192, 8192, false) << false;
}

void TestPng::roundTrip()
{
    QFETCH(QImage, image);
    QFETCH(bool, everyPath);
    const QImage expected = image.convertToFormat(QImage::Format_RGB32);
    // Every vector unit writes the portable version's bytes; one thread or several, the picture is the same.
    const QByteArray bytes = encode(image);
    if (everyPath) {
        for (const png::Instructions instructions :
            { png::Instructions::Portable, png::Instructions::Sse41, png::Instructions::Avx2 }) {
            PngOptions options;
            options.instructions = instructions;
            QVERIFY(encode(image, options) == bytes);
        }
    }
    PngOptions oneThread;
    oneThread.threads = 1;
    for (const QByteArray& file : { bytes, encode(image, oneThread) }) {
        // zlib checks what libpng forgives: the end of the stream and the checksum of the joined bands.
        const qsizetype dataSize = qsizetype(image.width() * 3 + 1) * image.height();
        QCOMPARE(inflatedSize(file, dataSize), dataSize);
        const Decoded decoded = decode(file);
        QCOMPARE(decoded.colourType, 2);
        QCOMPARE(decoded.bitDepth, 8);
        QVERIFY(!decoded.hasTransparency);
        QVERIFY(decoded.image == expected);
    }
}

// Bands compressed apart, in pieces of any size, make one deflate stream: the first band's tail (the bytes
// kept back for matches) must not be lost, and noise must cost little more than its own size.
void TestPng::bandsJoinIntoOneStream()
{
    QByteArray first(300000, 0);
    QRandomGenerator random(3);
    for (qsizetype i = 0; i < first.size(); ++i)
        first[i] = char(i % 7000 < 3500 ? (i / 3) % 50 : int(random.bounded(256)));
    const QByteArray second = first.mid(12345, 70000) + QByteArray(5, 'x');
    std::vector<uchar> stream;
    auto feed = [&stream](png::BandCompressor& compressor, const QByteArray& data, int piece, bool last) {
        using Ending = png::BandCompressor::Ending;
        for (qsizetype at = 0; at < data.size(); at += piece) {
            const auto size = std::size_t(std::min<qsizetype>(piece, data.size() - at));
            std::memcpy(compressor.space(size), data.constData() + at, size);
            compressor.compress(size,
                at + piece < data.size() ? Ending::More : (last ? Ending::Stream : Ending::Band), stream);
        }
    };
    // The whole stream, or nothing if it does not end where it should.
    auto inflated = [&stream](qsizetype size) {
        z_stream inflater {};
        QByteArray out(size + 1, 0);
        if (inflateInit2(&inflater, -15) != Z_OK)
            return QByteArray();
        inflater.next_in = stream.data();
        inflater.avail_in = uInt(stream.size());
        inflater.next_out = reinterpret_cast<Bytef*>(out.data());
        inflater.avail_out = uInt(out.size());
        const int status = inflate(&inflater, Z_FINISH);
        out.truncate(out.size() - qsizetype(inflater.avail_out));
        inflateEnd(&inflater);
        return status == Z_STREAM_END ? out : QByteArray();
    };
    png::BandCompressor one(png::kernelsFor(png::Instructions::Best));
    png::BandCompressor two(png::kernelsFor(png::Instructions::Portable));
    feed(one, first, 65537, false);
    feed(two, second, 1000, true);
    QVERIFY(inflated(first.size() + second.size()) == first + second);

    // Values as likely as 1/2, 1/4, 1/8...: the rare ones need the longest literal codes, and the last nine,
    // each once at the end, are written back to back, the last group cut short at the input's end.
    QByteArray skewed(250000, 0);
    for (char& byte : skewed)
        byte = char(std::countr_zero(random.generate() | 1u << 24) * 10);
    for (int rare = 16; rare <= 24; ++rare)
        skewed.append(char(rare * 10));
    stream.clear();
    png::BandCompressor four(png::kernelsFor(png::Instructions::Best));
    feed(four, skewed, int(skewed.size()), true);
    QCOMPARE(stream[0] >> 1 & 3, 2); // a block with codes of its own
    QVERIFY(inflated(skewed.size()) == skewed);

    // Noise alone goes in stored blocks: five bytes of overhead in 65535.
    QByteArray noiseBytes(200000, 0);
    for (char& byte : noiseBytes)
        byte = char(random.bounded(256));
    stream.clear();
    png::BandCompressor three(png::kernelsFor(png::Instructions::Best));
    feed(three, noiseBytes, 200000, true);
    QVERIFY2(stream.size() < std::size_t(noiseBytes.size()) * 1001 / 1000,
        qPrintable(QString::number(stream.size())));
}

// Counts that grow like Fibonacci's numbers make Huffman's tree as deep as it gets: the lengths must be
// cut back to the limit and still make a complete code; so must a single symbol.
void TestPng::huffmanCodesKeepTheirLimits()
{
    for (const auto& [symbols, limit] :
        { std::pair { 30, 15 }, std::pair { 19, 7 }, std::pair { 286, 14 } }) {
        std::vector<std::uint32_t> counts(std::size_t(symbols), 0);
        std::uint32_t a = 1, b = 1;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            counts[i] = std::min<std::uint32_t>(a, 1u << 30);
            b = std::exchange(a, std::min<std::uint32_t>(a + b, 1u << 30));
        }
        const png::HuffmanCode code(counts.data(), symbols, limit, 1);
        std::uint64_t kraft = 0;
        for (int symbol = 0; symbol < symbols; ++symbol) {
            QVERIFY(code.length(symbol) >= 1 && code.length(symbol) <= limit);
            kraft += std::uint64_t(1) << (limit - code.length(symbol));
        }
        QCOMPARE(kraft, std::uint64_t(1) << limit);
    }
    // One symbol, or none, still makes a complete code of two.
    for (const std::uint32_t used : { 0u, 7u }) {
        std::array<std::uint32_t, 30> counts {};
        counts[20] = used;
        const png::HuffmanCode code(counts.data(), 30, 15, 1);
        int lengths = 0;
        for (int symbol = 0; symbol < 30; ++symbol)
            lengths += code.length(symbol);
        QCOMPARE(lengths, 2);
        QCOMPARE(code.length(20), used > 0 ? 1 : 0);
    }
}

void TestPng::flattensAlpha()
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 255));
    image.setPixel(3, 3, qRgba(0, 0, 255, 255));
    const Decoded decoded = decode(encode(image));
    QCOMPARE(decoded.colourType, 2);
    QCOMPARE(decoded.image, image.convertToFormat(QImage::Format_RGB32));
}

void TestPng::palettes()
{
    QImage indexed(9, 4, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) });
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, uint((x + y) % 3));
    Decoded decoded = decode(encode(indexed));
    QCOMPARE(decoded.colourType, 3);
    QCOMPARE(decoded.bitDepth, 8);
    QCOMPARE(decoded.image, indexed.convertToFormat(QImage::Format_RGB32));

    QImage mono(13, 3, QImage::Format_MonoLSB);
    mono.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    mono.fill(0);
    mono.setPixel(12, 2, 1);
    mono.setPixel(0, 0, 1);
    decoded = decode(encode(mono));
    QCOMPARE(decoded.colourType, 3);
    QCOMPARE(decoded.bitDepth, 1);
    QCOMPARE(decoded.image, mono.convertToFormat(QImage::Format_RGB32));
}

void TestPng::emptyBitmapIsRefused()
{
    QVERIFY_THROWS_EXCEPTION(Exception, encode(QImage()));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("empty.png"));
    QVERIFY_THROWS_EXCEPTION(Exception, savePng(QImage(), file));
    QVERIFY(!QFile::exists(file));
}

void TestPng::fileWriting()
{
    QTemporaryDir folder;
    const QImage image = screenLike(300, 200);
    // Blanks, quotes and non-ASCII letters are ordinary characters of a file name.
    const QString file = folder.filePath(QStringLiteral("a \"quoted\" näme 캡쳐.png"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older, longer file that must be replaced completely ............................");
    old.close();
    savePng(image, file);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(decode(written.readAll()).image, image);
    // No temporary file stays behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestPng::failedWriteLeavesNothing()
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("no such folder/Q-001.png"));
    try {
        savePng(noise(10, 10, 9), missing);
        QFAIL("saving into a missing folder succeeded");
    } catch (const EFileError& error) {
        // The message names the file and gives the system's reason.
        QVERIFY2(error.message().contains(missing), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QLatin1String("No such file or directory")),
            qPrintable(error.message()));
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
}

void TestPng::streamedBandsMakeThePicture_data()
{
    QTest::addColumn<int>("bandHeight");
    QTest::newRow("one row a band") << 1;
    QTest::newRow("uneven bands, the last one short") << 37;
    QTest::newRow("one band") << 600;
}

void TestPng::streamedBandsMakeThePicture()
{
    QFETCH(int, bandHeight);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Q-001.png"));
    // Rows that repeat and rows that change: the Up filter across a band's edge must see the row above.
    QImage picture = screenLike(333, 600);
    picture.setPixel(5, 300, qRgb(1, 2, 3));
    {
        PngStream stream(file, picture.size());
        for (int top = 0; top < picture.height(); top += bandHeight)
            stream.addBand(
                picture.copy(0, top, picture.width(), std::min(bandHeight, picture.height() - top)));
        // Nothing under the file's name until it is complete.
        QVERIFY(!QFile::exists(file));
        stream.finish();
    }
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    const qsizetype expected = qsizetype(picture.width() * 3 + 1) * picture.height();
    QCOMPARE(inflatedSize(bytes, expected), expected);
    QCOMPARE(decode(bytes).image, picture);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Rows beyond the picture, or missing at the end, are refused.
    PngStream overfull(folder.filePath(QStringLiteral("Q-002.png")), QSize(333, 10));
    QVERIFY_THROWS_EXCEPTION(Exception, overfull.addBand(picture.copy(0, 0, 333, 11)));
    overfull.addBand(picture.copy(0, 0, 333, 9));
    QVERIFY_THROWS_EXCEPTION(Exception, overfull.finish());
}

void TestPng::streamOnAFullDiskLeavesNothing()
{
    QTemporaryDir folder;
    SmallMount disk(folder.filePath(QStringLiteral("disk")), "size=64k");
    if (!disk.mounted())
        QSKIP("a small file system needs root");
    const QString file = folder.filePath(QStringLiteral("disk/Q-001.png"));
    // Noise does not compress: four bands of it are far more than the disk holds.
    const QImage band = noise(400, 100, 5);
    try {
        PngStream stream(file, QSize(400, 400));
        for (int i = 0; i < 4; ++i)
            stream.addBand(band);
        stream.finish();
        QFAIL("a full disk took the picture");
    } catch (const EFileError& error) {
        QVERIFY2(
            error.message().contains(QLatin1String("No space left on device")), qPrintable(error.message()));
    }
    QCOMPARE(QDir(folder.filePath(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

QTEST_GUILESS_MAIN(TestPng)
#include "tst_png.moc"
