#include "UploaderList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>

#include <mutex>
#include <tuple>

#include <sys/stat.h>

namespace {

const QString ListKey = QStringLiteral("uploaders");

// The list as stored; empty with `error` set when the file exists but is damaged.
std::optional<QJsonArray> readStored(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return QJsonArray();
    const QJsonDocument document
        = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    if (!document.isObject() || !document.object().value(ListKey).isArray()) {
        if (error)
            *error
                = QStringLiteral("The list of upload destinations in %1 cannot be read; it is left as it is.")
                      .arg(file.fileName());
        return std::nullopt;
    }
    return document.object().value(ListKey).toArray();
}

QString writeStored(const QJsonArray& list)
{
    const QString path = UploaderList::filePath();
    QSaveFile file(path);
    // Readable by the user alone before a single key is in it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    file.write(QJsonDocument(QJsonObject { { ListKey, list } }).toJson());
    if (!file.commit())
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    return {};
}

qsizetype indexOf(const QJsonArray& list, const QString& name)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).toObject().value(QStringLiteral("Name")).toString() == name)
            return i;
    return -1;
}

class ListLock
{
public:
    ListLock() : m_lock(UploaderList::filePath() + QStringLiteral(".lock"))
    {
        QDir().mkpath(QFileInfo(UploaderList::filePath()).absolutePath());
        m_locked = m_lock.tryLock(5000);
    }
    bool locked() const { return m_locked; }

private:
    QLockFile m_lock;
    bool m_locked = false;
};

} // namespace

namespace UploaderList {

QString filePath()
{
    const QSettings settings(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brenholt"), QStringLiteral("Lumetra"));
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/Lumetra-uploaders.json");
}

QList<CustomUploader> read(QString* error)
{
    // The list is asked for at every capture and every choice of target: it is read and checked again only
    // when its file has changed. Every write replaces the file, so its inode changes with its content.
    struct Cache
    {
        QString path;
        std::optional<std::tuple<ino_t, qint64, qint64, off_t>> stamp;
        QList<CustomUploader> uploaders;
        QString error;
    };
    static Cache cache;
    static std::mutex guard;
    const std::lock_guard lock(guard);
    const QString path = filePath();
    struct stat status
    { };
    const QByteArray encoded = QFile::encodeName(path);
    const auto stamp = ::stat(encoded.constData(), &status) == 0 ? std::optional(std::tuple(status.st_ino,
                           qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec), status.st_size))
                                                                 : std::nullopt;
    // A missing file is remembered as such too: most users never add an uploader.
    if (path != cache.path || stamp != cache.stamp) {
        cache = Cache { path, stamp, {}, {} };
        if (const auto stored = readStored(path, &cache.error)) {
            for (const QJsonValue& entry : *stored) {
                // One the program can no longer read stays in the file but is not offered.
                if (auto uploader = readUploader(entry.toObject(), nullptr))
                    cache.uploaders.append(std::move(*uploader));
            }
        }
    }
    if (error && !cache.error.isEmpty())
        *error = cache.error;
    return cache.uploaders;
}

std::optional<CustomUploader> named(const QString& name)
{
    for (CustomUploader& uploader : read())
        if (uploader.name == name)
            return std::move(uploader);
    return std::nullopt;
}

QStringList names()
{
    QStringList names;
    for (const CustomUploader& uploader : read())
        names.append(uploader.name);
    return names;
}

QString import(const QByteArray& file, QString* name, bool* replaced)
{
    QString error;
    const auto uploader = readUploader(file, &error);
    if (!uploader)
        return error;
    if (uploader->name.isEmpty())
        return QStringLiteral("The uploader has no name and its address no host.");
    const ListLock lock;
    if (!lock.locked())
        return QStringLiteral("The list of upload destinations is being changed by another program.");
    auto list = readStored(filePath(), &error);
    if (!list)
        return error;
    const qsizetype existing = indexOf(*list, uploader->name);
    if (existing < 0 && list->size() >= MostUploaders)
        return QStringLiteral("There are %1 upload destinations already; remove one before adding another.")
            .arg(MostUploaders);
    if (existing >= 0)
        (*list)[existing] = uploader->source;
    else
        list->append(uploader->source);
    error = writeStored(*list);
    if (error.isEmpty()) {
        *name = uploader->name;
        *replaced = existing >= 0;
    }
    return error;
}

bool remove(const QString& name, QString* error)
{
    const ListLock lock;
    if (!lock.locked()) {
        *error = QStringLiteral("The list of upload destinations is being changed by another program.");
        return false;
    }
    auto list = readStored(filePath(), error);
    if (!list)
        return false;
    const qsizetype existing = indexOf(*list, name);
    if (existing < 0)
        return false;
    list->removeAt(existing);
    *error = writeStored(*list);
    return error->isEmpty();
}

} // namespace UploaderList
