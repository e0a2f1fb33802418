/*
 * Splits a picture of 4-byte pixels into horizontal bands. The band count comes from the wanted
 * number and the height limits. Each row gets a detail score, and cumulative row costs set a
 * balancing goal for every cut. The cut then moves within a small window to the quietest row the
 * limits allow.
 */
#include "Bands.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Brightness steps between neighbours that a glyph makes and a smooth background does not.
constexpr int EdgeStep = 24;

int grey(const std::uint8_t* pixel)
{
    // A weighted sum of red (byte 2), green and blue whose weights total 32, so the result stays
    // within 0 to 255.
    return (pixel[2] * 11 + pixel[1] * 16 + pixel[0] * 5) / 32;
}

// One score per row: how many of its width-1 neighbour pairs differ by more than EdgeStep, so a
// flat row scores 0.
std::vector<int> rowDetail(const std::uint8_t* pixels, int width, int height, int stride)
{
    std::vector<int> detail(std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + std::size_t(y) * std::size_t(stride);
        int edges = 0;
        int previous = grey(row);
        for (int x = 1; x < width; ++x) {
            const int current = grey(row + std::size_t(x) * 4);
            edges += std::abs(current - previous) > EdgeStep;
            previous = current;
        }
        detail[std::size_t(y)] = edges;
    }
    return detail;
}

} // namespace

std::vector<Band> cutIntoBands(
    const std::uint8_t* pixels, int width, int height, int stride, BandLimits limits)
{
    if (height <= 0)
        return {};
    const int minHeight = std::max(1, limits.minHeight);
    const int maxHeight = std::max(minHeight, limits.maxHeight);
    // Enough bands to keep each under maxHeight and at least as many as wanted, capped by how many
    // minHeight rows fit. For example, height 2000, minHeight 600 and wanted 8 give min(8, max(3,
    // 1)) = 3 bands.
    int count = std::max(limits.wanted, (height + maxHeight - 1) / maxHeight);
    count = std::max(1, std::min(count, std::max(height / minHeight, (height + maxHeight - 1) / maxHeight)));
    if (count == 1)
        return { Band { 0, height } };

    const std::vector<int> detail = rowDetail(pixels, width, height, stride);
    // Recognition time grows with the text on a row, layout time with the row itself.
    const double rowCost = width / 20.0;
    // cumulative[y] holds the cost of rows 0 to y-1, so it never decreases and lower_bound can
    // search it.
    std::vector<double> cumulative(std::size_t(height) + 1, 0.0);
    for (int y = 0; y < height; ++y)
        cumulative[std::size_t(y) + 1] = cumulative[std::size_t(y)] + detail[std::size_t(y)] + rowCost;
    const double total = cumulative.back();

    std::vector<int> cuts { 0 };
    for (int k = 1; k < count; ++k) {
        const double share = total * k / count;
        // The first row at which the rows above reach k/count of the total cost.
        const int goal
            = int(std::lower_bound(cumulative.begin(), cumulative.end(), share) - cumulative.begin());
        const int left = count - k;
        const int window = std::max(1, height / (count * 4));
        // The bounds also leave room for the `left` bands below: each needs at least minHeight and
        // can hold at most maxHeight.
        int lo = std::max({ goal - window, cuts.back() + minHeight, height - maxHeight * left });
        int hi = std::min({ goal + window, cuts.back() + maxHeight, height - minHeight * left });
        if (lo > hi) {
            // The limits leave no choice near the goal: the nearest row they allow.
            lo = std::max(cuts.back() + 1, height - maxHeight * left);
            hi = std::min(cuts.back() + maxHeight, height - left);
        }
        const int clampedGoal = std::clamp(goal, lo, hi);
        int best = clampedGoal;
        // Searches outward from the goal. The strict comparison keeps the nearest row of lowest
        // detail, and at equal distance the upper one.
        for (int distance = 1; clampedGoal - distance >= lo || clampedGoal + distance <= hi; ++distance) {
            for (const int row : { clampedGoal - distance, clampedGoal + distance })
                if (row >= lo && row <= hi && detail[std::size_t(row)] < detail[std::size_t(best)])
                    best = row;
        }
        // The middle of the quiet run, so that neither band ends on the edge of a glyph.
        int first = best, last = best;
        while (first - 1 >= lo && detail[std::size_t(first - 1)] == detail[std::size_t(best)])
            --first;
        while (last + 1 <= hi && detail[std::size_t(last + 1)] == detail[std::size_t(best)])
            ++last;
        // Rounds up: a quiet run from row 10 to 13 puts the cut, the top of the next band, at 12.
        cuts.push_back((first + last + 1) / 2);
    }
    cuts.push_back(height);

    std::vector<Band> bands;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        bands.push_back(Band { cuts[i], cuts[i + 1] - cuts[i] });
    return bands;
}
