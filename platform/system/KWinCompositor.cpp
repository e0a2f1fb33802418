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

quint32 KWinCompositor::numberOf(const QString& id)
{
    auto found = m_numbers.constFind(id);
    if (found == m_numbers.cend())
        found = m_numbers.insert(id, quint32(m_numbers.size() + 1));
    return *found;
}

std::optional<QPoint> KWinCompositor::pointer()
{
    const auto answer = desk();
    return answer ? std::optional(answer->pointer) : std::nullopt;
}

std::optional<CompositorIpc::Window> KWinCompositor::focusedWindow()
{
    const auto answer = desk();
    if (!answer || answer->activeId.isEmpty())
        return std::nullopt;
    for (const KWinScripting::Window& window : answer->windows) {
        if (window.id == answer->activeId)
            return Window { numberOf(window.id), window.frame };
    }
    return std::nullopt;
}

std::optional<CompositorIpc::Window> KWinCompositor::windowAt(QPoint at)
{
    const auto answer = desk();
    if (!answer)
        return std::nullopt;
    for (const KWinScripting::Window& window : answer->windows) {
        if (window.frame.contains(at))
            return Window { numberOf(window.id), window.frame };
    }
    return std::nullopt;
}

std::optional<CompositorIpc::Window> KWinCompositor::window(quint32 id)
{
    const auto answer = desk();
    if (!answer)
        return std::nullopt;
    for (const KWinScripting::Window& window : answer->windows) {
        if (m_numbers.value(window.id) == id)
            return Window { id, window.frame };
    }
    return std::nullopt;
}
