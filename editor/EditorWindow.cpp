/*
 * A top-level window that edits one picture. A canvas sits in a centred scroll area under two tool
 * rows: the editor bar, and a row of whole-picture commands whose keys also go through the bar.
 * The picture leaves only through signals (accepted, sendRequested, saveAsRequested, rejected),
 * each sent after finishing any text being typed so that the text is part of the marked picture. A
 * dropped file is only reported through fileDropped. Closing asks confirmDiscard only while the
 * document is modified and the window has not already finished, and the window deletes itself once
 * closed.
 */
#include "EditorWindow.h"

#include "support/Translation.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

EditorWindow::EditorWindow(QImage picture, std::function<bool()> confirmDiscard, QWidget* parent)
    : QWidget(parent, Qt::Window), m_document(std::move(picture)), m_confirmDiscard(std::move(confirmDiscard))
{
    setObjectName(QStringLiteral("EditorWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    // The desktop adds the program's name.
    setWindowTitle(translateText(QStringLiteral("편집기")));
    // The canvas works on m_document, the same document the bar's undo and redo act on.
    m_canvas = new EditorCanvas(m_document);
    m_view = new QScrollArea;
    m_view->setWidget(m_canvas);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setBackgroundRole(QPalette::Dark);

    m_bar = new EditorToolBar(m_document, EditorToolBar::Form::Window);
    m_bar->addCanvas(m_canvas);
    // From here the bar's shortcuts work in this window, including the command actions added below
    // through addKeyAction.
    m_bar->addKeysTo(this);
    // A second row for what acts on the whole picture: the tools alone fill a laptop's width.
    m_commands = new QToolBar;
    m_commands->setObjectName(QStringLiteral("editorCommands"));
    m_commands->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto addCommand = [this](const QString& caption, const QList<QKeySequence>& keys) {
        QAction* action = m_bar->addKeyAction(caption, keys, false);
        m_commands->addAction(action);
        return action;
    };
    connect(addCommand(QStringLiteral("창에 맞추기"), { QKeySequence(Qt::CTRL | Qt::Key_0) }),
        &QAction::triggered, this, &EditorWindow::fitToWindow);
    connect(addCommand(QStringLiteral("원래 크기"), { QKeySequence(Qt::CTRL | Qt::Key_1) }),
        &QAction::triggered, this, [this] { m_canvas->setZoom(1); });
    addPictureMenu();
    m_commands->addSeparator();
    m_textPlace = m_commands->addSeparator();
    auto gap = new QWidget;
    // The expanding spacer pushes send, save as and done to the right end of the row.
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_commands->addWidget(gap);
    addSendButton();
    m_saveAs = addCommand(
        QStringLiteral("다른 이름으로 저장..."), { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) });
    // Save as stays disabled, and the send button hidden, until setDestinations is called.
    m_saveAs->setEnabled(false);
    connect(m_saveAs, &QAction::triggered, this, [this] {
        m_canvas->finishText();
        emit saveAsRequested(m_document.marked());
    });
    QAction* done
        = addCommand(QStringLiteral("완료"), { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    done->setObjectName(QStringLiteral("editorDone"));
    connect(done, &QAction::triggered, this, &EditorWindow::onDone);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_commands);
    layout->addWidget(m_view, 1);
    m_canvas->setFocus();
}

void EditorWindow::addSendButton()
{
    // Starts with an empty menu; setDestinations fills it and shows the button.
    m_send = new QToolButton;
    m_send->setObjectName(QStringLiteral("editorSend"));
    m_send->setText(translateText(QStringLiteral("보내기")));
    m_send->setPopupMode(QToolButton::InstantPopup);
    m_send->setMenu(new QMenu(m_send));
    // A widget on a tool bar shows and hides through its action.
    m_sendAction = m_commands->addWidget(m_send);
    m_sendAction->setVisible(false);
}

void EditorWindow::showForPicture()
{
    // Uses the screen under the cursor, then the primary screen, then a fixed 1280×800 room.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // At 100 % where it fits, else the largest zoom that shows it whole.
    const QSize chrome(24, 112);
    const QSizeF picture = QSizeF(m_document.picture().size()) / (screen ? screen->devicePixelRatio() : 1.0);
    // The picture is measured in device-independent units, so fit never goes above 100 %. For a
    // 3000×2000 picture in a 1920×1080 room at ratio 1: min(1, 1896/3000, 968/2000) = 0.484, and
    // the window asks for 1476×1080 before clamping.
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

void EditorWindow::addPictureMenu()
{
    auto turns = new QToolButton;
    turns->setText(translateText(QStringLiteral("그림")));
    turns->setPopupMode(QToolButton::InstantPopup);
    turns->setMenu(new QMenu(turns));
    using Turn = MarkupDocument::Turn;
    for (const auto& [caption, how] : { std::pair { QStringLiteral("오른쪽으로 회전"), Turn::Right },
             std::pair { QStringLiteral("왼쪽으로 회전"), Turn::Left },
             std::pair { QStringLiteral("좌우 뒤집기"), Turn::Horizontal },
             std::pair { QStringLiteral("상하 뒤집기"), Turn::Vertical } })
        connect(
            turns->menu()->addAction(translateText(caption)), &QAction::triggered, this, [this, turn = how] {
                // Text being written becomes a mark first, so it turns with the other marks.
                m_canvas->finishText();
                m_document.turn(turn);
            });
    turns->menu()->addSeparator();
    connect(turns->menu()->addAction(translateText(QStringLiteral("캔버스 크기..."))), &QAction::triggered,
        this, &EditorWindow::chooseCanvasSize);
    m_commands->addWidget(turns);
}

void EditorWindow::chooseCanvasSize()
{
    m_canvas->finishText();
    QDialog dialog(this);
    // The title reuses the menu caption without its ellipsis.
    dialog.setWindowTitle(translateText(QStringLiteral("캔버스 크기...")).remove(QStringLiteral("...")));
    auto form = new QFormLayout(&dialog);
    const QSize now = m_document.picture().size();
    QSpinBox* sides[2] = { new QSpinBox, new QSpinBox };
    for (int i = 0; i < 2; ++i) {
        // Each side may be 1 to 32768 pixels and starts at the current size.
        sides[i]->setRange(1, 32768);
        sides[i]->setValue(i == 0 ? now.width() : now.height());
        form->addRow(translateText(i == 0 ? QStringLiteral("넓이 :") : QStringLiteral("높이 :")), sides[i]);
    }
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(translateText(QStringLiteral("확인")));
    buttons->button(QDialogButtonBox::Cancel)->setText(translateText(QStringLiteral("취소")));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Grown or shrunk about the middle; the new part in white.
    const QSize wanted(sides[0]->value(), sides[1]->value());
    // The offset is half the difference, negative when growing. Going from 800 to 1000 wide gives
    // -100, so 100 white columns appear on each side. Integer division truncates: going from 801
    // to 800 gives 0, so the column is cut from the right.
    const QPoint from((now.width() - wanted.width()) / 2, (now.height() - wanted.height()) / 2);
    m_document.setCanvas(QRect(from, wanted), Qt::white);
}

void EditorWindow::fitToWindow()
{
    // Unlike showForPicture this is not capped at 1, so a small picture is enlarged to fill the
    // viewport.
    const QSizeF room = m_view->viewport()->size();
    const QSizeF picture = QSizeF(m_document.picture().size()) / devicePixelRatioF();
    m_canvas->setZoom(std::min(room.width() / picture.width(), room.height() / picture.height()));
}

void EditorWindow::setDestinations(const QStringList& captions)
{
    QMenu* menu = m_send->menu();
    menu->clear();
    // An entry keeps its index in captions even when empty captions are skipped: captions [a, "",
    // c] give two entries that send 0 and 2. Calling this again replaces the whole menu, and a
    // save as entry always ends it.
    for (int i = 0; i < captions.size(); ++i) {
        if (captions[i].isEmpty())
            continue;
        connect(menu->addAction(captions[i]), &QAction::triggered, this, [this, i] {
            m_canvas->finishText();
            emit sendRequested(i, m_document.marked());
        });
    }
    menu->addSeparator();
    connect(menu->addAction(translateText(QStringLiteral("다른 이름으로 저장..."))), &QAction::triggered,
        this, [this] {
            m_canvas->finishText();
            emit saveAsRequested(m_document.marked());
        });
    m_sendAction->setVisible(true);
    m_saveAs->setEnabled(true);
}

void EditorWindow::onDone()
{
    // Enter first settles the proposals: all of them hidden.
    if (!m_document.proposals().isEmpty()) {
        // The hiding marks take the canvas's current style; Enter must be pressed again to deliver
        // the picture.
        m_document.acceptProposals(m_document.allProposals(), m_canvas->style());
        return;
    }
    // Stays open until the picture has gone out: a failed delivery loses no mark.
    m_canvas->finishText();
    emit accepted(m_document.marked());
}

void EditorWindow::closeDelivered()
{
    // Setting this first lets closeEvent accept without asking and without emitting rejected.
    m_finished = true;
    close();
}

bool EditorWindow::mayDiscard()
{
    // The window may always be discarded when unmodified or when there is no callback; otherwise
    // the callback decides.
    return !m_document.isModified() || !m_confirmDiscard || m_confirmDiscard();
}

void EditorWindow::keyPressEvent(QKeyEvent* event)
{
    // Like Enter, Escape first settles pending proposals, here by dropping them all, and closes
    // the window only when none remain.
    if (event->key() == Qt::Key_Escape) {
        if (!m_document.proposals().isEmpty())
            m_document.dropProposals(m_document.allProposals());
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The one local file a drag carries, if that is all it carries.
QString droppedFile(const QMimeData* data)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    return urls.size() == 1 && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

} // namespace

void EditorWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a drag of a single local file is accepted; anything else is refused on entry.
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void EditorWindow::dropEvent(QDropEvent* event)
{
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    // The window does not load the file; it hands the path on.
    emit fileDropped(file);
}

void EditorWindow::replacePicture(const QImage& picture, std::vector<MarkupObject> marks)
{
    m_canvas->finishText();
    m_document.replace(picture, std::move(marks));
    // The new picture is fitted to the viewport rather than kept at the old zoom.
    fitToWindow();
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    // A close after delivery, or after an earlier close, emits nothing more, so rejected is sent
    // at most once.
    if (m_finished) {
        event->accept();
        return;
    }
    if (!mayDiscard()) {
        // A refused confirmation leaves the window open and its marks untouched.
        event->ignore();
        return;
    }
    m_finished = true;
    emit rejected();
    event->accept();
}
