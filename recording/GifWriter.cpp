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

QStringList GifWriter::arguments(const Files& files, bool withPalette)
{
    QStringList arguments { QStringLiteral("-i"), files.frames };
    if (withPalette)
        arguments << QStringLiteral("-i") << files.palette << QStringLiteral("-lavfi")
                  << QStringLiteral("[0:v][1:v]paletteuse");
    else
        arguments << QStringLiteral("-lavfi")
                  << QStringLiteral("[0:v]split[frames][stats];[stats]palettegen[palette];"
                                    "[frames][palette]paletteuse");
    return arguments << QStringLiteral("-f") << QStringLiteral("gif") << QStringLiteral("-y") << files.output;
}

GifWriter::GifWriter(Files files, QObject* parent) : QObject(parent), m_files(std::move(files)) { }

GifWriter::~GifWriter() = default;

void GifWriter::start(const QString& encoder, std::function<void(const QString&)> log)
{
    const bool withPalette = QFileInfo(m_files.palette).size() > 0;
    m_encoder = std::make_unique<ProcessRunner>();
    m_encoder->setLineHandler([this, log = std::move(log)](const QString& line, OutputType type) {
        if (type == OutputType::EntireLine && !line.trimmed().isEmpty()
            && line.trimmed() != QLatin1String("Conversion failed!") && progressTime(line).isEmpty())
            m_lastLine = line.trimmed();
        if (log)
            log(line);
    });
    m_encoder->setEndHandler([this] { onEncoderEnded(); });
    m_encoder->setProgram(encoder, arguments(m_files, withPalette));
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
    return keepFrames(QStringLiteral("the program ended first"));
}

QString GifWriter::keepFrames(const QString& why)
{
    QFile::remove(m_files.palette);
    QString kept = m_files.output;
    kept.replace(
        QRegularExpression(QStringLiteral("\\.gif$"), QRegularExpression::CaseInsensitiveOption), QString());
    kept += QStringLiteral(".frames.mkv");
    QFile::remove(kept);
    if (!QFile::rename(m_files.frames, kept))
        kept = m_files.frames;
    return QStringLiteral("The GIF could not be made (%1); the recording is kept in %2.").arg(why, kept);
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
            : m_lastLine;
        failure = keepFrames(why.isEmpty() ? QStringLiteral("the encoder failed") : why);
    }
    emit finished(failure);
}
