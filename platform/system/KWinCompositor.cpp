#include "KWinCompositor.h"

#include "platform/kde/KWinScripting.h"

std::unique_ptr<CompositorIpc> KWinCompositor::forSession()
{
    if (!KWinScripting::available())
        return nullptr;
    return std::make_unique<KWinCompositor>();
}

quint32 KWinCompositor::numberOf(const QString& id)
{
    auto found = m_numbers.constFind(id);
    if (found == m_numbers.cend())
        found = m_numbers.insert(id, quint32(m_numbers.size() + 1));
    return *found;
}

std::optional<QPoint> KWinCompositor::pointer()
{
    const auto desk = KWinScripting::ask();
    return desk ? std::optional(desk->pointer) : std::nullopt;
}

std::optional<CompositorIpc::Window> KWinCompositor::focusedWindow()
{
    const auto desk = KWinScripting::ask();
    if (!desk || desk->activeId.isEmpty())
        return std::nullopt;
    for (const KWinScripting::Window& window : desk->windows) {
        if (window.id == desk->activeId)
            return Window { numberOf(window.id), window.frame };
    }
    return std::nullopt;
}

std::optional<CompositorIpc::Window> KWinCompositor::windowAt(QPoint at)
{
    const auto desk = KWinScripting::ask();
    if (!desk)
        return std::nullopt;
    for (const KWinScripting::Window& window : desk->windows) {
        if (window.frame.contains(at))
            return Window { numberOf(window.id), window.frame };
    }
    return std::nullopt;
}

std::optional<CompositorIpc::Window> KWinCompositor::window(quint32 id)
{
    const auto desk = KWinScripting::ask();
    if (!desk)
        return std::nullopt;
    for (const KWinScripting::Window& window : desk->windows) {
        if (m_numbers.value(window.id) == id)
            return Window { id, window.frame };
    }
    return std::nullopt;
}
