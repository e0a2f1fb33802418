#pragma once

#include "WaylandDisplay.h"

#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct wl_output;
struct wl_registry;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

// The outputs of one Wayland connection with what xdg-output says of their place in the layout, bound as the
// registry announces them. Every connection of this program that needs outputs keeps one.
class WaylandOutputs
{
public:
    WaylandOutputs();
    ~WaylandOutputs();
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    // Takes the global when it is an output or the output layout; false when it is neither.
    bool bindGlobal(wl_registry* registry, quint32 name, const char* interface, quint32 version);
    void removeGlobal(quint32 name);
    // Lets go of every output and the layout, before the connection closes.
    void clear();
    bool hasLayout() const { return m_layout != nullptr; }

    // The outputs that have a place in the layout.
    QList<WaylandOutput> outputs() const;
    // Of `outputs`, the one that holds the rectangle's top-left corner, else the one it covers most, else the
    // first; empty when there is none.
    static std::optional<WaylandOutput> holding(const QRect& rect, const QList<WaylandOutput>& outputs);
    wl_output* find(const QString& name) const;

    struct Output;

private:
    void watch(Output& output);

    zxdg_output_manager_v1* m_layout = nullptr;
    std::vector<std::unique_ptr<Output>> m_outputs;
};
