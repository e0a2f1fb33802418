#pragma once

#include "CaptureSource.h"
#include "SourceContext.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RegionSource;
class WebPageSource;
class WindowUnderPointerSource;

// The capture sources, in the order of the main window's source list.
class SourceTable
{
public:
    // `probedColor` gives the colour the colour picker's live probe shows, when it runs.
    SourceTable(const SourceContext& context, std::function<std::optional<QRgb>()> probedColor);
    ~SourceTable();

    // The source at a list index; null for an index outside the list (no selection).
    CaptureSource* at(int index) const;
    // The source commands call `name`; null for none.
    CaptureSource* named(const QString& name) const;
    int size() const { return int(m_sources.size()); }
    QStringList captions() const;
    QStringList names() const;
    RegionSource& region() const { return *m_region; }
    WebPageSource& webPage() const { return *m_webPage; }
    WindowUnderPointerSource& windowUnderPointer() const { return *m_windowUnderPointer; }

    // The outcome of choosing a source in the main window.
    struct Choice
    {
        // The source in effect: the one chosen, or what stands in for it.
        int index = SourceIndex::FullScreen;
        // Why the chosen one could not be, for the user; empty when it was. `broken` tells a failure (the web
        // engine did not load) from a desktop that cannot serve the source.
        QString refusal;
        bool broken = false;
    };
    // Closes what the other sources show and shows what `index` needs.
    Choice choose(int index);
    // The windows that exist, for work that applies to all of them (translation).
    QList<QWidget*> windows() const;

private:
    std::vector<std::unique_ptr<CaptureSource>> m_sources;
    RegionSource* m_region = nullptr;
    WebPageSource* m_webPage = nullptr;
    WindowUnderPointerSource* m_windowUnderPointer = nullptr;
};
