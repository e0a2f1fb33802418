#include "ScrollingSource.h"

#include "ScreenCapture.h"
#include "ScrollingCapture.h"
#include "support/Exception.h"
#include "support/Translation.h"

#include <QPainter>

namespace {

QImage stacked(const QList<QImage>& bands)
{
    int height = 0;
    for (const QImage& band : bands)
        height += band.height();
    if (height == 0)
        return {};
    QImage picture(bands.first().width(), height, QImage::Format_RGB32);
    if (picture.isNull())
        throw ECaptureError(QStringLiteral("There is not enough memory for a picture of %1 x %2 pixels.")
                                .arg(bands.first().width())
                                .arg(height));
    QPainter painter(&picture);
    int top = 0;
    for (const QImage& band : bands) {
        painter.drawImage(0, top, band);
        top += band.height();
    }
    return picture;
}

} // namespace

ScrollingSource::ScrollingSource(const SourceContext& context)
    : CaptureSource(SourceIndex::ScrollingWindow, QStringLiteral("scrolling"), QStringLiteral("스크롤 캡쳐"))
    , m_context(context)
{ }

QString ScrollingSource::unavailableReason() const
{
    if (!m_context.engine.screen().asksDesktopForShots())
        return {};
    return translateText(QStringLiteral("이 데스크톱에서는 화면을 찍을 때마다 데스크톱에 물어야 합니다. "
                                        "스크롤 캡쳐는 1초에 여러 번 찍어야 해서 "
                                        "여기서는 할 수 없습니다."));
}

Taken ScrollingSource::take(const TakeOptions& options)
{
    ScreenSource& screen = m_context.engine.screen();
    ScrollingCapture::Window window;
    window.scrollAt = screen.cursorPos();
    // Where the desktop does not tell where the pointer is, the focused window is scrolled at its middle.
    window.id = screen.followsPointer() ? screen.windowAt(window.scrollAt) : screen.activeWindow();
    const std::optional<QRect> frame = window.id.isNull() ? std::nullopt : screen.frameBounds(window.id);
    // Where the desktop names no windows, the monitor stands in: its fixed panels are header and footer.
    if (!frame)
        window.id = WindowId();
    window.area = frame ? *frame : nearestMonitor(screen.monitors(), window.scrollAt);
    if (!screen.followsPointer())
        window.scrollAt = window.area.center();
    options.shutter();
    // Drawn into every step at the same place, the pointer would be part of nothing that scrolls.
    m_context.engine.setShowCursor(false);
    ScrollingCapture capture(m_context, window, options.scrollingHeight, options.scrollByHand);
    std::unique_ptr<BandWriter> writer;
    if (options.openBands)
        writer = options.openBands(QSize(screen.pixelSizeOf(window.area).width(), options.scrollingHeight),
            BandWriter::Height::AtMost);
    QList<QImage> bands;
    QString failure;
    Taken taken(Taken::Kind::Picture);
    taken.notice = capture.run([&](const QImage& rows) {
        if (!writer) {
            bands.append(rows);
            return;
        }
        // The capture's loop is no place for an exception: the reason ends it instead.
        if (!failure.isEmpty())
            return;
        try {
            writer->addBand(rows);
        } catch (const Exception& error) {
            failure = error.message();
            capture.stop();
        }
    });
    if (!failure.isEmpty())
        throw ECaptureError(failure);
    if (writer) {
        writer->finish();
        taken.kind = Taken::Kind::WrittenInBands;
        taken.file = writer->fileName();
        return taken;
    }
    taken.shot.bitmap = stacked(bands);
    taken.shot.rect = QRect(window.area.topLeft(), taken.shot.bitmap.size());
    return taken;
}
