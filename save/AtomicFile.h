#pragma once

#include <QString>
#include <cstddef>
#include <functional>

// Writes a file unseen in the target's folder and gives it its name on commit, so that a write that fails
// halfway never leaves a truncated file that looks like a good image. Where the file system allows, the file
// has no name at all until then: a process that dies mid-write (killed, or ended by a display that went
// away) leaves nothing behind. Elsewhere it has a hidden temporary name, which removeLeftovers() knows.
// Every failure throws EFileError naming the target file with the system's reason.
class AtomicFile
{
public:
    explicit AtomicFile(const QString& fileName);
    // Removes the temporary file unless committed.
    ~AtomicFile();
    // Removes from `folder` the temporary files of writes that never finished (of this naming only, and
    // only those untouched for ten minutes); returns how many.
    static int removeLeftovers(const QString& folder);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const void* data, std::size_t size);
    // Overwrites bytes written before, at `offset` from the start.
    void writeAt(std::size_t offset, const void* data, std::size_t size);
    // Closes the file and gives it its final name, replacing an existing file.
    void commit();

private:
    [[noreturn]] void fail(const QString& what, int error);
    // Creates a new hidden name in the folder through `make`; false with errno when it cannot.
    bool nameTemporary(const std::function<bool(const char*)>& make);
    void copyToNamedFile();

    QString m_fileName;
    QByteArray m_target;
    QByteArray m_folder;
    QByteArray m_temporary;
    int m_fd = -1;
    // The file has no name yet (O_TMPFILE).
    bool m_unnamed = false;
};
