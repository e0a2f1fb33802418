/*
 * Lists the still-image file types, each a name with its filename patterns, in a static list built
 * on the first call and returned by reference.
 */
#include "StillFileTypes.h"

const QList<FileType>& stillFileTypes()
{
    static const QList<FileType> types {
        { QStringLiteral("PNG"), { QStringLiteral("*.png") } },
        { QStringLiteral("JPG"), { QStringLiteral("*.jpg"), QStringLiteral("*.jpeg") } },
        { QStringLiteral("GIF"), { QStringLiteral("*.gif") } },
        { QStringLiteral("BMP"), { QStringLiteral("*.bmp") } },
        { QStringLiteral("WebP"), { QStringLiteral("*.webp") } },
    };
    return types;
}
