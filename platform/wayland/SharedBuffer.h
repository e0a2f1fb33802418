#pragma once

#include <QtGlobal>

#include <cstddef>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

// A buffer in memory shared with the compositor, gone with this object.
class SharedBuffer
{
public:
    SharedBuffer(wl_shm* shm, quint32 format, int width, int height, int stride)
        : m_size(std::size_t(stride) * std::size_t(height))
        , m_format(format)
        , m_width(width)
        , m_height(height)
        , m_stride(stride)
    {
        m_fd = ::memfd_create("lumetra-buffer", MFD_CLOEXEC);
        if (m_fd < 0 || ::ftruncate(m_fd, off_t(m_size)) != 0)
            return;
        void* data = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (data == MAP_FAILED)
            return;
        m_data = static_cast<uchar*>(data);
        m_pool = wl_shm_create_pool(shm, m_fd, int32_t(m_size));
        m_buffer = wl_shm_pool_create_buffer(m_pool, 0, width, height, stride, format);
    }
    ~SharedBuffer()
    {
        if (m_buffer)
            wl_buffer_destroy(m_buffer);
        if (m_pool)
            wl_shm_pool_destroy(m_pool);
        if (m_data)
            ::munmap(m_data, m_size);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SharedBuffer(const SharedBuffer&) = delete;
    SharedBuffer& operator=(const SharedBuffer&) = delete;

    wl_buffer* buffer() const { return m_buffer; }
    uchar* data() const { return m_data; }
    bool fits(quint32 format, int width, int height, int stride) const
    {
        return m_buffer && format == m_format && width == m_width && height == m_height && stride == m_stride;
    }

private:
    std::size_t m_size;
    quint32 m_format;
    int m_width, m_height, m_stride;
    int m_fd = -1;
    uchar* m_data = nullptr;
    wl_shm_pool* m_pool = nullptr;
    wl_buffer* m_buffer = nullptr;
};
