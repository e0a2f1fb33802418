#pragma once

#include "SettingKeys.h"

#include <QString>
#include <memory>

class QSettings;

// The settings store of the current user. One short-lived instance per read pass or per write; reads
// give the default for a missing value or one of the wrong type, writes swallow their errors.
class SettingsStore
{
public:
    // `path` is the store below the user's configuration folder, as "Maker\Product".
    explicit SettingsStore(const QString& path = QStringLiteral("Brenholt\\Lumetra"));
    virtual ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int readInteger(const QString& name, int defaultValue);
    bool readBoolean(const QString& name, bool defaultValue);
    QString readString(const QString& name, const QString& defaultValue);
    int writeInteger(const QString& name, int value);
    bool writeBoolean(const QString& name, bool value);
    QString writeString(const QString& name, const QString& value);

    // The same through the keys of SettingKeys.h, each with its own type and default.
    bool read(const Setting::Key<bool>& key) { return readBoolean(QLatin1String(key.name), key.fallback); }
    int read(const Setting::Key<int>& key) { return readInteger(QLatin1String(key.name), key.fallback); }
    int read(const Setting::Choice& key) { return readInteger(QLatin1String(key.name), key.fallback); }
    int read(const Setting::Bounded& key) { return readInteger(QLatin1String(key.name), key.fallback); }
    QString read(const Setting::Text& key, const QString& fallback = {})
    {
        return readString(QLatin1String(key.name), fallback);
    }
    int read(const Setting::Coordinate& key, int fallback)
    {
        return readInteger(QLatin1String(key.name), fallback);
    }
    void write(const Setting::Key<bool>& key, bool value) { writeBoolean(QLatin1String(key.name), value); }
    void write(const Setting::Key<int>& key, int value) { writeInteger(QLatin1String(key.name), value); }
    void write(const Setting::Choice& key, int value) { writeInteger(QLatin1String(key.name), value); }
    void write(const Setting::Bounded& key, int value) { writeInteger(QLatin1String(key.name), value); }
    void write(const Setting::Text& key, const QString& value)
    {
        writeString(QLatin1String(key.name), value);
    }
    void write(const Setting::Coordinate& key, int value) { writeInteger(QLatin1String(key.name), value); }

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_written = false;
};
