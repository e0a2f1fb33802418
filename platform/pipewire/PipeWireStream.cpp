#include "PipeWireStream.h"

#include "PipeWireLibrary.h"
#include "StreamPointer.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <mutex>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <span>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPipeWire, "lumetra.pipewire", QtInfoMsg)

struct PipeWireStream::State
{
    PipeWireStream* owner = nullptr;
    const PipeWireLibrary* api = nullptr;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook streamListener {};
    spa_video_info_raw format {};
    bool ended = false;
    StreamPointer pointer;
    QImage lastPicture;
    bool pointerSeen = false;

    PictureQueue pictures;

    void onFormat(const spa_pod* param);
    void onProcess();
    void push(QImage picture);
    void onEnded();
};

namespace {

// How a picture in one of the offered formats reads as a QImage.
QImage::Format imageFormatOf(spa_video_format format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        return QImage::Format_RGB32;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        return QImage::Format_RGBX8888;
    default:
        return QImage::Format_Invalid;
    }
}

const pw_stream_events StreamEvents = [] {
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* error) {
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
            if (error)
                qCWarning(lcPipeWire) << "the screen's stream stopped:" << error;
            static_cast<PipeWireStream::State*>(data)->onEnded();
        }
    };
    events.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param)
            static_cast<PipeWireStream::State*>(data)->onFormat(param);
    };
    events.process = [](void* data) { static_cast<PipeWireStream::State*>(data)->onProcess(); };
    return events;
}();

} // namespace

void PipeWireStream::State::onFormat(const spa_pod* param)
{
    spa_video_info_raw raw {};
    if (spa_format_video_raw_parse(param, &raw) < 0)
        return;
    format = raw;
    qCInfo(lcPipeWire, "the screen's stream sends %u x %u pixels", raw.size.width, raw.size.height);
    // Buffers in memory this process can map, and room for the pointer where the desktop sends it apart; a
    // size change comes the same way, mid-stream.
    uint8_t space[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const auto pointerRoom
        = [](int side) { return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4; };
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
                SPA_PARAM_BUFFERS_dataType, SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta,
            SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(pointerRoom(64), pointerRoom(1), pointerRoom(1024)))),
    };
    api->pw_stream_update_params(stream, params, 2);
}

void PipeWireStream::State::onProcess()
{
    pw_buffer* newest = nullptr;
    // Only the newest picture matters, but each buffer may say something new about the pointer.
    while (pw_buffer* buffer = api->pw_stream_dequeue_buffer(stream)) {
        for (const spa_meta& meta : std::span(buffer->buffer->metas, buffer->buffer->n_metas))
            if (meta.type == SPA_META_Cursor)
                pointer.update(meta.data, meta.size);
        if (!pointerSeen && !pointer.image().isNull()) {
            pointerSeen = true;
            qCInfo(lcPipeWire) << "the pointer comes beside the stream's pictures and is drawn in here";
        }
        if (newest)
            api->pw_stream_queue_buffer(stream, newest);
        newest = buffer;
    }
    if (!newest)
        return;
    const spa_data& data = newest->buffer->datas[0];
    const QImage::Format imageFormat = imageFormatOf(format.format);
    const int width = int(format.size.width), height = int(format.size.height);
    const int stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
    if (data.data && data.chunk->size == 0 && !lastPicture.isNull()) {
        // Only the pointer moved: the last picture again, with the pointer where it is now.
        QImage again = lastPicture;
        pointer.drawOn(again);
        push(std::move(again));
    } else if (data.data && imageFormat != QImage::Format_Invalid && width > 0 && height > 0
        && data.chunk->offset + qint64(stride) * height <= data.maxsize) {
        const QImage shared(
            static_cast<const uchar*>(data.data) + data.chunk->offset, width, height, stride, imageFormat);
        QImage copy = imageFormat == QImage::Format_RGB32 ? shared.copy()
                                                          : shared.convertToFormat(QImage::Format_RGB32);
        // The alpha byte of BGRx means nothing; Format_RGB32 wants it opaque.
        for (int y = 0; y < copy.height(); ++y) {
            auto line = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < copy.width(); ++x)
                line[x] |= 0xff000000u;
        }
        // Kept without the pointer for the buffers that move only the pointer; drawing detaches the copy.
        lastPicture = copy;
        pointer.drawOn(copy);
        push(std::move(copy));
    }
    api->pw_stream_queue_buffer(stream, newest);
}

void PipeWireStream::State::push(QImage picture)
{
    pictures.push(std::move(picture));
    if (pictures.received() == 1)
        QMetaObject::invokeMethod(owner, &PipeWireStream::firstPicture, Qt::QueuedConnection);
}

void PipeWireStream::State::onEnded()
{
    if (ended)
        return;
    ended = true;
    QMetaObject::invokeMethod(owner, &PipeWireStream::ended, Qt::QueuedConnection);
}

bool PipeWireStream::available(QString* error)
{
    return PipeWireLibrary::load(error) != nullptr;
}

PipeWireStream::PipeWireStream() : m_state(std::make_unique<State>())
{
    m_state->owner = this;
}

PipeWireStream::~PipeWireStream()
{
    State& state = *m_state;
    if (!state.api)
        return;
    if (state.loop)
        state.api->pw_thread_loop_stop(state.loop);
    if (state.stream)
        state.api->pw_stream_destroy(state.stream);
    if (state.core)
        state.api->pw_core_disconnect(state.core);
    if (state.context)
        state.api->pw_context_destroy(state.context);
    if (state.loop)
        state.api->pw_thread_loop_destroy(state.loop);
}

bool PipeWireStream::open(int fd, quint32 node, QString* error)
{
    State& state = *m_state;
    state.api = PipeWireLibrary::load(error);
    if (!state.api) {
        ::close(fd);
        return false;
    }
    state.loop = state.api->pw_thread_loop_new("lumetra-screen", nullptr);
    state.context = state.loop
        ? state.api->pw_context_new(state.api->pw_thread_loop_get_loop(state.loop), nullptr, 0)
        : nullptr;
    if (!state.context || state.api->pw_thread_loop_start(state.loop) < 0) {
        ::close(fd);
        *error = QStringLiteral("PipeWire could not be set up");
        return false;
    }
    state.api->pw_thread_loop_lock(state.loop);
    state.core = state.api->pw_context_connect_fd(state.context, fd, nullptr, 0);
    if (!state.core) {
        state.api->pw_thread_loop_unlock(state.loop);
        *error = QStringLiteral("PipeWire does not answer");
        return false;
    }
    state.stream = state.api->pw_stream_new(state.core, "lumetra",
        state.api->pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
            PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    state.api->pw_stream_add_listener(state.stream, &state.streamListener, &StreamEvents, &state);
    uint8_t space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    spa_rectangle size = SPA_RECTANGLE(1920, 1080), least = SPA_RECTANGLE(1, 1),
                  most = SPA_RECTANGLE(16384, 16384);
    spa_fraction rate = SPA_FRACTION(30, 1), slowest = SPA_FRACTION(0, 1), fastest = SPA_FRACTION(1000, 1);
    auto formats = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format,
        SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
            SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &least, &most),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    const int connected = state.api->pw_stream_connect(state.stream, PW_DIRECTION_INPUT, node,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &formats, 1);
    state.api->pw_thread_loop_unlock(state.loop);
    if (connected < 0) {
        *error = QStringLiteral("the screen's stream could not be joined");
        return false;
    }
    return true;
}

PictureQueue& PipeWireStream::pictures()
{
    return m_state->pictures;
}

quint64 PipeWireStream::pictureCount() const
{
    return m_state->pictures.received();
}
