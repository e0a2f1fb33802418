#pragma once

// Qt-free helpers for a stream socket to a Unix socket path, shared by the launcher's command channel and
// the compositors' IPC.

#include <string>

// A file descriptor closed when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A blocking stream socket connected to the Unix socket at `path`, or -1. With `timeoutMs`, a server whose
// queue of waiting connections is full is waited for that long (sends keep that limit).
int connectUnixSocket(const std::string& path, int timeoutMs = 0);
