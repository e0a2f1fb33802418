/*
 * Declares the full-screen capture source, which reports itself as recordable and keeps its own
 * copy of the source context.
 */
#pragma once

#include "CaptureSource.h"
#include "SourceContext.h"

// The monitor under the pointer.
class MonitorSource final : public CaptureSource
{
    Q_OBJECT

public:
    explicit MonitorSource(const SourceContext& context);

    bool recordable() const override { return true; }
    Taken take(const TakeOptions& options) override;

private:
    SourceContext m_context;
};
