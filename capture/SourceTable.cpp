/*
 * Owns the capture sources in one vector whose order is the main window's list, and finds them by
 * list position or by command name. Three sources are also kept as raw pointers, which stay valid
 * because the vector owns the objects for the table's whole life. choose() switches sources: it
 * closes the others, opens the chosen one, and on a refusal follows that source's fallback() until
 * one opens.
 */
#include "SourceTable.h"

#include "ColorSource.h"
#include "DragSource.h"
#include "MonitorSource.h"
#include "RegionSource.h"
#include "ScrollingSource.h"
#include "WebPageSource.h"
#include "WindowSource.h"

SourceTable::SourceTable(const SourceContext& context, std::function<std::optional<QRgb>()> probedColor)
{
    auto region = std::make_unique<RegionSource>(context);
    auto underPointer = std::make_unique<WindowUnderPointerSource>(context);
    auto webPage = std::make_unique<WebPageSource>(context);
    // Taken before the unique_ptrs are moved into the vector; moving a unique_ptr leaves the
    // object where it is, so these pointers stay good.
    m_region = region.get();
    m_windowUnderPointer = underPointer.get();
    m_webPage = webPage.get();
    // at() looks up by vector position, while choose() compares each source's own index(), so the
    // push order has to follow the SourceIndex values.
    m_sources.push_back(std::make_unique<MonitorSource>(context));
    m_sources.push_back(std::move(region));
    m_sources.push_back(std::make_unique<DragSource>(context));
    m_sources.push_back(std::make_unique<ActiveWindowSource>(context));
    m_sources.push_back(std::move(underPointer));
    m_sources.push_back(std::move(webPage));
    m_sources.push_back(std::make_unique<ColorSource>(context, std::move(probedColor)));
    m_sources.push_back(std::make_unique<ScrollingSource>(context));
}

SourceTable::~SourceTable() = default;

CaptureSource* SourceTable::at(int index) const
{
    return index >= 0 && index < size() ? m_sources[std::size_t(index)].get() : nullptr;
}

CaptureSource* SourceTable::named(const QString& name) const
{
    for (const auto& source : m_sources) {
        if (source->name() == name)
            return source.get();
    }
    return nullptr;
}

QStringList SourceTable::captions() const
{
    QStringList captions;
    for (const auto& source : m_sources)
        captions.append(source->caption());
    return captions;
}

QStringList SourceTable::names() const
{
    QStringList names;
    for (const auto& source : m_sources)
        names.append(source->name());
    return names;
}

SourceTable::Choice SourceTable::choose(int index)
{
    for (const auto& source : m_sources) {
        if (source->index() != index)
            source->close();
    }
    Choice choice;
    choice.index = index;
    CaptureSource* chosen = at(index);
    // An index outside the list, such as -1 for no selection, leaves every source closed and comes
    // back unchanged with no refusal.
    if (!chosen)
        return choice;
    choice.refusal = chosen->unavailableReason();
    // A refusal either comes from a desktop that cannot serve the source, or is written by a
    // failed open(), which also marks the choice broken.
    if (choice.refusal.isEmpty() && !chosen->open(&choice.refusal))
        choice.broken = true;
    // The refusal and broken flag stay those of the source first chosen; only the index comes from
    // the fallback, whose own choose() closes this one too.
    if (!choice.refusal.isEmpty())
        choice.index = choose(chosen->fallback()).index;
    return choice;
}

QList<QWidget*> SourceTable::windows() const
{
    QList<QWidget*> windows;
    for (const auto& source : m_sources)
        windows += source->windows();
    return windows;
}
