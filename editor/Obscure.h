#pragma once

#include <QImage>
#include <QRect>

// Pictures of a region that keep nothing worth recovering of what they cover, for pixelate and blur.
//
// A plain mosaic (each cell the average of its pixels) can be undone by guessing: render candidate texts in
// the right font, pixelate them the same way and keep the one whose cells match. These cells do not carry
// that average. Each takes the median of the pixels along its own edge only, which for text on a plain
// ground is mostly the ground; each colour then moves by a random amount, and the grid starts at a random
// phase. `seed` fixes those choices, so that the same mark looks the same at every repaint.
namespace Obscure {

// Cells of `cell` pixels; the result is region-sized.
QImage pixelated(const QImage& picture, const QRect& region, int cell, quint32 seed);
// The same cells, smoothly blended into one another.
QImage blurred(const QImage& picture, const QRect& region, int cell, quint32 seed);

} // namespace Obscure
