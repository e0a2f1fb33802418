#include "DragSelector.h"

#include "editor/FrozenScreenEditor.h"
#include "platform/ScreenSource.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <array>

namespace {

const std::array<quint8, 256> DarkTable = [] {
    std::array<quint8, 256> table {};
    for (int c = 0; c < 256; ++c)
        table[c] = DragSelector::darken(quint8(c));
    return table;
}();

} // namespace

DragSelector::DragSelector(ScreenSource& screen, WindowSystem& windows, QWidget* owner)
    : QDialog(owner), m_screen(screen), m_windows(windows)
{
    setObjectName(QStringLiteral("FrmDrag"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Every pixel is painted from the picture; nothing needs clearing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setModal(true);
    m_activeTimer = new QTimer(this);
    m_activeTimer->setInterval(100);
    connect(m_activeTimer, &QTimer::timeout, this, &DragSelector::checkStillActive);
}

DragSelector::~DragSelector() = default;

void DragSelector::bindSelection(QImage& bitmap, QRect& rect)
{
    bitmap = QImage();
    m_bitmap = &bitmap;
    m_rect = &rect;
}

bool DragSelector::takeSnapshot()
{
    const QRect desk = m_screen.virtualScreen();
    if (desk.isEmpty())
        return false;
    QImage shot(desk.size(), QImage::Format_RGB32);
    if (shot.isNull() || !m_screen.copyArea(desk, shot))
        return false;
    m_snapshot = shot.convertToFormat(QImage::Format_RGB888);
    if (m_snapshot.isNull())
        return false;
    // What is shown is kept in the window's own format, so that painting it is a plain copy; with nothing
    // selected yet it is the whole snapshot darkened, made in place.
    m_picture = std::move(shot);
    for (int y = 0; y < m_picture.height(); ++y) {
        auto line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        for (int x = 0; x < m_picture.width(); ++x)
            line[x] = qRgb(DarkTable[qRed(line[x])], DarkTable[qGreen(line[x])], DarkTable[qBlue(line[x])]);
    }
    m_origin = desk.topLeft();
    return true;
}

bool DragSelector::runSelection()
{
    if (!freeze()) {
        if (m_bitmap)
            *m_bitmap = QImage();
        deleteLater();
        return false;
    }
    if (m_markUp && m_markUp->selection) {
        setSelection(m_markUp->selection->translated(-m_origin) & QRect(QPoint(), m_snapshot.size()));
        if (!m_selection.isEmpty())
            startMarkUp();
    }
    exec();
    return true;
}

bool DragSelector::freeze()
{
    if (!takeSnapshot())
        return false;
    setGeometry(QRect(m_origin, m_snapshot.size()));
    m_selecting = false;
    m_selection = QRect();
    m_shown = QRect();
    m_activeTimer->start();
    return true;
}

void DragSelector::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Asked once the window is mapped: a window manager ignores activation requests for unknown windows.
    QTimer::singleShot(0, this, [this] {
        stayOnTop();
        m_windows.forceForeground(this);
    });
}

QRect DragSelector::normalizedRect(QPoint a, QPoint b)
{
    const int left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    return QRect(left, top, right - left, bottom - top);
}

QImage DragSelector::composeFromScratch(const QImage& screen, const QRect& selection)
{
    QImage picture = screen.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        quint8* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const bool inside = x >= selection.left() && x < selection.left() + selection.width()
                && y >= selection.top() && y < selection.top() + selection.height();
            if (inside)
                continue;
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = darken(row[x * 3 + c]);
        }
    }
    return picture;
}

void DragSelector::compose(const QRect& area)
{
    const QRect dark = area.intersected(m_picture.rect());
    const QRect light = dark.intersected(m_shown);
    const int right = dark.left() + dark.width();
    for (int y = dark.top(); y < dark.top() + dark.height(); ++y) {
        const quint8* in = m_snapshot.constScanLine(y);
        auto out = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        const bool crossing = y >= light.top() && y < light.top() + light.height();
        const int lightLeft = crossing ? light.left() : right;
        const int lightRight = crossing ? light.left() + light.width() : right;
        for (int x = dark.left(); x < lightLeft; ++x)
            out[x] = qRgb(DarkTable[in[3 * x]], DarkTable[in[3 * x + 1]], DarkTable[in[3 * x + 2]]);
        for (int x = lightLeft; x < lightRight; ++x)
            out[x] = qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
        for (int x = lightRight; x < right; ++x)
            out[x] = qRgb(DarkTable[in[3 * x]], DarkTable[in[3 * x + 1]], DarkTable[in[3 * x + 2]]);
    }
}

void DragSelector::setSelection(const QRect& rect)
{
    m_selection = rect;
    drawSelection(true);
}

void DragSelector::drawSelection(bool selectionChanged)
{
    if (!selectionChanged) {
        update();
        return;
    }
    // Only what changed between the old and the new selection is composed again and repainted: the
    // result is the same picture as a recomposition of the whole screen, at a fraction of its cost.
    const QRect shown = m_selection.intersected(m_picture.rect());
    const QRegion changed = QRegion(m_shown).xored(QRegion(shown));
    m_shown = shown;
    for (const QRect& area : changed)
        compose(area);
    update(changed);
}

void DragSelector::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : event->region())
        painter.drawImage(area.topLeft(), m_picture, area);
}

QPoint DragSelector::clientPoint(const QMouseEvent* event) const
{
    // From the root position, so that the result matches the screen even where the window manager placed
    // the overlay differently; the picture's far edge is the furthest a rectangle reaches.
    const QPoint at = event->globalPosition().toPoint() - m_origin;
    return QPoint(std::clamp(at.x(), 0, m_snapshot.width()), std::clamp(at.y(), 0, m_snapshot.height()));
}

void DragSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_editor)
        return;
    m_selecting = true;
    m_startPoint = m_endPoint = clientPoint(event);
}

void DragSelector::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting)
        return;
    m_endPoint = clientPoint(event);
    setSelection(normalizedRect(m_startPoint, m_endPoint));
}

void DragSelector::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selecting || event->button() != Qt::LeftButton)
        return;
    m_selecting = false;
    m_endPoint = clientPoint(event);
    setSelection(normalizedRect(m_startPoint, m_endPoint));
    // A click without a drag leaves the overlay open for a new try.
    if (m_selection.isEmpty())
        return;
    if (m_markUp) {
        startMarkUp();
        return;
    }
    if (m_bitmap)
        *m_bitmap = m_snapshot.copy(m_selection);
    if (m_rect)
        *m_rect = m_selection.translated(m_origin);
    finish(Accepted);
}

void DragSelector::keyPressEvent(QKeyEvent* event)
{
    // Every key is consumed, so that Enter does not end the dialog as accepted without a selection.
    event->accept();
    if (event->key() != Qt::Key_Escape)
        return;
    if (m_editor)
        m_editor->cancel();
    else
        cancel();
}

void DragSelector::startMarkUp()
{
    const QRect screen(m_origin, m_snapshot.size());
    // A selection moved partly off the screen has no picture there: the move is refused.
    const auto pictureOf = [this, screen](const QRect& selection) {
        return screen.contains(selection) ? m_snapshot.copy(selection.translated(-m_origin)) : QImage();
    };
    m_editor
        = new FrozenScreenEditor(m_selection.translated(m_origin), pictureOf, m_markUp->confirmDiscard, this);
    m_editor->setTextTools(m_markUp->textTools);
    connect(m_editor, &FrozenScreenEditor::selectionChanged, this,
        [this](const QRect& selection) { setSelection(selection.translated(-m_origin)); });
    connect(m_editor, &FrozenScreenEditor::accepted, this,
        [this](const MarkedPicture& picture, const QRect& selection, bool toClipboard) {
            if (m_bitmap)
                *m_bitmap = picture.picture.convertToFormat(QImage::Format_RGB888);
            if (m_markUp->markup)
                *m_markUp->markup = picture.markup;
            if (m_rect)
                *m_rect = selection;
            if (m_markUp->toClipboard)
                *m_markUp->toClipboard = toClipboard;
            finish(Accepted);
        });
    connect(m_editor, &FrozenScreenEditor::rejected, this, &DragSelector::cancel);
    m_editor->addView(this, screen);
    m_editor->start();
}

void DragSelector::closeEvent(QCloseEvent* event)
{
    // Closed from outside (the window manager): the same as Escape, which asks first when there are marks.
    if (!m_finished && m_editor && !m_editor->cancel()) {
        event->ignore();
        return;
    }
    if (!m_finished)
        cancel();
    event->accept();
}

void DragSelector::cancel()
{
    if (m_bitmap)
        *m_bitmap = QImage();
    finish(Rejected);
}

void DragSelector::finish(int result)
{
    m_finished = true;
    m_activeTimer->stop();
    releaseKeyboard();
    done(result);
}

void DragSelector::stayOnTop()
{
    raise();
}

bool DragSelector::isOwnWindow(const WindowId& window) const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
        [this, &window](const QWidget* widget) { return m_screen.idOf(*widget) == window; });
}

void DragSelector::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Qt hears of the focus at once; the watchdog only every 100 ms.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_seenActive = true;
}

void DragSelector::checkStillActive()
{
    const WindowId active = m_screen.activeWindow();
    // No answer means the desktop cannot tell; that is no reason to cancel.
    if (active.isNull())
        return;
    if (isOwnWindow(active)) {
        m_seenActive = true;
        // Not over the editor's own dialogs (a colour, a font, the question before marks go).
        if (active == m_screen.idOf(*this))
            stayOnTop();
        return;
    }
    // Marks are not thrown away behind the user's back.
    if (m_editor && m_editor->document().isModified())
        return;
    if (m_seenActive) {
        cancel();
        return;
    }
    // Never had the focus yet: the window manager may be slow to hand it over, so it is asked again for a
    // second; after that the keyboard is taken, so that Escape still works.
    if (++m_ticksWithoutFocus < 10)
        m_windows.forceForeground(this);
    else if (m_ticksWithoutFocus == 10)
        grabKeyboard();
}
