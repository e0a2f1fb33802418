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

} // namespace Recordings
