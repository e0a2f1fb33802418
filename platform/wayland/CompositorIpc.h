#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

// What a compositor tells its clients over its own interface, where it has one: the output with the focus,
// the pointer, the windows. Wayland itself tells a client none of it. Every question is answered within about
// a second, or not at all.
class CompositorIpc
{
public:
    struct Window
    {
        // The compositor's own name for the window: sway's node id, Hyprland's address, KWin's id.
        QString id;
        // The window with what the compositor draws around it (a title bar), in the logical layout.
        QRect frame;
    };

    virtual ~CompositorIpc() = default;

    // The interface of this session's compositor (sway, Hyprland); null where it has none known here.
    static std::unique_ptr<CompositorIpc> forSession();

    // The pointer's place in the layout; empty where the compositor does not tell it.
    virtual std::optional<QPoint> pointer() { return std::nullopt; }
    // The name of the output with the focus; empty when the compositor does not answer.
    virtual QString focusedOutput() = 0;
    // The focused window; empty when none has the focus or the compositor does not answer.
    virtual std::optional<Window> focusedWindow() = 0;
    // The window under `at`; where focus follows the mouse, the focused one.
    virtual std::optional<Window> windowAt(QPoint at)
    {
        Q_UNUSED(at)
        return focusedWindow();
    }
    // The window of that id, wherever it is now; empty when it is gone.
    virtual std::optional<Window> window(const QString& id) = 0;
};
