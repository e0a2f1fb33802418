#pragma once

#include "HuffmanCode.h"
#include "PngKernels.h"

#include <array>
#include <cstdint>
#include <vector>

namespace png {

// A deflate compressor made for filtered screen pictures: greedy matches found through one hash table,
// a Huffman code of its own for every block. Its output is raw deflate data. A band that is not the last
// ends on a byte boundary with an empty stored block, as a sync flush does, so that the outputs of bands
// compressed apart (on other threads) join into one stream.
//
// The data arrives in pieces: space(n) gives room for the next n bytes, compress() takes them. The last
// 32 KiB stay for matches, so memory stays at about one piece.
class BandCompressor
{
public:
    explicit BandCompressor(const Kernels& kernels);

    enum class Ending {
        More, // more input follows; matches may still reach up to 258 bytes into it
        Band, // the input ends here, the stream goes on in another band's output
        Stream, // the input and the stream end here
    };

    // Room for the next `size` bytes of input, valid until compress().
    uchar* space(std::size_t size);
    // Compresses the `size` bytes given since the last call and appends the result to `out`.
    void compress(std::size_t size, Ending ending, std::vector<uchar>& out);

private:
    struct Sequence
    {
        std::uint32_t literals; // bytes before the match that go as they are
        std::uint16_t length; // 0 for none
        std::uint16_t distance;
    };
    class BitWriter;

    void findMatches(std::size_t limit);
    // The literals before the match are counted by the caller.
    void addSequence(std::size_t literals, std::size_t length, std::size_t distance);
    void writeBlock(bool last, std::vector<uchar>& out);
    void writeSequences(const HuffmanCode& literals, const HuffmanCode& distances, BitWriter& bits);
    void endBand(std::vector<uchar>& out);
    void writeStored(const uchar* data, std::size_t size, bool last, BitWriter& bits);

    const Kernels& m_kernels;
    std::vector<uchar> m_buffer;
    std::vector<std::uint32_t> m_table;
    std::uint32_t m_bufferStart = 0; // the stream position of m_buffer[0]
    std::size_t m_position = 0; // in m_buffer: the first byte not yet taken into a sequence
    std::size_t m_blockStart = 0; // in m_buffer: where the block being gathered starts
    std::size_t m_end = 0; // in m_buffer: the end of the input
    std::vector<Sequence> m_sequences;
    std::array<std::uint32_t, 286> m_literalCounts {};
    std::array<std::uint32_t, 30> m_distanceCounts {};
    std::uint64_t m_extraBits = 0;
    // Bits already written but not yet a whole byte, carried from one block to the next.
    std::uint64_t m_pendingBits = 0;
    int m_pendingCount = 0;
};

} // namespace png
