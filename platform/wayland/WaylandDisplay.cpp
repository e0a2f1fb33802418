#include "WaylandDisplay.h"

#include "SharedBuffer.h"
#include "WaylandOutputs.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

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

// One screen copy in progress.
struct Frame
{
    wl_shm* shm = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::unique_ptr<SharedBuffer> buffer;
    // The buffer of the last copy, taken again when the next one has the same layout.
    std::unique_ptr<SharedBuffer>* spare = nullptr;
    quint32 format = 0;
    int width = 0, height = 0, stride = 0;
    bool yInverted = false;
    bool whenChanged = false;
    bool ready = false;
    bool failed = false;
};

// With `opaque`, the fourth byte is made 0xff, as Format_RGB32 wants; a recording's frames go to the encoder
// as BGR0, which never reads it, so the stream's copies leave it as the compositor wrote it.
QImage imageOf(const Frame& frame, bool opaque)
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
    // The same format is no conversion: the picture would still be the shared buffer, which the next copy
    // fills again.
    image.detach();
    if (format == QImage::Format_RGB32 && opaque) {
        // The compositor's alpha byte means nothing here; Format_RGB32 wants it opaque.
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
    quint32 screenCopyVersion = 0;
    std::unique_ptr<SharedBuffer> spare;
    std::unique_ptr<WaylandOutputs> outputs = std::make_unique<WaylandOutputs>();
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    wl_seat* seat = nullptr;
    // Made the first time the wheel is turned for the user.
    zwlr_virtual_pointer_v1* pointer = nullptr;

    ~State()
    {
        if (pointer)
            zwlr_virtual_pointer_v1_destroy(pointer);
        if (pointers)
            zwlr_virtual_pointer_manager_v1_destroy(pointers);
        if (seat)
            wl_seat_destroy(seat);
        outputs.reset();
        spare.reset();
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
};

namespace {

const wl_registry_listener RegistryListener {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto state = static_cast<WaylandDisplay::State*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
            state->screenCopyVersion = std::min(version, 2u);
            state->screenCopy = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_screencopy_manager_v1_interface, state->screenCopyVersion));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state->seat) {
            state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0
            && !state->pointers) {
            state->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        } else {
            state->outputs->bindGlobal(registry, name, interface, version);
        }
    },
    [](void* data, wl_registry*, uint32_t name) {
        static_cast<WaylandDisplay::State*>(data)->outputs->removeGlobal(name);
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
        auto& spare = *frame->spare;
        if (spare && spare->fits(format, frame->width, frame->height, frame->stride))
            frame->buffer = std::move(spare);
        else
            frame->buffer = std::make_unique<SharedBuffer>(
                frame->shm, format, frame->width, frame->height, frame->stride);
        if (!frame->buffer->buffer()) {
            frame->failed = true;
            return;
        }
        if (frame->whenChanged)
            zwlr_screencopy_frame_v1_copy_with_damage(frame->frame, frame->buffer->buffer());
        else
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
    if (!state.shm || !state.outputs->hasLayout()) {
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
    return m_state->outputs->outputs();
}

QImage WaylandDisplay::copyOutput(const QString& name, bool withPointer, QString* error)
{
    return copyOutput(name, withPointer, error, false, {});
}

QImage WaylandDisplay::copyOutput(const QString& name, bool withPointer, QString* error, bool whenChanged,
    const std::function<bool()>& stop)
{
    State& state = *m_state;
    wl_output* output = state.outputs->find(name);
    if (!state.screenCopy || !output) {
        *error = QStringLiteral("the output %1 cannot be copied").arg(name);
        return {};
    }
    Frame frame;
    frame.shm = state.shm;
    frame.spare = &state.spare;
    frame.whenChanged = whenChanged && state.screenCopyVersion >= 2;
    frame.frame = zwlr_screencopy_manager_v1_capture_output(state.screenCopy, withPointer ? 1 : 0, output);
    zwlr_screencopy_frame_v1_add_listener(frame.frame, &FrameListener, &frame);
    const auto done = [&frame] { return frame.ready || frame.failed; };
    bool answered = false;
    bool outputGone = false;
    if (stop) {
        // Waiting for a change may take any time: in short steps, each a chance to give up. An output that
        // is switched off sends no change and no failure: it just goes from the registry.
        while (!answered && !stop() && wl_display_get_error(state.display) == 0 && !outputGone) {
            answered = state.dispatchUntil(done, 100);
            outputGone = !state.outputs->find(name);
        }
    } else {
        answered = state.dispatchUntil(done);
    }
    zwlr_screencopy_frame_v1_destroy(frame.frame);
    if (outputGone && !frame.ready) {
        *error = QStringLiteral("the output %1 went away").arg(name);
        return {};
    }
    if (!answered && stop && stop() && wl_display_get_error(state.display) == 0) {
        error->clear();
        return {};
    }
    if (!answered || frame.failed) {
        *error = answered ? QStringLiteral("the compositor could not copy the output %1").arg(name)
                          : QStringLiteral("the compositor did not copy the output %1 in time").arg(name);
        qCWarning(lcWayland) << *error;
        return {};
    }
    QImage image = imageOf(frame, !whenChanged);
    state.spare = std::move(frame.buffer);
    if (image.isNull())
        *error = QStringLiteral("the compositor copied the output %1 in a format this program does not read")
                     .arg(name);
    return image;
}

bool WaylandDisplay::turnWheel(QPoint at, int notches, QPoint restAt, QString* error)
{
    State& state = *m_state;
    if (!state.pointers) {
        *error = QStringLiteral("The compositor lets no program scroll a window (no virtual pointer).");
        return false;
    }
    if (!state.pointer) {
        // With its seat named, and taken by the compositor before it moves.
        state.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(state.pointers, state.seat);
        state.roundtrip();
    }
    // Absolute positions are shares of the box round all outputs.
    QRect layout;
    for (const WaylandOutput& output : outputs())
        layout |= output.logical;
    const auto time = [] { return quint32(QDateTime::currentMSecsSinceEpoch()); };
    const auto moveTo = [&](QPoint point) {
        if (!layout.contains(point))
            return;
        zwlr_virtual_pointer_v1_motion_absolute(state.pointer, time(), quint32(point.x() - layout.x()),
            quint32(point.y() - layout.y()), quint32(layout.width()), quint32(layout.height()));
        zwlr_virtual_pointer_v1_frame(state.pointer);
        state.roundtrip();
    };
    moveTo(at);
    // The window under the pointer learns of it before the wheel turns: sway drops a turn that comes sooner.
    if (notches != 0)
        QThread::msleep(50);
    // One frame a notch, as a wheel sends them; 15 is what one notch scrolls in libinput's units.
    for (int i = 0; i < std::abs(notches); ++i) {
        const int step = notches > 0 ? 1 : -1;
        zwlr_virtual_pointer_v1_axis_source(state.pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(
            state.pointer, time(), WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_int(15 * step), step);
        zwlr_virtual_pointer_v1_frame(state.pointer);
    }
    if (!state.roundtrip()) {
        *error = QStringLiteral("The compositor did not answer.");
        return false;
    }
    moveTo(restAt);
    return true;
}
