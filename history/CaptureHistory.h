#pragma once

#include "save/PngEncoder.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

// One capture kept in the history.
struct HistoryEntry
{
    QString id; // unique, e.g. "20261214-031502-123-ab12"; also the stem of its files
    QDateTime time; // when it was taken (stored in UTC, ISO 8601 with milliseconds)
    QString source; // the source's command name: "drag", "monitor", "window", "file", ...
    QString target; // the target's command name: "png", "upload", "clipboard", ...
    QString destination; // where it went: a file path or an uploaded address; empty for clipboard, printer...
    QString deletion; // an upload's deletion address, when the host gave one
    QString picture; // absolute path of the kept picture (PNG)
    QString thumbnail; // absolute path of its thumbnail (PNG, at most 160 px on its longer side)
    qint64 bytes = 0; // the two files' size on disk
};

// The recent captures, kept in a folder private to the user: each one's picture and thumbnail, and one
// index (index.json) that lists them newest first. The index is read afresh on every call and replaced in
// one step on every change, so another process may read it while this one writes. Only files of the
// store's own naming ("<id>.png", "<id>.thumb.png") are ever opened or removed, whatever the index says.
class CaptureHistory
{
public:
    static constexpr int DefaultCount = 50;
    static constexpr qint64 DefaultBytes = qint64(500) << 20;
    static constexpr int ThumbnailSize = 160;
    // $XDG_STATE_HOME/lumetra/history, or ~/.local/state/lumetra/history when XDG_STATE_HOME is unset or
    // not absolute.
    static QString defaultFolder();

    explicit CaptureHistory(QString folder = defaultFolder());
    // At most `count` entries whose files take at most `bytes`; applied on the next add().
    void setLimits(int count, qint64 bytes);
    const QString& folder() const { return m_folder; }

    // Newest first. Never throws: an index that is missing, not JSON, hand-edited with wrong types, or
    // naming files that are gone or outside the folder gives the entries that are sound (the others are
    // left out).
    QList<HistoryEntry> entries() const;
    std::optional<HistoryEntry> find(const QString& id) const;

    // Keeps a capture: writes `picture` as PNG with `chunks`, a thumbnail, and the entry (id, picture,
    // thumbnail and bytes filled in here; an invalid time becomes now), then drops the oldest entries until
    // the limits hold. Returns the entry as kept; its id is empty when the capture alone is larger than the
    // byte limit (or the count limit is 0), and then nothing was kept and nothing dropped. Throws Exception
    // when the picture is empty or the folder cannot be written; then no new file is left and the index is
    // as it was.
    HistoryEntry add(const QImage& picture, const QList<PngChunk>& chunks, HistoryEntry entry);
    // Records where an entry went once the target knows (an upload's address arrives later). False when
    // there is no such entry; throws EFileError when the index cannot be written.
    bool setDestination(const QString& id, const QString& destination, const QString& deletion = {});
    // Removes the entry and its two files. False when there is no such entry; throws EFileError (with the
    // system's reason) when the folder cannot be written.
    bool remove(const QString& id);
    // Removes every entry and every file of the store's naming in the folder, also those no entry names any
    // more; nothing else. Throws EFileError when the folder cannot be written.
    void clear();

private:
    QString indexPath() const;
    QString pathOf(const QString& name) const;
    // Creates the folder (and its parents) with mode 0700, or narrows an existing folder's mode to it.
    void makeFolder() const;
    void writeIndex(const QList<HistoryEntry>& entries) const;
    // Writes the picture and its thumbnail under `id`; returns their size. The caller removes them on
    // failure.
    qint64 writeFiles(const QString& id, const QImage& picture, const QList<PngChunk>& chunks) const;
    // A new id from the current time, clashing with no entry and no file in the folder.
    QString newId(const QList<HistoryEntry>& existing) const;
    void removeFiles(const QString& id) const;

    QString m_folder;
    int m_maxCount = DefaultCount;
    qint64 m_maxBytes = DefaultBytes;
};
