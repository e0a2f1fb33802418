#pragma once

#include "CaptureSource.h"
#include "SourceContext.h"

#include <QRect>

#include <optional>

// A rectangle the user drags over a frozen picture of the screen.
class DragSource final : public CaptureSource
{
    Q_OBJECT

public:
    explicit DragSource(const SourceContext& context);

    Taken take(const TakeOptions& options) override;
    // A rectangle dragged over the frozen screen; to be marked up there when the options ask for it, and then
    // `selection`, when given, is the rectangle from the start.
    static Taken fromFrozenScreen(
        const SourceContext& context, const TakeOptions& options, std::optional<QRect> selection = {});

private:
    SourceContext m_context;
};
