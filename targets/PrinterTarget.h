#pragma once

#include "Target.h"

class Platform;

// One page on the default printer, screen pixels enlarged by whole factors.
class PrinterTarget final : public Target
{
public:
    explicit PrinterTarget(Platform& platform);

    void deliver(const CaptureRequest& request, Shot& shot, Done done) override;

private:
    Platform& m_platform;
};
