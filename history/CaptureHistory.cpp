#include "CaptureHistory.h"

#include "save/AtomicFile.h"
#include "save/Save.h"
#include "support/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int FormatVersion = 1;
// Far beyond what 10,000 entries take: anything larger is not the store's own index.
constexpr qint64 MaxIndexBytes = qint64(16) << 20;
constexpr int MaxEntries = 10000;
// One capture's files cannot be larger; the bound also keeps the sum of a hand-edited index from overflowing.
constexpr qint64 MaxEntryBytes = qint64(1) << 40;

// The stem of every file the store makes: the time it was kept, in UTC, and a random tail against clashes.
const QString IdPattern = QStringLiteral("[0-9]{8}-[0-9]{6}-[0-9]{3}-[0-9a-z]{4}");

bool isId(const QString& text)
{
    static const QRegularExpression id(QStringLiteral("^%1$").arg(IdPattern));
    return id.match(text).hasMatch();
}

bool isOwnFileName(const QString& name)
{
    static const QRegularExpression file(QStringLiteral("^%1(\\.thumb)?\\.png$").arg(IdPattern));
    return file.match(name).hasMatch();
}

QString pictureName(const QString& id)
{
    return id + QStringLiteral(".png");
}

QString thumbnailName(const QString& id)
{
    return id + QStringLiteral(".thumb.png");
}

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw EFileError(
        QStringLiteral("%1 \"%2\". %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

void setMode(const QString& path, mode_t mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        fail(QStringLiteral("Cannot set the permissions of"), path, errno);
}

// 0, or errno when the file is there and stays.
int unlinkFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

// A file of the store's as it made it: a link put in its place (by hand) is not followed.
bool isPlainFile(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && !file.isSymLink();
}

// A string member, empty when absent or null; false when it has another type.
bool readText(const QJsonObject& object, const QString& key, QString& text)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        text.clear();
        return true;
    }
    text = value.toString();
    return value.isString();
}

std::optional<HistoryEntry> entryOf(const QJsonValue& value, const QString& folder)
{
    const QJsonObject object = value.toObject();
    HistoryEntry entry;
    QString time, picture, thumbnail;
    if (!readText(object, QStringLiteral("id"), entry.id) || !readText(object, QStringLiteral("time"), time)
        || !readText(object, QStringLiteral("source"), entry.source)
        || !readText(object, QStringLiteral("target"), entry.target)
        || !readText(object, QStringLiteral("destination"), entry.destination)
        || !readText(object, QStringLiteral("deletion"), entry.deletion)
        || !readText(object, QStringLiteral("picture"), picture)
        || !readText(object, QStringLiteral("thumbnail"), thumbnail))
        return std::nullopt;
    // Only the names the store gives its own files: a hand-edited index must lead nowhere else.
    if (!isId(entry.id) || picture != pictureName(entry.id) || thumbnail != thumbnailName(entry.id))
        return std::nullopt;
    entry.time = QDateTime::fromString(time, Qt::ISODateWithMs).toUTC();
    entry.bytes = object.value(QStringLiteral("bytes")).toInteger(-1);
    if (!entry.time.isValid() || entry.bytes < 0 || entry.bytes > MaxEntryBytes)
        return std::nullopt;
    entry.picture = folder + QLatin1Char('/') + picture;
    entry.thumbnail = folder + QLatin1Char('/') + thumbnail;
    if (!isPlainFile(entry.picture) || !isPlainFile(entry.thumbnail))
        return std::nullopt;
    return entry;
}

QJsonObject objectOf(const HistoryEntry& entry)
{
    return QJsonObject {
        { QStringLiteral("id"), entry.id },
        { QStringLiteral("time"), entry.time.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("source"), entry.source },
        { QStringLiteral("target"), entry.target },
        { QStringLiteral("destination"), entry.destination },
        { QStringLiteral("deletion"), entry.deletion },
        // Relative, so that the folder can move (a restored home) without its index going stale.
        { QStringLiteral("picture"), pictureName(entry.id) },
        { QStringLiteral("thumbnail"), thumbnailName(entry.id) },
        { QStringLiteral("bytes"), entry.bytes },
    };
}

QImage thumbnailOf(const QImage& picture)
{
    const int side = CaptureHistory::ThumbnailSize;
    if (picture.width() <= side && picture.height() <= side)
        return picture;
    // The size is worked out first so that a long thin strip keeps one pixel across; left to itself,
    // scaled() rounds that to an empty image.
    const QSize size = picture.size().scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QString CaptureHistory::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG base folders ignore a relative value.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/lumetra/history");
}

CaptureHistory::CaptureHistory(QString folder) : m_folder(QDir::cleanPath(QDir(folder).absolutePath())) { }

void CaptureHistory::setLimits(int count, qint64 bytes)
{
    m_maxCount = std::max(count, 0);
    m_maxBytes = std::max(bytes, qint64(0));
}

QString CaptureHistory::indexPath() const
{
    return pathOf(QStringLiteral("index.json"));
}

QString CaptureHistory::pathOf(const QString& name) const
{
    return m_folder + QLatin1Char('/') + name;
}

QList<HistoryEntry> CaptureHistory::entries() const
{
    // isFile() first: a folder or a pipe under the index's name would fail or block the read.
    QFile file(indexPath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > MaxIndexBytes)
        return {};
    const QByteArray text = file.read(MaxIndexBytes + 1);
    if (text.size() > MaxIndexBytes)
        return {};
    const QJsonArray array
        = QJsonDocument::fromJson(text).object().value(QStringLiteral("entries")).toArray();
    QList<HistoryEntry> sound;
    QSet<QString> ids;
    for (qsizetype i = 0; i < array.size() && i < MaxEntries; ++i) {
        std::optional<HistoryEntry> entry = entryOf(array.at(i), m_folder);
        // A repeated id shares the first one's files: removing either would break the other.
        if (entry && !ids.contains(entry->id)) {
            ids.insert(entry->id);
            sound.append(std::move(*entry));
        }
    }
    return sound;
}

std::optional<HistoryEntry> CaptureHistory::find(const QString& id) const
{
    const QList<HistoryEntry> all = entries();
    const auto at = std::find_if(all.begin(), all.end(), [&id](const HistoryEntry& e) { return e.id == id; });
    if (at == all.end())
        return std::nullopt;
    return *at;
}

void CaptureHistory::makeFolder() const
{
    // Missing parents are made private too: ~/.local/state ought to be, and a fresh account has none yet.
    const QStringList parts = m_folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    struct stat info;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &info) != 0 && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            fail(QStringLiteral("Cannot create folder"), path, errno);
    }
    if (::stat(QFile::encodeName(m_folder).constData(), &info) != 0)
        fail(QStringLiteral("Cannot create folder"), m_folder, errno);
    if (!S_ISDIR(info.st_mode))
        fail(QStringLiteral("Cannot create folder"), m_folder, ENOTDIR);
    // Only narrowed: a folder the user made read-only stays so, and add() then reports why.
    if (info.st_mode & 077)
        setMode(m_folder, info.st_mode & 0700);
}

void CaptureHistory::writeIndex(const QList<HistoryEntry>& entries) const
{
    QJsonArray array;
    for (const HistoryEntry& entry : entries)
        array.append(objectOf(entry));
    const QJsonObject index { { QStringLiteral("version"), FormatVersion },
        { QStringLiteral("entries"), array } };
    const QByteArray text = QJsonDocument(index).toJson(QJsonDocument::Indented);
    AtomicFile file(indexPath());
    file.write(text.constData(), std::size_t(text.size()));
    file.commit();
    // The file is born with the umask's mode; the 0700 folder keeps it from others until then.
    setMode(indexPath(), 0600);
}

QString CaptureHistory::newId(const QList<HistoryEntry>& existing) const
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (;;) {
        const QString tail = QString::number(QRandomGenerator::global()->bounded(36 * 36 * 36 * 36), 36)
                                 .rightJustified(4, u'0');
        const QString id = stamp + QLatin1Char('-') + tail;
        const bool taken = std::any_of(
            existing.begin(), existing.end(), [&id](const HistoryEntry& e) { return e.id == id; });
        // Files of that name that no entry lists (an index that was lost) are not overwritten either.
        if (!taken && !QFileInfo(pathOf(pictureName(id))).exists()
            && !QFileInfo(pathOf(thumbnailName(id))).exists())
            return id;
    }
}

qint64 CaptureHistory::writeFiles(
    const QString& id, const QImage& picture, const QList<PngChunk>& chunks) const
{
    const QString picturePath = pathOf(pictureName(id));
    const QString thumbnailPath = pathOf(thumbnailName(id));
    // The files are born with the umask's mode; the 0700 folder keeps them from others until then.
    savePng(picture, picturePath, chunks);
    setMode(picturePath, 0600);
    savePng(thumbnailOf(picture), thumbnailPath);
    setMode(thumbnailPath, 0600);
    return QFileInfo(picturePath).size() + QFileInfo(thumbnailPath).size();
}

HistoryEntry CaptureHistory::add(const QImage& picture, const QList<PngChunk>& chunks, HistoryEntry entry)
{
    makeFolder();
    // Temporary files of writes cut short (a crash, a full disk) would otherwise stay unseen for good.
    AtomicFile::removeLeftovers(m_folder);
    QList<HistoryEntry> kept = entries();
    entry.time = entry.time.isValid() ? entry.time.toUTC() : QDateTime::currentDateTimeUtc();
    entry.id = newId(kept);
    entry.picture = pathOf(pictureName(entry.id));
    entry.thumbnail = pathOf(thumbnailName(entry.id));
    auto undo = qScopeGuard([picturePath = entry.picture, thumbnailPath = entry.thumbnail] {
        unlinkFile(picturePath);
        unlinkFile(thumbnailPath);
    });
    entry.bytes = writeFiles(entry.id, picture, chunks);
    // Too large to keep: it stays out, and the older captures stay rather than make room in vain.
    if (entry.bytes > m_maxBytes || m_maxCount == 0) {
        entry.id.clear();
        entry.picture.clear();
        entry.thumbnail.clear();
        return entry;
    }
    kept.prepend(entry);
    qint64 total = 0;
    for (const HistoryEntry& e : kept)
        total += e.bytes;
    QList<HistoryEntry> dropped;
    while (kept.size() > m_maxCount || total > m_maxBytes) {
        total -= kept.last().bytes;
        dropped.append(kept.takeLast());
    }
    writeIndex(kept);
    undo.dismiss();
    // Only once the index no longer names them. A file that stays is taken by clear().
    for (const HistoryEntry& old : dropped) {
        unlinkFile(old.picture);
        unlinkFile(old.thumbnail);
    }
    return entry;
}

bool CaptureHistory::setDestination(const QString& id, const QString& destination, const QString& deletion)
{
    QList<HistoryEntry> all = entries();
    for (HistoryEntry& entry : all) {
        if (entry.id == id) {
            entry.destination = destination;
            entry.deletion = deletion;
            writeIndex(all);
            return true;
        }
    }
    return false;
}

void CaptureHistory::removeFiles(const QString& id) const
{
    for (const QString& path : { pathOf(pictureName(id)), pathOf(thumbnailName(id)) }) {
        if (const int error = unlinkFile(path))
            fail(QStringLiteral("Cannot delete file"), path, error);
    }
}

bool CaptureHistory::remove(const QString& id)
{
    QList<HistoryEntry> all = entries();
    const auto at = std::find_if(all.begin(), all.end(), [&id](const HistoryEntry& e) { return e.id == id; });
    if (at == all.end())
        return false;
    all.erase(at);
    // The index first: should the files then stay, no entry names them and clear() still finds them.
    writeIndex(all);
    removeFiles(id);
    return true;
}

void CaptureHistory::clear()
{
    if (!QFileInfo(m_folder).isDir())
        return;
    writeIndex({});
    // Also the files of entries an index lost (a damaged or refused one), but nothing of another's naming.
    const QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isOwnFileName(name))
            continue;
        const QString path = pathOf(name);
        if (const int error = unlinkFile(path))
            fail(QStringLiteral("Cannot delete file"), path, error);
    }
}
