#pragma once

#include "CaptureSource.h"
#include "SourceContext.h"

// A rectangle the user drags over a frozen picture of the screen.
class DragSource final : public CaptureSource
{
    Q_OBJECT

public:
    explicit DragSource(const SourceContext& context);

    Taken take(const TakeOptions& options) override;

private:
    SourceContext m_context;
};
