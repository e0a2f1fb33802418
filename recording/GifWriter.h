#pragma once

#include "ProcessRunner.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The second run of a GIF recording: the frames kept during the recording, with the palette gathered from
// them meanwhile, made into the GIF. Both go once the GIF is whole; when it cannot be made, the frames stay,
// under a name the user sees beside where the GIF was to be, and the failure says where.
class GifWriter final : public QObject
{
    Q_OBJECT

public:
    struct Files
    {
        QString frames;
        QString palette;
        QString output;
    };
    // The hidden files of the recording that is to become `output`, beside it.
    static Files filesFor(const QString& output);
    static QStringList arguments(const Files& files);
    // Keeps the frames under a name the user sees (never over another file) and removes the rest; what the
    // user is told, `why` first.
    static QString keepFrames(const Files& files, const QString& why);

    explicit GifWriter(Files files, QObject* parent = nullptr);
    ~GifWriter() override;

    // `log` hears every line of the encoder's output. Without a palette the frames are kept at once.
    void start(const QString& encoder, std::function<void(const QString&)> log);
    bool isRunning() const;
    // Ends it at once (the program ends), keeping the frames; the reason to tell.
    QString abandon();

signals:
    // Empty when the GIF is whole.
    void finished(const QString& failure);

private:
    void onEncoderEnded();

    const Files m_files;
    std::unique_ptr<ProcessRunner> m_encoder;
    QString m_lastLine;
    QString m_errorLine;
};
