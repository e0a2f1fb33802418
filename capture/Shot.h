#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// One capture on its way to its target: the picture and the desktop rectangle it was taken from.
struct Shot
{
    QImage bitmap;
    QRect rect;
    // The editor's marks over the bitmap, kept in a PNG chunk of this type so that the file opens again
    // with them; empty when nothing was drawn.
    QByteArray markup;
    QByteArray markupChunkType;
};

// A picture taken a band of rows at a time, top to bottom, by a target that never needs it whole.
class BandWriter
{
public:
    // Whether the picture has exactly the height asked for, or at most that many rows (a scrolled window,
    // whose end is known only once it comes).
    enum class Height { Exact, AtMost };

    virtual ~BandWriter() = default;
    // Throws the reason when the rows cannot be taken (a full disk).
    virtual void addBand(const QImage& band) = 0;
    // Throws the reason when the picture could not be completed.
    virtual void finish() = 0;
    // The file the picture goes to.
    virtual QString fileName() const = 0;
};
