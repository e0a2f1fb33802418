#pragma once

#include "CompositorIpc.h"
#include "WaylandDisplay.h"
#include "platform/FrameStream.h"
#include "platform/ScreenSource.h"

#include <functional>
#include <optional>

// The screen of a Wayland session. Desktop coordinates are the compositor's logical layout; a copy comes in
// the outputs' own pixels. Two ways to the pixels: the compositor's screen copy where it offers one (exact,
// per output, no dialog), else a desktop picture from elsewhere (the desktop portal) cut into the outputs by
// their logical places. What lies under the pointer and which window has the focus come from the
// compositor's own interface where it has one (sway's, Hyprland's); elsewhere the pointer is taken to be on
// the first output and no window can be named.
class WaylandScreen final : public ScreenSource, private WindowPicker, private ColorPicker
{
public:
    // The whole desktop in one picture, or with `interactive` what the user picks in the desktop's dialog;
    // null with `error` when it cannot be had, null with `error` empty when the user cancelled.
    using DesktopShot = std::function<QImage(bool interactive, QString* error)>;

    // A stream of one monitor from the desktop, or null with `error` (empty when the user cancelled); the
    // restore token goes in and comes back renewed.
    using StreamOpener
        = std::function<std::unique_ptr<FrameStream>(QString* restoreToken, bool pointer, QString* error)>;
    // The colour the user picks in the desktop's own picker; empty with `error` (empty when cancelled).
    using ColorPicking = std::function<std::optional<QRgb>(QString* error)>;

    // One output in its own pixels, from the desktop itself (KWin's own screenshots); null with `error`, and
    // `refused` set when the desktop refuses this program such pictures for good.
    using OutputShot
        = std::function<QImage(const QString& output, bool pointer, bool* refused, QString* error)>;

    // What the desktop itself offers (through its portal) where the compositor does not copy the screen.
    struct DesktopServices
    {
        // Asked first where it is offered, for exact outputs without a dialog.
        OutputShot outputShot;
        DesktopShot shot;
        StreamOpener streams;
        ColorPicking colors;
        // The window manager's own interface where the compositor has none known here (KDE's).
        std::function<std::unique_ptr<CompositorIpc>()> windowManager;
    };

    // `display` is open. Without screen copy (or when `preferShot` asks for it) copies, recordings and the
    // colour picker go through `desktop`.
    WaylandScreen(std::unique_ptr<WaylandDisplay> display, DesktopServices desktop, bool preferShot);

    // "screen copy" or "desktop portal": how copies are made, for the start-up's log line.
    QString capturePath() const;

    bool copyArea(const QRect& area, QImage& canvas) override;
    QString readFailure() const override { return m_readFailure; }
    qreal scaleOf(const QRect& area) override;
    // On each output's own pixel grid, fractional scales included.
    QSize pixelSizeOf(const QRect& area) override;
    std::optional<QRgb> pixel(QPoint at) override;
    // Where the compositor tells it, the pointer; else the middle of the output that has the focus.
    QPoint cursorPos() override;
    bool turnWheel(QPoint at, int notches, QPoint restAt, QString* reason) override;
    std::optional<CursorImage> cursorImage() override;
    QList<Monitor> monitors() override;
    QRect virtualScreen() override;
    WindowId activeWindow() override;
    WindowId windowAt(QPoint at) override;
    std::optional<QRect> frameBounds(const WindowId& window) override;
    void setPointerInCopies(bool drawn) override { m_pointer = drawn; }
    bool followsPointer() const override { return false; }
    bool asksDesktopForShots() const override { return m_useShot; }
    // Only where the compositor names no windows: then the desktop's own dialog lets the user pick one.
    WindowPicker* windowPicker() override;
    // Where the screen is copied, the frozen outputs give the exact pixel without a dialog.
    ColorPicker* colorPicker() override;
    // A stream of one output: the compositor's copies of the output that holds most of the wanted area, or
    // the desktop's screen cast of the monitor it (or the user) chooses.
    DesktopAnswer<ScreenFeed> openFeed(const FeedRequest& request) override;

    // The outputs' pictures cut from one desktop picture: each output's logical rectangle, taken at the
    // picture's own scale (its width over the layout's), then brought to the output's pixels.
    static QList<QImage> cutDesktop(const QImage& desktop, const QList<WaylandOutput>& outputs);

private:
    DesktopAnswer<QImage> pickWindow() override;
    DesktopAnswer<QRgb> pickColor() override;
    // Each output's picture, in the order of `outputs`; empty when the screen cannot be read.
    QList<QImage> shoot(const QList<WaylandOutput>& outputs, QString* error);

    std::unique_ptr<WaylandDisplay> m_display;
    DesktopServices m_desktop;
    // Once the desktop has answered whether it grants outputShot.
    std::optional<bool> m_outputShotGranted;
    QString m_readFailure;
    bool m_useShot;
    std::unique_ptr<CompositorIpc> m_compositor;
    bool m_pointer = false;
};
