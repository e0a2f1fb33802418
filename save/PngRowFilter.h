#pragma once

// The PNG writer's row filter, apart so that the writer reads as its steps.

#include "PngKernels.h"

#include <QImage>

#include <cstring>
#include <vector>

namespace png {

// How a bitmap's rows become PNG scanlines.
struct Layout
{
    int colourType = 2; // 2 truecolour, 3 palette
    int bitDepth = 8;
    std::size_t rowBytes = 0; // without the filter byte
};

// Turns a bitmap's rows into PNG scanlines, each with the cheapest of the Sub, Up and Average filters:
// Sub suits gradients, Up text and repeated rows, Average photographs and their grain.
class RowFilter
{
public:
    RowFilter(const QImage& image, const Layout& layout, Instructions instructions = Instructions::Best)
        : m_image(&image)
        , m_layout(layout)
        , m_kernels(kernelsFor(instructions))
        , m_previous(layout.rowBytes + 2 * Margin, 0)
        , m_current(layout.rowBytes + 2 * Margin, 0)
    { }

    // Makes row y - 1 the row the filters look up to; a band starting inside the image needs it.
    void prime(int y)
    {
        if (y > 0)
            raw(y - 1, previous());
    }

    // Goes on with the next piece of a picture that arrives in pieces: the last row filtered stays the
    // row above the new piece's row 0.
    void continueWith(const QImage& piece)
    {
        m_image = &piece;
        m_continued = true;
    }

    // Writes the filter byte and the filtered row y to `out`.
    void filter(int y, uchar* out)
    {
        uchar* row = current();
        raw(y, row);
        const std::size_t n = m_layout.rowBytes;
        if (m_layout.colourType == 3) {
            // Palette indices do not predict each other; filtering would only cost time.
            out[0] = 0;
            std::memcpy(out + 1, row, n);
        } else {
            const FilterCosts costs = m_kernels.costs(row, previous(), n);
            const bool above = y > 0 || m_continued;
            if (above && costs.up < costs.sub && costs.up <= costs.average) {
                out[0] = 2;
                m_kernels.up(row, previous(), n, out + 1);
            } else if (above && costs.average < costs.sub) {
                out[0] = 3;
                m_kernels.average(row, previous(), n, out + 1);
            } else {
                out[0] = 1;
                m_kernels.sub(row, n, out + 1);
            }
        }
        std::swap(m_previous, m_current);
    }

    const Kernels& kernels() const { return m_kernels; }

private:
    // Zero bytes before each row (the Sub filter's left of the first pixel) and room after it for the
    // vector stores.
    static constexpr std::size_t Margin = 32;

    uchar* current() { return m_current.data() + Margin; }
    uchar* previous() { return m_previous.data() + Margin; }

    void raw(int y, uchar* out) const
    {
        if (m_layout.colourType == 3)
            std::memcpy(out, m_image->constScanLine(y), m_layout.rowBytes);
        else
            m_kernels.packRgb(
                reinterpret_cast<const QRgb*>(m_image->constScanLine(y)), m_image->width(), out);
    }

    const QImage* m_image;
    const Layout& m_layout;
    const Kernels& m_kernels;
    bool m_continued = false;
    std::vector<uchar> m_previous, m_current;
};

} // namespace png
