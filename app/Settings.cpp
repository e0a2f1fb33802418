#include "Settings.h"

#include "capture/SourceIndex.h"
#include "support/SettingsStore.h"
#include "support/Translation.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

template <typename Key, typename T> void store(const Key& key, T value)
{
    SettingsStore().write(key, value);
}

// Where captures go until the user picks a folder: the desktop, or the home folder on systems without one.
QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

} // namespace

const QStringList& Settings::qualityCaptions()
{
    static const QStringList captions = { QStringLiteral("100"), QStringLiteral("90"), QStringLiteral("80"),
        QStringLiteral("70"), QStringLiteral("60") };
    return captions;
}

int Settings::qualityOf(int index)
{
    return index >= 0 && index < qualityCaptions().size() ? qualityCaptions()[index].toInt() : 90;
}

QStringList Settings::sensitiveWords() const
{
    const QString listed = SettingsStore().read(Setting::SensitiveWords);
    QStringList words;
    for (const QString& word : listed.split(QRegularExpression(QStringLiteral("[,\\n]"))))
        if (!word.trimmed().isEmpty())
            words.append(word.trimmed());
    return words;
}

void Settings::load()
{
    SettingsStore config;
    // A stored code in another letter case or outside the seven runs as English, unchanged in the store.
    m_language = config.read(Setting::Language, defaultLanguage());
    if (!SupportedLanguages.contains(m_language))
        m_language = QStringLiteral("en");
    m_saveFolder = config.read(Setting::SaveFolder, desktopFolder());
    m_recordAudio = config.read(Setting::RecordAudio);
    m_editBeforeDelivering = config.read(Setting::EditBeforeDelivering);
    m_showPointer = config.read(Setting::ShowPointer);
    m_encoderLog = config.read(Setting::EncoderLog);
    m_keepHistory = config.read(Setting::KeepHistory);
    m_historyCount = config.read(Setting::HistoryCount);
    m_historyMegabytes = config.read(Setting::HistoryMegabytes);
    m_scrollingHeight = config.read(Setting::ScrollingHeight);
    m_scrollByHand = config.read(Setting::ScrollByHand);
    m_uploadDestination = config.read(Setting::UploadDestination);
    m_recordFormat = config.read(Setting::RecordFormat);
    m_gifFramesPerSecond = config.read(Setting::GifFramesPerSecond);
    m_gifWidth = config.read(Setting::GifWidth);
    m_source = config.read(Setting::Source);
    m_target = config.read(Setting::Target);
    m_jpegQuality = config.read(Setting::JpegQuality);
    m_webpQuality = config.read(Setting::WebpQuality);
    m_recognitionLanguage = config.read(Setting::RecognitionLanguage);
    m_naming = config.read(Setting::Naming);
    m_sound = config.read(Setting::Sound);
    m_recordLimit = config.read(Setting::RecordLimit);
}

void Settings::setLanguage(const QString& code)
{
    store(Setting::Language, m_language = code);
}

void Settings::setSaveFolder(const QString& folder)
{
    store(Setting::SaveFolder, m_saveFolder = folder);
}

void Settings::setEditBeforeDelivering(bool on)
{
    store(Setting::EditBeforeDelivering, m_editBeforeDelivering = on);
}

void Settings::setRecordAudio(bool on)
{
    store(Setting::RecordAudio, m_recordAudio = on);
}

void Settings::setShowPointer(bool on)
{
    store(Setting::ShowPointer, m_showPointer = on);
}

void Settings::setEncoderLog(bool on)
{
    store(Setting::EncoderLog, m_encoderLog = on);
}

void Settings::setUploadDestination(const QString& name)
{
    store(Setting::UploadDestination, m_uploadDestination = name);
}

void Settings::setRecordFormat(int format)
{
    store(Setting::RecordFormat, m_recordFormat = format);
}

void Settings::setKeepHistory(bool on)
{
    store(Setting::KeepHistory, m_keepHistory = on);
}

void Settings::setSource(int index)
{
    m_source = index;
    // A window under the pointer, a web page or the colour picker would open unasked at the next start.
    store(Setting::Source,
        index >= SourceIndex::FullScreen && index <= SourceIndex::ActiveWindow ? index
                                                                               : SourceIndex::FullScreen);
}

void Settings::setTarget(int index)
{
    store(Setting::Target, m_target = index);
}

void Settings::setJpegQuality(int index)
{
    store(Setting::JpegQuality, m_jpegQuality = index);
}

void Settings::setWebpQuality(int index)
{
    store(Setting::WebpQuality, m_webpQuality = index);
}

void Settings::setRecognitionLanguage(int index)
{
    store(Setting::RecognitionLanguage, m_recognitionLanguage = index);
}

void Settings::setNaming(int value)
{
    store(Setting::Naming, m_naming = value);
}

void Settings::setSound(int value)
{
    store(Setting::Sound, m_sound = value);
}

void Settings::setRecordLimit(int minutes)
{
    store(Setting::RecordLimit, m_recordLimit = minutes);
}
