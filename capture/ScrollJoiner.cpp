#include "ScrollJoiner.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Strips of about this many pixels; a wider window gets more of them, up to MaxStrips.
constexpr int StripWidth = 64;
constexpr int MaxStrips = 32;
// A strip follows a shift when this share of its informative cells match at it.
constexpr double FollowingShare = 0.85;
// A shift holds when the strips that follow it carry at least half of the informative cells, and at least
// this many cells match: a few matching cells prove nothing.
constexpr int MinProof = 24;
// A step shows the first one again when this share of the informative cells match it, strip by strip.
constexpr double SameShare = 0.9;
// Candidate shifts checked in full, the most voted first.
constexpr int Candidates = 6;
constexpr quint64 Multiplier = 0x9E3779B97F4A7C15ULL;
// An empty slot of the table of cells, and one whose cell occurs more than once.
constexpr int NoRow = -2;
constexpr int Repeated = -1;

quint64 mix(quint64 hash, quint64 value)
{
    return std::rotl(hash ^ value, 23) * Multiplier;
}

// One cell: the pixels of a strip of one row, without their alpha. Four lanes, so that the processor
// works on them side by side.
void hashCell(const quint32* pixels, int count, quint64& hash, bool& flat)
{
    constexpr quint64 Colour = 0x00FFFFFF00FFFFFFULL;
    const quint64 first = (quint64(pixels[0]) | (quint64(pixels[0]) << 32)) & Colour;
    quint64 lanes[4] = { Multiplier, 1, 2, 3 };
    quint64 differs = 0;
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        quint64 words[4];
        std::memcpy(words, pixels + x, sizeof(words));
        for (int lane = 0; lane < 4; ++lane) {
            const quint64 word = words[lane] & Colour;
            differs |= word ^ first;
            lanes[lane] = mix(lanes[lane], word);
        }
    }
    for (; x < count; ++x) {
        const quint64 pixel = pixels[x] & 0x00FFFFFFU;
        differs |= pixel ^ (first & 0x00FFFFFFU);
        lanes[0] = mix(lanes[0], pixel);
    }
    hash = mix(mix(mix(lanes[0], lanes[1]), lanes[2]), lanes[3]);
    flat = differs == 0;
}

} // namespace

ScrollJoiner::ScrollJoiner(int maxHeight, RowSink sink) : m_maxHeight(maxHeight), m_sink(std::move(sink)) { }

ScrollJoiner::~ScrollJoiner() = default;

ScrollJoiner::Cells ScrollJoiner::cellsOf(const QImage& picture)
{
    Cells cells;
    const int width = picture.width();
    cells.rows = picture.height();
    cells.strips = std::clamp(width / StripWidth, 1, MaxStrips);
    const std::size_t count = std::size_t(cells.rows) * std::size_t(cells.strips);
    cells.hashes.resize(count);
    cells.flat.resize(count);
    for (int y = 0; y < cells.rows; ++y) {
        const auto line = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        for (int strip = 0; strip < cells.strips; ++strip) {
            const int left = strip * width / cells.strips;
            const int right = (strip + 1) * width / cells.strips;
            quint64 hash = 0;
            bool flat = false;
            hashCell(line + left, right - left, hash, flat);
            const std::size_t at = std::size_t(y * cells.strips + strip);
            cells.hashes[at] = hash;
            cells.flat[at] = flat ? 1 : 0;
        }
    }
    return cells;
}

bool ScrollJoiner::rowsAgree(const Cells& before, int a, const Cells& after, int b)
{
    // A narrow window has few strips: each of them counts.
    const int tolerated = before.strips >= 8 ? before.strips / 8 : 0;
    int differing = 0;
    for (int strip = 0; strip < before.strips; ++strip) {
        if (before.hash(a, strip) != after.hash(b, strip) && ++differing > tolerated)
            return false;
    }
    return true;
}

void ScrollJoiner::findFixedRows(const Cells& before, const Cells& after)
{
    m_header = 0;
    while (m_header < before.rows && rowsAgree(before, m_header, after, m_header))
        ++m_header;
    m_footer = 0;
    while (m_footer < before.rows - m_header
        && rowsAgree(before, before.rows - 1 - m_footer, after, before.rows - 1 - m_footer))
        ++m_footer;
}

ScrollJoiner::Match ScrollJoiner::score(const Cells& before, const Cells& after, int shift) const
{
    const int region = before.rows - m_header - m_footer;
    std::vector<int> matched(std::size_t(before.strips), 0);
    std::vector<int> informative(std::size_t(before.strips), 0);
    for (int row = m_header; row < m_header + region - shift; ++row) {
        for (int strip = 0; strip < before.strips; ++strip) {
            if (before.isFlat(row + shift, strip) && after.isFlat(row, strip)
                && before.hash(row + shift, strip) == after.hash(row, strip))
                continue;
            ++informative[std::size_t(strip)];
            if (before.hash(row + shift, strip) == after.hash(row, strip))
                ++matched[std::size_t(strip)];
        }
    }
    Match match { shift, 0, 0 };
    for (std::size_t strip = 0; strip < matched.size(); ++strip) {
        match.informative += informative[strip];
        if (matched[strip] >= FollowingShare * informative[strip])
            match.matched += matched[strip];
    }
    return match;
}

bool ScrollJoiner::accepted(const Match& match) const
{
    return match.matched >= MinProof && 2 * match.matched >= match.informative;
}

std::vector<int> ScrollJoiner::votesFor(const Cells& before, const Cells& after) const
{
    const int region = before.rows - m_header - m_footer;
    // Cells found once only in the picture before, by strip: each of the step's cells that equals one
    // votes for the shift that brings them together. An open table: the row, or -1 for a cell found twice.
    struct Slot
    {
        quint64 hash = 0;
        int row = NoRow;
    };
    std::size_t size = 64;
    while (size < std::size_t(2 * region * before.strips))
        size *= 2;
    std::vector<Slot> table(size);
    const auto slotOf = [&table, mask = size - 1](quint64 hash) -> Slot& {
        std::size_t at = std::size_t(hash) & mask;
        while (table[at].row != NoRow && table[at].hash != hash)
            at = (at + 1) & mask;
        return table[at];
    };
    for (int row = m_header; row < m_header + region; ++row) {
        for (int strip = 0; strip < before.strips; ++strip) {
            if (before.isFlat(row, strip))
                continue;
            const quint64 hash = mix(before.hash(row, strip), quint64(strip));
            Slot& slot = slotOf(hash);
            slot.row = slot.row == NoRow ? row : Repeated;
            slot.hash = hash;
        }
    }
    std::vector<int> votes(std::size_t(std::max(region, 1)), 0);
    // Every other row votes: plenty for the true shift, half the look-ups.
    for (int row = m_header; row < m_header + region; row += 2) {
        for (int strip = 0; strip < after.strips; ++strip) {
            if (after.isFlat(row, strip))
                continue;
            const Slot& slot = slotOf(mix(after.hash(row, strip), quint64(strip)));
            const int shift = slot.row - row;
            if (slot.row >= 0 && shift >= 0 && shift < region)
                ++votes[std::size_t(shift)];
        }
    }
    return votes;
}

std::vector<int> ScrollJoiner::candidateShifts(
    const Cells& before, const Cells& after, int expectedShift) const
{
    const int region = before.rows - m_header - m_footer;
    const std::vector<int> votes = votesFor(before, after);
    std::vector<int> candidates;
    for (int shift = 1; shift < region; ++shift) {
        if (votes[std::size_t(shift)] > 0)
            candidates.push_back(shift);
    }
    std::sort(candidates.begin(), candidates.end(),
        [&votes](int a, int b) { return votes[std::size_t(a)] > votes[std::size_t(b)]; });
    if (candidates.size() > std::size_t(Candidates))
        candidates.resize(std::size_t(Candidates));
    if (expectedShift > 0 && expectedShift < region)
        candidates.push_back(expectedShift);
    // Nothing moved is always a candidate: a window that stopped scrolling, a strip animating aside.
    candidates.push_back(0);
    // Content that repeats itself exactly has no cell of its own: every shift is tried.
    if (std::all_of(votes.begin(), votes.end(), [](int vote) { return vote == 0; })) {
        candidates.clear();
        for (int shift = 0; shift < region; ++shift)
            candidates.push_back(shift);
    }
    return candidates;
}

std::optional<ScrollJoiner::Match> ScrollJoiner::findShift(
    const Cells& before, const Cells& after, int expectedShift) const
{
    std::optional<Match> best;
    auto ratio = [](const Match& match) { return double(match.matched) / std::max(match.informative, 1); };
    for (const int shift : candidateShifts(before, after, expectedShift)) {
        const Match match = score(before, after, shift);
        if (!accepted(match))
            continue;
        if (!best || ratio(match) > ratio(*best) + 0.02) {
            best = match;
            continue;
        }
        // As good: repeating content fits several shifts; the one expected, else the one that proves more.
        if (ratio(match) >= ratio(*best) - 0.02) {
            const bool nearer = expectedShift > 0
                && std::abs(match.shift - expectedShift) < std::abs(best->shift - expectedShift);
            if (nearer || (expectedShift <= 0 && match.matched > best->matched))
                best = match;
        }
    }
    return best;
}

bool ScrollJoiner::handOn(const QImage& picture, int top, int count)
{
    // The footer keeps its room: rows above it are cut instead.
    const int room = m_maxHeight - m_footer - m_height;
    const int taken = std::min(count, room);
    if (taken > 0) {
        m_sink(picture.copy(0, top, picture.width(), taken));
        m_height += taken;
    }
    return taken == count;
}

ScrollJoiner::Result ScrollJoiner::add(const QImage& step, int expectedShift)
{
    if (m_finished || m_full)
        return Result::AtLimit;
    const QImage picture = step.convertToFormat(QImage::Format_RGB32);
    if (m_steps == 0) {
        m_last = picture;
        m_lastCells = cellsOf(picture);
        m_steps = 1;
        return Result::Joined;
    }
    if (picture.size() != m_last.size())
        return Result::NoOverlap;
    Cells cells = cellsOf(picture);
    const bool second = m_steps == 1;
    // Header and footer are known only once the second step has joined.
    const auto ending = [this, second](Result result) {
        if (second)
            m_header = m_footer = 0;
        return result;
    };
    if (second) {
        findFixedRows(m_lastCells, cells);
        // Nothing left between header and footer: nothing moved.
        if (m_header + m_footer >= picture.height())
            return ending(Result::Unchanged);
    } else {
        const Match top = score(m_firstCells, cells, 0);
        if (accepted(top) && top.matched >= SameShare * top.informative)
            return Result::BackAtTop;
    }
    const std::optional<Match> match = findShift(m_lastCells, cells, expectedShift);
    if (!match)
        return ending(Result::NoOverlap);
    if (match->shift == 0)
        return ending(Result::Unchanged);
    const int bottom = picture.height() - m_footer;
    bool whole = true;
    if (second) {
        whole = handOn(m_last, 0, bottom);
        m_firstCells = m_lastCells;
    }
    if (whole)
        whole = handOn(picture, bottom - match->shift, match->shift);
    m_lastShift = match->shift;
    m_last = picture;
    m_lastCells = std::move(cells);
    ++m_steps;
    if (!whole) {
        m_full = true;
        return Result::AtLimit;
    }
    return Result::Joined;
}

void ScrollJoiner::finish()
{
    if (m_finished || m_steps == 0)
        return;
    m_finished = true;
    // One step only: nothing told header from content, and all of it is certain.
    if (m_steps == 1) {
        handOn(m_last, 0, m_last.height());
    } else {
        // Its room was kept, unless the footer alone is taller than the limit.
        const int footer = std::min(m_footer, m_maxHeight - m_height);
        if (footer > 0) {
            m_sink(m_last.copy(0, m_last.height() - m_footer, m_last.width(), footer));
            m_height += footer;
        }
    }
    m_last = QImage();
}
