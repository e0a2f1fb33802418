/*
 * Builds the bar's actions and fans each one out to every registered canvas. A tool choice goes to
 * all canvases. A style change starts from the current canvas and reaches the others through
 * styleChanged. The arrangement keys run on each canvas's own selection. Every action with a key
 * is collected in m_keyActions, so addKeysTo and triggerKey can reach it; an action made later by
 * addKeyAction is also added to each window already known. The colour menu is rebuilt each time it
 * opens, from the recent colours and then the palette.
 */
#include "EditorToolBar.h"

#include "support/Translation.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace {

// A 16×16 pixmap filled with the colour, used for the colour button and for each colour menu
// entry.
QIcon swatch(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Colours that read on light and dark pictures alike.
const QList<QColor> Palette { QColor(220, 30, 30), QColor(255, 140, 0), QColor(255, 214, 0),
    QColor(40, 170, 60), QColor(30, 110, 230), QColor(150, 60, 200), QColor(0, 0, 0), QColor(255, 255, 255) };

// The colour menu keeps at most this many recently used colours ahead of the palette.
constexpr int RecentKept = 6;

} // namespace

// Each tool action sits in m_tools, which is exclusive by default, so checking one unchecks the
// rest. Arrow starts checked to match the default m_tool. The crop tool exists only in the Window
// form.
EditorToolBar::EditorToolBar(MarkupDocument& document, Form form, QWidget* parent)
    : QToolBar(parent), m_document(document)
{
    setObjectName(QStringLiteral("editorTools"));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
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
    addTool(Tool::Redact, QStringLiteral("가리기"), QStringLiteral("D"));
    addTool(Tool::Spotlight, QStringLiteral("스포트라이트"), QStringLiteral("S"));
    addTool(Tool::Magnifier, QStringLiteral("돋보기"), QStringLiteral("G"));
    if (form == Form::Window)
        addTool(Tool::Crop, QStringLiteral("자르기"), QStringLiteral("K"));
    addTool(Tool::Eyedropper, QStringLiteral("스포이트"), QStringLiteral("I"));
    // addTool puts its actions only into the group; this line is what shows them on the bar, in
    // the order they were added.
    addActions(m_tools->actions());
    addSeparator();
    addStyleControls();
    addHistoryAndArrangement();
}

void EditorToolBar::addStyleControls()
{
    m_color = new QToolButton;
    m_color->setObjectName(QStringLiteral("editorColor"));
    m_color->setToolTip(translateText(QStringLiteral("색상")));
    // The button starts with the default style's colour; after that onStyleChanged keeps it in
    // step.
    m_color->setIcon(swatch(MarkupStyle().color));
    m_colorMenu = new QMenu(m_color);
    // Filled again on every opening, so the recent colours show in their latest order.
    connect(m_colorMenu, &QMenu::aboutToShow, this, &EditorToolBar::fillColorMenu);
    m_color->setMenu(m_colorMenu);
    m_color->setPopupMode(QToolButton::InstantPopup);
    addWidget(m_color);
    // F toggles filling. Its checked state is set from whichever canvas last emitted styleChanged,
    // not read again from the current canvas.
    m_filled = addKeyAction(QStringLiteral("채우기"), { QKeySequence(Qt::Key_F) }, true);
    m_filled->setCheckable(true);
    connect(m_filled, &QAction::triggered, this,
        [this](bool on) { restyle([on](MarkupStyle& style) { style.filled = on; }); });
    // The bracket keys step the width by one picture pixel and the font by two pixels; see
    // changeWidth.
    connect(addKeyAction(QStringLiteral("가늘게"), { QKeySequence(Qt::Key_BracketLeft) }, false),
        &QAction::triggered, this, [this] { changeWidth(-1); });
    connect(addKeyAction(QStringLiteral("굵게"), { QKeySequence(Qt::Key_BracketRight) }, false),
        &QAction::triggered, this, [this] { changeWidth(1); });
    connect(addKeyAction(QStringLiteral("글꼴"), { QKeySequence(Qt::CTRL | Qt::Key_T) }, true),
        &QAction::triggered, this, &EditorToolBar::chooseFont);
    addSeparator();
}

void EditorToolBar::addHistoryAndArrangement()
{
    QAction* undo = m_document.undoStack().createUndoAction(this, translateText(QStringLiteral("실행 취소")));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_document.undoStack().createRedoAction(this, translateText(QStringLiteral("다시 실행")));
    redo->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    // The stack names each step; the bar shows only the verb.
    for (QAction* item : { undo, redo }) {
        const QString caption = item == undo ? translateText(QStringLiteral("실행 취소"))
                                             : translateText(QStringLiteral("다시 실행"));
        // The stack rewrites an action's text whenever its next step changes, which emits changed;
        // this handler puts the plain caption back.
        connect(item, &QAction::changed, item, [item, caption] {
            if (item->text() != caption)
                item->setText(caption);
        });
        item->setText(caption);
        addAction(item);
        // Undo and redo are not made through addKeyAction, so they join m_keyActions here, where
        // triggerKey and addKeysTo can find them.
        m_keyActions.append(item);
    }
    // Turns a canvas member function into a slot that calls it on every live canvas. A destroyed
    // canvas's QPointer reads as null and is skipped. Delete, duplicate and the order keys act on
    // every canvas, each with its own selection, while select-all acts only on the current canvas.
    const auto forEach = [this](auto member) {
        return [this, member] {
            for (const auto& canvas : std::as_const(m_canvases))
                if (canvas)
                    (canvas->*member)();
        };
    };
    connect(addKeyAction(QStringLiteral("삭제"), { QKeySequence::Delete }, false), &QAction::triggered, this,
        forEach(&EditorCanvas::deleteSelection));
    connect(addKeyAction(QStringLiteral("모두 선택"), { QKeySequence::SelectAll }, false),
        &QAction::triggered, this, [this] {
            if (EditorCanvas* canvas = current())
                canvas->selectAll();
        });
    connect(addKeyAction(QStringLiteral("복제"), { QKeySequence(Qt::CTRL | Qt::Key_D) }, false),
        &QAction::triggered, this, forEach(&EditorCanvas::duplicateSelection));
    connect(addKeyAction(QStringLiteral("앞으로"), { QKeySequence(Qt::CTRL | Qt::Key_BracketRight) }, false),
        &QAction::triggered, this, forEach(&EditorCanvas::raiseSelection));
    connect(addKeyAction(QStringLiteral("뒤로"), { QKeySequence(Qt::CTRL | Qt::Key_BracketLeft) }, false),
        &QAction::triggered, this, forEach(&EditorCanvas::lowerSelection));
    addSeparator();
}

// The tooltip names only the first key, in the platform's own notation; with no keys the tooltip
// is left unset.
QAction* EditorToolBar::addKeyAction(const QString& caption, const QList<QKeySequence>& keys, bool onBar)
{
    auto item = new QAction(translateText(caption), this);
    item->setShortcuts(keys);
    if (!keys.isEmpty())
        item->setToolTip(
            QStringLiteral("%1 (%2)").arg(item->text(), keys.first().toString(QKeySequence::NativeText)));
    if (onBar)
        addAction(item);
    // Windows registered earlier get the new action now; windows registered later get it through
    // m_keyActions in addKeysTo.
    for (QWidget* window : std::as_const(m_windows))
        window->addAction(item);
    m_keyActions.append(item);
    return item;
}

// Triggering stores the tool in m_tool, so canvases added later start with it, and sets it on
// every live canvas. The action belongs to the group and is not put on the bar here.
void EditorToolBar::addTool(EditorCanvas::Tool tool, const QString& caption, const QString& key, bool checked)
{
    auto item = new QAction(translateText(caption), m_tools);
    item->setCheckable(true);
    item->setChecked(checked);
    item->setShortcut(QKeySequence(key));
    item->setToolTip(QStringLiteral("%1 (%2)").arg(item->text(), key));
    connect(item, &QAction::triggered, this, [this, tool] {
        m_tool = tool;
        for (const auto& canvas : std::as_const(m_canvases))
            if (canvas)
                canvas->setTool(tool);
    });
    m_keyActions.append(item);
}

// A new canvas takes the bar's tool. When it is not the first canvas, it also takes the first
// canvas's style, so all canvases draw alike. Nothing is adopted if the first canvas is gone.
void EditorToolBar::addCanvas(EditorCanvas* canvas)
{
    m_canvases.append(canvas);
    canvas->setTool(m_tool);
    if (m_canvases.size() > 1 && m_canvases.first())
        canvas->adoptStyle(m_canvases.first()->style());
    connect(canvas, &EditorCanvas::styleChanged, this, &EditorToolBar::onStyleChanged);
}

void EditorToolBar::addKeysTo(QWidget* window)
{
    m_windows.append(window);
    window->addActions(m_keyActions);
}

// Compares the whole key combination, modifiers included, with each shortcut of every enabled
// action, and triggers the first match. The order is the order of creation: tools, then style
// keys, then undo and redo, then the arrangement keys, then actions added later.
bool EditorToolBar::triggerKey(const QKeyEvent& event)
{
    const QKeySequence pressed(event.keyCombination());
    for (QAction* item : std::as_const(m_keyActions)) {
        if (item->isEnabled() && item->shortcuts().contains(pressed)) {
            item->trigger();
            return true;
        }
    }
    return false;
}

// Does nothing when tools has no reader. Only the finder action is placed: on bar or on this bar,
// before `before`; a null `before` appends it at the end.
void EditorToolBar::setTextTools(TextTools tools, QToolBar* bar, QAction* before)
{
    if (!tools.read)
        return;
    auto actions = new TextActions(*this, m_document, std::move(tools));
    (bar ? bar : this)->insertAction(before, actions->findAction());
}

MarkupStyle EditorToolBar::style() const
{
    EditorCanvas* canvas = current();
    return canvas ? canvas->style() : MarkupStyle();
}

// Focus wins over visibility. The canvas with keyboard focus is chosen first, otherwise the first
// visible one in order of registration, otherwise null when every canvas is gone or hidden.
EditorCanvas* EditorToolBar::current() const
{
    for (const auto& canvas : m_canvases)
        if (canvas && canvas->hasFocus())
            return canvas;
    for (const auto& canvas : m_canvases)
        if (canvas && canvas->isVisible())
            return canvas;
    return nullptr;
}

void EditorToolBar::onStyleChanged(const MarkupStyle& style)
{
    // One canvas changed it (a dialog, the eyedropper): the others draw the same way from now on.
    for (const auto& canvas : std::as_const(m_canvases))
        if (canvas && canvas != sender())
            canvas->adoptStyle(style);
    // The colour button and the fill toggle follow the latest change, whichever canvas made it.
    m_color->setIcon(swatch(style.color));
    m_filled->setChecked(style.filled);
}

// Applies the change to a copy of the current canvas's style, and does nothing when no canvas is
// current. Other canvases get the new style only through onStyleChanged, when the canvas emits
// styleChanged.
template <typename Change> void EditorToolBar::restyle(Change change)
{
    EditorCanvas* canvas = current();
    if (!canvas)
        return;
    MarkupStyle style = canvas->style();
    change(style);
    // Only the canvas with the keys restyles its selected marks.
    canvas->setStyle(style);
}

// The width is kept within 1..64 and the font's pixel size within 8..256, moving two font pixels
// per width step. With by 1, width 3 and font 20 become 4 and 22; width 64 stays at 64 while the
// font still grows. A font sized in points reports a pixel size of -1, so any step sets it to 8.
void EditorToolBar::changeWidth(qreal by)
{
    restyle([by](MarkupStyle& style) {
        style.width = std::clamp<qreal>(style.width + by, 1, 64);
        style.font.setPixelSize(std::clamp(style.font.pixelSize() + int(by) * 2, 8, 256));
    });
}

// An invalid colour, which the colour dialog returns when cancelled, changes nothing. A colour
// already in the list moves to the front instead of repeating: with recent [red, blue], picking
// blue gives [blue, red].
void EditorToolBar::useColor(const QColor& color)
{
    if (!color.isValid())
        return;
    m_recent.removeAll(color);
    m_recent.prepend(color);
    while (m_recent.size() > RecentKept)
        m_recent.removeLast();
    restyle([color](MarkupStyle& style) { style.color = color; });
}

// Palette colours already among the recent ones are not repeated, so the menu offers at most 14
// colours.
QList<QColor> EditorToolBar::offeredColors() const
{
    QList<QColor> colors = m_recent;
    for (const QColor& color : Palette)
        if (!colors.contains(color))
            colors.append(color);
    return colors;
}

void EditorToolBar::fillColorMenu()
{
    m_colorMenu->clear();
    for (const QColor& color : offeredColors()) {
        // Each entry is captioned with the colour's #rrggbb name.
        QAction* item = m_colorMenu->addAction(swatch(color), color.name());
        connect(item, &QAction::triggered, this, [this, color] { useColor(color); });
    }
    m_colorMenu->addSeparator();
    QAction* other = m_colorMenu->addAction(translateText(QStringLiteral("다른 색...")));
    connect(other, &QAction::triggered, this, [this] {
        EditorCanvas* canvas = current();
        // The dialog opens on the current canvas's colour, or on an invalid colour when no canvas
        // is current.
        useColor(QColorDialog::getColor(canvas ? canvas->style().color : QColor(), window()));
    });
}

void EditorToolBar::chooseFont()
{
    EditorCanvas* canvas = current();
    if (!canvas)
        return;
    // Cancelling the dialog leaves the style as it was.
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, canvas->style().font, window());
    if (!chosen)
        return;
    restyle([font](MarkupStyle& style) {
        // Sizes stay in picture pixels, whatever the dialog measured them in.
        const int pixels = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4 / 3);
        style.font = font;
        style.font.setPixelSize(std::max(8, pixels));
    });
}
