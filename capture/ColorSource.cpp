/*
 * Takes one pixel's colour by one of three routes, chosen by what the screen source supports: the
 * live probe or the pixel under the pointer, the desktop's own picker, or a click on a frozen
 * screen.
 */
#include "ColorSource.h"

#include "OutputDragSelector.h"
#include "ScreenCapture.h"

ColorSource::ColorSource(const SourceContext& context, std::function<std::optional<QRgb>()> probed)
    : CaptureSource(SourceIndex::ColorPicker, QStringLiteral("colour"), QStringLiteral("색상 추출"))
    , m_context(context)
    , m_probed(std::move(probed))
{ }

Taken ColorSource::take(const TakeOptions& options)
{
    ScreenSource& screen = m_context.engine.screen();
    Taken taken(Taken::Kind::Colour);
    std::optional<QRgb> color;
    // Here the shutter runs before anything is read; on the other routes it runs only after the
    // user has picked, so a cancel never fires it.
    if (screen.followsPointer()) {
        options.shutter();
        color = m_probed ? m_probed() : std::nullopt;
        // Without a probe value, the pixel at the cursor is read; getting no colour at all is an
        // error, not a cancel.
        if (!color)
            color = screen.pixel(screen.cursorPos());
        if (!color)
            throw ECaptureError(m_context.engine.unreadable());
    } else if (ColorPicker* picker = screen.colorPicker()) {
        const DesktopAnswer<QRgb> picked = picker->pickColor();
        if (picked.status == DesktopAnswer<QRgb>::Status::Refused)
            throw ECaptureError(picked.reason);
        if (picked.status == DesktopAnswer<QRgb>::Status::Cancelled)
            return Taken();
        options.shutter();
        color = picked.value;
    } else {
        color = OutputDragSelector(screen).pickColor();
        if (!color)
            return Taken();
        options.shutter();
    }
    taken.colour = *color;
    return taken;
}
