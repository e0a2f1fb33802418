#include "WaylandDisplay.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

Q_LOGGING_CATEGORY(lcWayland, "lumetra.wayland", QtWarningMsg)

namespace {

// The longest the compositor gets to answer one request.
constexpr int AnswerTimeoutMs = 5000;

// wl_shm's formats with the byte order of QImage's.
constexpr quint32 FormatArgb8888 = 0;
constexpr quint32 FormatXrgb8888 = 1;
constexpr quint32 FormatAbgr8888 = 0x34324241;
constexpr quint32 FormatXbgr8888 = 0x34324258;

struct Output
{
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    quint32 global = 0;
    QString name;
    QRect logical;
    QSize mode;
    bool turned = false; // a transform of 90 or 270 degrees swaps the mode's sides

    ~Output()
    {
        if (xdgOutput)
            zxdg_output_v1_destroy(xdgOutput);
        if (output)
            wl_output_destroy(output);
    }
};

// A buffer in memory shared with the compositor, gone with this object.
class SharedBuffer
{
public:
    SharedBuffer(wl_shm* shm, quint32 format, int width, int height, int stride)
        : m_size(std::size_t(stride) * std::size_t(height))
    {
        m_fd = ::memfd_create("lumetra-screen", MFD_CLOEXEC);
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
    const uchar* data() const { return m_data; }

private:
    std::size_t m_size;
    int m_fd = -1;
    uchar* m_data = nullptr;
    wl_shm_pool* m_pool = nullptr;
    wl_buffer* m_buffer = nullptr;
};

// One screen copy in progress.
struct Frame
{
    wl_shm* shm = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::unique_ptr<SharedBuffer> buffer;
    quint32 format = 0;
    int width = 0, height = 0, stride = 0;
    bool yInverted = false;
    bool ready = false;
    bool failed = false;
};

QImage imageOf(const Frame& frame)
{
    QImage::Format format = QImage::Format_Invalid;
    switch (frame.format) {
    case FormatArgb8888:
    case FormatXrgb8888:
        format = QImage::Format_RGB32;
        break;
    case FormatAbgr8888:
    case FormatXbgr8888:
        format = QImage::Format_RGBX8888;
        break;
    default:
        return {};
    }
    QImage shared(frame.buffer->data(), frame.width, frame.height, frame.stride, format);
    QImage image = shared.convertToFormat(QImage::Format_RGB32);
    if (format == QImage::Format_RGB32) {
        // The compositor's alpha byte means nothing here; Format_RGB32 wants it opaque.
        image.detach();
        for (int y = 0; y < image.height(); ++y) {
            auto line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000u;
        }
    }
    return frame.yInverted ? image.mirrored(false, true) : image;
}

} // namespace

struct WaylandDisplay::State
{
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* screenCopy = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;

    ~State()
    {
        outputs.clear();
        if (xdgOutputs)
            zxdg_output_manager_v1_destroy(xdgOutputs);
        if (screenCopy)
            zwlr_screencopy_manager_v1_destroy(screenCopy);
        if (shm)
            wl_shm_destroy(shm);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // Reads and dispatches the compositor's events until `done` holds; false when it goes away or does not
    // answer in time.
    bool dispatchUntil(const std::function<bool()>& done, int timeoutMs = AnswerTimeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            while (wl_display_prepare_read(display) != 0) {
                if (wl_display_dispatch_pending(display) < 0)
                    return false;
                if (done())
                    return true;
            }
            wl_display_flush(display);
            pollfd watched { wl_display_get_fd(display), POLLIN, 0 };
            const int ready = ::poll(&watched, 1, int(std::max<qint64>(0, deadline.remainingTime())));
            if (ready <= 0) {
                wl_display_cancel_read(display);
                return false;
            }
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
                return false;
        }
        return true;
    }

    bool roundtrip()
    {
        bool done = false;
        wl_callback* callback = wl_display_sync(display);
        static const wl_callback_listener listener { [](void* data, wl_callback*, uint32_t) {
            *static_cast<bool*>(data) = true;
        } };
        wl_callback_add_listener(callback, &listener, &done);
        const bool answered = dispatchUntil([&done] { return done; });
        wl_callback_destroy(callback);
        return answered;
    }

    void watchOutput(Output& output);
};

namespace {

const wl_output_listener OutputListener {
    // geometry: only the transform matters here
    [](void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
        int32_t transform) { static_cast<Output*>(data)->turned = transform % 2 == 1; },
    // mode: the current one is the output's pixels
    [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        if (flags & WL_OUTPUT_MODE_CURRENT)
            static_cast<Output*>(data)->mode = QSize(width, height);
    },
    [](void*, wl_output*) {},
    [](void*, wl_output*, int32_t) {},
    // Named by xdg-output instead: wl_output says its name only from version 4 on.
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener XdgOutputListener {
    [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        static_cast<Output*>(data)->logical.moveTopLeft(QPoint(x, y));
    },
    [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        static_cast<Output*>(data)->logical.setSize(QSize(width, height));
    },
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) {
        static_cast<Output*>(data)->name = QString::fromUtf8(name);
    },
    [](void*, zxdg_output_v1*, const char*) {},
};

const wl_registry_listener RegistryListener {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto state = static_cast<WaylandDisplay::State*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
            state->screenCopy = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_screencopy_manager_v1_interface, std::min(version, 2u)));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            state->xdgOutputs = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
            for (const auto& output : state->outputs)
                state->watchOutput(*output);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto output = std::make_unique<Output>();
            output->global = name;
            output->output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
            wl_output_add_listener(output->output, &OutputListener, output.get());
            state->watchOutput(*output);
            state->outputs.push_back(std::move(output));
        }
    },
    [](void* data, wl_registry*, uint32_t name) {
        auto& outputs = static_cast<WaylandDisplay::State*>(data)->outputs;
        std::erase_if(
            outputs, [name](const std::unique_ptr<Output>& output) { return output->global == name; });
    },
};

const zwlr_screencopy_frame_v1_listener FrameListener {
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
        uint32_t stride) {
        auto frame = static_cast<Frame*>(data);
        frame->format = format;
        frame->width = int(width);
        frame->height = int(height);
        frame->stride = int(stride);
        frame->buffer
            = std::make_unique<SharedBuffer>(frame->shm, format, frame->width, frame->height, frame->stride);
        if (!frame->buffer->buffer()) {
            frame->failed = true;
            return;
        }
        zwlr_screencopy_frame_v1_copy(frame->frame, frame->buffer->buffer());
    },
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
        static_cast<Frame*>(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    },
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
        static_cast<Frame*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
};

} // namespace

void WaylandDisplay::State::watchOutput(Output& output)
{
    if (!xdgOutputs || output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &XdgOutputListener, &output);
}

WaylandDisplay::WaylandDisplay() : m_state(std::make_unique<State>()) { }

WaylandDisplay::~WaylandDisplay() = default;

bool WaylandDisplay::open(QString* error)
{
    State& state = *m_state;
    state.display = wl_display_connect(nullptr);
    if (!state.display) {
        *error = QStringLiteral("no Wayland compositor answers: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    state.registry = wl_display_get_registry(state.display);
    wl_registry_add_listener(state.registry, &RegistryListener, &state);
    // The globals, then what the outputs say of themselves.
    if (!state.roundtrip() || !state.roundtrip()) {
        *error = QStringLiteral("the Wayland compositor does not answer");
        return false;
    }
    if (!state.shm || !state.xdgOutputs) {
        *error = QStringLiteral("the Wayland compositor offers no shared memory or output layout");
        return false;
    }
    return true;
}

bool WaylandDisplay::hasScreenCopy() const
{
    return m_state->screenCopy != nullptr;
}

QList<WaylandOutput> WaylandDisplay::outputs()
{
    // Outputs come and go, and change their modes: what the compositor says now.
    m_state->roundtrip();
    QList<WaylandOutput> list;
    for (const auto& output : m_state->outputs) {
        if (output->logical.isEmpty())
            continue;
        const QSize pixels = output->turned ? output->mode.transposed() : output->mode;
        list.append(WaylandOutput {
            output->name, output->logical, pixels.isEmpty() ? output->logical.size() : pixels });
    }
    return list;
}

QImage WaylandDisplay::copyOutput(const QString& name, bool withPointer, QString* error)
{
    State& state = *m_state;
    const auto found = std::find_if(state.outputs.begin(), state.outputs.end(),
        [&name](const std::unique_ptr<Output>& output) { return output->name == name; });
    if (!state.screenCopy || found == state.outputs.end()) {
        *error = QStringLiteral("the output %1 cannot be copied").arg(name);
        return {};
    }
    Frame frame;
    frame.shm = state.shm;
    frame.frame
        = zwlr_screencopy_manager_v1_capture_output(state.screenCopy, withPointer ? 1 : 0, (*found)->output);
    zwlr_screencopy_frame_v1_add_listener(frame.frame, &FrameListener, &frame);
    const bool answered = state.dispatchUntil([&frame] { return frame.ready || frame.failed; });
    zwlr_screencopy_frame_v1_destroy(frame.frame);
    if (!answered || frame.failed) {
        *error = answered ? QStringLiteral("the compositor could not copy the output %1").arg(name)
                          : QStringLiteral("the compositor did not copy the output %1 in time").arg(name);
        qCWarning(lcWayland) << *error;
        return {};
    }
    QImage image = imageOf(frame);
    if (image.isNull())
        *error = QStringLiteral("the compositor copied the output %1 in a format this program does not read")
                     .arg(name);
    return image;
}
