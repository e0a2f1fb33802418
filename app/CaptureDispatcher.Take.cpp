// Taking the picture: what each source does before the picture goes to its target.

#include "CaptureDispatcher.h"

#include "ColorPickerPage.h"
#include "MainWindow.h"
#include "Settings.h"
#include "SourceWindows.h"
#include "capture/CaptureSource.h"
#include "capture/DragSelector.h"
#include "capture/OutputDragSelector.h"
#include "capture/ScreenCapture.h"
#include "platform/Platform.h"
#include "platform/ScreenSource.h"
#include "support/Exception.h"
#include "targets/Targets.h"
#include "webpage/WebPageWindow.h"

#include <QGuiApplication>

bool CaptureDispatcher::take(int source, Target* target, Shot& shot)
{
    switch (source) {
    case CaptureSource::DragRegion: {
        if (!selectRegion(shot))
            throw ECaptureError(ScreenUnreadable);
        // The sound comes once the selection is made; a cancelled one takes nothing.
        if (!shot.bitmap.isNull() && m_settings.sound() == SoundBefore)
            playCaptureSound();
        return !shot.bitmap.isNull();
    }
    case CaptureSource::ColorPicker: {
        ScreenSource& screen = m_platform.screen();
        std::optional<QRgb> picked;
        QString error;
        if (screen.followsPointer()) {
            m_window.colorPicker().recordColor();
        } else if (screen.pickColorByDesktop(&picked, &error)) {
            // The desktop's own picker; cancelled takes nothing.
            if (!picked && !error.isEmpty())
                throw ECaptureError(error);
            if (picked)
                m_window.colorPicker().recordColor(*picked);
        } else if (const auto color = OutputDragSelector(screen).pickColor()) {
            m_window.colorPicker().recordColor(*color);
        }
        return false;
    }
    case CaptureSource::ActiveWindow:
    case CaptureSource::WindowUnderPointer: {
        // A desktop that names no windows lets the user pick one in its own dialog; cancelled takes nothing.
        ScreenSource& screen = m_platform.screen();
        QString error;
        const auto picked = screen.pickWindow(&error);
        if (!picked)
            break;
        if (picked->isNull() && !error.isEmpty())
            throw ECaptureError(error);
        // Where it was on the desktop is not told: a floating window shows it on the monitor in use.
        const QRect monitor = ScreenCapture::nearestMonitor(screen.monitors(), screen.cursorPos());
        shot.bitmap = *picked;
        shot.rect = QRect(monitor.topLeft(), (QSizeF(picked->size()) / screen.scaleOf(monitor)).toSize());
        return !shot.bitmap.isNull();
    }
    case CaptureSource::WebPage:
        if (target && target->takesBands()) {
            // Written as it is drawn: a page of any height costs a few bands of memory.
            writeWebPageInBands(*target);
            if (m_settings.sound() == SoundAfter)
                playCaptureSound();
            return false;
        }
        break;
    default:
        break;
    }
    grab(source, shot);
    return true;
}

bool CaptureDispatcher::selectRegion(Shot& shot)
{
    // Where windows cannot place themselves, each monitor gets a window of its own.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        OutputDragSelector selector(m_platform.screen());
        selector.bindSelection(shot.bitmap, shot.rect);
        return selector.runSelection();
    }
    auto drag = new DragSelector(m_platform.screen(), m_platform.windows(), &m_window);
    drag->bindSelection(shot.bitmap, shot.rect);
    return drag->runSelection();
}

void CaptureDispatcher::grab(int source, Shot& shot)
{
    shot.bitmap = QImage();
    m_engine->setShowCursor(m_settings.showPointer());
    ScreenSource& screen = m_platform.screen();
    bool read = true;
    switch (source) {
    case CaptureSource::FullScreen:
        read = m_engine->grabWindow(shot.bitmap, 0, shot.rect);
        break;
    case CaptureSource::Region:
        shot.rect = m_sources.regionRect();
        read = m_engine->grabRect(shot.bitmap, shot.rect);
        break;
    case CaptureSource::ActiveWindow:
        read = m_engine->grabWindow(shot.bitmap, screen.activeWindow(), shot.rect);
        break;
    case CaptureSource::WindowUnderPointer:
        read = m_engine->grabWindow(shot.bitmap, screen.windowAt(screen.cursorPos()), shot.rect);
        break;
    case CaptureSource::WebPage: {
        QString error;
        if (!m_engine->grabWebPage(shot.bitmap, shownWebPage(), &error))
            throw ECaptureError(error);
        break;
    }
    default:
        break;
    }
    // A black picture saved as if all went well would hide a lost X connection from the user.
    if (!read)
        throw ECaptureError(ScreenUnreadable);
}

WebBrowser& CaptureDispatcher::shownWebPage() const
{
    WebPageWindow* page = m_sources.webPage();
    if (!page || !page->browser())
        throw ECaptureError(QStringLiteral("The web page window is not open."));
    return *page->browser();
}

void CaptureDispatcher::writeWebPageInBands(Target& target)
{
    std::unique_ptr<BandWriter> writer;
    QString error;
    const bool drawn = m_engine->grabWebPageInBands(
        shownWebPage(),
        [&](QSize size) {
            writer = target.openBands(size);
            return true;
        },
        // The engine's loop is no place for an exception: the reason stops the drawing instead.
        [&writer](const QImage& band, int, QString* reason) {
            try {
                writer->addBand(band);
                return true;
            } catch (const Exception& failure) {
                *reason = failure.message();
                return false;
            }
        },
        &error);
    if (!drawn)
        throw ECaptureError(error);
    writer->finish();
}
