/*
 * Answers the program's screen questions on Wayland from a WaylandDisplay's outputs. Pictures take
 * one of two paths fixed at construction: the compositor's screen copy, or the desktop's
 * screenshot services in DesktopServices, used when preferred or when screen copy is missing.
 * shoot gets one picture per output, and copyArea composes them onto a canvas that pixel builds
 * on; openFeed and the pickers follow the same choice of path. Window questions go to a
 * CompositorIpc, from the session or else from the desktop's window manager. m_outputShotGranted
 * is learned on the first per-output shot and kept for every later call.
 */
#include "WaylandScreen.h"

#include "ScreenCopyStream.h"
#include "WaylandOutputs.h"

#include <QLoggingCategory>
#include <QPainter>

Q_DECLARE_LOGGING_CATEGORY(lcWayland)
// Which way the captures go, said once, as the start-up's first line says the display.
Q_LOGGING_CATEGORY(lcCapturePath, "lumetra.platform.capture", QtInfoMsg)

namespace {

Monitor monitorOf(const WaylandOutput& output)
{
    // The output at the layout's origin is the primary one.
    return Monitor { output.logical, output.logical.topLeft() == QPoint(0, 0), output.name, output.scale(),
        output.pixels };
}

QRect boundsOf(const QList<WaylandOutput>& outputs)
{
    QRect bounds;
    for (const WaylandOutput& output : outputs)
        bounds |= output.logical;
    return bounds;
}

} // namespace

WaylandScreen::WaylandScreen(
    std::unique_ptr<WaylandDisplay> display, DesktopServices desktop, bool preferShot)
    : m_display(std::move(display))
    , m_desktop(std::move(desktop))
    , m_useShot(preferShot || !m_display->hasScreenCopy())
    , m_compositor(CompositorIpc::forSession())
{
    if (!m_compositor && m_desktop.windowManager)
        m_compositor = m_desktop.windowManager();
}

QString WaylandScreen::capturePath() const
{
    return m_useShot ? QStringLiteral("desktop portal") : QStringLiteral("screen copy");
}

QList<QImage> WaylandScreen::cutDesktop(const QImage& desktop, const QList<WaylandOutput>& outputs)
{
    const QRect bounds = boundsOf(outputs);
    QList<QImage> pictures;
    if (desktop.isNull() || bounds.isEmpty())
        return pictures;
    // One scale from the widths alone. Example: a layout 3840 wide in a picture 7680 wide gives 2,
    // so an output at x 1920, 1920 wide, is cut from x 3840, 3840 wide.
    const qreal scale = qreal(desktop.width()) / bounds.width();
    for (const WaylandOutput& output : outputs) {
        const QRect logical = output.logical.translated(-bounds.topLeft());
        const QRect taken(qRound(logical.x() * scale), qRound(logical.y() * scale),
            qRound(logical.width() * scale), qRound(logical.height() * scale));
        QImage picture = desktop.copy(taken).convertToFormat(QImage::Format_RGB32);
        // A picture whose density differs from the output's own is resampled to its pixels,
        // ignoring aspect.
        if (picture.size() != output.pixels)
            picture = picture.scaled(output.pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pictures.append(picture);
    }
    return pictures;
}

QList<QImage> WaylandScreen::shoot(const QList<WaylandOutput>& outputs, QString* error)
{
    // Per-output shots are tried while the grant is unknown or known to hold. A refusal stops the
    // loop. A null picture without a refusal fails the whole call.
    if (m_useShot && m_desktop.outputShot && m_outputShotGranted.value_or(true)) {
        QList<QImage> pictures;
        bool refused = false;
        for (const WaylandOutput& output : outputs) {
            QImage picture = m_desktop.outputShot(output.name, m_pointer, &refused, error);
            if (refused)
                break;
            if (picture.isNull())
                return {};
            pictures.append(picture);
        }
        // Set and logged only on the first attempt, so later refusals change neither the grant nor
        // the log.
        if (!m_outputShotGranted) {
            m_outputShotGranted = !refused;
            qCInfo(lcCapturePath).noquote()
                << (refused ? QStringLiteral("the desktop refuses its own screenshots to this program (its "
                                             "application entry does not grant them): captures through the "
                                             "desktop portal")
                            : QStringLiteral("screen captures through the desktop's own screenshots"));
        }
        // After a refusal, this call and every later one fall through to the whole-desktop picture
        // below.
        if (!refused)
            return pictures;
    }
    if (m_useShot) {
        // The desktop picture covers the whole layout: cut by all outputs, then keep the ones asked for.
        const QList<WaylandOutput> layout = m_display->outputs();
        const QImage desktop = m_desktop.shot ? m_desktop.shot(false, error) : QImage();
        // A null desktop picture cuts to nothing, so the caller gets fewer pictures than outputs
        // and reports this error.
        if (desktop.isNull() && error->isEmpty())
            *error = QStringLiteral("the screenshot was refused");
        const QList<QImage> cut = cutDesktop(desktop, layout);
        QList<QImage> pictures;
        for (const WaylandOutput& output : outputs) {
            for (qsizetype i = 0; i < cut.size(); ++i) {
                if (layout[i].name == output.name)
                    pictures.append(cut[i]);
            }
        }
        return pictures;
    }
    QList<QImage> pictures;
    // On the screen-copy path, one failed output discards all the pictures.
    for (const WaylandOutput& output : outputs) {
        QImage picture = m_display->copyOutput(output.name, m_pointer, error);
        if (picture.isNull())
            return {};
        pictures.append(picture);
    }
    return pictures;
}

DesktopAnswer<ScreenFeed> WaylandScreen::openFeed(const FeedRequest& request)
{
    ScreenFeed feed;
    feed.restoreToken = request.restoreToken;
    QString error;
    if (m_useShot) {
        if (!m_desktop.streams)
            return ScreenSource::openFeed(request);
        // The token goes in by pointer so the portal may replace it, and the feed carries the new
        // one.
        feed.stream = m_desktop.streams(&feed.restoreToken, request.pointer, &error);
    } else {
        // One output, the one the region frame shows on; the part of the rectangle beyond it records black.
        const QRect area = request.wanted.isEmpty() ? QRect(cursorPos(), QSize(1, 1)) : request.wanted;
        const auto output = WaylandOutputs::holding(area, m_display->outputs());
        if (!output)
            return DesktopAnswer<ScreenFeed>::refused(
                QStringLiteral("the compositor names no output to record"));
        feed.stream = ScreenCopyStream::open(*output, request.pointer, &error);
    }
    if (!feed.stream) {
        // A null stream with no error is taken as a cancel, and with one as a refusal.
        return error.isEmpty() ? DesktopAnswer<ScreenFeed>::cancelled()
                               : DesktopAnswer<ScreenFeed>::refused(error);
    }
    // With no region asked for, the feed covers the stream's whole area.
    feed.area = request.wanted.isEmpty() ? feed.stream->area() : request.wanted;
    return DesktopAnswer<ScreenFeed>::taken(std::move(feed));
}

bool WaylandScreen::copyArea(const QRect& area, QImage& canvas)
{
    // Cleared first, so a failure reason always belongs to this call.
    m_readFailure.clear();
    QList<WaylandOutput> outputs = m_display->outputs();
    // Only the outputs the area touches are copied.
    outputs.removeIf([&area](const WaylandOutput& output) { return !output.logical.intersects(area); });
    QString error;
    const QList<QImage> pictures = outputs.isEmpty() ? QList<QImage>() : shoot(outputs, &error);
    // Any missing picture fails the whole area. An area on no output copies nothing and ends all
    // black.
    if (!outputs.isEmpty() && pictures.size() != outputs.size()) {
        qCWarning(lcWayland) << "the screen could not be read:" << error;
        m_readFailure = error;
        return false;
    }
    QList<Monitor> modes;
    QList<Monitor> parts;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        modes.append(monitorOf(outputs[i]));
        parts.append(modes.last());
        // A picture that came in other pixels than the mode's (a transformed output) is cut on its own grid.
        parts.last().pixels = pictures[i].size();
    }
    // Black wherever no picture reaches, on either grid: a fresh canvas holds whatever memory held.
    const QSize size = pixelSizeFromMonitors(area, modes).expandedTo(pixelSizeFromMonitors(area, parts));
    QPainter(&canvas).fillRect(QRect(QPoint(), size), Qt::black);
    paintFromMonitors(canvas, area, parts, pictures);
    return true;
}

qreal WaylandScreen::scaleOf(const QRect& area)
{
    // The highest scale among the outputs the area touches, 1 when it touches none.
    qreal scale = 0;
    for (const WaylandOutput& output : m_display->outputs()) {
        if (output.logical.intersects(area))
            scale = std::max(scale, output.scale());
    }
    return scale > 0 ? scale : 1.0;
}

QSize WaylandScreen::pixelSizeOf(const QRect& area)
{
    return pixelSizeFromMonitors(area, monitors());
}

std::optional<QRgb> WaylandScreen::pixel(QPoint at)
{
    const QRect area(at, QSize(1, 1));
    // At least 1x1, so pixel (0,0) exists even for a point on no output, which then reads black.
    QImage canvas(pixelSizeOf(area).expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    if (!copyArea(area, canvas))
        return std::nullopt;
    return canvas.pixel(0, 0);
}

bool WaylandScreen::turnWheel(QPoint at, int notches, QPoint restAt, QString* reason)
{
    return m_display->turnWheel(at, notches, restAt, reason);
}

QPoint WaylandScreen::cursorPos()
{
    // The compositor's pointer comes first, then the centre of its focused output, then the first
    // output's centre; with no outputs, the origin.
    if (m_compositor) {
        if (const auto pointer = m_compositor->pointer())
            return *pointer;
    }
    const QList<WaylandOutput> outputs = m_display->outputs();
    const QString focused = m_compositor ? m_compositor->focusedOutput() : QString();
    for (const WaylandOutput& output : outputs) {
        if (output.name == focused)
            return output.logical.center();
    }
    return outputs.isEmpty() ? QPoint() : outputs.first().logical.center();
}

std::optional<CursorImage> WaylandScreen::cursorImage()
{
    return std::nullopt;
}

QList<Monitor> WaylandScreen::monitors()
{
    QList<Monitor> monitors;
    for (const WaylandOutput& output : m_display->outputs())
        monitors.append(monitorOf(output));
    // A 1x1 primary monitor at the origin stands in, so callers always get one.
    if (monitors.isEmpty())
        monitors.append(Monitor { QRect(0, 0, 1, 1), true, {}, 1.0 });
    return monitors;
}

QRect WaylandScreen::virtualScreen()
{
    const QRect bounds = boundsOf(m_display->outputs());
    // The same 1x1 rectangle as monitors() when no output is known.
    return bounds.isEmpty() ? QRect(0, 0, 1, 1) : bounds;
}

WindowId WaylandScreen::activeWindow()
{
    const auto window = m_compositor ? m_compositor->focusedWindow() : std::nullopt;
    return window ? WindowId(window->id) : WindowId();
}

WindowId WaylandScreen::windowAt(QPoint at)
{
    const auto window = m_compositor ? m_compositor->windowAt(at) : std::nullopt;
    return window ? WindowId(window->id) : WindowId();
}

std::optional<QRect> WaylandScreen::frameBounds(const WindowId& window)
{
    // A null window or no compositor answers empty without asking.
    const auto found = !window.isNull() && m_compositor ? m_compositor->window(window.key()) : std::nullopt;
    if (!found)
        return std::nullopt;
    return found->frame;
}

WindowPicker* WaylandScreen::windowPicker()
{
    // Offered only without compositor IPC and with a desktop shot service, which pickWindow calls
    // unchecked.
    return m_compositor || !m_desktop.shot ? nullptr : this;
}

ColorPicker* WaylandScreen::colorPicker()
{
    // Offered only on the screenshot path with a colour service, which pickColor calls unchecked.
    return m_useShot && m_desktop.colors ? this : nullptr;
}

DesktopAnswer<QImage> WaylandScreen::pickWindow()
{
    QString error;
    QImage picked = m_desktop.shot(true, &error);
    if (!picked.isNull())
        return DesktopAnswer<QImage>::taken(std::move(picked));
    // Null with no error means the user cancelled; with an error, the desktop refused.
    return error.isEmpty() ? DesktopAnswer<QImage>::cancelled() : DesktopAnswer<QImage>::refused(error);
}

DesktopAnswer<QRgb> WaylandScreen::pickColor()
{
    QString error;
    const auto color = m_desktop.colors(&error);
    if (color)
        return DesktopAnswer<QRgb>::taken(*color);
    // The same three-way answer as pickWindow, from an empty optional.
    return error.isEmpty() ? DesktopAnswer<QRgb>::cancelled() : DesktopAnswer<QRgb>::refused(error);
}
