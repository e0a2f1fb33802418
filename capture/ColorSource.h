#pragma once

#include "CaptureSource.h"
#include "SourceContext.h"

#include <functional>
#include <optional>

// The colour of one pixel: the one under the pointer where the pointer can be followed, else one the user
// clicks on the frozen screen or picks with the desktop's own picker.
class ColorSource final : public CaptureSource
{
    Q_OBJECT

public:
    // `probed` gives the colour the live probe shows, when it runs: that is the colour taken.
    ColorSource(const SourceContext& context, std::function<std::optional<QRgb>()> probed);

    Taken take(const TakeOptions& options) override;

    // Six upper-case hexadecimal digits, red, green and blue, without a prefix.
    static QString codeOf(QRgb color)
    {
        return QString::asprintf("%02X%02X%02X", qRed(color), qGreen(color), qBlue(color));
    }

private:
    SourceContext m_context;
    std::function<std::optional<QRgb>()> m_probed;
};
