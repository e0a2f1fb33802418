#pragma once

#include "WaylandOverlays.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <vector>

class QTimer;
class QWidget;
class SharedBuffer;
struct wl_buffer;
struct wl_surface;
struct zwlr_layer_surface_v1;

// One widget shown as a layer surface: mapped while the widget is shown, placed by margins from the top-left
// corner of the output that holds the widget's, drawn again whenever Qt would repaint it. Its input region is
// the widget's mask, so a frame's hole lets the pointer through as it does on X11.
class OverlaySurface final : public QObject
{
public:
    OverlaySurface(WaylandOverlays::State& state, QWidget* widget);
    ~OverlaySurface() override;

    QWidget* widget() const { return m_widget; }
    wl_surface* surface() const { return m_surface; }
    // Where the compositor has the surface now, in the logical layout.
    QPoint placedAt() const { return m_placed.topLeft(); }

    bool isPopup() const;
    bool isMapped() const { return m_surface != nullptr; }
    // Clicked: from now on it may have the keyboard (where that was held back when it was shown).
    void takeKeys();
    void onConfigured(quint32 serial);
    void onClosed();
    void onBufferReleased(wl_buffer* buffer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Buffer;

    void map();
    void unmap();
    // Moves or resizes the surface to the widget's geometry; a move to another output maps it anew.
    void place();
    // Menus go above the other overlays: some compositors (sway 1.7) stack a layer's newer surfaces under
    // its older ones, so while a menu is open the others step down to the layer below.
    void restack();
    bool acceptsKeys() const;
    void askForKeys();
    void drawLater();
    void draw();
    Buffer* freeBuffer(QSize pixels);

    WaylandOverlays::State& m_state;
    QPointer<QWidget> m_widget;
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layer = nullptr;
    bool m_configured = false;
    bool m_asksForKeys = false;
    QString m_output;
    QRect m_outputArea;
    QRect m_placed;
    int m_scale = 1;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    QTimer* m_drawTimer = nullptr;
};
