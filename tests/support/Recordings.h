#pragma once

// Judging the videos a recording writes: whether the encoder is still at work on one, and a frame of it.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace Recordings {

// How many processes name the file as one of their arguments (the encoder, its watcher).
inline int processesNaming(const QString& file)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    return int(std::count_if(entries.cbegin(), entries.cend(), [&file](const QString& pid) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return pid.toInt() > 0 && commandLine.open(QIODevice::ReadOnly)
            && commandLine.readAll().split('\0').contains(file.toUtf8());
    }));
}

inline bool beingWritten(const QString& file)
{
    return processesNaming(file) > 0;
}

// The video's picture one second in, through the encoder; null when there is none.
inline QImage frameAtOneSecond(const QString& file)
{
    QProcess decoder;
    decoder.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QStringLiteral("1"),
            QStringLiteral("-i"), file, QStringLiteral("-frames:v"), QStringLiteral("1"),
            QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-vcodec"),
            QStringLiteral("png"), QStringLiteral("-") });
    decoder.waitForFinished(20000);
    return QImage::fromData(decoder.readAllStandardOutput(), "PNG");
}

// What ffprobe says of a video's container and first video stream.
struct Probe
{
    QString container;
    QSize size;
    double framesPerSecond = 0;
};

inline Probe probe(const QString& file)
{
    QProcess prober;
    prober.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
            QStringLiteral("format=format_name:stream=width,height,avg_frame_rate"), QStringLiteral("-of"),
            QStringLiteral("default=noprint_wrappers=1"), file });
    prober.waitForFinished(20000);
    Probe probe;
    for (const QString& line : QString::fromLatin1(prober.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("format_name=")))
            probe.container = value;
        else if (line.startsWith(QLatin1String("width=")))
            probe.size.setWidth(value.toInt());
        else if (line.startsWith(QLatin1String("height=")))
            probe.size.setHeight(value.toInt());
        else if (line.startsWith(QLatin1String("avg_frame_rate="))
            && value.section(QLatin1Char('/'), 1).toDouble() > 0)
            probe.framesPerSecond = value.section(QLatin1Char('/'), 0, 0).toDouble()
                / value.section(QLatin1Char('/'), 1).toDouble();
    }
    return probe;
}

// The mean difference of two pictures' channels, 0 to 255; 255 when their sizes differ.
inline double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace Recordings
