#include "RecordingTarget.h"

#include "recording/ScreenRecorder.h"

RecordingTarget::RecordingTarget() : Target(QStringLiteral("mp4"), QStringLiteral("MP4(동영상)")) { }

std::optional<Unavailable> RecordingTarget::problem() const
{
    if (!ScreenRecorder::findEncoder().isEmpty())
        return std::nullopt;
    // The list goes back to PNG before the message, so that the window behind it shows what is chosen.
    return Unavailable { FileNotFoundText(QStringLiteral("ffmpeg")), QStringLiteral("ffmpegnotfound"), true };
}
