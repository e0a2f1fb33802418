/*
 * Captures one desktop window with its frame; the two subclasses differ only in which window id
 * window() gives. Where the screen offers a window picker, take() goes through the desktop's own
 * dialog and places the picture on the monitor nearest the pointer; otherwise it grabs the window
 * window() names. The under-pointer source also shows a WindowOutline while it is chosen, made
 * anew by each open() and closed by close().
 */
#include "WindowSource.h"

#include "ScreenCapture.h"
#include "WindowOutline.h"
#include "platform/WindowSystem.h"

WindowSource::WindowSource(
    SourceIndex::Index index, QString name, QString caption, const SourceContext& context)
    : CaptureSource(index, std::move(name), std::move(caption)), m_context(context)
{ }

Taken WindowSource::take(const TakeOptions& options)
{
    Taken taken(Taken::Kind::Picture);
    ScreenSource& screen = m_context.engine.screen();
    if (WindowPicker* picker = screen.windowPicker()) {
        const DesktopAnswer<QImage> picked = picker->pickWindow();
        if (picked.status == DesktopAnswer<QImage>::Status::Refused)
            throw ECaptureError(picked.reason);
        // A cancelled dialog or an empty picture gives an empty Taken, with no shutter and no
        // error.
        if (picked.status == DesktopAnswer<QImage>::Status::Cancelled || picked.value.isNull())
            return Taken();
        options.shutter();
        // Where it was on the desktop is not told: a floating window shows it on the monitor in use.
        const QRect monitor = nearestMonitor(screen.monitors(), screen.cursorPos());
        taken.shot.bitmap = picked.value;
        // The picture is in device pixels and the rect in desktop units: a 2560x1440 picture on a
        // monitor at scale 2 gets a 1280x720 rect at that monitor's top-left.
        taken.shot.rect
            = QRect(monitor.topLeft(), (QSizeF(picked.value.size()) / screen.scaleOf(monitor)).toSize());
        return taken;
    }
    options.shutter();
    m_context.engine.setShowCursor(options.pointer);
    // grabWindow fills both the bitmap and the rect it covers on the desktop.
    if (!m_context.engine.grabWindow(taken.shot.bitmap, window(), taken.shot.rect))
        throw ECaptureError(m_context.engine.unreadable());
    return taken;
}

ActiveWindowSource::ActiveWindowSource(const SourceContext& context)
    : WindowSource(SourceIndex::ActiveWindow, QStringLiteral("active-window"),
        QStringLiteral("활성중인 화면 캡쳐"), context)
{ }

WindowId ActiveWindowSource::window()
{
    return m_context.engine.screen().activeWindow();
}

WindowUnderPointerSource::WindowUnderPointerSource(const SourceContext& context)
    : WindowSource(SourceIndex::WindowUnderPointer, QStringLiteral("window"),
        QStringLiteral("윈도우 컨트롤 캡쳐"), context)
{ }

WindowUnderPointerSource::~WindowUnderPointerSource()
{
    // The outline is deleted here only if it is still alive; once it has freed itself the QPointer
    // is null.
    delete m_outline.data();
}

WindowId WindowUnderPointerSource::window()
{
    ScreenSource& screen = m_context.engine.screen();
    // Looked up when take() runs, so the window is the one under the pointer at the moment of
    // capture.
    return screen.windowAt(screen.cursorPos());
}

bool WindowUnderPointerSource::open(QString*)
{
    // Chosen again, it starts anew, its dashes too.
    close();
    // When placesWindows() is false no outline is made, and open() still succeeds.
    if (!m_context.windows.placesWindows())
        return true;
    // Owned by the context's owner window; keepInPlace registers it with the window system before
    // it is shown.
    m_outline = new WindowOutline(m_context.engine.screen(), m_context.owner);
    m_context.windows.keepInPlace(m_outline);
    m_outline->show();
    return true;
}

void WindowUnderPointerSource::close()
{
    if (m_outline) {
        // Cleared now: the outline frees itself only once the event loop runs again.
        m_outline->close();
        m_outline = nullptr;
    }
}
