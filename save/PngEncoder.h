#pragma once

#include "PngKernels.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <functional>

// Encodes a bitmap as PNG and hands the bytes to `sink` in order. The rows are filtered and compressed in
// bands on all cores; memory beyond the bitmap stays at a strip of rows per band plus the compressed data.
// Throws Exception when the bitmap is empty or compression fails; exceptions of the sink pass through.
using PngSink = std::function<void(const void* data, std::size_t size)>;

// A chunk of another kind than the picture's own: a four-letter type and its data.
struct PngChunk
{
    QByteArray type;
    QByteArray data;
};

struct PngOptions
{
    // The vector units to use; every choice writes the same bytes.
    png::Instructions instructions = png::Instructions::Best;
    // Bands compressed at once; 0 for one per core. At most eight, and none of less than 1 MiB.
    int threads = 0;
    // Written after the header, before the picture's data, so that a reader looking for them stops early.
    QList<PngChunk> chunks;
};

void encodePng(const QImage& bitmap, const PngSink& sink, const PngOptions& options = {});
