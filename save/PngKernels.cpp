#include "PngKernels.h"

#include <QtEndian>

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define LUMETRA_X86 1
#endif

namespace png {
namespace {

constexpr std::size_t PixelBytes = 3;

inline std::uint64_t magnitude(uchar value)
{
    return std::uint64_t(std::abs(int(static_cast<signed char>(value))));
}

// The portable versions, also the tails of the vector ones.

void packRgbPortable(const QRgb* in, int width, uchar* out)
{
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = in[x];
        out[3 * x] = uchar(qRed(pixel));
        out[3 * x + 1] = uchar(qGreen(pixel));
        out[3 * x + 2] = uchar(qBlue(pixel));
    }
}

// PNG's Average filter predicts from the mean of the left and upper bytes, rounded down.
inline uchar averaged(const uchar* row, const uchar* above, std::size_t i)
{
    return uchar(row[i] - ((unsigned((row - PixelBytes)[i]) + above[i]) >> 1));
}

FilterCosts costsFrom(
    const uchar* row, const uchar* above, std::size_t from, std::size_t size, FilterCosts costs)
{
    for (std::size_t i = from; i < size; ++i) {
        costs.sub += magnitude(uchar(row[i] - (row - PixelBytes)[i]));
        costs.up += magnitude(uchar(row[i] - above[i]));
        costs.average += magnitude(averaged(row, above, i));
    }
    return costs;
}

void averageFrom(const uchar* row, const uchar* above, std::size_t from, std::size_t size, uchar* out)
{
    for (std::size_t i = from; i < size; ++i)
        out[i] = averaged(row, above, i);
}

void averagePortable(const uchar* row, const uchar* above, std::size_t size, uchar* out)
{
    averageFrom(row, above, 0, size, out);
}

FilterCosts costsPortable(const uchar* row, const uchar* above, std::size_t size)
{
    return costsFrom(row, above, 0, size, {});
}

void subPortable(const uchar* row, std::size_t size, uchar* out)
{
    for (std::size_t i = 0; i < size; ++i)
        out[i] = uchar(row[i] - (row - PixelBytes)[i]);
}

void upPortable(const uchar* row, const uchar* above, std::size_t size, uchar* out)
{
    for (std::size_t i = 0; i < size; ++i)
        out[i] = uchar(row[i] - above[i]);
}

std::size_t commonTail(const uchar* a, const uchar* b, std::size_t from, std::size_t limit)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    while (from + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + from, 8);
        std::memcpy(&y, b + from, 8);
        if (x != y)
            return from + std::size_t(__builtin_ctzll(x ^ y) / 8);
        from += 8;
    }
#endif
    while (from < limit && a[from] == b[from])
        ++from;
    return from;
}

std::size_t commonLengthPortable(const uchar* a, const uchar* b, std::size_t limit)
{
    return commonTail(a, b, 0, limit);
}

#ifdef LUMETRA_X86

// Four pixels' B, G, R, A bytes to their R, G, B bytes in the low twelve bytes.
#define LUMETRA_RGB_SHUFFLE 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1

// The mean rounded down: the processor's rounds up.
__attribute__((target("sse4.1"))) inline __m128i meanSse41(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

__attribute__((target("avx2"))) inline __m256i meanAvx2(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(
        _mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

__attribute__((target("sse4.1"))) inline std::uint64_t totalSse41(__m128i lanes)
{
    return std::uint64_t(_mm_cvtsi128_si64(lanes)) + std::uint64_t(_mm_extract_epi64(lanes, 1));
}

__attribute__((target("avx2"))) inline std::uint64_t totalAvx2(__m256i lanes)
{
    return totalSse41(_mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1)));
}

__attribute__((target("sse4.1"))) void packRgbSse41(const QRgb* in, int width, uchar* out)
{
    const __m128i order = _mm_setr_epi8(LUMETRA_RGB_SHUFFLE);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(pixels, order));
    }
    packRgbPortable(in + x, width - x, out + 3 * x);
}

__attribute__((target("sse4.1"))) FilterCosts costsSse41(
    const uchar* row, const uchar* above, std::size_t size)
{
    __m128i sub = _mm_setzero_si128(), up = _mm_setzero_si128(), average = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - PixelBytes));
        const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        sub = _mm_add_epi64(sub, _mm_sad_epu8(_mm_abs_epi8(_mm_sub_epi8(current, left)), zero));
        up = _mm_add_epi64(up, _mm_sad_epu8(_mm_abs_epi8(_mm_sub_epi8(current, over)), zero));
        const __m128i mean = meanSse41(left, over);
        average = _mm_add_epi64(average, _mm_sad_epu8(_mm_abs_epi8(_mm_sub_epi8(current, mean)), zero));
    }
    FilterCosts costs { totalSse41(sub), totalSse41(up), totalSse41(average) };
    return costsFrom(row, above, i, size, costs);
}

__attribute__((target("sse4.1"))) void subSse41(const uchar* row, std::size_t size, uchar* out)
{
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - PixelBytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(current, left));
    }
    for (; i < size; ++i)
        out[i] = uchar(row[i] - (row - PixelBytes)[i]);
}

__attribute__((target("sse4.1"))) void upSse41(
    const uchar* row, const uchar* above, std::size_t size, uchar* out)
{
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(current, over));
    }
    upPortable(row + i, above + i, size - i, out + i);
}

__attribute__((target("sse4.1"))) void averageSse41(
    const uchar* row, const uchar* above, std::size_t size, uchar* out)
{
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - PixelBytes));
        const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(current, meanSse41(left, over)));
    }
    averageFrom(row, above, i, size, out);
}

__attribute__((target("sse4.1"))) std::size_t commonLengthSse41(
    const uchar* a, const uchar* b, std::size_t limit)
{
    std::size_t i = 0;
    for (; i + 16 <= limit; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const unsigned differ = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
        if (differ != 0)
            return i + std::size_t(__builtin_ctz(differ));
    }
    return commonTail(a, b, i, limit);
}

__attribute__((target("avx2"))) void packRgbAvx2(const QRgb* in, int width, uchar* out)
{
    const __m256i order = _mm256_setr_epi8(LUMETRA_RGB_SHUFFLE, LUMETRA_RGB_SHUFFLE);
    // The twelve bytes of each half side by side.
    const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, order), together);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * x), packed);
    }
    packRgbSse41(in + x, width - x, out + 3 * x);
}

__attribute__((target("avx2"))) FilterCosts costsAvx2(const uchar* row, const uchar* above, std::size_t size)
{
    __m256i sub = _mm256_setzero_si256(), up = _mm256_setzero_si256(), average = _mm256_setzero_si256();
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - PixelBytes));
        const __m256i over = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + i));
        sub = _mm256_add_epi64(sub, _mm256_sad_epu8(_mm256_abs_epi8(_mm256_sub_epi8(current, left)), zero));
        up = _mm256_add_epi64(up, _mm256_sad_epu8(_mm256_abs_epi8(_mm256_sub_epi8(current, over)), zero));
        const __m256i mean = meanAvx2(left, over);
        average = _mm256_add_epi64(
            average, _mm256_sad_epu8(_mm256_abs_epi8(_mm256_sub_epi8(current, mean)), zero));
    }
    FilterCosts costs { totalAvx2(sub), totalAvx2(up), totalAvx2(average) };
    return costsFrom(row, above, i, size, costs);
}

__attribute__((target("avx2"))) void subAvx2(const uchar* row, std::size_t size, uchar* out)
{
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - PixelBytes));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sub_epi8(current, left));
    }
    for (; i < size; ++i)
        out[i] = uchar(row[i] - (row - PixelBytes)[i]);
}

__attribute__((target("avx2"))) void upAvx2(
    const uchar* row, const uchar* above, std::size_t size, uchar* out)
{
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i over = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sub_epi8(current, over));
    }
    upPortable(row + i, above + i, size - i, out + i);
}

__attribute__((target("avx2"))) void averageAvx2(
    const uchar* row, const uchar* above, std::size_t size, uchar* out)
{
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - PixelBytes));
        const __m256i over = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + i));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + i), _mm256_sub_epi8(current, meanAvx2(left, over)));
    }
    averageFrom(row, above, i, size, out);
}

__attribute__((target("avx2"))) std::size_t commonLengthAvx2(
    const uchar* a, const uchar* b, std::size_t limit)
{
    std::size_t i = 0;
    for (; i + 32 <= limit; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const unsigned differ = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
        if (differ != 0)
            return i + std::size_t(__builtin_ctz(differ));
    }
    return commonTail(a, b, i, limit);
}

#endif

} // namespace

const Kernels& kernelsFor(Instructions wanted)
{
    static const Kernels portable { packRgbPortable, costsPortable, subPortable, upPortable, averagePortable,
        commonLengthPortable };
#ifdef LUMETRA_X86
    static const Kernels sse41 { packRgbSse41, costsSse41, subSse41, upSse41, averageSse41,
        commonLengthSse41 };
    static const Kernels avx2 { packRgbAvx2, costsAvx2, subAvx2, upAvx2, averageAvx2, commonLengthAvx2 };
    static const bool hasSse41 = __builtin_cpu_supports("sse4.1");
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2 && (wanted == Instructions::Best || wanted == Instructions::Avx2))
        return avx2;
    if (hasSse41 && wanted != Instructions::Portable)
        return sse41;
#endif
    Q_UNUSED(wanted);
    return portable;
}

} // namespace png
