#include "SmallMount.h"
#include "history/CaptureHistory.h"
#include "support/Exception.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Noise does not compress: pictures of one size give files of one size.
QImage noise(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(image.bits()), image.sizeInBytes() / 4);
    return image;
}

int modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

QStringList sourcesOf(const QList<HistoryEntry>& entries)
{
    QStringList sources;
    for (const HistoryEntry& entry : entries)
        sources << entry.source;
    return sources;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

HistoryEntry fromSource(const QString& source)
{
    HistoryEntry entry;
    entry.source = source;
    return entry;
}

void writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Truncate)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | mode));
    file.write(bytes);
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheNewestWithinLimits();
    void damagedIndexGivesTheSoundEntries();
    void unwritableFolder();
};

void TestHistory::keepsTheNewestWithinLimits()
{
    // A careless umask must not make the pictures readable to others.
    const mode_t umask = ::umask(0);
    const auto restore = qScopeGuard([umask] { ::umask(umask); });
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("state/lumetra/history"));
    CaptureHistory history(folder);
    history.setLimits(3, CaptureHistory::DefaultBytes);
    const QImage picture = noise(400, 100, 1);
    QList<HistoryEntry> added;
    for (int i = 0; i < 5; ++i)
        added << history.add(picture, {}, fromSource(QStringLiteral("s%1").arg(i)));
    QCOMPARE(sourcesOf(history.entries()), QStringList({ "s4", "s3", "s2" }));
    QVERIFY(!QFile::exists(added[0].picture) && !QFile::exists(added[1].thumbnail));
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(root.filePath(QStringLiteral("state"))), 0700);
    for (const QString& name : filesIn(folder))
        QCOMPARE(modeOf(folder + QLatin1Char('/') + name), 0600);

    // The byte cap, with captures of one size; one larger than the cap alone is not kept and drops nothing.
    const qint64 each = added.last().bytes;
    QCOMPARE(each, QFileInfo(added.last().picture).size() + QFileInfo(added.last().thumbnail).size());
    history.setLimits(50, each * 5 / 2);
    HistoryEntry upload = fromSource(QStringLiteral("s5"));
    upload.time = QDateTime(QDate(2026, 12, 14), QTime(4, 15, 2, 123), QTimeZone(3600));
    const HistoryEntry marked = history.add(picture, { { "lmTa", "marks" } }, upload);
    QCOMPARE(sourcesOf(history.entries()), QStringList({ "s5", "s4" }));
    QVERIFY(!QFile::exists(added[2].picture));
    QVERIFY(history.add(noise(800, 400, 2), {}, fromSource(QStringLiteral("huge"))).id.isEmpty());
    QCOMPARE(sourcesOf(history.entries()), QStringList({ "s5", "s4" }));
    QCOMPARE(filesIn(folder).size(), 5);

    // The marks reach the kept file, the picture is whole, the thumbnail small.
    QFile kept(marked.picture);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().contains("lmTamarks"));
    QCOMPARE(QImage(marked.picture).convertToFormat(QImage::Format_RGB32), picture);
    QCOMPARE(QImage(marked.thumbnail).size(), QSize(160, 40));
    // A long strip keeps a pixel across rather than becoming an empty, unwritable thumbnail.
    QCOMPARE(QImage(history.add(noise(2000, 3, 3), {}, {}).thumbnail).size(), QSize(160, 1));

    // A restart reads the entry back, with the address that came later and the time to the millisecond.
    QVERIFY(history.setDestination(
        marked.id, QStringLiteral("https://host/a"), QStringLiteral("https://host/d")));
    QVERIFY(!history.setDestination(QStringLiteral("20261214-031502-123-zzzz"), QStringLiteral("x")));
    const std::optional<HistoryEntry> restarted = CaptureHistory(folder).find(marked.id);
    QVERIFY(restarted);
    QCOMPARE(restarted->time, upload.time);
    QCOMPARE(restarted->destination + restarted->deletion, QStringLiteral("https://host/ahttps://host/d"));

    // A folder left open to others is made private again.
    QVERIFY(QFile::setPermissions(
        folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther));
    history.add(picture, {}, {});
    QCOMPARE(modeOf(folder), 0700);
}

void TestHistory::damagedIndexGivesTheSoundEntries()
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("history"));
    const QString index = folder + QStringLiteral("/index.json");
    CaptureHistory history(folder);
    QVERIFY(history.entries().isEmpty());
    const HistoryEntry gone = history.add(noise(20, 20, 1), {}, fromSource(QStringLiteral("gone")));
    const HistoryEntry sound = history.add(noise(20, 20, 2), {}, fromSource(QStringLiteral("sound")));
    QVERIFY(QFile::remove(gone.picture));
    // Beside the folder and in it: not the store's, whatever the index says.
    const QString outside = root.filePath(QStringLiteral("outside.png"));
    const QString notes = folder + QStringLiteral("/notes.txt");
    writeFile(outside, "keep me");
    writeFile(notes, "keep me too");

    QFile file(index);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray entries = object.value(QStringLiteral("entries")).toArray();
    QCOMPARE(entries.size(), 2);
    const QJsonObject good = entries.at(0).toObject();
    // Each named after its damage: an entry let through shows in the sources.
    const auto edited = [&good](const char* key, const QJsonValue& value) {
        QJsonObject copy = good;
        copy.insert(QStringLiteral("source"), QLatin1String(key));
        copy.insert(QLatin1String(key), value);
        return copy;
    };
    entries.prepend(edited("picture", QStringLiteral("../outside.png")));
    entries.prepend(edited("id", QStringLiteral("../outside")));
    // Another id whose entry would share, and on removal delete, the sound entry's files.
    entries.prepend(edited("id", QStringLiteral("20000101-000000-000-aaaa")));
    entries.prepend(edited("bytes", QStringLiteral("12")));
    entries.prepend(edited("time", 5));
    entries.prepend(QStringLiteral("not an entry"));
    entries.append(good);
    object.insert(QStringLiteral("entries"), entries);
    writeFile(index, QJsonDocument(object).toJson());
    QCOMPARE(sourcesOf(history.entries()), QStringList({ "sound" }));
    QVERIFY(!history.remove(gone.id));
    QVERIFY(history.remove(sound.id));
    QVERIFY(!QFile::exists(sound.picture) && !QFile::exists(sound.thumbnail));
    QVERIFY(QFile::exists(outside));

    for (const QByteArray& damaged : { QByteArray("{not json"), QByteArray("[]"),
             QByteArray("{\"entries\":{}}"), QByteArray("{\"entries\":[1,null,[]]}") }) {
        writeFile(index, damaged);
        QVERIFY(history.entries().isEmpty());
    }
    // A sound index made huge with blanks is refused unread.
    const HistoryEntry padded = history.add(noise(20, 20, 3), {}, fromSource(QStringLiteral("padded")));
    writeFile(index, QByteArray(17 << 20, ' '), QIODevice::Append);
    QVERIFY(history.entries().isEmpty());
    // clear() also takes the files an index no longer names, and nothing else.
    history.clear();
    QVERIFY(!QFile::exists(padded.picture) && !QFile::exists(gone.thumbnail));
    QCOMPARE(filesIn(folder), QStringList({ "index.json", "notes.txt" }));
    QVERIFY(QFile::exists(outside));
}

void TestHistory::unwritableFolder()
{
    QTemporaryDir root;
    // A folder deleted while the program runs comes back on the next capture.
    const QString folder = root.filePath(QStringLiteral("history"));
    CaptureHistory history(folder);
    const HistoryEntry first = history.add(noise(20, 20, 1), {}, fromSource(QStringLiteral("first")));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(!history.find(first.id));
    QVERIFY(!history.remove(first.id));
    history.clear();
    const HistoryEntry kept = history.add(noise(20, 20, 2), {}, fromSource(QStringLiteral("kept")));
    QCOMPARE(sourcesOf(history.entries()), QStringList({ "kept" }));
    QCOMPARE(modeOf(folder), 0700);

    const QStringList before = filesIn(folder);
    if (::geteuid() == 0) {
        // Root writes anywhere; a full disk still refuses it. The picture fits, its thumbnail does not.
        SmallMount disk(folder, "size=64k");
        QVERIFY(disk.mounted());
        CaptureHistory small(folder);
        small.add(noise(20, 20, 4), {}, fromSource(QStringLiteral("kept")));
        const QStringList full = filesIn(folder);
        QVERIFY_THROWS_EXCEPTION(
            Exception, small.add(noise(120, 120, 5), {}, fromSource(QStringLiteral("big"))));
        QCOMPARE(filesIn(folder), full);
        QCOMPARE(sourcesOf(small.entries()), QStringList({ "kept" }));
        QSKIP("root writes into a read-only folder");
    }
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto writable = qScopeGuard([&folder] {
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    for (const auto& change : std::initializer_list<std::function<void()>> {
             [&] { history.add(noise(20, 20, 6), {}, fromSource(QStringLiteral("refused"))); },
             [&] { history.remove(kept.id); }, [&] { history.clear(); } }) {
        try {
            change();
            QFAIL("a read-only folder was changed");
        } catch (const Exception& error) {
            QVERIFY2(
                error.message().contains(QLatin1String("Permission denied")), qPrintable(error.message()));
        }
        QCOMPARE(filesIn(folder), before);
        QCOMPARE(sourcesOf(history.entries()), QStringList({ "kept" }));
    }
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
