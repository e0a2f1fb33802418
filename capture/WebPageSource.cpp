/*
 * Captures the page shown in a browser window that is made on first use. open() builds the window,
 * and with it the web engine, and gives the engine's reason when that fails. take() then grabs the
 * page from that window, either whole into one bitmap or, when the caller offers a band writer,
 * band by band into a file.
 */
#include "WebPageSource.h"

#include "ScreenCapture.h"
#include "webpage/WebPageWindow.h"

WebPageSource::WebPageSource(const SourceContext& context)
    : CaptureSource(SourceIndex::WebPage, QStringLiteral("webpage"), QStringLiteral("웹페이지 캡쳐"))
    , m_context(context)
{ }

WebPageSource::~WebPageSource()
{
    // The QPointer is null once the window has freed itself, and deleting null does nothing.
    delete m_window.data();
}

Taken WebPageSource::take(const TakeOptions& options)
{
    if (!m_window || !m_window->browser())
        throw ECaptureError(QStringLiteral("The web page window is not open."));
    WebBrowser& browser = *m_window->browser();
    // The shutter comes after the check, so a missing window gives an error and no shutter.
    options.shutter();
    Taken taken(Taken::Kind::Picture);
    QString error;
    if (!options.openBands) {
        if (!m_context.engine.grabWebPage(taken.shot.bitmap, browser, &error))
            throw ECaptureError(error);
        return taken;
    }
    // Written as it is drawn: a page of any height costs a few bands of memory.
    std::unique_ptr<BandWriter> writer;
    // The first callback gets the page size and opens the writer; the band callback uses the
    // writer unchecked, so it relies on the size call coming first.
    const bool drawn = m_context.engine.grabWebPageInBands(
        browser,
        [&](QSize size) {
            writer = options.openBands(size, BandWriter::Height::Exact);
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
    // Only a drawing that ran to its end reaches finish(); a failed one throws above with the
    // engine's or the writer's reason.
    writer->finish();
    taken.kind = Taken::Kind::WrittenInBands;
    taken.file = writer->fileName();
    return taken;
}

bool WebPageSource::open(QString* error)
{
    if (!m_window) {
        auto window = std::make_unique<WebPageWindow>();
        QString reason;
        // On failure the unique_ptr destroys the window and m_window stays null, so the next
        // open() tries the engine again.
        if (!window->loadBrowser(&reason)) {
            *error
                = QStringLiteral("The web page source needs the web engine, which could not be loaded.\r\r")
                + reason;
            return false;
        }
        connect(window.get(), &WebPageWindow::closedByUser, this, &CaptureSource::closedByUser);
        m_window = window.release();
    }
    // Showing, raising and activating run on each open(), so choosing the source again brings an
    // existing window forward.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}

void WebPageSource::close()
{
    if (m_window)
        m_window->close();
}
