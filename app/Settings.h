#pragma once

#include "support/SettingKeys.h"

#include <QString>
#include <QStringList>

// The user's choices, each read once at start and stored the moment it changes; the keys, their types and
// their defaults are those of SettingKeys.h. What a capture uses is read here, never from the windows.
class Settings
{
public:
    // Reads every value; a missing value or one of the wrong type gives the default.
    void load();

    QString language() const { return m_language; }
    QString saveFolder() const { return m_saveFolder; }
    bool recordAudio() const { return m_recordAudio; }
    bool editBeforeDelivering() const { return m_editBeforeDelivering; }
    bool keepHistory() const { return m_keepHistory; }
    int historyCount() const { return Setting::HistoryCount.clamp(m_historyCount); }
    qint64 historyBytes() const { return qint64(Setting::HistoryMegabytes.clamp(m_historyMegabytes)) << 20; }
    // Read at every capture: they are edited in the settings file.
    QStringList sensitiveWords() const;
    int scrollingHeight() const { return Setting::ScrollingHeight.clamp(m_scrollingHeight); }
    bool scrollByHand() const { return m_scrollByHand; }
    bool showPointer() const { return m_showPointer; }
    bool encoderLog() const { return m_encoderLog; }
    QString uploadDestination() const { return m_uploadDestination; }
    // A stored value that names no format is MP4.
    int recordFormat() const { return Setting::RecordFormat.allows(m_recordFormat) ? m_recordFormat : 0; }
    int gifFramesPerSecond() const { return Setting::GifFramesPerSecond.clamp(m_gifFramesPerSecond); }
    int gifWidth() const { return Setting::GifWidth.clamp(m_gifWidth); }
    // List indexes; an index outside its list selects nothing. The source is the one chosen now, which may
    // be one a restart does not reopen.
    int source() const { return m_source; }
    int target() const { return m_target; }
    int jpegQualityIndex() const { return m_jpegQuality; }
    int webpQualityIndex() const { return m_webpQuality; }
    // The qualities the indexes name: 100, 90, 80, 70 or 60, and 90 for an index that names none.
    int jpegQuality() const { return qualityOf(m_jpegQuality); }
    int webpQuality() const { return qualityOf(m_webpQuality); }
    int recognitionLanguage() const { return m_recognitionLanguage; }
    // The values of the menu groups as stored; a value that names no item of its group checks none.
    int naming() const { return m_naming; }
    int sound() const { return m_sound; }
    int recordLimit() const { return m_recordLimit; }
    // The recording limit in minutes; a stored value that names no item of the menu is no limit.
    int recordLimitMinutes() const { return Setting::RecordLimit.allows(m_recordLimit) ? m_recordLimit : 0; }

    void setLanguage(const QString& code);
    void setSaveFolder(const QString& folder);
    void setRecordAudio(bool on);
    void setEditBeforeDelivering(bool on);
    void setKeepHistory(bool on);
    void setShowPointer(bool on);
    void setEncoderLog(bool on);
    void setUploadDestination(const QString& name);
    void setRecordFormat(int format);
    // Only the sources a restart can reopen are stored; for the others full screen is.
    void setSource(int index);
    void setTarget(int index);
    void setJpegQuality(int index);
    void setWebpQuality(int index);
    void setRecognitionLanguage(int index);
    void setNaming(int value);
    void setSound(int value);
    void setRecordLimit(int minutes);

    // The captions of the quality lists, best first.
    static const QStringList& qualityCaptions();
    static int qualityOf(int index);

private:
    QString m_language;
    QString m_saveFolder;
    bool m_recordAudio = Setting::RecordAudio.fallback;
    bool m_editBeforeDelivering = Setting::EditBeforeDelivering.fallback;
    bool m_showPointer = Setting::ShowPointer.fallback;
    bool m_encoderLog = Setting::EncoderLog.fallback;
    bool m_keepHistory = Setting::KeepHistory.fallback;
    int m_historyCount = Setting::HistoryCount.fallback;
    int m_historyMegabytes = Setting::HistoryMegabytes.fallback;
    int m_scrollingHeight = Setting::ScrollingHeight.fallback;
    bool m_scrollByHand = false;
    QString m_uploadDestination;
    int m_recordFormat = Setting::RecordFormat.fallback;
    int m_gifFramesPerSecond = Setting::GifFramesPerSecond.fallback;
    int m_gifWidth = Setting::GifWidth.fallback;
    int m_source = Setting::Source.fallback;
    int m_target = Setting::Target.fallback;
    int m_jpegQuality = Setting::JpegQuality.fallback;
    int m_webpQuality = Setting::WebpQuality.fallback;
    int m_recognitionLanguage = Setting::RecognitionLanguage.fallback;
    int m_naming = Setting::Naming.fallback;
    int m_sound = Setting::Sound.fallback;
    int m_recordLimit = Setting::RecordLimit.fallback;
};
