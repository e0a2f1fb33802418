#include "SourceWindows.h"

#include "UserMessages.h"
#include "capture/CaptureSource.h"
#include "capture/RegionFrame.h"
#include "capture/RegionSizeDialog.h"
#include "capture/WindowOutline.h"
#include "platform/WindowSystem.h"
#include "support/Translation.h"
#include "webpage/WebPageWindow.h"

SourceWindows::SourceWindows(ScreenSource& screen, WindowSystem& windows, RecordingControl& recording,
    UserMessages& messages, QWidget* owner)
    : m_screen(screen), m_windows(windows), m_recording(recording), m_messages(messages), m_owner(owner)
{ }

SourceWindows::~SourceWindows()
{
    // The frame asks the recording about its state; it goes before the recording does.
    delete m_region.data();
    delete m_outline.data();
    delete m_webPage.data();
}

void SourceWindows::createSizeDialog()
{
    m_sizes = new RegionSizeDialog(m_owner);
    m_sizes->initialize();
}

int SourceWindows::showFor(int source)
{
    if (m_webPage && source != CaptureSource::WebPage)
        m_webPage->close();
    if (m_region && m_region->isVisible())
        m_region->close();
    if (m_outline) {
        // Cleared now: the outline frees itself only once the event loop runs again.
        m_outline->close();
        m_outline = nullptr;
    }
    switch (source) {
    case CaptureSource::Region:
        if (!m_windows.placesWindows()) {
            m_messages.show(MessageIcon::Information,
                translateText(QStringLiteral("이 데스크톱은 프로그램이 화면에 영역 프레임을 놓도록 허락하지 "
                                             "않습니다. 대신 화면에서 영역을 드래그하세요.")));
            return CaptureSource::DragRegion;
        }
        if (!m_region) {
            m_region = new RegionFrame(m_owner, m_screen, m_sizes, m_recording);
            connect(m_region, &RegionFrame::closedByUser, this, &SourceWindows::closedByUser);
            m_windows.keepInPlace(m_region);
            m_region->initialize();
        }
        m_region->show();
        return source;
    case CaptureSource::WindowUnderPointer:
        // An outline the desktop places itself lands anywhere (a tiling desktop gives it the whole screen):
        // where windows cannot be kept in place there is none, and the captures go on without it.
        if (!m_windows.placesWindows())
            return source;
        m_outline = new WindowOutline(m_screen, m_owner);
        m_windows.keepInPlace(m_outline);
        m_outline->show();
        return source;
    case CaptureSource::WebPage:
        return showWebPage() ? source : CaptureSource::FullScreen;
    default:
        return source;
    }
}

bool SourceWindows::showWebPage()
{
    if (!m_webPage) {
        auto window = std::make_unique<WebPageWindow>();
        QString error;
        if (!window->loadBrowser(&error)) {
            m_messages.show(MessageIcon::Error,
                QStringLiteral("The web page source needs the web engine, which could not be loaded.\r\r")
                    + error);
            return false;
        }
        connect(window.get(), &WebPageWindow::closedByUser, this, &SourceWindows::closedByUser);
        m_webPage = window.release();
    }
    m_webPage->show();
    m_webPage->raise();
    m_webPage->activateWindow();
    return true;
}

QRect SourceWindows::regionRect() const
{
    return m_region ? m_region->holeRect() : QRect();
}

QList<QWidget*> SourceWindows::windows() const
{
    QList<QWidget*> windows;
    if (m_region)
        windows.append(m_region);
    if (m_sizes)
        windows.append(m_sizes);
    return windows;
}
