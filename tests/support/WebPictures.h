#pragma once

// WebP files read back through libwebp itself: Qt reads WebP only with an image-format plug-in.

#include <QByteArray>
#include <QImage>

#include <cstring>
#include <webp/decode.h>

// The picture, and whether it was written lossless; null when the data is no WebP.
inline QImage decodeWebP(const QByteArray& data, bool* lossless = nullptr)
{
    WebPBitstreamFeatures features {};
    const auto bytes = reinterpret_cast<const uint8_t*>(data.constData());
    if (WebPGetFeatures(bytes, std::size_t(data.size()), &features) != VP8_STATUS_OK)
        return {};
    if (lossless)
        *lossless = features.format == 2;
    int width = 0, height = 0;
    uint8_t* pixels = WebPDecodeBGRA(bytes, std::size_t(data.size()), &width, &height);
    if (!pixels)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(
            image.scanLine(y), pixels + std::size_t(y) * std::size_t(width) * 4, std::size_t(width) * 4);
    WebPFree(pixels);
    return image;
}
