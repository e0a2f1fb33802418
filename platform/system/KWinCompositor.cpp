#include "KWinCompositor.h"

std::unique_ptr<CompositorIpc> KWinCompositor::forSession()
{
    if (!KWinScripting::available())
        return nullptr;
    return std::make_unique<KWinCompositor>();
}

namespace {

constexpr qint64 FreshForMs = 200;

} // namespace

std::optional<KWinScripting::Desk> KWinCompositor::desk()
{
    // The answer comes through the event loop, where the next question may be asked: it gets the last answer.
    if (m_asking || (m_askedAt.isValid() && m_askedAt.elapsed() < FreshForMs))
        return m_desk;
    m_asking = true;
    m_desk = KWinScripting::ask();
    m_asking = false;
    m_askedAt.start();
    return m_desk;
}

std::optional<QPoint> KWinCompositor::pointer()
{
    const auto answer = desk();
    return answer ? std::optional(answer->pointer) : std::nullopt;
}

std::optional<CompositorIpc::Window> KWinCompositor::topmost(
    const std::function<bool(const KWinScripting::Desk&, const KWinScripting::Window&)>& wanted)
{
    const auto answer = desk();
    if (!answer)
        return std::nullopt;
    for (const KWinScripting::Window& window : answer->windows) {
        if (wanted(*answer, window))
            return Window { window.id, window.frame };
    }
    return std::nullopt;
}

std::optional<CompositorIpc::Window> KWinCompositor::focusedWindow()
{
    return topmost([](const KWinScripting::Desk& desk, const KWinScripting::Window& window) {
        return !desk.activeId.isEmpty() && window.id == desk.activeId;
    });
}

std::optional<CompositorIpc::Window> KWinCompositor::windowAt(QPoint at)
{
    return topmost([at](const KWinScripting::Desk&, const KWinScripting::Window& window) {
        return window.frame.contains(at);
    });
}

std::optional<CompositorIpc::Window> KWinCompositor::window(const QString& id)
{
    return topmost(
        [&id](const KWinScripting::Desk&, const KWinScripting::Window& window) { return window.id == id; });
}
