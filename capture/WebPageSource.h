#pragma once

#include "CaptureSource.h"
#include "SourceContext.h"
#include "webpage/WebPageWindow.h"

#include <QPointer>

// The whole page shown in the browser window, however tall.
class WebPageSource final : public CaptureSource
{
    Q_OBJECT

public:
    explicit WebPageSource(const SourceContext& context);
    ~WebPageSource() override;

    WebPageWindow* window() const { return m_window; }

    bool hasScreenPlace() const override { return false; }
    // Throws when the browser window is not open.
    Taken take(const TakeOptions& options) override;
    // Makes the browser window the first time (the web engine loads then), shows it and brings it forward.
    bool open(QString* error) override;
    void close() override;

private:
    // No owner window: it stands beside the main window, which may be hidden in the tray. Frees itself
    // when it closes.
    QPointer<WebPageWindow> m_window;
    SourceContext m_context;
};
