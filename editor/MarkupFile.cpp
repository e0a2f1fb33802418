/*
 * Writes and reads the chunk that keeps a picture's marks inside its PNG file. encode lays out a
 * version byte, then the big-endian length of the compressed JSON description (the size, a CRC of
 * the flattened pixels and every mark), then that description, then a second zlib stream holding
 * each row's RGB bytes XORed between the hidden and the flattened picture. readChunk finds the
 * chunk's data in a PNG file and checks its CRC. decode then checks the version, size and checksum
 * against the flattened pixels, rebuilds the marks within fixed limits, and XORs the rows back to
 * recover the hidden picture. Every failure throws Exception through refuse, with a reason.
 */
#include "MarkupFile.h"

#include "support/Exception.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <array>
#include <cmath>
#include <vector>
#include <zlib.h>

namespace {

// Far beyond what anyone draws; what a crafted file declares beyond them is refused before it costs.
constexpr qsizetype MostMarks = 10000;
// One budget shared by all marks of a file: markFrom subtracts each mark's points from it.
constexpr qsizetype MostPoints = 1000000;
// 32 MiB of inflated JSON, exactly 512 of the 64 KiB pieces that descriptionFrom reads.
constexpr qsizetype MostDescriptionBytes = 32 * 1024 * 1024;
constexpr qsizetype MostTextLength = 1 << 20;
// 1 GiB: readChunk refuses a larger chunk before allocating room for it.
constexpr qint64 MostChunkBytes = qint64(1) << 30;
// The largest magnitude allowed for each coordinate. A missing number, read as NaN, also fails the
// comparison against it.
constexpr qreal FarthestPoint = 1e6;

using Kind = MarkupObject::Kind;
// Each kind's name in the description. There are 13 entries, one per Kind, so describe always
// finds a name and markFrom refuses any other name.
const std::array<std::pair<Kind, const char*>, 13> KindNames { { { Kind::Pen, "pen" }, { Kind::Line, "line" },
    { Kind::Arrow, "arrow" }, { Kind::Rectangle, "rectangle" }, { Kind::Ellipse, "ellipse" },
    { Kind::Marker, "marker" }, { Kind::Text, "text" }, { Kind::Step, "step" },
    { Kind::Pixelate, "pixelate" }, { Kind::Blur, "blur" }, { Kind::Spotlight, "spotlight" },
    { Kind::Magnifier, "magnifier" }, { Kind::Redact, "redact" } } };

// Every refusal leaves through this throw, so callers need no error returns; the message is the
// reason given.
[[noreturn]] void refuse(const QString& why)
{
    throw Exception(why);
}

// Pixels as the file stores them, red, green and blue, which is what the marks' data is checked against.
void rgbRow(const QImage& picture, int y, uchar* out)
{
    // Each pixel is read as a 32-bit QRgb, so callers pass Format_RGB32 images. `out` must hold
    // width × 3 bytes, and alpha is dropped.
    auto pixel = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
        *out++ = uchar(qRed(pixel[x]));
        *out++ = uchar(qGreen(pixel[x]));
        *out++ = uchar(qBlue(pixel[x]));
    }
}

// A CRC-32 over the RGB bytes, row by row, so alpha and row padding never change it. encode stores
// it for the flattened picture, and decode refuses when the file's pixels give another value.
quint32 checksumOf(const QImage& picture)
{
    std::vector<uchar> row(std::size_t(picture.width()) * 3);
    // zlib's starting value, which crc32 returns for a null buffer.
    uLong crc = crc32(0, nullptr, 0);
    for (int y = 0; y < picture.height(); ++y) {
        rgbRow(picture, y, row.data());
        crc = crc32_z(crc, row.data(), row.size());
    }
    return quint32(crc);
}

// A zlib stream read in pieces, never to more than its reader asks for.
class Inflater
{
public:
    // `input` must outlive the Inflater because zlib reads it in place; next_in is non-const only
    // because zlib's type demands it, and the bytes are only read.
    explicit Inflater(QByteArrayView input)
    {
        if (inflateInit(&m_stream) != Z_OK)
            refuse(QStringLiteral("not enough memory"));
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = uInt(input.size());
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills `size` bytes, or says how many the stream held when it ended sooner.
    std::size_t read(uchar* out, std::size_t size)
    {
        m_stream.next_out = out;
        m_stream.avail_out = uInt(size);
        // Stops once the output is full or the stream has ended. Any other result is refused as
        // damage, including Z_BUF_ERROR when the input runs out before the stream's end.
        while (m_stream.avail_out > 0 && !m_ended) {
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                m_ended = true;
            else if (result != Z_OK)
                refuse(QStringLiteral("its compressed data is damaged"));
        }
        // This returns fewer than `size` only at the end: with 10 bytes left and 64 KiB asked, it
        // returns 10, and later reads return 0.
        return size - m_stream.avail_out;
    }
    // Whether the stream ends exactly here, with nothing after it.
    bool endsHere()
    {
        uchar extra;
        // Zero bytes past the end means the zlib stream finished, and no unread input means
        // nothing trails it inside the given bytes.
        return read(&extra, 1) == 0 && m_stream.avail_in == 0;
    }

private:
    z_stream m_stream {};
    bool m_ended = false;
};

// Appends one zlib stream to `output` in pieces; the stream is complete only after a write with
// `last` set.
class Deflater
{
public:
    explicit Deflater(QByteArray& output) : m_output(output)
    {
        if (deflateInit(&m_stream, Z_BEST_SPEED) != Z_OK)
            refuse(QStringLiteral("Not enough memory to keep the marks."));
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void write(const uchar* data, std::size_t size, bool last)
    {
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = uInt(size);
        uchar out[64 * 1024];
        int result = Z_OK;
        // Drains through a 64 KiB buffer. A full buffer may mean more output is waiting, and when
        // finishing, zlib is called until it reports the stream's end.
        do {
            m_stream.next_out = out;
            m_stream.avail_out = sizeof(out);
            result = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
            m_output.append(reinterpret_cast<const char*>(out), qsizetype(sizeof(out) - m_stream.avail_out));
        } while (m_stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }

private:
    QByteArray& m_output;
    z_stream m_stream {};
};

// The colour keeps its alpha as #AARRGGBB, and the font is stored as QFont's string. Points are
// flattened into x, y pairs, so (3,4),(10,12) becomes [3,4,10,12]. An empty text is left out, and
// markFrom reads a missing one back as empty.
QJsonObject describe(const MarkupObject& mark)
{
    QJsonObject object;
    for (const auto& [kind, name] : KindNames) {
        if (kind == mark.kind())
            object[QStringLiteral("kind")] = QLatin1String(name);
    }
    object[QStringLiteral("color")] = mark.style().color.name(QColor::HexArgb);
    object[QStringLiteral("width")] = mark.style().width;
    object[QStringLiteral("filled")] = mark.style().filled;
    object[QStringLiteral("font")] = mark.style().font.toString();
    QJsonArray points;
    for (const QPointF& point : mark.points()) {
        points.append(point.x());
        points.append(point.y());
    }
    object[QStringLiteral("points")] = points;
    if (!mark.text().isEmpty())
        object[QStringLiteral("text")] = mark.text();
    return object;
}

// Builds one mark from its description and refuses anything outside the limits. `pointsLeft` is
// the budget left for the whole file, and it shrinks by this mark's point count.
MarkupObject markFrom(const QJsonValue& value, qsizetype& pointsLeft)
{
    const QJsonObject object = value.toObject();
    const QString kindName = object[QStringLiteral("kind")].toString();
    const auto kind = std::find_if(KindNames.begin(), KindNames.end(),
        [&kindName](const auto& entry) { return kindName == QLatin1String(entry.second); });
    if (kind == KindNames.end())
        refuse(QStringLiteral("it holds a mark of an unknown kind"));
    MarkupStyle style;
    style.color = QColor::fromString(object[QStringLiteral("color")].toString());
    // A missing width reads as -1, so it fails the positive check below.
    style.width = object[QStringLiteral("width")].toDouble(-1);
    style.filled = object[QStringLiteral("filled")].toBool();
    const QString font = object[QStringLiteral("font")].toString();
    // The width must lie in (0, 1000]. An empty font keeps the default QFont, while a non-empty
    // one must parse.
    if (!style.color.isValid() || !(style.width > 0 && style.width <= 1000) || font.size() > 1000
        || (!font.isEmpty() && !style.font.fromString(font)))
        refuse(QStringLiteral("a mark's style is not valid"));
    const QJsonArray numbers = object[QStringLiteral("points")].toArray();
    // Numbers come in x, y pairs. Five numbers are refused, and so are six when only two points of
    // the budget remain.
    if (numbers.isEmpty() || numbers.size() % 2 != 0 || numbers.size() / 2 > pointsLeft)
        refuse(QStringLiteral("a mark's points are not valid"));
    pointsLeft -= numbers.size() / 2;
    QList<QPointF> points;
    points.reserve(numbers.size() / 2);
    for (qsizetype i = 0; i < numbers.size(); i += 2) {
        // A missing or non-numeric entry becomes NaN, and the negated comparison refuses NaN as
        // well as anything beyond FarthestPoint.
        const QPointF point(numbers[i].toDouble(NAN), numbers[i + 1].toDouble(NAN));
        if (!(std::abs(point.x()) <= FarthestPoint && std::abs(point.y()) <= FarthestPoint))
            refuse(QStringLiteral("a mark's points are not valid"));
        points.append(point);
    }
    MarkupObject mark(kind->first, style, std::move(points), object[QStringLiteral("text")].toString());
    // A line, shape or region needs exactly its two corners; the other kinds are only required to
    // have points.
    if (mark.text().size() > MostTextLength || (mark.isTwoPoint() && mark.points().size() != 2))
        refuse(QStringLiteral("a mark is not valid"));
    return mark;
}

// `data` starts after the version byte: a 4-byte big-endian length, then that many bytes of
// deflated JSON. A newer version gets its own reason, and any other unknown version gets a
// different one.
QJsonObject descriptionFrom(QByteArrayView data, int version)
{
    if (version > MarkupFile::Version)
        refuse(QStringLiteral("a newer version of the program saved them"));
    if (version != MarkupFile::Version || data.size() < 4)
        refuse(QStringLiteral("they are not in a form this program knows"));
    const quint32 length = qFromBigEndian<quint32>(data.data());
    // data.size() is at least 4 here, so the subtraction cannot go negative. The declared length
    // must fit in what follows.
    if (length > quint32(data.size() - 4))
        refuse(QStringLiteral("they are cut short"));
    Inflater inflater(data.sliced(4, length));
    // Grown as it arrives: a few bytes that claim to inflate to gigabytes stop at the limit.
    QByteArray json;
    constexpr qsizetype Piece = 64 * 1024;
    // Reads 64 KiB at a time and checks the size before each piece. After 512 full pieces the size
    // equals the limit and one more read is allowed, so at most 32 MiB plus 64 KiB is ever held
    // before refusal.
    for (;;) {
        if (json.size() > MostDescriptionBytes)
            refuse(QStringLiteral("they are larger than any drawing"));
        const qsizetype had = json.size();
        json.resize(had + Piece);
        const std::size_t got = inflater.read(reinterpret_cast<uchar*>(json.data() + had), Piece);
        json.truncate(had + qsizetype(got));
        // A short piece means the stream ended. A stream that ends exactly on a piece boundary
        // takes one more read, which returns 0.
        if (got < std::size_t(Piece))
            break;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        refuse(QStringLiteral("their description is damaged"));
    return document.object();
}

} // namespace

namespace MarkupFile {

QByteArray encode(const QImage& hidden, const std::vector<MarkupObject>& marks, const QImage& flattened)
{
    // Both pictures are converted so rgbRow can read them. Sizes and rows come from `flattened`,
    // which `hidden` must match.
    const QImage base = hidden.convertToFormat(QImage::Format_RGB32);
    const QImage shown = flattened.convertToFormat(QImage::Format_RGB32);
    QJsonArray list;
    for (const MarkupObject& mark : marks)
        list.append(describe(mark));
    QJsonObject description;
    description[QStringLiteral("width")] = shown.width();
    description[QStringLiteral("height")] = shown.height();
    description[QStringLiteral("checksum")] = qint64(checksumOf(shown));
    description[QStringLiteral("marks")] = list;
    const QByteArray json = QJsonDocument(description).toJson(QJsonDocument::Compact);

    // Five bytes are reserved: the version, then the description's compressed length, which is
    // filled in once it is known.
    QByteArray chunk(5, '\0');
    chunk[0] = char(Version);
    {
        // Scoped so this zlib stream is finished and freed before the second one starts appending
        // to the same array.
        Deflater deflater(chunk);
        deflater.write(reinterpret_cast<const uchar*>(json.constData()), std::size_t(json.size()), true);
    }
    // decode skips past the description by this length to reach the pixel stream.
    qToBigEndian(quint32(chunk.size() - 5), chunk.data() + 1);
    // What lay under the marks, as the difference from what is shown: zero, and so next to nothing once
    // compressed, wherever no mark is.
    Deflater deflater(chunk);
    std::vector<uchar> under(std::size_t(shown.width()) * 3);
    std::vector<uchar> over(under.size());
    for (int y = 0; y < shown.height(); ++y) {
        rgbRow(base, y, under.data());
        rgbRow(shown, y, over.data());
        // XOR per byte: where the hidden and shown pictures agree, the byte is 0. decode XORs the
        // flattened pixel again to get the hidden one back, as 0x5A ^ 0x3C = 0x66 and 0x66 ^ 0x3C
        // = 0x5A.
        for (std::size_t i = 0; i < under.size(); ++i)
            under[i] ^= over[i];
        // Only the last row passes `last`, which closes the stream.
        deflater.write(under.data(), under.size(), y + 1 == shown.height());
    }
    return chunk;
}

// Checks run in order: the chunk is non-empty, then the version and description, then the file's
// pixels against the recorded size and checksum, then each mark, and finally the difference rows,
// which must fill the picture exactly.
Restored decode(const QByteArray& chunk, const QImage& flattened)
{
    if (chunk.isEmpty())
        refuse(QStringLiteral("they are empty"));
    const QJsonObject description = descriptionFrom(QByteArrayView(chunk).sliced(1), uchar(chunk[0]));
    Restored restored;
    restored.picture = flattened.convertToFormat(QImage::Format_RGB32);
    if (description[QStringLiteral("width")].toInt() != restored.picture.width()
        || description[QStringLiteral("height")].toInt() != restored.picture.height()
        || description[QStringLiteral("checksum")].toInteger(-1) != qint64(checksumOf(restored.picture)))
        refuse(QStringLiteral("another program has changed the picture since"));
    const QJsonArray marks = description[QStringLiteral("marks")].toArray();
    if (marks.size() > MostMarks)
        refuse(QStringLiteral("they are more than any drawing"));
    qsizetype pointsLeft = MostPoints;
    for (const QJsonValue& value : marks) {
        restored.marks.push_back(markFrom(value, pointsLeft));
        // The restored picture already holds the hiding marks, so marking them keeps paint from
        // applying them a second time.
        if (restored.marks.back().hides())
            restored.marks.back().setAppliedToPicture();
    }
    // descriptionFrom has already checked that this length fits within the chunk, so the slice
    // starts inside it.
    const quint32 described = qFromBigEndian<quint32>(chunk.constData() + 1);
    Inflater inflater(QByteArrayView(chunk).sliced(5 + qsizetype(described)));
    std::vector<uchar> row(std::size_t(restored.picture.width()) * 3);
    for (int y = 0; y < restored.picture.height(); ++y) {
        if (inflater.read(row.data(), row.size()) != row.size())
            refuse(QStringLiteral("they are cut short"));
        auto pixel = reinterpret_cast<QRgb*>(restored.picture.scanLine(y));
        // qRgb sets alpha to 0xff. Masking it off leaves the flattened pixel's alpha bits as they
        // were, while the colour bytes are XORed back.
        for (int x = 0; x < restored.picture.width(); ++x)
            pixel[x]
                ^= qRgb(row[std::size_t(x) * 3], row[std::size_t(x) * 3 + 1], row[std::size_t(x) * 3 + 2])
                & 0xffffff;
    }
    // Refuses extra compressed pixels or bytes after the stream, so the chunk must match its
    // picture's size exactly.
    if (!inflater.endsHere())
        refuse(QStringLiteral("they hold more than the picture"));
    return restored;
}

// Walks the PNG chunks after the 8-byte signature; each is a 4-byte big-endian length, a 4-byte
// type, the data and a 4-byte CRC. A file that is not a PNG, a length over 2^31-1, the IEND chunk
// or a short read ends the search with nothing found. Only trouble inside the marks' chunk itself
// throws.
QByteArray readChunk(QIODevice& file)
{
    static const char signature[8] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n' };
    if (file.read(8) != QByteArray(signature, 8))
        return {};
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return {};
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.sliced(4);
        if (length > 0x7fffffffU || type == "IEND")
            return {};
        if (type != ChunkType) {
            // Skips the data and its CRC.
            if (!file.skip(qint64(length) + 4))
                return {};
            continue;
        }
        // Refused before read allocates: a chunk over 1 GiB, or, on a device that can seek, one
        // longer than what remains to be read.
        if (qint64(length) > MostChunkBytes
            || (!file.isSequential() && qint64(length) > file.bytesAvailable()))
            refuse(QStringLiteral("they are cut short"));
        const QByteArray data = file.read(length);
        const QByteArray crc = file.read(4);
        if (data.size() != qsizetype(length) || crc.size() != 4)
            refuse(QStringLiteral("they are cut short"));
        // The PNG CRC covers the type and the data, not the length.
        uLong expected = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(type.constData()), 4);
        expected
            = crc32_z(expected, reinterpret_cast<const Bytef*>(data.constData()), std::size_t(data.size()));
        if (qFromBigEndian<quint32>(crc.constData()) != quint32(expected))
            refuse(QStringLiteral("they are damaged"));
        return data;
    }
}

} // namespace MarkupFile
