#include "ScrollingCapture.h"

#include "ScreenCapture.h"
#include "ScrollingPanel.h"
#include "platform/WindowSystem.h"
#include "support/Exception.h"
#include "support/Translation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcScrolling, "lumetra.scrolling")

// Pictures this far apart that are alike mean the window is still.
constexpr int SettleIntervalMs = 70;
// A window never still (a video) is taken as it is after this long.
constexpr int SettleLimitMs = 2000;
// The wheel's events reach the window and it starts to move.
constexpr int AfterWheelMs = 60;
// How often the window is looked at while the user scrolls.
constexpr int PollMs = 100;
// A slow window gets this long once more before nothing moving means the end.
constexpr int RecheckMs = 400;
constexpr int FirstNotches = 3;
constexpr int MostNotches = 30;
// Each step moves about this share of the rows between header and footer: enough overlap to join.
constexpr double StepShare = 0.6;

QString byHandNote()
{
    return translateText(
        QStringLiteral("창을 직접 스크롤하세요. 루메트라가 따라갑니다. 끝나면 중지를 누르세요."));
}

} // namespace

ScrollingCapture::ScrollingCapture(
    const SourceContext& context, const Window& window, int maxHeight, bool manual)
    : m_context(context), m_window(window), m_maxHeight(maxHeight), m_manual(manual), m_notches(FirstNotches)
{
    // A program that quits ends every wait at once: the capture must end with it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ScrollingCapture::stop);
}

ScrollingCapture::~ScrollingCapture() = default;

void ScrollingCapture::stop()
{
    m_stopped = true;
    if (m_waiting)
        m_waiting->quit();
}

bool ScrollingCapture::pause(int ms)
{
    if (m_stopped)
        return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    m_waiting = &loop;
    // Ended by anything but its timer or a stop (the program quitting): a stop too.
    if (loop.exec() != 0)
        m_stopped = true;
    m_waiting = nullptr;
    return !m_stopped;
}

bool ScrollingCapture::grab(QImage& picture)
{
    ScreenSource& screen = m_context.engine.screen();
    if (!m_window.id.isNull()) {
        const std::optional<QRect> bounds = screen.frameBounds(m_window.id);
        if (!bounds) {
            m_ending = translateText(QStringLiteral("창이 닫혀 그때까지 찍은 부분을 보냅니다."));
            return false;
        }
        if (bounds->size() != m_window.area.size()) {
            m_ending = translateText(QStringLiteral("창의 크기가 바뀌어 그때까지 찍은 부분을 보냅니다."));
            return false;
        }
        // A window moved meanwhile is followed, and so is the point its wheel turns at.
        m_window.scrollAt += bounds->topLeft() - m_window.area.topLeft();
        m_window.area = *bounds;
    }
    if (!m_context.engine.grabRect(picture, m_window.area)) {
        m_ending = m_context.engine.unreadable();
        return false;
    }
    if (!m_coveredPixels.isEmpty()) {
        QPainter painter(&picture);
        painter.drawImage(m_coveredPixels.topLeft(), m_firstStep, m_coveredPixels);
    }
    return true;
}

bool ScrollingCapture::takeStill(QImage& picture)
{
    QElapsedTimer waited;
    waited.start();
    QImage before;
    for (;;) {
        if (!grab(picture))
            return false;
        if (picture == before || waited.elapsed() >= SettleLimitMs)
            return true;
        before = picture;
        if (!pause(SettleIntervalMs))
            return false;
    }
}

bool ScrollingCapture::waitForChange(const QImage& shown)
{
    for (;;) {
        if (!pause(PollMs))
            return false;
        QImage now;
        if (!grab(now))
            return false;
        if (now != shown)
            return true;
    }
}

bool ScrollingCapture::turnWheel()
{
    QString reason;
    if (m_context.engine.screen().turnWheel(m_window.scrollAt, m_notches, m_rest, &reason))
        return true;
    qCInfo(lcScrolling) << "scrolling by hand:" << reason;
    m_manual = true;
    if (m_panel) {
        // The user scrolls now, and may do so with the keyboard.
        m_panel->releaseKeyboard();
        m_panel->setNote(byHandNote() + QStringLiteral("\n\n") + reason);
    }
    return false;
}

QRect ScrollingCapture::panelPlace()
{
    ScreenSource& screen = m_context.engine.screen();
    QList<QRect> monitors;
    // The window's own monitor first.
    const QRect home = nearestMonitor(screen.monitors(), m_window.area.center());
    monitors.append(home);
    for (const Monitor& monitor : screen.monitors()) {
        if (monitor.geometry != home)
            monitors.append(monitor.geometry);
    }
    const QRect beside = ScrollingPanel::besideWindow(m_window.area, monitors);
    return beside.isEmpty() ? ScrollingPanel::overTopEdge(m_window.area) : beside;
}

void ScrollingCapture::showPanel(const QRect& place)
{
    if (place.intersects(m_window.area)) {
        m_panel = std::make_unique<ScrollingPanel>(ScrollingPanel::Shape::Bar);
        const qreal scale = qreal(m_firstStep.width()) / std::max(m_window.area.width(), 1);
        const QRect covered
            = place.translated(-m_window.area.topLeft()).intersected(QRect(QPoint(), m_window.area.size()));
        m_coveredPixels = QRect(
            (QPointF(covered.topLeft()) * scale).toPoint(), (QSizeF(covered.size()) * scale).toSize());
    } else {
        m_panel = std::make_unique<ScrollingPanel>(ScrollingPanel::Shape::Beside);
        // Nothing of the window to stand in for: the first step is not kept.
        m_firstStep = QImage();
    }
    connect(m_panel.get(), &ScrollingPanel::stopRequested, this, &ScrollingCapture::stop);
    m_context.windows.keepInPlace(m_panel.get());
    m_panel->move(place.topLeft());
    m_panel->show();
    if (m_manual)
        m_panel->setNote(byHandNote());
    else
        // Esc stops it while the wheel turns by itself; a user who scrolls by hand keeps the keyboard.
        m_panel->grabKeyboard();
}

std::optional<QString> ScrollingCapture::judge(ScrollJoiner::Result result)
{
    using Result = ScrollJoiner::Result;
    // By hand, a view off the joined part (scrolled back up, or too far at once) waits for the user to come
    // back; the panel says where to.
    const bool off = result == Result::NoOverlap || result == Result::BackAtTop;
    if (m_manual && m_panel && (off || result == Result::Joined))
        m_panel->setNote(off ? translateText(QStringLiteral(
                             "이 화면은 찍은 부분과 이어지지 않습니다. 멈춘 곳으로 다시 스크롤하세요."))
                             : byHandNote());
    if (m_manual && off)
        return std::nullopt;
    switch (result) {
    case Result::Joined:
        return std::nullopt;
    case Result::Unchanged:
        if (m_manual)
            return std::nullopt;
        if (m_joiner->steps() == 1)
            return translateText(QStringLiteral("창이 스크롤되지 않아 한 장만 보냅니다."));
        return QString();
    case Result::NoOverlap:
        return translateText(QStringLiteral("새 화면이 앞 화면과 이어지지 않아 확실한 부분까지만 보냅니다."));
    case Result::BackAtTop:
        return translateText(QStringLiteral("창이 처음으로 돌아가 거기서 멈췄습니다."));
    case Result::AtLimit:
        return translateText(QStringLiteral("그림이 높이 제한(%1 픽셀)에 닿아 멈췄습니다."))
            .arg(QLocale().toString(m_maxHeight));
    }
    return QString();
}

std::optional<QString> ScrollingCapture::scrollToTheEnd(QImage shown)
{
    std::optional<QString> ending;
    bool rechecked = false;
    while (!ending && !m_stopped) {
        if (!m_manual && !turnWheel())
            continue;
        if (m_manual ? !waitForChange(shown) : !pause(AfterWheelMs))
            break;
        QImage step;
        if (!takeStill(step))
            break;
        const int expected = m_manual ? m_joiner->lastShift() : int(m_notches * m_rowsPerNotch);
        ScrollJoiner::Result result = m_joiner->add(step, expected);
        qCDebug(lcScrolling) << "step" << m_joiner->steps() << int(result) << "shift"
                             << m_joiner->lastShift();
        shown = step;
        // Nothing moved: a slow window gets one more look before that means the end.
        if (result == ScrollJoiner::Result::Unchanged && !m_manual && !rechecked) {
            rechecked = true;
            if (!pause(RecheckMs) || !takeStill(step))
                break;
            shown = step;
            result = m_joiner->add(step, expected);
        }
        ending = judge(result);
        if (result == ScrollJoiner::Result::Joined) {
            rechecked = false;
            if (!m_manual && m_joiner->lastShift() > 0) {
                m_rowsPerNotch = double(m_joiner->lastShift()) / m_notches;
                const int region = shown.height() - m_joiner->header() - m_joiner->footer();
                m_notches = std::clamp(int(StepShare * region / m_rowsPerNotch), 1, MostNotches);
            }
        }
    }
    return ending;
}

QString ScrollingCapture::run(const ScrollJoiner::RowSink& sink)
{
    m_joiner = std::make_unique<ScrollJoiner>(m_maxHeight, [this, &sink](const QImage& rows) {
        sink(rows);
        if (m_panel)
            m_panel->addRows(rows, m_joiner->height() + rows.height());
    });
    const QRect place = panelPlace();
    // The pointer rests on the panel between steps, out of the picture, and from the first step on; a user
    // who scrolls by hand keeps it.
    m_rest = place.topLeft() + QPoint(8, 8);
    QString unused;
    const bool parked
        = !m_manual && m_context.engine.screen().turnWheel(m_window.scrollAt, 0, m_rest, &unused);
    QImage shown;
    // The first step before the panel shows: it is never in the picture.
    if (!takeStill(shown)) {
        if (parked)
            m_context.engine.screen().turnWheel(m_window.scrollAt, 0, m_window.scrollAt, &unused);
        throw ECaptureError(m_ending.isEmpty() ? m_context.engine.unreadable() : m_ending);
    }
    m_firstStep = shown;
    m_joiner->add(shown);
    showPanel(place);
    const std::optional<QString> ending = scrollToTheEnd(shown);
    m_joiner->finish();
    if (m_panel) {
        m_panel->releaseKeyboard();
        m_panel->hide();
    }
    // Back where the user pointed.
    if (parked)
        m_context.engine.screen().turnWheel(m_window.scrollAt, 0, m_window.scrollAt, &unused);
    const QString said = ending ? *ending : m_ending;
    qCInfo(lcScrolling) << "scrolling capture ended after" << m_joiner->steps() << "steps,"
                        << m_joiner->height()
                        << "rows:" << (said.isEmpty() ? QStringLiteral("at the end or stopped") : said);
    return said;
}
