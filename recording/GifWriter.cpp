#include "GifWriter.h"

#include "EncoderOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

GifWriter::Files GifWriter::filesFor(const QString& output)
{
    const QFileInfo gif(output);
    const QDir folder = gif.absoluteDir();
    return { folder.filePath(QLatin1Char('.') + gif.fileName() + QStringLiteral(".frames.mkv")),
        folder.filePath(QLatin1Char('.') + gif.fileName() + QStringLiteral(".palette.png")), output };
}

QStringList GifWriter::arguments(const Files& files)
{
    // Only the parts that changed are dithered again: a screen's still parts stay still, and small.
    return { QStringLiteral("-i"), files.frames, QStringLiteral("-i"), files.palette,
        QStringLiteral("-lavfi"), QStringLiteral("[0:v][1:v]paletteuse=diff_mode=rectangle"),
        QStringLiteral("-f"), QStringLiteral("gif"), QStringLiteral("-y"), files.output };
}

QString GifWriter::keepFrames(const Files& files, const QString& why)
{
    QFile::remove(files.palette);
    QString stem = files.output;
    stem.remove(QRegularExpression(QStringLiteral("\\.gif$"), QRegularExpression::CaseInsensitiveOption));
    QString kept = stem + QStringLiteral(".frames.mkv");
    for (int number = 2; QFileInfo::exists(kept) && number < 1000; ++number)
        kept = stem + QStringLiteral(".frames-%1.mkv").arg(number);
    QFile frames(files.frames);
    if (frames.size() <= 0) {
        frames.remove();
        return QStringLiteral("The GIF could not be made (%1).").arg(why);
    }
    // Where no visible name is free, the hidden one stays.
    if (QFileInfo::exists(kept) || !frames.rename(kept))
        kept = files.frames;
    return QStringLiteral("The GIF could not be made (%1); the recording is kept in %2.").arg(why, kept);
}

GifWriter::GifWriter(Files files, QObject* parent) : QObject(parent), m_files(std::move(files)) { }

GifWriter::~GifWriter() = default;

void GifWriter::start(const QString& encoder, std::function<void(const QString&)> log)
{
    // A recording that ended without its palette (cut short) has no GIF to make.
    if (QFileInfo(m_files.palette).size() <= 0) {
        emit finished(keepFrames(m_files, QStringLiteral("the recording left no palette")));
        return;
    }
    m_encoder = std::make_unique<ProcessRunner>();
    m_encoder->setLineHandler([this, log = std::move(log)](const QString& line, OutputType type) {
        const QString text = line.trimmed();
        if (type == OutputType::EntireLine && endsInSystemError(text))
            m_errorLine = text;
        else if (type == OutputType::EntireLine && !text.isEmpty()
            && text != QLatin1String("Conversion failed!") && progressTime(line).isEmpty())
            m_lastLine = text;
        if (log)
            log(line);
    });
    m_encoder->setEndHandler([this] { onEncoderEnded(); });
    m_encoder->setProgram(encoder, arguments(m_files));
    // A program that cannot start ends the run as any other end, through the end handler.
    m_encoder->start();
}

bool GifWriter::isRunning() const
{
    return m_encoder && m_encoder->isRunning();
}

QString GifWriter::abandon()
{
    if (m_encoder) {
        m_encoder->setEndHandler(nullptr);
        m_encoder->kill();
        m_encoder->waitForFinished(QDeadlineTimer(std::chrono::seconds(1)));
    }
    QFile::remove(m_files.output);
    return keepFrames(m_files, QStringLiteral("the program ended first"));
}

void GifWriter::onEncoderEnded()
{
    QFile gif(m_files.output);
    const bool whole = m_encoder->endStatus() == ProcessRunner::EndStatus::Exited
        && m_encoder->exitCode() == 0 && gif.open(QIODevice::ReadOnly) && isPlayableGif(gif);
    QString failure;
    if (whole) {
        QFile::remove(m_files.frames);
        QFile::remove(m_files.palette);
    } else {
        gif.close();
        QFile::remove(m_files.output);
        const QString why = m_encoder->endStatus() == ProcessRunner::EndStatus::StartError
            ? m_encoder->startError()
            : !m_errorLine.isEmpty() ? m_errorLine
                                     : m_lastLine;
        failure = keepFrames(m_files, why.isEmpty() ? QStringLiteral("the encoder failed") : why);
    }
    emit finished(failure);
}
