/*
 * Takes a picture by letting the user drag a rectangle over a frozen screen, with optional mark-up
 * there. When the window system spans monitors, one DragSelector overlay covers the whole virtual
 * screen; otherwise an OutputDragSelector opens one window per monitor. Both selectors write into
 * the same fields of the Taken, so the result is checked the same way afterwards.
 */
#include "DragSource.h"

#include "DragSelector.h"
#include "OutputDragSelector.h"
#include "ScreenCapture.h"
#include "editor/MarkupFile.h"
#include "platform/WindowSystem.h"

DragSource::DragSource(const SourceContext& context)
    : CaptureSource(SourceIndex::DragRegion, QStringLiteral("drag"), QStringLiteral("드래그영역 캡쳐"))
    , m_context(context)
{ }

Taken DragSource::take(const TakeOptions& options)
{
    return fromFrozenScreen(m_context, options);
}

Taken DragSource::fromFrozenScreen(
    const SourceContext& context, const TakeOptions& options, std::optional<QRect> selection)
{
    Taken taken(Taken::Kind::Picture);
    ScreenSource& screen = context.engine.screen();
    bool read = false;
    if (context.windows.spansMonitors()) {
        // Frees itself when it closes.
        auto drag = new DragSelector(screen, context.windows, context.owner);
        drag->bindSelection(taken.shot.bitmap, taken.shot.rect);
        if (options.markUp)
            drag->enableMarkUp({ options.confirmDiscard, &taken.toClipboard, &taken.shot.markup,
                options.textTools, selection });
        read = drag->runSelection();
    } else {
        OutputDragSelector selector(screen);
        selector.bindSelection(taken.shot.bitmap, taken.shot.rect);
        if (options.markUp)
            selector.enableMarkUp({ options.confirmDiscard, &taken.toClipboard, &taken.shot.markup,
                options.textTools, selection });
        read = selector.runSelection();
    }
    // Only an unreadable screen throws. A cancel leaves the bitmap that bindSelection emptied, so
    // it gives an empty Taken, and the shutter is not played.
    if (!read)
        throw ECaptureError(context.engine.unreadable());
    if (taken.shot.bitmap.isNull())
        return Taken();
    options.shutter();
    taken.markedUp = options.markUp;
    taken.shot.markupChunkType = MarkupFile::ChunkType;
    return taken;
}
