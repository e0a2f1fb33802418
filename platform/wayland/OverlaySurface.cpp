#include "OverlaySurface.h"

#include "OverlayConnection.h"
#include "SharedBuffer.h"
#include "platform/WindowSystem.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <cmath>

struct OverlaySurface::Buffer
{
    std::unique_ptr<SharedBuffer> memory;
    QSize pixels;
    bool busy = false;
};

namespace {

constexpr quint32 FormatArgb8888 = 0;

const zwlr_layer_surface_v1_listener LayerListener {
    [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t) {
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        static_cast<OverlaySurface*>(data)->onConfigured(serial);
    },
    [](void* data, zwlr_layer_surface_v1*) { static_cast<OverlaySurface*>(data)->onClosed(); },
};

const wl_buffer_listener BufferListener {
    [](void* data, wl_buffer* buffer) { static_cast<OverlaySurface*>(data)->onBufferReleased(buffer); },
};

} // namespace

OverlaySurface::OverlaySurface(WaylandOverlays::State& state, QWidget* widget)
    : QObject(widget), m_state(state), m_widget(widget), m_drawTimer(new QTimer(this))
{
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->installEventFilter(this);
    // Repaints come in bursts (a label and the border at once): draw once for them all.
    m_drawTimer->setSingleShot(true);
    m_drawTimer->setInterval(4);
    connect(m_drawTimer, &QTimer::timeout, this, &OverlaySurface::draw);
    if (widget->isVisible())
        map();
}

OverlaySurface::~OverlaySurface()
{
    unmap();
}

bool OverlaySurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        map();
        break;
    case QEvent::Hide:
        unmap();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (m_surface)
            place();
        break;
    case QEvent::UpdateRequest:
        drawLater();
        break;
    default:
        break;
    }
    return false;
}

void OverlaySurface::map()
{
    if (m_surface || !m_widget)
        return;
    const auto output = WaylandOutputs::holding(m_widget->geometry(), m_state.outputs.outputs());
    wl_output* handle = output ? m_state.outputs.find(output->name) : nullptr;
    if (!handle)
        return;
    m_output = output->name;
    m_outputArea = output->logical;
    // Sharp on a scaled output; a fractional scale draws at the next whole one and lets the compositor
    // shrink.
    m_scale = m_state.compositorVersion >= 3 ? std::max(1, int(std::ceil(output->scale() - 0.01))) : 1;
    m_surface = wl_compositor_create_surface(m_state.compositor);
    m_layer = zwlr_layer_shell_v1_get_layer_surface(
        m_state.layerShell, m_surface, handle, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, OverlayNamespace);
    zwlr_layer_surface_v1_add_listener(m_layer, &LayerListener, this);
    zwlr_layer_surface_v1_set_anchor(
        m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // Placed against the output's edges, whatever panels keep for themselves.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, -1);
    // Keys only after a click on it: an overlay must not take the keyboard from the user's windows. Where
    // the compositor would hand it over at once, the overlay asks only once clicked; a menu, opened by a
    // click, asks at once.
    m_asksForKeys = false;
    if (isPopup() || !m_state.keysGoToNewOverlays)
        askForKeys();
    place();
    if (isPopup())
        restack();
}

bool OverlaySurface::acceptsKeys() const
{
    // The outline round the window under the pointer never takes keys.
    return m_state.layerShellVersion >= 4 && m_widget
        && !m_widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

void OverlaySurface::askForKeys()
{
    if (!m_layer || m_asksForKeys || !acceptsKeys())
        return;
    m_asksForKeys = true;
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        m_layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND);
}

void OverlaySurface::takeKeys()
{
    if (m_asksForKeys || !m_surface)
        return;
    askForKeys();
    wl_surface_commit(m_surface);
}

void OverlaySurface::unmap()
{
    m_drawTimer->stop();
    const bool wasMapped = m_surface != nullptr;
    if (m_layer)
        zwlr_layer_surface_v1_destroy(m_layer);
    if (m_surface)
        wl_surface_destroy(m_surface);
    m_layer = nullptr;
    m_surface = nullptr;
    m_configured = false;
    m_buffers.clear();
    if (wasMapped && isPopup())
        restack();
    if (m_state.display)
        wl_display_flush(m_state.display);
}

bool OverlaySurface::isPopup() const
{
    return m_widget && m_widget->windowType() == Qt::Popup;
}

void OverlaySurface::restack()
{
    if (m_state.layerShellVersion < 2)
        return;
    const bool menuOpen = std::any_of(
        m_state.surfaces.begin(), m_state.surfaces.end(), [](const QPointer<OverlaySurface>& overlay) {
            return overlay && overlay->isPopup() && overlay->isMapped();
        });
    for (const auto& overlay : m_state.surfaces) {
        if (!overlay || overlay->isPopup() || !overlay->m_layer)
            continue;
        zwlr_layer_surface_v1_set_layer(
            overlay->m_layer, menuOpen ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY);
        wl_surface_commit(overlay->m_surface);
    }
}

void OverlaySurface::place()
{
    const QRect wanted = m_widget->geometry();
    const auto output = WaylandOutputs::holding(wanted, m_state.outputs.outputs());
    if (output && output->name != m_output) {
        unmap();
        map();
        return;
    }
    m_placed = wanted;
    zwlr_layer_surface_v1_set_margin(
        m_layer, wanted.y() - m_outputArea.y(), 0, 0, wanted.x() - m_outputArea.x());
    zwlr_layer_surface_v1_set_size(
        m_layer, quint32(std::max(1, wanted.width())), quint32(std::max(1, wanted.height())));
    if (m_configured) {
        draw();
    } else {
        // The first commit carries no buffer: the compositor answers it with the first configure.
        wl_surface_commit(m_surface);
        wl_display_flush(m_state.display);
    }
}

void OverlaySurface::onConfigured(quint32)
{
    m_configured = true;
    drawLater();
}

void OverlaySurface::onClosed()
{
    // The output went away: the widget moves to another one, if it is still shown.
    unmap();
    QTimer::singleShot(0, this, [this] {
        if (m_widget && m_widget->isVisible())
            map();
    });
}

void OverlaySurface::onBufferReleased(wl_buffer* buffer)
{
    for (const auto& candidate : m_buffers) {
        if (candidate->memory->buffer() == buffer)
            candidate->busy = false;
    }
}

void OverlaySurface::drawLater()
{
    if (m_configured)
        m_drawTimer->start();
}

OverlaySurface::Buffer* OverlaySurface::freeBuffer(QSize pixels)
{
    std::erase_if(
        m_buffers, [pixels](const auto& buffer) { return !buffer->busy && buffer->pixels != pixels; });
    for (const auto& buffer : m_buffers) {
        if (!buffer->busy)
            return buffer.get();
    }
    // Two are enough unless the compositor holds on to them; then wait for one to come back.
    if (m_buffers.size() >= 3)
        return nullptr;
    auto buffer = std::make_unique<Buffer>();
    buffer->memory = std::make_unique<SharedBuffer>(
        m_state.shm, FormatArgb8888, pixels.width(), pixels.height(), pixels.width() * 4);
    buffer->pixels = pixels;
    if (!buffer->memory->buffer())
        return nullptr;
    wl_buffer_add_listener(buffer->memory->buffer(), &BufferListener, this);
    m_buffers.push_back(std::move(buffer));
    return m_buffers.back().get();
}

void OverlaySurface::draw()
{
    if (!m_configured || !m_widget || !m_surface)
        return;
    const QSize size = m_widget->size().expandedTo(QSize(1, 1));
    Buffer* buffer = freeBuffer(size * m_scale);
    if (!buffer) {
        drawLater();
        return;
    }
    QImage picture(buffer->memory->data(), buffer->pixels.width(), buffer->pixels.height(),
        buffer->pixels.width() * 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(m_scale);
    const QRegion mask = m_widget->mask();
    {
        QPainter painter(&picture);
        if (!mask.isEmpty())
            painter.setClipRegion(mask);
        m_widget->render(
            &painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    wl_region* input = nullptr;
    if (!mask.isEmpty()) {
        input = wl_compositor_create_region(m_state.compositor);
        for (const QRect& rect : mask)
            wl_region_add(input, rect.x(), rect.y(), rect.width(), rect.height());
    }
    wl_surface_set_input_region(m_surface, input);
    if (input)
        wl_region_destroy(input);
    if (m_state.compositorVersion >= 3)
        wl_surface_set_buffer_scale(m_surface, m_scale);
    wl_surface_attach(m_surface, buffer->memory->buffer(), 0, 0);
    wl_surface_damage(m_surface, 0, 0, INT_MAX, INT_MAX);
    wl_surface_commit(m_surface);
    buffer->busy = true;
    wl_display_flush(m_state.display);
}
