#include "BandCompressor.h"

#include "HuffmanCode.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace png {
namespace {

constexpr std::size_t Window = 32768;
// Matches shorter than this are not looked for: in photographs and noise they are frequent, save little
// and cost the search most of its time; in text and flat colour the matches are far longer anyway.
constexpr unsigned MinimumMatch = 6;
constexpr std::size_t MaximumMatch = 258;
// The search reads this many bytes at once; the last bytes of the input are literals.
constexpr std::size_t Lookahead = 8;
constexpr unsigned HashBits = 17;
// A block's Huffman code follows its content; screen pictures change character within a few rows.
constexpr std::size_t BlockBytes = 256 * 1024;
// writeBlock's room for block headers and the stored blocks' lengths assumes blocks of about this size.
static_assert(BlockBytes + MaximumMatch < 1024 * 1024);
// After this many positions without a match the search starts to skip ahead (noise and photographs
// rarely repeat, and their bytes cost the same as literals whether looked at or not).
constexpr unsigned SkipAfter = 5; // as a shift: 32 misses
// Literals are written in groups of this many, the last group masked: runs of literals are short and of
// any length, and a loop per literal costs a mispredicted branch at its end.
constexpr std::uint32_t LiteralGroup = 4;
// A group of literal codes of this length at most fits in the bit writer between flushes.
constexpr int LongestLiteralCode = 14;
static_assert(LiteralGroup * LongestLiteralCode + 7 <= 64);

std::uint64_t load64(const uchar* p)
{
    std::uint64_t value;
    std::memcpy(&value, p, sizeof(value));
    return qFromLittleEndian(value);
}

// A hash of the first MinimumMatch bytes of `bytes`.
std::uint32_t hashOf(std::uint64_t bytes)
{
    return std::uint32_t(((bytes << (64 - 8 * MinimumMatch)) * 0x9E3779B97F4A7C15ull) >> (64 - HashBits));
}

// The deflate format's length and distance symbols.
struct Symbols
{
    struct Length
    {
        std::uint16_t symbol = 0;
        std::uint8_t extraBits = 0;
        std::uint16_t extra = 0;
    };
    std::array<Length, MaximumMatch + 1> lengths {};
    std::array<std::uint8_t, 512> distanceCodes {};
    std::array<std::uint16_t, 30> distanceBase {};
    std::array<std::uint8_t, 30> distanceExtraBits {};

    Symbols()
    {
        static constexpr std::uint16_t lengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
        for (int code = 0; code < 28; ++code) {
            const int extra = code < 8 ? 0 : (code - 4) / 4;
            for (int i = 0; i < (1 << extra); ++i)
                lengths[std::size_t(lengthBase[code] + i)]
                    = { std::uint16_t(257 + code), std::uint8_t(extra), std::uint16_t(i) };
        }
        lengths[MaximumMatch] = { 285, 0, 0 };
        int base = 1;
        for (int code = 0; code < 30; ++code) {
            const int extra = code < 4 ? 0 : (code - 2) / 2;
            distanceBase[std::size_t(code)] = std::uint16_t(base);
            distanceExtraBits[std::size_t(code)] = std::uint8_t(extra);
            for (int d = base - 1; d < base - 1 + (1 << extra); ++d)
                distanceCodes[std::size_t(d < 256 ? d : 256 + (d >> 7))] = std::uint8_t(code);
            base += 1 << extra;
        }
    }

    int distanceCode(std::size_t distance) const
    {
        const std::size_t d = distance - 1;
        return distanceCodes[d < 256 ? d : 256 + (d >> 7)];
    }
};

const Symbols& symbols()
{
    static const Symbols table;
    return table;
}

} // namespace

// Packs codes least significant bit first, as deflate wants them, eight bytes at a time.
class BandCompressor::BitWriter
{
public:
    BitWriter(uchar* out, std::uint64_t bits, int count) : m_out(out), m_bits(bits), m_count(count) { }

    // At most 56 bits between flushes: a flush leaves up to seven.
    void put(std::uint64_t value, int count)
    {
        m_bits |= value << m_count;
        m_count += count;
    }

    void flush()
    {
        const std::uint64_t bytes = qToLittleEndian(m_bits);
        std::memcpy(m_out, &bytes, sizeof(bytes));
        const int whole = m_count >> 3;
        m_out += whole;
        m_bits >>= whole * 8;
        m_count &= 7;
    }

    void alignToByte()
    {
        flush();
        if (m_count > 0) {
            ++m_out;
            m_bits = 0;
            m_count = 0;
        }
    }

    void bytes(const void* data, std::size_t size)
    {
        if (size > 0)
            std::memcpy(m_out, data, size);
        m_out += size;
    }

    uchar* position() const { return m_out; }
    std::uint64_t bits() const { return m_bits; }
    int count() const { return m_count; }

private:
    uchar* m_out;
    std::uint64_t m_bits;
    int m_count;
};

BandCompressor::BandCompressor(const Kernels& kernels)
    : m_kernels(kernels), m_table(std::size_t(1) << HashBits, 0)
{
    symbols();
}

uchar* BandCompressor::space(std::size_t size)
{
    // Literals are written a group at a time: up to a group's bytes past the input are read.
    size += LiteralGroup;
    if (m_end + size > m_buffer.size()) {
        // Everything before the window behind the next byte is done with.
        const std::size_t from = m_position > Window ? m_position - Window : 0;
        if (m_end > from)
            std::memmove(m_buffer.data(), m_buffer.data() + from, m_end - from);
        m_bufferStart += std::uint32_t(from);
        m_position -= from;
        m_blockStart -= from;
        m_end -= from;
        if (m_end + size > m_buffer.size())
            m_buffer.resize(m_end + size);
    }
    return m_buffer.data() + m_end;
}

void BandCompressor::compress(std::size_t size, Ending ending, std::vector<uchar>& out)
{
    m_end += size;
    const bool allInput = ending != Ending::More;
    // The search reads Lookahead bytes at each position, and (while more input is to come) leaves room
    // for the longest match.
    const std::size_t limit = allInput ? (m_end >= Lookahead ? m_end - Lookahead + 1 : 0)
                                       : (m_end > MaximumMatch ? m_end - MaximumMatch : 0);
    do {
        findMatches(std::min(limit, m_position + BlockBytes));
        const bool lastBlock = allInput && m_position >= limit;
        if (lastBlock && m_position < m_end) {
            for (std::size_t i = m_position; i < m_end; ++i)
                ++m_literalCounts[m_buffer[i]];
            addSequence(m_end - m_position, 0, 0);
            m_position = m_end;
        }
        writeBlock(lastBlock && ending == Ending::Stream, out);
    } while (m_position < limit);
    if (ending == Ending::Band)
        endBand(out);
}

void BandCompressor::findMatches(std::size_t limit)
{
    const uchar* base = m_buffer.data();
    std::uint32_t* table = m_table.data();
    const std::size_t end = m_end;
    const std::uint32_t start = m_bufferStart;
    std::uint32_t* literalCounts = m_literalCounts.data();
    std::size_t anchor = m_position, position = m_position;
    unsigned misses = 0;
    // Bytes are counted as literals as the search passes them (from anchor up to position, or the end), and
    // taken back when a match reaches back over them: a loop over each run of literals would cost a
    // mispredicted branch at its end, and runs are short.
    while (position < limit) {
        const std::uint64_t ahead = load64(base + position);
        std::uint32_t& slot = table[hashOf(ahead)];
        const std::uint32_t here = start + std::uint32_t(position);
        // The table may remember a position from before the buffer's start, or from another turn of the
        // counter: the distance is checked against the bytes at hand, and the bytes are compared.
        std::uint32_t distance = here - slot;
        slot = here;
        const bool inWindow = distance - 1 < std::min(Window, position);
        distance = inWindow ? distance : std::uint32_t(position);
        const std::uint64_t differ = ahead ^ load64(base + position - distance);
        const unsigned common = differ ? unsigned(__builtin_ctzll(differ)) / 8 : 8;
        if (!inWindow || common < MinimumMatch) {
            const std::size_t next = position + 1 + (misses++ >> SkipAfter);
            ++literalCounts[ahead & 0xFF];
            for (std::size_t skipped = position + 1; skipped < std::min(next, end); ++skipped)
                ++literalCounts[base[skipped]];
            position = next;
            continue;
        }
        std::size_t length = common;
        if (common == 8)
            length += m_kernels.commonLength(base + position + 8, base + position - distance + 8,
                std::min(MaximumMatch, end - position) - 8);
        while (position > anchor && position > distance && length < MaximumMatch
            && base[position - 1] == base[position - 1 - distance]) {
            --position;
            ++length;
            --literalCounts[base[position]];
        }
        addSequence(position - anchor, length, distance);
        position += length;
        anchor = position;
        misses = 0;
        // The content just matched may come again: remember where it ended.
        if (position + 6 <= end)
            table[hashOf(load64(base + position - 2))] = start + std::uint32_t(position - 2);
    }
    const std::size_t stop = std::min(position, end);
    if (stop > anchor)
        addSequence(stop - anchor, 0, 0);
    m_position = std::max(anchor, stop);
}

void BandCompressor::addSequence(std::size_t literals, std::size_t length, std::size_t distance)
{
    if (length > 0) {
        const Symbols& table = symbols();
        const Symbols::Length& code = table.lengths[length];
        ++m_literalCounts[code.symbol];
        const int distanceCode = table.distanceCode(distance);
        ++m_distanceCounts[std::size_t(distanceCode)];
        m_extraBits += code.extraBits + table.distanceExtraBits[std::size_t(distanceCode)];
    }
    m_sequences.push_back({ std::uint32_t(literals), std::uint16_t(length), std::uint16_t(distance) });
}

void BandCompressor::writeStored(const uchar* data, std::size_t size, bool last, BitWriter& bits)
{
    do {
        const std::size_t piece = std::min<std::size_t>(size, 65535);
        bits.put(last && piece == size ? 1 : 0, 1);
        bits.put(0, 2);
        bits.alignToByte();
        const uchar lengths[4] = { uchar(piece), uchar(piece >> 8), uchar(~piece), uchar(~piece >> 8) };
        bits.bytes(lengths, sizeof(lengths));
        bits.bytes(data, piece);
        data += piece;
        size -= piece;
    } while (size > 0);
}

void BandCompressor::writeSequences(
    const HuffmanCode& literals, const HuffmanCode& distances, BitWriter& bits)
{
    const Symbols& table = symbols();
    // Codes with their lengths in the top byte, looked up once per block: each literal's, each match
    // length's (with its extra bits) and each distance code's (the extra bits follow the code).
    std::array<std::uint32_t, 256> literal;
    for (int symbol = 0; symbol < 256; ++symbol)
        literal[std::size_t(symbol)] = literals.code(symbol) | std::uint32_t(literals.length(symbol)) << 24;
    std::array<std::uint32_t, MaximumMatch + 1> length {};
    for (std::size_t i = 3; i <= MaximumMatch; ++i) {
        const Symbols::Length& code = table.lengths[i];
        const int codeBits = literals.length(code.symbol);
        length[i] = (literals.code(code.symbol) | std::uint32_t(code.extra) << codeBits)
            | std::uint32_t(codeBits + code.extraBits) << 24;
    }
    std::array<std::uint32_t, 30> distance {};
    for (int code = 0; code < 30; ++code)
        distance[std::size_t(code)] = distances.code(code) | std::uint32_t(distances.length(code)) << 24;

    const uchar* bytes = m_buffer.data() + m_blockStart;
    for (const Sequence& sequence : m_sequences) {
        std::uint32_t i = 0;
        do {
            for (std::uint32_t k = 0; k < LiteralGroup; ++k) {
                const std::uint32_t keep = i + k < sequence.literals ? ~0u : 0u;
                const std::uint32_t entry = literal[bytes[i + k]] & keep;
                bits.put(entry & 0xFFFFFF, int(entry >> 24));
            }
            bits.flush();
            i += LiteralGroup;
        } while (i < sequence.literals);
        bytes += sequence.literals;
        if (sequence.length == 0)
            continue;
        const std::uint32_t lengthEntry = length[sequence.length];
        bits.put(lengthEntry & 0xFFFFFF, int(lengthEntry >> 24));
        const auto code = std::size_t(table.distanceCode(sequence.distance));
        const std::uint32_t distanceEntry = distance[code];
        const int distanceBits = int(distanceEntry >> 24);
        bits.put((distanceEntry & 0xFFFFFF)
                | (std::uint64_t(sequence.distance - table.distanceBase[code]) << distanceBits),
            distanceBits + table.distanceExtraBits[code]);
        bits.flush();
        bytes += sequence.length;
    }
}

void BandCompressor::writeBlock(bool last, std::vector<uchar>& out)
{
    const std::size_t size = m_position - m_blockStart;
    if (size == 0 && !last)
        return;
    const std::size_t start = out.size();
    out.resize(start + size + size / 65535 * 5 + 1024);
    BitWriter bits(out.data() + start, m_pendingBits, m_pendingCount);

    ++m_literalCounts[256]; // the block's end
    const HuffmanCode literals(m_literalCounts.data(), int(m_literalCounts.size()), LongestLiteralCode, 257);
    const HuffmanCode distances(m_distanceCounts.data(), int(m_distanceCounts.size()), 15, 1);
    const CodeLengthHeader header(literals, distances);

    const std::uint64_t dynamicBits = 3 + header.bits() + literals.cost(m_literalCounts.data())
        + distances.cost(m_distanceCounts.data()) + m_extraBits;
    const std::uint64_t storedBits = (size / 65535 + 1) * 42 + std::uint64_t(size) * 8;
    if (size == 0 || storedBits < dynamicBits) {
        writeStored(m_buffer.data() + m_blockStart, size, last, bits);
    } else {
        bits.put(last ? 1 : 0, 1);
        bits.put(2, 2); // dynamic Huffman codes
        header.write([&bits](std::uint32_t value, int count) {
            bits.put(value, count);
            bits.flush();
        });
        writeSequences(literals, distances, bits);
        bits.put(literals.code(256), literals.length(256));
        bits.flush();
    }
    if (last)
        bits.alignToByte();
    out.resize(std::size_t(bits.position() - out.data()));
    m_pendingBits = bits.bits();
    m_pendingCount = bits.count();

    m_sequences.clear();
    m_literalCounts.fill(0);
    m_distanceCounts.fill(0);
    m_extraBits = 0;
    m_blockStart = m_position;
}

void BandCompressor::endBand(std::vector<uchar>& out)
{
    const std::size_t start = out.size();
    out.resize(start + 16);
    BitWriter bits(out.data() + start, m_pendingBits, m_pendingCount);
    // An empty stored block that is not the last.
    bits.put(0, 3);
    bits.alignToByte();
    static const uchar emptyLengths[4] = { 0, 0, 0xFF, 0xFF };
    bits.bytes(emptyLengths, sizeof(emptyLengths));
    out.resize(std::size_t(bits.position() - out.data()));
    m_pendingBits = 0;
    m_pendingCount = 0;
}

} // namespace png
