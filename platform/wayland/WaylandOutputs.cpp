/*
 * Keeps one connection's outputs in step with its registry. Each wl_output is bound as it is
 * announced and tells its current mode and whether it is turned. Once the xdg-output manager is
 * bound, each output also gets an xdg_output that fills in its name and logical place. The manager
 * may come before or after the outputs, so both paths call watch, which makes an xdg_output at
 * most once per output. outputs() joins the two halves into WaylandOutput values, and find and
 * holding answer from them.
 */
#include "WaylandOutputs.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstring>
#include <wayland-client.h>

struct WaylandOutputs::Output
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

namespace {

using Output = WaylandOutputs::Output;

// Slots follow the protocol's event order. `data` is the Output the listener was added with, so an
// Output must outlive its proxies, which its destructor destroys.
const wl_output_listener OutputListener {
    // geometry: only the transform matters here
    [](void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
        int32_t transform) { static_cast<Output*>(data)->turned = transform % 2 == 1; },
    // mode: the current one is the output's pixels
    [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        // Only the mode flagged current counts, and a later current mode replaces an earlier one.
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

} // namespace

WaylandOutputs::WaylandOutputs() = default;

WaylandOutputs::~WaylandOutputs()
{
    clear();
}

void WaylandOutputs::clear()
{
    m_outputs.clear();
    if (m_layout)
        zxdg_output_manager_v1_destroy(m_layout);
    m_layout = nullptr;
}

bool WaylandOutputs::bindGlobal(wl_registry* registry, quint32 name, const char* interface, quint32 version)
{
    if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        m_layout = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
        for (const auto& output : m_outputs)
            watch(*output);
        return true;
    }
    if (std::strcmp(interface, wl_output_interface.name) != 0)
        return false;
    auto output = std::make_unique<Output>();
    output->global = name;
    output->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
    wl_output_add_listener(output->output, &OutputListener, output.get());
    watch(*output);
    m_outputs.push_back(std::move(output));
    return true;
}

void WaylandOutputs::removeGlobal(quint32 name)
{
    // Removing the entry runs Output's destructor, which destroys its xdg_output and wl_output.
    std::erase_if(
        m_outputs, [name](const std::unique_ptr<Output>& output) { return output->global == name; });
}

void WaylandOutputs::watch(Output& output)
{
    // Without a manager there is nothing to ask yet. With an xdg_output already made, asking again
    // would make a second one, so the call does nothing.
    if (!m_layout || output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(m_layout, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &XdgOutputListener, &output);
}

QList<WaylandOutput> WaylandOutputs::outputs() const
{
    QList<WaylandOutput> list;
    for (const auto& output : m_outputs) {
        // Outputs that xdg-output has not placed yet are left out, so the list can be shorter than
        // m_outputs.
        if (output->logical.isEmpty())
            continue;
        // Example: a mode of 1920x1080 on a turned output gives 1080x1920 pixels. With no current
        // mode yet, the logical size stands in, which gives a scale of 1.
        const QSize pixels = output->turned ? output->mode.transposed() : output->mode;
        list.append(WaylandOutput {
            output->name, output->logical, pixels.isEmpty() ? output->logical.size() : pixels });
    }
    return list;
}

std::optional<WaylandOutput> WaylandOutputs::holding(const QRect& rect, const QList<WaylandOutput>& outputs)
{
    std::optional<WaylandOutput> best;
    qint64 bestArea = -1;
    for (const WaylandOutput& output : outputs) {
        // The first output that holds the top-left corner wins at once, however little of the
        // rectangle it covers.
        if (output.logical.contains(rect.topLeft()))
            return output;
        const QRect common = output.logical.intersected(rect);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        // bestArea starts at -1, so when no output overlaps, the first one, with area 0, is kept.
        if (area > bestArea) {
            bestArea = area;
            best = output;
        }
    }
    return best;
}

wl_output* WaylandOutputs::find(const QString& name) const
{
    const auto found = std::find_if(m_outputs.begin(), m_outputs.end(),
        [&name](const std::unique_ptr<Output>& output) { return output->name == name; });
    // Null when no output has that exact name, which includes outputs whose xdg_output has not
    // named them yet.
    return found == m_outputs.end() ? nullptr : (*found)->output;
}
