#pragma once

#include "platform/ScreenSource.h"
#include "platform/WebBrowser.h"
#include "support/Exception.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <optional>

// A drawing surface that a capture is copied onto as it is: never resized.
struct Canvas
{
    QImage& image;
};

// Takes pixels from the screen for the capture sources and the recorder. One instance lives as long as
// the main window. Rectangles are root-window pixels with exclusive right and bottom (QRect's width and
// height; never its inclusive right()).
class ScreenCapture
{
public:
    // Why a capture failed when the screen could not be read (a lost display connection).
    static inline const QString ScreenUnreadable = QStringLiteral("The screen could not be read.");

    explicit ScreenCapture(ScreenSource& screen);

    // The failure of a read of the screen, with the screen's reason when it gives one.
    QString unreadable() const;
    virtual ~ScreenCapture() = default;

    bool showsCursor() const { return m_showCursor; }
    void setShowCursor(bool show)
    {
        m_showCursor = show;
        m_screen.setPointerInCopies(show);
    }
    ScreenSource& screen() const { return m_screen; }

    // Copies `rect` of the screen onto the canvas at (0, 0), then the pointer when showsCursor() is set.
    // False when the screen could not be read; the canvas is then as it was.
    bool grabInto(Canvas canvas, const QRect& rect);
    // Sizes the bitmap to `rect` (empty for an empty rectangle) and grabs onto it.
    bool grabRect(QImage& bitmap, const QRect& rect);
    // Grabs the window's visible frame, or with no window the monitor nearest the pointer; `rect`
    // receives what was taken. When the window's frame cannot be read, `rect` is used as given.
    bool grabWindow(QImage& bitmap, const WindowId& window, QRect& rect);
    // Draws the whole page shown by the browser into the bitmap, at the size wholePageSize gives less the
    // room for a scroll bar on the right. False with `error`, and an empty bitmap, when the page is beyond
    // what a picture can hold or the engine fails.
    bool grabWebPage(QImage& bitmap, WebBrowser& browser, QString* error);
    // The same a band of rows at a time, for a target that never needs the whole picture: `begin` hears the
    // picture's size first (and may refuse it, returning false), `sink` then gets the rows top to bottom.
    // Limited only by the engine's width.
    bool grabWebPageInBands(WebBrowser& browser, const std::function<bool(QSize size)>& begin,
        const WebBrowser::BandSink& sink, QString* error);
    // Paints the pointer onto the canvas, whose origin is the screen position (left, top).
    void drawCursor(QImage& canvas, int left, int top);

    // The size at which a page is drawn: the body's scroll width with room for an edge, a scroll bar and 6
    // pixels, the body's scroll height, both raised to the largest element or frame; 1024 x 768 below 100.
    static QSize wholePageSize(const WebPageSizes& sizes, int edge, int scrollBar);
    // The width of the 3-D edge the size leaves room for.
    static constexpr int EdgeWidth = 2;
    // A picture holds at most this many pixels (4 GiB at four bytes each)...
    static constexpr qint64 MaxPagePixels = qint64(1) << 30;
    // ...and is at most this wide: the engine draws no wider view.
    static constexpr int MaxPageWidth = 16384;

private:
    struct PageLayout
    {
        int drawnWidth; // the width the page is laid out at
        QSize picture; // what of it the picture takes
    };
    // The page's size by the capture rule; empty, with `error`, when the engine cannot draw it.
    static std::optional<PageLayout> measurePage(WebBrowser& browser, QString* error);

    bool m_showCursor = true;
    ScreenSource& m_screen;
};
