/*
 * Builds region-sized images that hide what a rectangle of a picture shows, either as a hard-edged
 * mosaic or as a smooth blend. Both public functions clip the region to the picture, then call
 * cellsOf, which lays a grid of square cells over the region at a seed-chosen offset. cellsOf
 * stores one colour per cell, taken from the median of the cell's border pixels and then shifted
 * by seeded noise. pixelated copies each cell colour over its pixels; blurred scales the small
 * colour image up smoothly and crops it back to the region.
 */
#include "Obscure.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The smallest cell: below it a mosaic of large text can still be read.
constexpr int SmallestCell = 8;
// How far each channel of a cell may move, either way.
constexpr int Jitter = 6;

// Scrambles the bits of a value with alternating xor-shifts and multiplications, so that inputs
// differing by one bit give unrelated outputs; the same input always gives the same output.
quint32 mixed(quint32 value)
{
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

// The cells' colours: one pixel per cell, for the cells that cover `region` from the grid's phase.
struct Cells
{
    // One pixel per cell, row by row, in RGB32.
    QImage colors;
    // Never right of or below the region's top-left corner, since the phase is subtracted from it.
    QPoint origin; // of the first cell, in picture pixels
    int cell = SmallestCell;
};

// Visits the perimeter of `area` once: full top and bottom rows, then the side columns without
// their corners. Each channel's median is taken on its own, so the result can be a colour no pixel
// has. `channels` is scratch storage reused across cells. `area` must not be empty, or the median
// would read from an empty vector.
QRgb edgeMedian(const QImage& picture, const QRect& area, std::array<std::vector<int>, 3>& channels)
{
    for (auto& channel : channels)
        channel.clear();
    const auto take = [&](int x, int y) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
        channels[0].push_back(qRed(pixel));
        channels[1].push_back(qGreen(pixel));
        channels[2].push_back(qBlue(pixel));
    };
    for (int x = area.left(); x <= area.right(); ++x) {
        take(x, area.top());
        // A one-pixel-high area would otherwise sample its only row twice.
        if (area.height() > 1)
            take(x, area.bottom());
    }
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        take(area.left(), y);
        if (area.width() > 1)
            take(area.right(), y);
    }
    std::array<int, 3> median {};
    for (int i = 0; i < 3; ++i) {
        // For an even count this takes the upper of the two middle values.
        auto middle = channels[size_t(i)].begin() + std::ptrdiff_t(channels[size_t(i)].size() / 2);
        std::nth_element(channels[size_t(i)].begin(), middle, channels[size_t(i)].end());
        median[size_t(i)] = *middle;
    }
    return qRgb(median[0], median[1], median[2]);
}

QRgb jittered(QRgb color, quint32 seed, int column, int row)
{
    // Column and row go into the noise, so each cell moves differently but repeatably for one
    // seed.
    quint32 noise = mixed(seed ^ mixed(quint32(column) * 0x9e3779b9U + quint32(row)));
    int channel[3] = { qRed(color), qGreen(color), qBlue(color) };
    for (int& value : channel) {
        // The remainder is 0 to 12, so the shift runs from -6 to +6, clamped to 0–255.
        value = std::clamp(value + int(noise % (2 * Jitter + 1)) - Jitter, 0, 255);
        noise = mixed(noise);
    }
    return qRgb(channel[0], channel[1], channel[2]);
}

Cells cellsOf(const QImage& picture, const QRect& region, int cell, quint32 seed)
{
    Cells cells;
    cells.cell = std::max(SmallestCell, cell);
    const int phaseX = int(mixed(seed) % quint32(cells.cell));
    const int phaseY = int(mixed(seed + 1) % quint32(cells.cell));
    cells.origin = region.topLeft() - QPoint(phaseX, phaseY);
    // Rounds up so the last cell reaches the region's right edge. Example: left 10, right 29, cell
    // 8, phase 3 gives origin 7 and (30 - 7 + 7) / 8 = 3 columns, clipped to 10–14, 15–22 and
    // 23–29. Each clipped cell is non-empty.
    const int columns = (region.right() + 1 - cells.origin.x() + cells.cell - 1) / cells.cell;
    const int rows = (region.bottom() + 1 - cells.origin.y() + cells.cell - 1) / cells.cell;
    cells.colors = QImage(columns, rows, QImage::Format_RGB32);
    std::array<std::vector<int>, 3> channels;
    for (int row = 0; row < rows; ++row) {
        auto line = reinterpret_cast<QRgb*>(cells.colors.scanLine(row));
        for (int column = 0; column < columns; ++column) {
            const QRect area
                = QRect(cells.origin + QPoint(column, row) * cells.cell, QSize(cells.cell, cells.cell))
                & region;
            line[column] = jittered(edgeMedian(picture, area, channels), seed, column, row);
        }
    }
    return cells;
}

QImage regionOf(const QImage& picture, const QRect& region)
{
    // Converts the whole picture, not just the region, so that callers keep using picture
    // coordinates.
    return (region & picture.rect()).isEmpty() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
}

} // namespace

namespace Obscure {

QImage pixelated(const QImage& picture, const QRect& region, int cell, quint32 seed)
{
    const QRect area = region & picture.rect();
    const QImage source = regionOf(picture, area);
    if (source.isNull())
        return {};
    const Cells cells = cellsOf(source, area, cell, seed);
    QImage result(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        // Both numerators are at least zero, because the origin lies at or before the area's
        // corner, so truncating division picks the right cell.
        const int row = (area.top() + y - cells.origin.y()) / cells.cell;
        auto from = reinterpret_cast<const QRgb*>(cells.colors.constScanLine(row));
        auto to = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            to[x] = from[(area.left() + x - cells.origin.x()) / cells.cell];
    }
    return result;
}

QImage blurred(const QImage& picture, const QRect& region, int cell, quint32 seed)
{
    const QRect area = region & picture.rect();
    const QImage source = regionOf(picture, area);
    if (source.isNull())
        return {};
    const Cells cells = cellsOf(source, area, cell, seed);
    // Scaling to the grid's full size lines each colour up with its cell, and smooth scaling
    // blends neighbouring cells.
    const QImage smooth = cells.colors.scaled(
        cells.colors.size() * cells.cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The grid starts before the area, so the crop starts at the phase offset.
    return smooth.copy(QRect(area.topLeft() - cells.origin, area.size()));
}

} // namespace Obscure
