// The whole-page capture of the web page source.

#include "ScreenCapture.h"

#include <algorithm>
#include <optional>

// Example with edge 2 and scroll bar 17: a body of 800 x 3000 gives 800 + 2 + 17 + 6 = 825 x 3000,
// and a documentElement of 1200 x 3100 then raises it to 1200 x 3100. A negative body dimension
// counts as 0.
QSize ScreenCapture::wholePageSize(const WebPageSizes& sizes, int edge, int scrollBar)
{
    int width = std::max(sizes.body.width(), 0) + edge + scrollBar + 6;
    int height = std::max(sizes.body.height(), 0);
    auto raise = [&](QSize size) {
        width = std::max(width, size.width());
        height = std::max(height, size.height());
    };
    raise(sizes.body);
    raise(sizes.documentElement);
    for (const QSize& frame : sizes.frames)
        raise(frame);
    // Each dimension falls back on its own: a width of 90 becomes 1024 even when the height is
    // 5000.
    if (width < 100)
        width = 1024;
    if (height < 100)
        height = 768;
    return { width, height };
}

std::optional<ScreenCapture::PageLayout> ScreenCapture::measurePage(WebBrowser& browser, QString* error)
{
    WebPageSizes sizes;
    if (!browser.pageSizes(sizes, error))
        return std::nullopt;
    const QSize drawn = wholePageSize(sizes, EdgeWidth, sizes.scrollBar);
    // The room left for a scroll bar is cut away again on the right.
    const int width = std::max(drawn.width() - (EdgeWidth + sizes.scrollBar), 1);
    // The limit is tested on the drawn width, the width the engine lays the page out at, while the
    // message reports the narrower picture width.
    if (drawn.width() > MaxPageWidth) {
        *error
            = QStringLiteral("The page is %1 pixels wide, too wide to capture: the engine draws at most %2.")
                  .arg(width)
                  .arg(MaxPageWidth);
        return std::nullopt;
    }
    // drawnWidth goes to the engine as the layout width; the picture is cut narrower by the edge
    // and scroll-bar room.
    return PageLayout { drawn.width(), QSize(width, drawn.height()) };
}

bool ScreenCapture::grabWebPage(QImage& bitmap, WebBrowser& browser, QString* error)
{
    // Cleared first, so every failure path leaves the bitmap empty.
    bitmap = QImage();
    const auto layout = measurePage(browser, error);
    if (!layout)
        return false;
    const QSize size = layout->picture;
    // The product is taken in qint64 so it cannot overflow int. For example, 16384 x 70000 =
    // 1,146,880,000 pixels exceeds 2^30 = 1,073,741,824 and is refused.
    if (qint64(size.width()) * size.height() > MaxPagePixels) {
        *error = QStringLiteral(
            "The page is %1 x %2 pixels, too large to capture: a picture of a page may be at "
            "most %3 pixels wide and hold at most %4 pixels.")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(MaxPageWidth)
                     .arg(MaxPagePixels);
        return false;
    }
    QImage picture(size, QImage::Format_RGB32);
    // QImage gives a null image when it cannot allocate its pixels.
    if (picture.isNull()) {
        *error = QStringLiteral("There is not enough memory for a picture of %1 x %2 pixels.")
                     .arg(size.width())
                     .arg(size.height());
        return false;
    }
    if (!browser.renderPageInto(picture, layout->drawnWidth, error))
        return false;
    // The bitmap takes the picture only after rendering succeeds, so a failed render leaves it
    // empty.
    bitmap = std::move(picture);
    return true;
}

bool ScreenCapture::grabWebPageInBands(WebBrowser& browser, const std::function<bool(QSize size)>& begin,
    const WebBrowser::BandSink& sink, QString* error)
{
    const auto layout = measurePage(browser, error);
    if (!layout)
        return false;
    // When begin refuses, nothing is drawn, and the error is left as begin left it. Only the width
    // limit from measurePage applies here, not MaxPagePixels.
    if (!begin(layout->picture))
        return false;
    return browser.renderPage(layout->drawnWidth, layout->picture, sink, error);
}
