#include "AtomicFile.h"

#include "support/Exception.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

AtomicFile::AtomicFile(const QString& fileName) : m_fileName(fileName), m_target(QFile::encodeName(fileName))
{
    if (fileName.isEmpty() || m_target.contains('\0'))
        fail(QStringLiteral("Cannot create file"), EINVAL);
    m_folder = QFile::encodeName(QFileInfo(fileName).path());
    // The unnamed file gets its name at commit through /proc.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (procMounted) {
        m_fd = ::open(m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_unnamed = true;
            return;
        }
    }
    // Some network and FUSE file systems have no unnamed files: a hidden name instead.
    const bool created = nameTemporary([this](const char* path) {
        m_fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return m_fd >= 0;
    });
    if (!created)
        fail(QStringLiteral("Cannot create file"), errno);
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

bool AtomicFile::nameTemporary(const std::function<bool(const char*)>& make)
{
    // Hidden, so that file managers and the file-number scan do not pick up the half-written file.
    const QByteArray name = QFile::encodeName(QFileInfo(m_fileName).fileName());
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_temporary = m_folder + "/." + name + ".lumetra-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        if (make(m_temporary.constData()))
            return true;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    m_temporary.clear();
    errno = error;
    return false;
}

int AtomicFile::removeLeftovers(const QString& folder)
{
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.lumetra-[0-9a-z]{1,7}\\.tmp$"));
    // A write under way on another computer sharing the folder is recent: only old files are leftovers.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-10 * 60);
    int removed = 0;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.ownerId() == ::geteuid() && temporary.match(entry.fileName()).hasMatch()
            && entry.lastModified().toUTC() < before && QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

void AtomicFile::write(const void* data, std::size_t size)
{
    auto bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("Cannot write file"), n < 0 ? errno : ENOSPC);
        bytes += n;
        size -= std::size_t(n);
    }
}

void AtomicFile::writeAt(std::size_t offset, const void* data, std::size_t size)
{
    auto bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("Cannot write file"), n < 0 ? errno : ENOSPC);
        bytes += n;
        offset += std::size_t(n);
        size -= std::size_t(n);
    }
}

void AtomicFile::commit()
{
    if (m_unnamed) {
        // A hidden name first: only rename() replaces an existing file in one step.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        const bool named = nameTemporary([&self](const char* path) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
        });
        // /proc that does not let the file be named (some sandboxes): its bytes into a named file.
        if (!named)
            copyToNamedFile();
    }
    const int fd = std::exchange(m_fd, -1);
    // close() reports late write errors of some file systems (NFS, full quotas).
    if (::close(fd) != 0)
        fail(QStringLiteral("Cannot write file"), errno);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        fail(QStringLiteral("Cannot create file"), errno);
    m_temporary.clear();
}

void AtomicFile::copyToNamedFile()
{
    int copy = -1;
    const bool created = nameTemporary([&copy](const char* path) {
        copy = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return copy >= 0;
    });
    if (!created)
        fail(QStringLiteral("Cannot create file"), errno);
    const int unnamed = std::exchange(m_fd, copy);
    const auto closeUnnamed = qScopeGuard([unnamed] { ::close(unnamed); });
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(unnamed, buffer, sizeof buffer, at);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(QStringLiteral("Cannot write file"), errno);
        write(buffer, std::size_t(n));
        at += n;
    }
}

void AtomicFile::fail(const QString& what, int error)
{
    throw EFileError(
        QStringLiteral("%1 \"%2\". %3").arg(what, m_fileName, QString::fromLocal8Bit(std::strerror(error))));
}
