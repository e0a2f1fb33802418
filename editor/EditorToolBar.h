#pragma once

#include "EditorCanvas.h"
#include "TextActions.h"

#include <QList>
#include <QPointer>
#include <QToolBar>

class QActionGroup;
class QKeyEvent;
class QMenu;
class QToolButton;

// The tools, the style and the undo history of one picture being marked up, with a key for each. It drives
// every canvas that shows the picture (the frozen screen has one on each monitor the selection touches), and
// its keys work in every window it is told of.
class EditorToolBar final : public QToolBar
{
    Q_OBJECT

public:
    // On the frozen screen the selection's frame is the crop: that tool is left out.
    enum class Form { Window, Screen };

    EditorToolBar(MarkupDocument& document, Form form, QWidget* parent = nullptr);

    void addCanvas(EditorCanvas* canvas);
    // The bar's keys work while `window` has the focus.
    void addKeysTo(QWidget* window);
    // Adds an action with its key, shown in its tooltip; `onBar` puts it on the bar too.
    QAction* addKeyAction(const QString& caption, const QList<QKeySequence>& keys, bool onBar);

    // Triggers the action whose key `event` is; false when none has it.
    bool triggerKey(const QKeyEvent& event);
    // Offers finding sensitive text and copying text, which need the program's text recognition; the
    // finder's button goes on `bar` before `before` (by default at the end of this one).
    void setTextTools(TextTools tools, QToolBar* bar = nullptr, QAction* before = nullptr);

    // The canvas that had the mouse or the keys last: the one the colour and font dialogs start from.
    EditorCanvas* current() const;
    // How the next marks are drawn.
    MarkupStyle style() const;

signals:
    void doneRequested();

private:
    // The colour, filled, width and font; undo, redo and the keys that arrange the selected marks.
    void addStyleControls();
    void addHistoryAndArrangement();
    void addTool(EditorCanvas::Tool tool, const QString& caption, const QString& key, bool checked = false);
    void applyStyle(const MarkupStyle& style);
    void onStyleChanged(const MarkupStyle& style);
    void changeWidth(qreal by);
    void useColor(const QColor& color);
    void chooseFont();
    void fillColorMenu();
    // Recent colours first, then the fixed palette: what the colour menu offers.
    QList<QColor> offeredColors() const;
    template <typename Change> void restyle(Change change);

    MarkupDocument& m_document;
    QList<QPointer<EditorCanvas>> m_canvases;
    QList<QWidget*> m_windows;
    // Every action with a key, for the windows whose keys the bar takes.
    QList<QAction*> m_keyActions;
    QActionGroup* m_tools;
    QToolButton* m_color;
    QMenu* m_colorMenu;
    QAction* m_filled = nullptr;
    QList<QColor> m_recent;
    EditorCanvas::Tool m_tool = EditorCanvas::Tool::Arrow;
};
