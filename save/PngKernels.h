#pragma once

// The PNG writer's inner loops, in a portable version and in versions for the vector units of x86
// processors. Every version gives the same bytes; only the speed differs.

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace png {

enum class Instructions { Best, Portable, Sse41, Avx2 };

// What a row costs after each filter: the sum of its bytes' distances from zero, taken as signed.
struct FilterCosts
{
    std::uint64_t sub = 0;
    std::uint64_t up = 0;
    std::uint64_t average = 0;
};

struct Kernels
{
    // RGB32 pixels to R, G, B bytes. May write up to 32 bytes past the end of `out`.
    void (*packRgb)(const QRgb* in, int width, uchar* out) = nullptr;
    // The costs of the Sub filter (three bytes to the left; the three bytes before `row` must be zero),
    // of the Up filter and of the Average filter.
    FilterCosts (*costs)(const uchar* row, const uchar* above, std::size_t size) = nullptr;
    // Writes the Sub, Up or Average filtered row to `out`.
    void (*sub)(const uchar* row, std::size_t size, uchar* out) = nullptr;
    void (*up)(const uchar* row, const uchar* above, std::size_t size, uchar* out) = nullptr;
    void (*average)(const uchar* row, const uchar* above, std::size_t size, uchar* out) = nullptr;
    // How many bytes from the start `a` and `b` have in common, at most `limit`.
    std::size_t (*commonLength)(const uchar* a, const uchar* b, std::size_t limit) = nullptr;
};

// The kernels for the given instructions, or for the best this processor has that does not go beyond them.
const Kernels& kernelsFor(Instructions wanted);

} // namespace png
