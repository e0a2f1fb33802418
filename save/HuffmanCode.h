#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace png {

// A length-limited canonical Huffman code for one of deflate's alphabets, built from symbol counts.
// Codes are kept bit-reversed, ready to be written least significant bit first.
class HuffmanCode
{
public:
    // `sent` is the least number of code lengths the block header carries for this alphabet.
    HuffmanCode(const std::uint32_t* counts, int symbols, int maximumLength, int sent);

    std::uint32_t code(int symbol) const { return m_codes[std::size_t(symbol)]; }
    int length(int symbol) const { return m_lengths[std::size_t(symbol)]; }
    // The code lengths the header carries: up to the last symbol with a code.
    int sent() const { return m_sent; }
    // The bits that symbols with these counts take.
    std::uint64_t cost(const std::uint32_t* counts) const;

private:
    std::vector<std::uint8_t> m_lengths;
    std::vector<std::uint32_t> m_codes;
    int m_sent = 0;
};

// The part of a dynamic block's header that describes its two codes: their lengths, run-length coded,
// in a third Huffman code.
class CodeLengthHeader
{
public:
    CodeLengthHeader(const HuffmanCode& literals, const HuffmanCode& distances);

    std::uint64_t bits() const { return m_bits; }
    // Hands each field to `put(value, bit count)` in order.
    template <typename Put> void write(Put put) const
    {
        put(std::uint32_t(m_literalsSent - 257), 5);
        put(std::uint32_t(m_distancesSent - 1), 5);
        put(std::uint32_t(m_lengthsSent - 4), 4);
        for (int i = 0; i < m_lengthsSent; ++i)
            put(std::uint32_t(m_lengthCode.length(Order[std::size_t(i)])), 3);
        for (const Item& item : m_items) {
            put(m_lengthCode.code(item.symbol), m_lengthCode.length(item.symbol));
            if (item.extraBits > 0)
                put(item.extra, item.extraBits);
        }
    }

private:
    struct Item
    {
        std::uint8_t symbol;
        std::uint8_t extra;
        std::uint8_t extraBits;
    };
    static constexpr std::array<std::uint8_t, 19> Order
        = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

    static std::vector<Item> runs(const std::vector<std::uint8_t>& lengths);
    static HuffmanCode codeFor(const std::vector<Item>& items);

    int m_literalsSent;
    int m_distancesSent;
    std::vector<Item> m_items;
    HuffmanCode m_lengthCode;
    int m_lengthsSent = 4;
    std::uint64_t m_bits = 0;
};

} // namespace png
