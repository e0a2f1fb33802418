#include "HuffmanCode.h"

#include <algorithm>

namespace png {
namespace {

std::uint32_t reversed(std::uint32_t code, int length)
{
    std::uint32_t result = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        result = (result << 1) | (code & 1);
    return result;
}

struct Leaf
{
    std::uint32_t count;
    int symbol;
};

// How many of the leaves (sorted by count) get each code length, none longer than the maximum.
std::vector<int> lengthCounts(const std::vector<Leaf>& leaves, int maximumLength)
{
    // Huffman's tree with two queues: the sorted leaves, and the inner nodes in the order they are made,
    // which is also the order of their weights. Nodes are numbered leaves first.
    const int n = int(leaves.size());
    std::vector<std::uint64_t> weights(std::size_t(n - 1));
    std::vector<int> parents(std::size_t(2 * n - 1));
    int nextLeaf = 0, nextNode = 0, made = 0;
    auto weightOf = [&](int node) {
        return node < n ? std::uint64_t(leaves[std::size_t(node)].count) : weights[std::size_t(node - n)];
    };
    auto lightest = [&] {
        if (nextLeaf < n
            && (nextNode >= made || leaves[std::size_t(nextLeaf)].count <= weights[std::size_t(nextNode)]))
            return nextLeaf++;
        return n + nextNode++;
    };
    while (made < n - 1) {
        const int a = lightest();
        const int b = lightest();
        weights[std::size_t(made)] = weightOf(a) + weightOf(b);
        parents[std::size_t(a)] = parents[std::size_t(b)] = n + made;
        ++made;
    }
    // A node's parent is made after it: depths from the root down.
    std::vector<int> depths(std::size_t(2 * n - 1), 0);
    for (int node = 2 * n - 3; node >= 0; --node)
        depths[std::size_t(node)] = depths[std::size_t(parents[std::size_t(node)])] + 1;
    std::vector<int> perLength(std::size_t(maximumLength) + 1, 0);
    for (int leaf = 0; leaf < n; ++leaf)
        ++perLength[std::size_t(std::min(depths[std::size_t(leaf)], maximumLength))];
    // Leaves cut back to the longest length oversubscribe the code; lengthen shorter ones until it fits.
    std::uint64_t total = 0;
    for (int length = 1; length <= maximumLength; ++length)
        total += std::uint64_t(perLength[std::size_t(length)]) << (maximumLength - length);
    while (total > (std::uint64_t(1) << maximumLength)) {
        --perLength[std::size_t(maximumLength)];
        for (int length = maximumLength - 1; length > 0; --length) {
            if (perLength[std::size_t(length)] > 0) {
                --perLength[std::size_t(length)];
                perLength[std::size_t(length) + 1] += 2;
                break;
            }
        }
        --total;
    }
    return perLength;
}

} // namespace

HuffmanCode::HuffmanCode(const std::uint32_t* counts, int symbols, int maximumLength, int sent)
    : m_lengths(std::size_t(symbols), 0), m_codes(std::size_t(symbols), 0)
{
    std::vector<Leaf> leaves;
    for (int symbol = 0; symbol < symbols; ++symbol) {
        if (counts[symbol] > 0)
            leaves.push_back({ counts[symbol], symbol });
    }
    // A code of one symbol is incomplete, which decoders may refuse: unused symbols get codes up to two.
    for (int symbol = 0; leaves.size() < 2 && symbol < symbols; ++symbol) {
        if (counts[symbol] == 0)
            leaves.push_back({ 0, symbol });
    }
    std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
        return a.count != b.count ? a.count < b.count : a.symbol < b.symbol;
    });
    // The rarest symbols get the longest codes.
    const std::vector<int> perLengthNeeded = lengthCounts(leaves, maximumLength);
    std::size_t leaf = 0;
    for (int length = maximumLength; length > 0; --length) {
        for (int k = 0; k < perLengthNeeded[std::size_t(length)]; ++k)
            m_lengths[std::size_t(leaves[leaf++].symbol)] = std::uint8_t(length);
    }
    std::array<std::uint32_t, 16> perLength {};
    for (const std::uint8_t length : m_lengths)
        ++perLength[length];
    perLength[0] = 0;
    std::array<std::uint32_t, 16> next {};
    std::uint32_t code = 0;
    for (std::size_t length = 1; length < next.size(); ++length) {
        code = (code + perLength[length - 1]) << 1;
        next[length] = code;
    }
    m_sent = sent;
    for (int symbol = 0; symbol < symbols; ++symbol) {
        const int length = m_lengths[std::size_t(symbol)];
        if (length == 0)
            continue;
        m_codes[std::size_t(symbol)] = reversed(next[std::size_t(length)]++, length);
        m_sent = std::max(m_sent, symbol + 1);
    }
}

std::uint64_t HuffmanCode::cost(const std::uint32_t* counts) const
{
    std::uint64_t bits = 0;
    for (std::size_t symbol = 0; symbol < m_lengths.size(); ++symbol)
        bits += std::uint64_t(counts[symbol]) * m_lengths[symbol];
    return bits;
}

CodeLengthHeader::CodeLengthHeader(const HuffmanCode& literals, const HuffmanCode& distances)
    : m_literalsSent(literals.sent())
    , m_distancesSent(distances.sent())
    , m_items([&] {
        std::vector<std::uint8_t> lengths;
        for (int symbol = 0; symbol < literals.sent(); ++symbol)
            lengths.push_back(std::uint8_t(literals.length(symbol)));
        for (int symbol = 0; symbol < distances.sent(); ++symbol)
            lengths.push_back(std::uint8_t(distances.length(symbol)));
        return runs(lengths);
    }())
    , m_lengthCode(codeFor(m_items))
    , m_lengthsSent(int(Order.size()))
{
    while (m_lengthsSent > 4 && m_lengthCode.length(Order[std::size_t(m_lengthsSent - 1)]) == 0)
        --m_lengthsSent;
    m_bits = 5 + 5 + 4 + 3 * std::uint64_t(m_lengthsSent);
    for (const Item& item : m_items)
        m_bits += std::uint64_t(m_lengthCode.length(item.symbol)) + item.extraBits;
}

// Runs of a length: 16 repeats the previous length 3 to 6 times, 17 and 18 give 3 to 10 and 11 to 138 zeros.
std::vector<CodeLengthHeader::Item> CodeLengthHeader::runs(const std::vector<std::uint8_t>& lengths)
{
    std::vector<Item> items;
    for (std::size_t i = 0; i < lengths.size();) {
        const std::uint8_t length = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == length)
            ++run;
        i += run;
        if (length == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138))
                items.push_back({ 18, std::uint8_t(std::min<std::size_t>(run, 138) - 11), 7 });
            if (run >= 3) {
                items.push_back({ 17, std::uint8_t(run - 3), 3 });
                run = 0;
            }
        } else {
            items.push_back({ length, 0, 0 });
            --run;
            for (; run >= 3; run -= std::min<std::size_t>(run, 6))
                items.push_back({ 16, std::uint8_t(std::min<std::size_t>(run, 6) - 3), 2 });
        }
        for (; run > 0; --run)
            items.push_back({ length, 0, 0 });
    }
    return items;
}

HuffmanCode CodeLengthHeader::codeFor(const std::vector<Item>& items)
{
    std::array<std::uint32_t, 19> counts {};
    for (const Item& item : items)
        ++counts[item.symbol];
    return HuffmanCode(counts.data(), int(counts.size()), 7, 4);
}

} // namespace png
