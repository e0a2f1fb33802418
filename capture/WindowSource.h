#pragma once

#include "CaptureSource.h"
#include "SourceContext.h"
#include "WindowOutline.h"
#include "platform/ScreenSource.h"

#include <QPointer>

// A window of the desktop with its frame. Where the desktop names no windows, the user picks one in the
// desktop's own dialog instead.
class WindowSource : public CaptureSource
{
    Q_OBJECT

public:
    Taken take(const TakeOptions& options) override;

protected:
    WindowSource(SourceIndex::Index index, QString name, QString caption, const SourceContext& context);
    // The window to take now; null when there is none, and then the monitor is taken.
    virtual WindowId window() = 0;

    SourceContext m_context;
};

// The focused window.
class ActiveWindowSource final : public WindowSource
{
    Q_OBJECT

public:
    explicit ActiveWindowSource(const SourceContext& context);

protected:
    WindowId window() override;
};

// The window under the pointer at the moment of capture, outlined while the source is chosen.
class WindowUnderPointerSource final : public WindowSource
{
    Q_OBJECT

public:
    explicit WindowUnderPointerSource(const SourceContext& context);
    ~WindowUnderPointerSource() override;

    WindowOutline* outline() const { return m_outline; }
    // Where the desktop places windows itself the outline would land anywhere (a tiling desktop gives it the
    // whole screen): there is none then, and the captures go on without it.
    bool open(QString* error) override;
    void close() override;

protected:
    WindowId window() override;

private:
    // Frees itself when it closes.
    QPointer<WindowOutline> m_outline;
};
