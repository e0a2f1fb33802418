#pragma once

#include "CaptureSource.h"
#include "SourceContext.h"

// The whole content of a window that scrolls, as one tall picture: the window under the pointer is scrolled
// step by step, by the wheel or by the user, and its pictures joined.
class ScrollingSource final : public CaptureSource
{
    Q_OBJECT

public:
    explicit ScrollingSource(const SourceContext& context);

    bool hasScreenPlace() const override { return false; }
    // Where every screenshot is asked of the desktop (through its portal), the many a capture needs are not.
    QString unavailableReason() const override;
    Taken take(const TakeOptions& options) override;

private:
    SourceContext m_context;
};
