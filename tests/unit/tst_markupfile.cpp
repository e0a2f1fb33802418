// Marks kept inside the PNG: they come back as objects, nothing a hiding mark covered survives anywhere in
// the file, and a damaged or crafted chunk is refused rather than trusted.

#include "Pictures.h"
#include "TestMain.h"
#include "editor/MarkupDocument.h"
#include "editor/MarkupFile.h"
#include "editor/Obscure.h"
#include "save/PngEncoder.h"
#include "save/Save.h"
#include "support/Exception.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace {

using Kind = MarkupObject::Kind;

// Every mark gets the same style, colour (10, 200, 90) and width 3, so the round trip has known
// values to compare colour and width against.
MarkupObject mark(Kind kind, QList<QPointF> points, QString text = {})
{
    MarkupStyle style;
    style.color = QColor(10, 200, 90);
    style.width = 3;
    return MarkupObject(kind, style, std::move(points), std::move(text));
}

// Packs the image as 24-bit RGB with no row padding, three bytes a pixel, so a run of pixels can
// be searched for as a plain byte sequence in a file, a chunk or another picture.
QByteArray rgbBytes(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return bytes;
}

// Inflates a zlib stream 64 KiB at a time, appending each filled part of the buffer and looping
// for as long as inflate answers Z_OK.
QByteArray inflated(QByteArrayView data)
{
    z_stream stream {};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof(buffer) - stream.avail_out));
    }
    inflateEnd(&stream);
    return out;
}

// Compresses at zlib's default level into a buffer of compressBound size, then trims it to the
// length compress reports back.
QByteArray deflated(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
        uLong(data.size()));
    out.truncate(qsizetype(size));
    return out;
}

// A chunk with `json` as its description and no pixel difference for a 16 x 16 picture.
QByteArray chunkOf(const QByteArray& json)
{
    const QByteArray description = deflated(json);
    // The frame is a version byte of 1, then the compressed description's length as a 32-bit
    // big-endian number, five bytes in all; after it come the description and the compressed pixel
    // difference, here 16 * 16 * 3 = 768 zero bytes.
    QByteArray chunk(5, '\0');
    chunk[0] = 1;
    qToBigEndian(quint32(description.size()), chunk.data() + 1);
    return chunk + description + deflated(QByteArray(16 * 16 * 3, '\0'));
}

// The saved file's raw bytes, and the picture as an ordinary PNG reader decodes it, without the
// marks chunk.
struct Written
{
    QByteArray file;
    QImage flattened;
};

Written writeMarked(const MarkupDocument& document, const QString& fileName)
{
    const MarkedPicture marked = document.marked();
    // The flattened picture is what the PNG shows; the markup goes into one extra chunk of type
    // MarkupFile::ChunkType, and the file is then read back from disk both as bytes and as an
    // image.
    savePng(marked.picture, fileName, { { MarkupFile::ChunkType, marked.markup } });
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    return { file.readAll(), QImageReader(fileName).read() };
}

} // namespace

class TestMarkupFile : public QObject
{
    Q_OBJECT
private slots:
    void marksComeBackAsObjects();
    void hiddenPixelsAreInNoPartOfTheFile();
    void mosaicsOfDifferentTextsLookAlike();
    void damagedOrCraftedChunksAreRefused();
};

void TestMarkupFile::marksComeBackAsObjects()
{
    QTemporaryDir folder;
    const QImage picture = Pictures::noise(300, 200);
    MarkupDocument document(picture);
    document.add(mark(Kind::Arrow, { { 10, 10 }, { 120, 80 } }));
    document.add(mark(Kind::Pen, { { 30, 150 }, { 40, 160 }, { 70, 140 } }));
    document.add(mark(Kind::Text, { { 150, 20 } }, QStringLiteral("héllo, 世界")));
    document.add(mark(Kind::Step, { { 250, 150 } }));
    document.add(mark(Kind::Magnifier, { { 160, 100 }, { 220, 160 } }));
    const Written written = writeMarked(document, folder.filePath(QStringLiteral("a.png")));
    // Any other program sees the flattened picture.
    QCOMPARE(written.flattened.convertToFormat(QImage::Format_RGB32), document.render());

    QBuffer file;
    file.setData(written.file);
    file.open(QIODevice::ReadOnly);
    // readChunk finds the marks chunk in the file's bytes; decode also needs the flattened
    // picture, from which it rebuilds the picture without marks.
    const MarkupFile::Restored restored = MarkupFile::decode(MarkupFile::readChunk(file), written.flattened);
    // The restored capture must match the original pixel for pixel, including what the arrow, text
    // and lens covered.
    QCOMPARE(restored.picture, picture);
    QCOMPARE(restored.marks.size(), document.objects().size());
    // Marks come back in the order they were added, so index i names the same mark in both lists.
    for (std::size_t i = 0; i < restored.marks.size(); ++i) {
        const MarkupObject& back = restored.marks[i];
        QCOMPARE(back.kind(), document.objects()[i].kind());
        QCOMPARE(back.points(), document.objects()[i].points());
        QCOMPARE(back.text(), document.objects()[i].text());
        QCOMPARE(back.style().color, document.objects()[i].style().color);
        QCOMPARE(back.style().width, document.objects()[i].style().width);
    }
    // Opened again, the same picture; every mark deleted, exactly the captured pixels.
    MarkupDocument reopened(restored.picture);
    reopened.restore(restored.marks);
    // restore loads marks without counting as an edit, so the reopened document starts unmodified.
    QVERIFY(!reopened.isModified());
    QCOMPARE(reopened.render(), document.render());
    // The five indexes are every mark added above; with all of them gone only the bare capture is
    // left.
    reopened.remove({ 0, 1, 2, 3, 4 });
    QCOMPARE(reopened.render(), picture);
    // Without marks nothing is kept.
    QVERIFY(reopened.marked().markup.isEmpty());
}

void TestMarkupFile::hiddenPixelsAreInNoPartOfTheFile()
{
    QTemporaryDir folder;
    const QImage picture = Pictures::noise(240, 160);
    MarkupDocument document(picture);
    const QList<QRect> hidden { QRect(10, 10, 60, 40), QRect(100, 20, 50, 50), QRect(30, 100, 90, 40) };
    // QRect's bottomRight is inclusive: for QRect(10, 10, 60, 40) it is (69, 49), so adding (1, 1)
    // makes the mark span (10, 10) to (70, 50), exactly the rectangle.
    document.add(mark(Kind::Redact, { hidden[0].topLeft(), hidden[0].bottomRight() + QPointF(1, 1) }));
    document.add(mark(Kind::Pixelate, { hidden[1].topLeft(), hidden[1].bottomRight() + QPointF(1, 1) }));
    document.add(mark(Kind::Blur, { hidden[2].topLeft(), hidden[2].bottomRight() + QPointF(1, 1) }));
    // A lens over a blur must not show what the blur hides.
    document.add(mark(Kind::Magnifier, { { 90, 90 }, { 150, 150 } }));
    const Written written = writeMarked(document, folder.filePath(QStringLiteral("b.png")));

    QBuffer file;
    file.setData(written.file);
    file.open(QIODevice::ReadOnly);
    const QByteArray chunk = MarkupFile::readChunk(file);
    // Bytes 1 to 4 of the chunk hold the compressed description's length, so the compressed pixel
    // difference starts at 5 + described.
    const quint32 described = qFromBigEndian<quint32>(chunk.constData() + 1);
    const MarkupFile::Restored restored = MarkupFile::decode(chunk, written.flattened);
    // Opened again, the redaction moved away: its old place stays hidden.
    MarkupDocument reopened(restored.picture);
    reopened.restore(restored.marks);
    // Mark 0 is the redaction; moving it by (150, 100) uncovers its old place in the reopened
    // render.
    reopened.moveBy({ 0 }, { 150, 100 });
    // Five places are searched: the whole file, the flattened picture, the restored picture, the
    // inflated pixel difference and the render after the move.
    const QList<QByteArray> places { written.file, rgbBytes(written.flattened), rgbBytes(restored.picture),
        inflated(QByteArrayView(chunk).sliced(5 + described)), rgbBytes(reopened.render()) };
    // Any run of eight original pixels of a hidden area, found anywhere, would be a leak.
    for (const QRect& area : hidden) {
        const QByteArray original = rgbBytes(picture.copy(area));
        // Takes 24 bytes, eight pixels, from every 72 bytes of an area; a 60-pixel row is 180
        // bytes, so the runs start at varying columns and some cross from one row into the next.
        for (qsizetype at = 0; at + 24 <= original.size(); at += 24 * 3) {
            for (const QByteArray& place : places)
                QVERIFY2(!place.contains(original.mid(at, 24)), "an original pixel run survived");
        }
    }
}

void TestMarkupFile::mosaicsOfDifferentTextsLookAlike()
{
    // What a guessing attack needs is cells that differ with the text under them.
    const auto textPicture = [](const QString& text) {
        QImage picture(400, 40, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        QFont font;
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(4, 4, 392, 32), Qt::AlignVCenter, text);
        return picture;
    };
    const QRect area(0, 0, 400, 40);
    // Both pictures go through Obscure::pixelated with the same area and the same two further
    // arguments, so any difference in the cells comes from the text alone.
    const QImage first = Obscure::pixelated(textPicture(QStringLiteral("4111 1111 1111 1111")), area, 12, 99);
    const QImage second
        = Obscure::pixelated(textPicture(QStringLiteral("5500 0000 0000 0004")), area, 12, 99);
    qsizetype same = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            same += first.pixel(x, y) == second.pixel(x, y);
    // At least nine tenths of the pixels must match: 400 * 40 * 9 / 10 = 14400 of 16000.
    QVERIFY2(same >= first.width() * first.height() * 9 / 10, qPrintable(QString::number(same)));
}

void TestMarkupFile::damagedOrCraftedChunksAreRefused()
{
    // 16 x 16 matches the size chunkOf's all-zero difference is made for.
    const QImage flattened = Pictures::noise(16, 16);
    MarkupDocument document(flattened);
    document.add(mark(Kind::Arrow, { { 1, 1 }, { 10, 10 } }));
    const MarkedPicture marked = document.marked();
    const QByteArray good = marked.markup;
    QVERIFY(MarkupFile::decode(good, marked.picture).marks.size() == 1);

    const QByteArray pixels = rgbBytes(flattened);
    // Builds a description whose width, height and checksum match the 16 x 16 picture, the
    // checksum being zlib's crc32 of its packed RGB bytes, so only the marks list can make decode
    // refuse it.
    const auto description = [&](const QString& marks) {
        return QStringLiteral(R"({"width":16,"height":16,"checksum":%1,"marks":%2})")
            .arg(crc32(0, reinterpret_cast<const Bytef*>(pixels.constData()), uInt(pixels.size())))
            .arg(marks)
            .toUtf8();
    };
    // The crafted chunks below are refused for what they hold, not for their frame.
    QCOMPARE(MarkupFile::decode(chunkOf(description(R"([{"kind":"step","points":[1,1],"color":"#ff0000",)"
                                                    R"("width":2}])")),
                 flattened)
                 .marks.size(),
        size_t(1));
    // One changed pixel makes the picture disagree with the checksum stored in the good chunk.
    QImage changed = marked.picture.copy();
    changed.setPixel(3, 3, 0xff123456);
    // Cut short drops the last nine bytes; a version byte of 2 is newer; the huge length declares
    // 0xfffffff0 bytes with two behind it; the bomb is 40 MiB of blanks; the last case appends a
    // further compressed block after a good chunk.
    const QList<std::pair<const char*, std::function<void()>>> cases {
        { "cut short", [&] { MarkupFile::decode(good.left(good.size() - 9), marked.picture); } },
        { "newer version", [&] { MarkupFile::decode(QByteArray(1, '\x02') + good.mid(1), marked.picture); } },
        { "picture changed since", [&] { MarkupFile::decode(good, changed); } },
        { "huge declared length",
            [&] { MarkupFile::decode(QByteArray("\x01\xff\xff\xff\xf0xx", 7), flattened); } },
        { "zip bomb", [&] { MarkupFile::decode(chunkOf(QByteArray(40 << 20, ' ')), flattened); } },
        { "not JSON", [&] { MarkupFile::decode(chunkOf("{\"marks\":[1,"), flattened); } },
        { "wrong types",
            [&] {
                MarkupFile::decode(
                    chunkOf(description(R"([{"kind":7,"points":"x","color":[],"width":"w"}])")), flattened);
            } },
        { "too many marks",
            [&] {
                // 10001 copies of an otherwise valid step mark, so only their number is wrong.
                QStringList many(10001, QStringLiteral(R"({"kind":"step","points":[1,1]})"));
                MarkupFile::decode(chunkOf(description('[' + many.join(',') + ']')), flattened);
            } },
        { "more pixels than the picture",
            [&] { MarkupFile::decode(good + deflated(QByteArray(16, '\0')), marked.picture); } },
    };
    // Each case must throw Exception; one that returns normally fails the test under its name.
    for (const auto& [name, run] : cases) {
        bool refused = false;
        try {
            run();
        } catch (const Exception&) {
            refused = true;
        }
        QVERIFY2(refused, name);
    }

    // A file whose chunk was damaged on the way is refused; a foreign or plain file has no marks.
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("c.png"));
    QByteArray file = writeMarked(document, fileName).file;
    QBuffer plain;
    plain.setData(QByteArray("GIF89a and more"));
    plain.open(QIODevice::ReadOnly);
    // Data that isn't a PNG yields an empty chunk rather than an exception.
    QVERIFY(MarkupFile::readChunk(plain).isEmpty());
    // Flips one bit six bytes into the chunk's data, which starts four bytes after its type, so
    // the chunk's CRC, computed over type and data, no longer matches.
    file[file.indexOf(MarkupFile::ChunkType) + 10] ^= 1;
    QBuffer damaged(&file);
    damaged.open(QIODevice::ReadOnly);
    QVERIFY_THROWS_EXCEPTION(Exception, MarkupFile::readChunk(damaged));
}

LUMETRA_OFFSCREEN_TEST_MAIN(TestMarkupFile)
#include "tst_markupfile.moc"
