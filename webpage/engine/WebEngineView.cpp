// The web engine's side of the browser window: the view, its profile and the page scripts that measure a
// page and draw it whole. Built as a module of its own, so that the engine and its processes are loaded
// only when the web page source is first chosen.

#include "PageScripts.h"
#include "platform/WebBrowser.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

// Qt's own setter of the context that Qt Quick's contexts share; exported, declared in a private header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// How long the engine may take to answer a script or to draw one band.
constexpr int ScriptTimeoutMs = 15000;
constexpr int BandTimeoutMs = 15000;
// Bands of about this many pixels are drawn whole by the software compositor; taller views come out
// white below a few thousand rows.
constexpr int BandPixels = 2560000;
constexpr int MaxBandHeight = 2000;
constexpr int MinBandHeight = 256;

bool hasRenderNode()
{
    const QStringList nodes
        = QDir(QStringLiteral("/dev/dri")).entryList({ QStringLiteral("renderD*") }, QDir::System);
    return std::any_of(nodes.cbegin(), nodes.cend(), [](const QString& node) {
        return ::access(QFile::encodeName(QStringLiteral("/dev/dri/") + node).constData(), R_OK | W_OK) == 0;
    });
}

std::unique_ptr<QOpenGLContext> shareContext;

// The engine draws through a context shared with Qt Quick's. Qt makes that context at start-up only when
// asked before the application exists, which would load the OpenGL driver into every start of the program
// (tens of megabytes); it is made here instead, when the web page source is first chosen.
void makeShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    shareContext = std::make_unique<QOpenGLContext>();
    shareContext->create();
    qt_gl_set_global_share_context(shareContext.get());
    // Post routines run while the display is still open, after the engine's own, which was added later.
    qAddPostRoutine([] {
        qt_gl_set_global_share_context(nullptr);
        shareContext.reset();
    });
}

// Chromium reads its switches once, when the first profile is made.
void prepareEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    makeShareContext();
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    auto add = [&flags](const QByteArray& flag) {
        if (!flags.split(' ').contains(flag))
            flags += ' ' + flag;
    };
    // Chromium's sandbox refuses to run as root; everybody else keeps it.
    if (::geteuid() == 0)
        add("--no-sandbox");
    // Without a render node there is no graphics processor to use: the engine draws in software.
    if (!hasRenderNode())
        add("--disable-gpu");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

// Pop-ups and new windows are never opened.
class RefusingPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

QSize sizeOf(const QJsonValue& value)
{
    const QJsonArray pair = value.toArray();
    return { pair.at(0).toInt(), pair.at(1).toInt() };
}

class EngineView final : public QWebEngineView, public WebBrowser
{
public:
    EngineView(QWidget* parent, const WebBrowserOptions& options, WebBrowserEvents events);
    ~EngineView() override;

    QWidget* widget() override { return this; }
    void navigate(const QString& url) override { setUrl(QUrl(url)); }
    void goBack() override { back(); }
    void goForward() override { forward(); }
    QString location() const override { return url().toString(); }
    bool pageSizes(WebPageSizes& sizes, QString* error) override;
    bool renderPage(int width, QSize size, const BandSink& sink, QString* error) override;
    bool isBusy() const override { return m_busy; }
    void cancel() override;

private:
    // Runs the event loop until `done` holds, the time runs out or the capture is cancelled.
    bool spin(QEventLoop& loop, int timeoutMs, const std::function<bool()>& done);
    bool runScript(const QString& code, QVariant* result, QString* error);
    // Waits for a drawn frame that shows the marker in the row below the band.
    bool waitForBand(
        QQuickWidget* view, int bandHeight, QRgb first, QRgb second, QImage* frame, QString* error);
    bool fail(QString* error, const QString& reason) const;

    WebBrowserEvents m_events;
    QWebEngineProfile* m_profile = nullptr;
    QEventLoop* m_loop = nullptr;
    bool m_busy = false;
    bool m_cancelled = false;
    quint32 m_sequence = 0;
};

EngineView::EngineView(QWidget* parent, const WebBrowserOptions& options, WebBrowserEvents events)
    : QWebEngineView(parent), m_events(std::move(events))
{
    // A named profile keeps its cookies and site data on disk: a user who signed in to a site stays signed
    // in the next time the window opens.
    m_profile = new QWebEngineProfile(QStringLiteral("Lumetra"));
    if (!options.storageFolder.isEmpty())
        m_profile->setPersistentStoragePath(options.storageFolder);
    if (!options.cacheFolder.isEmpty())
        m_profile->setCachePath(options.cacheFolder);
    if (!options.userAgent.isEmpty())
        m_profile->setHttpUserAgent(options.userAgent);
    auto page = new RefusingPage(m_profile, this);
    // The profile must outlive its page: as the page's child it goes after it.
    m_profile->setParent(page);
    // A page from the net may not read the user's files; a local page typed by the user still shows.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    setPage(page);

    connect(this, &QWebEngineView::titleChanged, this, [this](const QString& title) {
        if (m_events.titleChange)
            m_events.titleChange(title);
    });
    connect(this, &QWebEngineView::loadFinished, this, [this] {
        if (m_events.documentComplete)
            m_events.documentComplete();
    });
    for (auto [action, command] :
        { std::pair { QWebEnginePage::Forward, 1 }, std::pair { QWebEnginePage::Back, 2 } }) {
        QAction* item = page->action(action);
        connect(item, &QAction::changed, this, [this, item, command = command] {
            if (m_events.commandStateChange)
                m_events.commandStateChange(command, item->isEnabled());
        });
    }
}

EngineView::~EngineView()
{
    cancel();
}

void EngineView::cancel()
{
    m_cancelled = true;
    if (m_loop)
        m_loop->quit();
}

bool EngineView::fail(QString* error, const QString& reason) const
{
    if (error)
        *error = m_cancelled ? QStringLiteral("The web page window was closed during the capture.") : reason;
    return false;
}

bool EngineView::spin(QEventLoop& loop, int timeoutMs, const std::function<bool()>& done)
{
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    m_loop = &loop;
    while (!done() && !m_cancelled && timer.isActive())
        loop.exec();
    m_loop = nullptr;
    return done() && !m_cancelled;
}

bool EngineView::runScript(const QString& code, QVariant* result, QString* error)
{
    // The answer may come after we gave up waiting: it then lands in state that is still alive.
    struct Answer
    {
        bool done = false;
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    page()->runJavaScript(code, PageScripts::World, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
        if (answer->loop)
            answer->loop->quit();
    });
    if (!spin(loop, ScriptTimeoutMs, [&answer] { return answer->done; }))
        return fail(error, QStringLiteral("The web page did not answer."));
    if (result)
        *result = answer->value;
    return true;
}

bool EngineView::pageSizes(WebPageSizes& sizes, QString* error)
{
    m_busy = true;
    m_cancelled = false;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    QVariant answer;
    if (!runScript(PageScripts::Measure, &answer, error))
        return false;
    const QJsonObject reply = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    if (reply.isEmpty())
        return fail(error, QStringLiteral("The web page has no document to measure."));
    sizes = WebPageSizes();
    sizes.body
        = reply.value(QLatin1String("body")).isNull() ? QSize() : sizeOf(reply.value(QLatin1String("body")));
    sizes.documentElement = sizeOf(reply.value(QLatin1String("element")));
    for (const QJsonValue& frame : reply.value(QLatin1String("frames")).toArray())
        sizes.frames.append(sizeOf(frame));
    sizes.scrollBar = reply.value(QLatin1String("bar")).toInt();
    return true;
}

bool EngineView::waitForBand(
    QQuickWidget* view, int bandHeight, QRgb first, QRgb second, QImage* frame, QString* error)
{
    QEventLoop loop;
    bool found = false;
    auto check = [&] {
        if (found)
            return;
        const QImage grabbed = view->grabFramebuffer();
        if (grabbed.height() > bandHeight && grabbed.width() >= 8 && grabbed.pixel(1, bandHeight) == first
            && grabbed.pixel(6, bandHeight) == second) {
            *frame = grabbed;
            found = true;
            loop.quit();
        }
    };
    // Each drawn frame is looked at once the drawing is over.
    const auto drawn
        = connect(view->quickWindow(), &QQuickWindow::afterRendering, &loop, check, Qt::QueuedConnection);
    check();
    const bool ok = spin(loop, BandTimeoutMs, [&found] { return found; });
    disconnect(drawn);
    return ok || fail(error, QStringLiteral("The web page was not drawn in time."));
}

bool EngineView::renderPage(int width, QSize size, const BandSink& sink, QString* error)
{
    m_busy = true;
    m_cancelled = false;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    auto* view = qobject_cast<QQuickWidget*>(focusProxy());
    if (!view)
        return fail(error, QStringLiteral("The web page is not shown."));
    const int height = size.height();
    if (width < size.width() || size.width() <= 0 || height <= 0)
        return fail(error, QStringLiteral("The web page has no size to draw."));
    const int band
        = std::min(height, std::clamp(BandPixels / std::max(width, 1), MinBandHeight, MaxBandHeight));

    const QRect placed = geometry();
    const auto restore = qScopeGuard([this, placed] {
        setGeometry(placed);
        page()->runJavaScript(PageScripts::Restore, PageScripts::World);
    });
    if (!runScript(PageScripts::Prepare, nullptr, error))
        return false;
    // One row more than the band: the marker's.
    setGeometry(placed.x(), placed.y(), width, band + 1);

    for (int top = 0; top < height; top += band) {
        const int offset = std::min(top, height - band);
        ++m_sequence;
        const QRgb first = qRgb(int(m_sequence & 0xff), int((m_sequence >> 8) & 0xff), 0x5a);
        const QRgb second = qRgb(0xc8, int(~m_sequence & 0xff), int((m_sequence >> 16) & 0xff));
        page()->runJavaScript(
            PageScripts::Band.arg(offset).arg(offset + band).arg(QColor(first).name(), QColor(second).name()),
            PageScripts::World);
        QImage frame;
        if (!waitForBand(view, band, first, second, &frame, error))
            return false;
        // The last band overlaps the one before it: only its new rows are handed on.
        const int rows = std::min(band, height - top);
        const QImage rowsDrawn
            = frame.copy(0, top - offset, size.width(), rows).convertToFormat(QImage::Format_RGB32);
        frame = QImage();
        if (!sink(rowsDrawn, top, error))
            return false;
        if (m_cancelled)
            return fail(error, QStringLiteral("The capture was cancelled."));
    }
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) WebBrowser* lumetraCreateWebBrowser(
    QWidget* parent, const WebBrowserOptions& options, WebBrowserEvents events)
{
    prepareEngine();
    return new EngineView(parent, options, std::move(events));
}
