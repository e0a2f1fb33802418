#pragma once

#include "Target.h"

// MP4: a capture command starts a recording of the full screen or the region frame, the next one stops it.
// It can run where the encoder ffmpeg is found beside the program or on PATH.
class RecordingTarget final : public Target
{
public:
    RecordingTarget();

    bool records() const override { return true; }
    bool writesFile() const override { return true; }
    std::optional<Unavailable> problem() const override;
    // Never handed a picture: the recording reads the screen itself.
    void deliver(const CaptureRequest&, Shot&, Done done) override { done({}); }
};
