#include "Save.h"
#include "PngEncoder.h"
#include "platform/Clipboard.h"

bool copyBitmapToClipboard(Clipboard& clipboard, const QImage& bitmap)
{
    QByteArray png;
    encodePng(bitmap, [&png](const void* data, std::size_t size) {
        png.append(static_cast<const char*>(data), qsizetype(size));
    });
    // The clipboard keeps these bytes until another program takes it over: not the growth room as well.
    png.squeeze();
    return clipboard.setPng(png);
}

bool copyTextToClipboard(Clipboard& clipboard, const QString& text)
{
    return clipboard.setText(text);
}
