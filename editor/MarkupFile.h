#pragma once

#include "MarkupObject.h"

#include <QByteArray>
#include <QImage>

#include <vector>

class QIODevice;

// The marks of a picture kept inside the PNG file itself, so that it opens again in the editor with every
// mark an object, while any other program shows the flattened picture. They go in a private ancillary
// chunk that other programs skip, and that an editor which changes the pixels must drop (the type says it
// is not safe to copy). The chunk holds the marks and, for the pixels the marks cover, what lay under them:
// the picture with every hiding mark applied, so that what a blur or redaction hid is in no part of the
// file. It is read defensively: anything damaged, foreign, from a newer version or out of bounds is
// refused with a reason, and the file then opens as a flat picture.
namespace MarkupFile {

// Ancillary, private, unsafe to copy.
inline constexpr char ChunkType[5] = "luMK";
inline constexpr int Version = 1;

// What to keep for `marks` drawn over `hidden` (the picture with the hiding marks applied) that look like
// `flattened` once painted. Both pictures have the same size.
QByteArray encode(const QImage& hidden, const std::vector<MarkupObject>& marks, const QImage& flattened);

struct Restored
{
    QImage picture; // the hidden picture, to draw the marks over
    std::vector<MarkupObject> marks;
};
// The picture and marks that `chunk` keeps for `flattened`, the pixels of its file. Throws Exception with
// the reason when it cannot be used.
Restored decode(const QByteArray& chunk, const QImage& flattened);

// The data of the marks' chunk in the PNG file read from `file`; empty when it has none or is no PNG.
// Throws Exception when the chunk is there but damaged.
QByteArray readChunk(QIODevice& file);

} // namespace MarkupFile
