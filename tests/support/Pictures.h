#pragma once

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <optional>

// Test pictures and their comparison, shared by the writer tests of every floor.
namespace Pictures {

// Smooth fields with fine detail and a little grain, as a photograph has: far more than 256 colours.
inline QImage photo(int width, int height, quint32 seed = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const int grain = int(random.bounded(9)) - 4;
            const int r = int(128 + 90 * std::sin(6.0 * u + 2.0 * v) + 30 * std::sin(40.0 * u * v)) + grain;
            const int g = int(120 + 80 * std::cos(5.0 * v - 3.0 * u) + 25 * std::sin(23.0 * u)) + grain;
            const int b = int(110 + 100 * std::sin(4.0 * (u + v)) * std::cos(7.0 * u)) + grain;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// Flat panels, thin dark strokes and a colour ramp: what a screen is made of.
inline QImage screen(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (y < height / 3)
                line[x] = (x / 3 + y / 4) % 7 == 0 ? qRgb(30, 30, 30) : qRgb(245, 245, 245);
            else if (x < width / 2)
                line[x] = qRgb(0, 90, 180);
            else
                line[x] = qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128);
        }
    }
    return image;
}

// Quarters of distinct colours, so that a print or a scaled copy shows its orientation and size.
inline QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                y < height / 2 ? (x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 160, 0))
                               : (x < width / 2 ? qRgb(0, 0, 255) : qRgb(0, 0, 0)));
    return image;
}

// Peak signal-to-noise ratio over the three colour channels, in dB; 99 for identical pictures.
inline double psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        auto p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        auto q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i) {
            const int dr = qRed(p[i]) - qRed(q[i]), dg = qGreen(p[i]) - qGreen(q[i]),
                      db = qBlue(p[i]) - qBlue(q[i]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Calls `pixel` with the largest difference of one channel at each pixel of two pictures of one size.
template <typename PixelDifference>
void walkDifferences(const QImage& a, const QImage& b, PixelDifference pixel)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        auto p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        auto q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            pixel(std::max({ std::abs(qRed(p[i]) - qRed(q[i])), std::abs(qGreen(p[i]) - qGreen(q[i])),
                std::abs(qBlue(p[i]) - qBlue(q[i])) }));
    }
}

// The largest difference of one channel between two pictures of one size; 256 when the sizes differ.
inline int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    int most = 0;
    walkDifferences(a, b, [&most](int difference) { most = std::max(most, difference); });
    return most;
}

// The share of pixels, 0 to 1, in which some channel differs by more than `tolerance`; 1 when the sizes
// differ.
inline double differingShare(const QImage& a, const QImage& b, int tolerance)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    qint64 differing = 0;
    walkDifferences(a, b, [&](int difference) { differing += difference > tolerance; });
    return double(differing) / (qint64(a.width()) * a.height());
}

// Every pixel of its row and column apart from its neighbours, and no colour repeated nearby: a picture whose
// place on a screen is unambiguous and whose every changed pixel shows.
inline QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3) & 0xFF, (y * 5) & 0xFF, ((x ^ y) + 40) & 0x7F));
    return image;
}

// Random opaque pixels, the same for the same seed: no run of them occurs anywhere else by chance.
inline QImage noise(int width, int height, quint32 seed = 3)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, 0xFF000000u | random.generate());
    return picture;
}

// A long page of text as a scrolled window shows it: lines of words in a few inks on white, blank lines and
// margins between them, the same for the same seed. Each word's pixels are random, as glyphs are, so that no
// two rows of text are alike.
inline QImage document(int width, int height, quint32 seed = 7)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QRandomGenerator random(seed);
    static const QRgb Inks[] = { qRgb(20, 20, 20), qRgb(40, 60, 160), qRgb(150, 30, 30) };
    for (int top = 6; top + 14 <= height; top += 22) {
        if (random.bounded(7) == 0)
            continue;
        const QRgb ink = Inks[random.bounded(3)];
        for (int left = 16 + int(random.bounded(30)); left + 70 < width - 24;) {
            const int length = 12 + int(random.bounded(58));
            for (int y = top; y < top + 14; ++y) {
                auto line = reinterpret_cast<QRgb*>(page.scanLine(y));
                for (int x = left; x < left + length; ++x) {
                    if (random.bounded(5) < 2)
                        line[x] = ink;
                }
            }
            left += length + 8;
        }
    }
    return page;
}

// Where `part` lies in `whole`, exactly; none when it does not.
inline std::optional<QPoint> findIn(const QImage& whole, const QImage& part)
{
    for (int y = 0; y + part.height() <= whole.height(); ++y)
        for (int x = 0; x + part.width() <= whole.width(); ++x) {
            if (whole.pixel(x, y) == part.pixel(0, 0)
                && whole.copy(x, y, part.width(), part.height()) == part)
                return QPoint(x, y);
        }
    return std::nullopt;
}

} // namespace Pictures
