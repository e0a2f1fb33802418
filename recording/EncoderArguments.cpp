// The encoder's command line for each format.

#include "ScreenRecorder.h"

namespace {

QStringList limitArguments(const EncoderInput& input)
{
    if (input.limitMinutes <= 0)
        return {};
    return { QStringLiteral("-t"), QString::number(input.limitMinutes * 60) };
}

QStringList inputArguments(const EncoderInput& input, bool sound, int framesPerSecond)
{
    QStringList arguments { QStringLiteral("-rtbufsize"), QStringLiteral("150M") };
    if (sound)
        arguments << QStringLiteral("-f") << QStringLiteral("pulse") << QStringLiteral("-i")
                  << input.audioSource;
    // A GIF's two outputs end together when the frames read end at the limit.
    if (input.format == RecordingFormat::Gif)
        arguments << limitArguments(input);
    if (input.frameSize.isEmpty())
        return arguments << input.grabInput;
    // Through /dev/fd rather than "pipe:": the encoder reads "q" from its input only when no input of its
    // own is a pipe by that name.
    return arguments << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
                     << QStringLiteral("bgr0") << QStringLiteral("-video_size")
                     << QStringLiteral("%1x%2").arg(input.frameSize.width()).arg(input.frameSize.height())
                     << QStringLiteral("-framerate") << QString::number(framesPerSecond)
                     << QStringLiteral("-i") << QStringLiteral("/dev/fd/%1").arg(input.frameDescriptor);
}

// The codecs of MP4 and WebM take only even sides.
QStringList evenSizeArguments()
{
    return { QStringLiteral("-vf"), QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2") };
}

QStringList mp4Arguments(const EncoderInput& input, bool sound, int framesPerSecond)
{
    QStringList arguments;
    if (sound)
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-ac")
                  << QStringLiteral("2") << QStringLiteral("-b:a") << QStringLiteral("128k");
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("ultrafast") << QStringLiteral("-r") << QString::number(framesPerSecond)
              << QStringLiteral("-tune") << QStringLiteral("zerolatency") << QStringLiteral("-crf")
              << QStringLiteral("25") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    arguments << limitArguments(input) << evenSizeArguments();
    // A fragment a second, each written out whole: a full disk, a killed encoder or a crash of this
    // program leaves a file that plays up to its last second.
    arguments << QStringLiteral("-movflags") << QStringLiteral("+frag_keyframe+empty_moov+default_base_moof")
              << QStringLiteral("-frag_duration") << QStringLiteral("1000000")
              << QStringLiteral("-flush_packets") << QStringLiteral("1");
    return arguments << QStringLiteral("-y") << input.output;
}

QStringList webmArguments(const EncoderInput& input, bool sound, int framesPerSecond)
{
    QStringList arguments;
    if (sound)
        arguments << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-b:a")
                  << QStringLiteral("96k");
    // VP9 at its real-time speed: every browser plays it, and it keeps up with the screen on two cores.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libvpx-vp9") << QStringLiteral("-deadline")
              << QStringLiteral("realtime") << QStringLiteral("-cpu-used") << QStringLiteral("8")
              << QStringLiteral("-row-mt") << QStringLiteral("1") << QStringLiteral("-b:v")
              << QStringLiteral("0") << QStringLiteral("-crf") << QStringLiteral("36") << QStringLiteral("-r")
              << QString::number(framesPerSecond) << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    arguments << limitArguments(input) << evenSizeArguments();
    // A cluster a second, written out at once: a killed encoder leaves a file that plays up to there.
    arguments << QStringLiteral("-f") << QStringLiteral("webm") << QStringLiteral("-cluster_time_limit")
              << QStringLiteral("1000") << QStringLiteral("-flush_packets") << QStringLiteral("1");
    return arguments << QStringLiteral("-y") << input.output;
}

QStringList gifFramesArguments(const EncoderInput& input)
{
    // The frames at the GIF's rate and width, kept without loss (H.264 in RGB at quantiser 0: fast both
    // ways, and small for a screen that changes in parts) so that the GIF is made from exactly what the
    // palette was gathered from; the palette comes out when the frames end.
    const QString graph = QStringLiteral(
        "[0:v]fps=%1,scale=w='min(iw,%2)':h=-2:flags=area,split[frames][stats];[stats]palettegen[palette]")
                              .arg(input.gifFramesPerSecond)
                              .arg(input.gifWidth);
    QStringList arguments { QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"),
        QStringLiteral("[frames]"), QStringLiteral("-c:v") };
    if (input.gifFramesInH264)
        arguments << QStringLiteral("libx264rgb") << QStringLiteral("-qp") << QStringLiteral("0")
                  << QStringLiteral("-preset") << QStringLiteral("ultrafast");
    else
        arguments << QStringLiteral("ffv1");
    return arguments << QStringLiteral("-f") << QStringLiteral("matroska") << QStringLiteral("-y")
                     << input.gifFrames << QStringLiteral("-map") << QStringLiteral("[palette]")
                     << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-update")
                     << QStringLiteral("1") << QStringLiteral("-y") << input.gifPalette;
}

} // namespace

QString extensionOf(RecordingFormat format)
{
    switch (format) {
    case RecordingFormat::Gif:
        return QStringLiteral("gif");
    case RecordingFormat::Webm:
        return QStringLiteral("webm");
    case RecordingFormat::Mp4:
        break;
    }
    return QStringLiteral("mp4");
}

QStringList ScreenRecorder::encoderArguments(const EncoderInput& input)
{
    const bool sound = !input.audioSource.isEmpty() && input.format != RecordingFormat::Gif;
    // A GIF's frames come at its own rate.
    const int rate = input.format == RecordingFormat::Gif ? input.gifFramesPerSecond : FramesPerSecond;
    const QStringList inputs = inputArguments(input, sound, rate);
    switch (input.format) {
    case RecordingFormat::Gif:
        return inputs + gifFramesArguments(input);
    case RecordingFormat::Webm:
        return inputs + webmArguments(input, sound, FramesPerSecond);
    case RecordingFormat::Mp4:
        break;
    }
    return inputs + mp4Arguments(input, sound, FramesPerSecond);
}
