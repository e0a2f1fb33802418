#pragma once

#include "platform/kde/KWinScripting.h"
#include "platform/wayland/CompositorIpc.h"

#include <QElapsedTimer>

#include <functional>
#include <optional>

// KDE's window manager as the Wayland backend asks compositors: the pointer and the windows through KWin's
// scripting. Each question runs a script in KWin, so an answer serves for a moment: the outline that follows
// the pointer asks a hundred times a second.
class KWinCompositor final : public CompositorIpc
{
public:
    // Null where KWin's scripting is not on the session bus.
    static std::unique_ptr<CompositorIpc> forSession();

    std::optional<QPoint> pointer() override;
    // KWin tells the pointer instead.
    QString focusedOutput() override { return {}; }
    std::optional<Window> focusedWindow() override;
    // The topmost shown window that holds `at`.
    std::optional<Window> windowAt(QPoint at) override;
    std::optional<Window> window(const QString& id) override;

private:
    std::optional<KWinScripting::Desk> desk();
    // The topmost shown window that `wanted` takes.
    std::optional<Window> topmost(
        const std::function<bool(const KWinScripting::Desk&, const KWinScripting::Window&)>& wanted);

    std::optional<KWinScripting::Desk> m_desk;
    QElapsedTimer m_askedAt;
    bool m_asking = false;
};
