#include "EditorWindow.h"

#include "support/Translation.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon swatch(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

EditorWindow::EditorWindow(QImage picture, std::function<bool()> confirmDiscard, QWidget* parent)
    : QWidget(parent, Qt::Window), m_document(std::move(picture)), m_confirmDiscard(std::move(confirmDiscard))
{
    setObjectName(QStringLiteral("EditorWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The desktop adds the program's name.
    setWindowTitle(translateText(QStringLiteral("편집기")));
    m_canvas = new EditorCanvas(m_document);
    m_view = new QScrollArea;
    m_view->setWidget(m_canvas);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setBackgroundRole(QPalette::Dark);

    auto bar = new QToolBar;
    m_bar = bar;
    bar->setObjectName(QStringLiteral("editorTools"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_tools = new QActionGroup(this);
    using Tool = EditorCanvas::Tool;
    addTool(Tool::Select, QStringLiteral("개체 선택"), QStringLiteral("V"));
    addTool(Tool::Pen, QStringLiteral("펜"), QStringLiteral("P"));
    addTool(Tool::Line, QStringLiteral("직선"), QStringLiteral("L"));
    addTool(Tool::Arrow, QStringLiteral("화살표"), QStringLiteral("A"), true);
    addTool(Tool::Rectangle, QStringLiteral("사각형"), QStringLiteral("R"));
    addTool(Tool::Ellipse, QStringLiteral("타원"), QStringLiteral("E"));
    addTool(Tool::Marker, QStringLiteral("형광펜"), QStringLiteral("M"));
    addTool(Tool::Text, QStringLiteral("글자"), QStringLiteral("T"));
    addTool(Tool::Step, QStringLiteral("번호"), QStringLiteral("N"));
    addTool(Tool::Blur, QStringLiteral("흐리게"), QStringLiteral("B"));
    addTool(Tool::Pixelate, QStringLiteral("모자이크"), QStringLiteral("X"));
    addTool(Tool::Crop, QStringLiteral("자르기"), QStringLiteral("K"));
    addTool(Tool::Eyedropper, QStringLiteral("스포이트"), QStringLiteral("I"));
    bar->addActions(m_tools->actions());
    bar->addSeparator();

    m_color = new QToolButton;
    m_color->setObjectName(QStringLiteral("editorColor"));
    m_color->setToolTip(translateText(QStringLiteral("색상")));
    m_color->setIcon(swatch(m_canvas->style().color));
    connect(m_color, &QToolButton::clicked, this, &EditorWindow::chooseColor);
    bar->addWidget(m_color);
    connect(m_canvas, &EditorCanvas::styleChanged, this,
        [this](const MarkupStyle& style) { m_color->setIcon(swatch(style.color)); });
    const auto action = [this](const QString& caption, const QKeySequence& key, auto handler) {
        auto item = new QAction(translateText(caption), this);
        item->setShortcut(key);
        item->setToolTip(QStringLiteral("%1 (%2)").arg(item->text(), key.toString(QKeySequence::NativeText)));
        connect(item, &QAction::triggered, this, handler);
        addAction(item);
        return item;
    };
    QAction* filled = action(QStringLiteral("채우기"), QKeySequence(Qt::Key_F), [this] { toggleFilled(); });
    filled->setCheckable(true);
    bar->addAction(filled);
    action(QStringLiteral("가늘게"), QKeySequence(Qt::Key_BracketLeft), [this] { changeWidth(-1); });
    action(QStringLiteral("굵게"), QKeySequence(Qt::Key_BracketRight), [this] { changeWidth(1); });
    bar->addSeparator();

    QAction* undo = m_document.undoStack().createUndoAction(this, translateText(QStringLiteral("실행 취소")));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_document.undoStack().createRedoAction(this, translateText(QStringLiteral("다시 실행")));
    redo->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    // The stack names each step; the bar shows only the verb.
    for (QAction* item : { undo, redo }) {
        const QString caption = item == undo ? translateText(QStringLiteral("실행 취소"))
                                             : translateText(QStringLiteral("다시 실행"));
        connect(item, &QAction::changed, item, [item, caption] {
            if (item->text() != caption)
                item->setText(caption);
        });
        item->setText(caption);
        addAction(item);
        bar->addAction(item);
    }
    action(QStringLiteral("삭제"), QKeySequence::Delete, [this] { m_canvas->deleteSelection(); });
    action(QStringLiteral("모두 선택"), QKeySequence::SelectAll, [this] { m_canvas->selectAll(); });
    action(QStringLiteral("복제"), QKeySequence(Qt::CTRL | Qt::Key_D),
        [this] { m_canvas->duplicateSelection(); });
    action(QStringLiteral("앞으로"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
        [this] { m_canvas->raiseSelection(); });
    action(QStringLiteral("뒤로"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
        [this] { m_canvas->lowerSelection(); });
    bar->addSeparator();
    bar->addAction(
        action(QStringLiteral("창에 맞추기"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { fitToWindow(); }));
    bar->addAction(action(
        QStringLiteral("원래 크기"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] { m_canvas->setZoom(1); }));
    bar->addSeparator();
    QAction* done = action(QStringLiteral("완료"), QKeySequence(Qt::Key_Return), [this] { onDone(); });
    done->setObjectName(QStringLiteral("editorDone"));
    done->setShortcuts({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    bar->addAction(done);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    m_canvas->setFocus();
}

void EditorWindow::addTool(EditorCanvas::Tool tool, const QString& caption, const QString& key, bool checked)
{
    auto item = new QAction(translateText(caption), m_tools);
    item->setCheckable(true);
    item->setChecked(checked);
    item->setShortcut(QKeySequence(key));
    item->setToolTip(QStringLiteral("%1 (%2)").arg(item->text(), key));
    connect(item, &QAction::triggered, this, [this, tool] { m_canvas->setTool(tool); });
    addAction(item);
    if (checked)
        m_canvas->setTool(tool);
}

void EditorWindow::showForPicture()
{
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // At 100 % where it fits, else the largest zoom that shows it whole.
    const QSize chrome(24, 80);
    const QSizeF picture = QSizeF(m_document.picture().size()) / (screen ? screen->devicePixelRatio() : 1.0);
    const qreal fit = std::min({ 1.0, (room.width() - chrome.width()) / picture.width(),
        (room.height() - chrome.height()) / picture.height() });
    m_canvas->setZoom(fit);
    // Wide enough for the whole tool bar.
    const QSize wanted = (picture * fit).toSize() + chrome;
    resize(std::clamp(std::max(wanted.width(), m_bar->sizeHint().width()), 640, room.width()),
        std::clamp(wanted.height(), 360, room.height()));
    move(room.center() - rect().center());
    show();
    raise();
    activateWindow();
}

void EditorWindow::chooseColor()
{
    const QColor color = QColorDialog::getColor(m_canvas->style().color, this);
    if (!color.isValid())
        return;
    MarkupStyle style = m_canvas->style();
    style.color = color;
    m_canvas->setStyle(style);
}

void EditorWindow::changeWidth(qreal by)
{
    MarkupStyle style = m_canvas->style();
    style.width = std::clamp<qreal>(style.width + by, 1, 64);
    style.font.setPixelSize(std::clamp(style.font.pixelSize() + int(by) * 2, 8, 256));
    m_canvas->setStyle(style);
}

void EditorWindow::toggleFilled()
{
    MarkupStyle style = m_canvas->style();
    style.filled = !style.filled;
    m_canvas->setStyle(style);
}

void EditorWindow::fitToWindow()
{
    const QSizeF room = m_view->viewport()->size();
    const QSizeF picture = QSizeF(m_document.picture().size()) / devicePixelRatioF();
    m_canvas->setZoom(std::min(room.width() / picture.width(), room.height() / picture.height()));
}

void EditorWindow::onDone()
{
    // Stays open until the picture has gone out: a failed delivery loses no mark.
    m_canvas->finishText();
    emit accepted(m_document.render());
}

void EditorWindow::closeDelivered()
{
    m_finished = true;
    close();
}

bool EditorWindow::mayDiscard()
{
    return !m_document.isModified() || !m_confirmDiscard || m_confirmDiscard();
}

void EditorWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    if (m_finished) {
        event->accept();
        return;
    }
    if (!mayDiscard()) {
        event->ignore();
        return;
    }
    m_finished = true;
    emit rejected();
    event->accept();
}
