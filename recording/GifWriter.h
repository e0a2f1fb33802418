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
    // The encoder's arguments: with the palette when the first run left one, else gathering it again.
    static QStringList arguments(const Files& files, bool withPalette);

    explicit GifWriter(Files files, QObject* parent = nullptr);
    ~GifWriter() override;

    // `log` hears every line of the encoder's output.
    void start(const QString& encoder, std::function<void(const QString&)> log);
    bool isRunning() const;
    // Ends it at once (the program ends), keeping the frames; the reason to tell.
    QString abandon();
    // The frames kept under a name the user sees; the reason to tell.
    QString keepFrames(const QString& why);

signals:
    // Empty when the GIF is whole.
    void finished(const QString& failure);

private:
    void onEncoderEnded();

    const Files m_files;
    std::unique_ptr<ProcessRunner> m_encoder;
    QString m_lastLine;
};
