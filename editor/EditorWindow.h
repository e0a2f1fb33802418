#pragma once

#include "EditorToolBar.h"

#include <QWidget>

#include <functional>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QScrollArea;
class QToolBar;
class QToolButton;

// A still capture in a window of its own, to be marked up before it goes out: the tools in a bar above it,
// each with its key, the picture below at a zoom that fits it on its screen. Done (Enter) gives the picture
// with its marks; closing or Escape throws it away, after asking when there are marks.
class EditorWindow final : public QWidget
{
    Q_OBJECT

public:
    // `confirmDiscard` asks the user whether the marks may go; true when they may.
    EditorWindow(QImage picture, std::function<bool()> confirmDiscard, QWidget* parent = nullptr);

    MarkupDocument& document() { return m_document; }
    EditorCanvas& canvas() { return *m_canvas; }
    // Another picture in the window, with its marks; nothing to undo.
    void replacePicture(const QImage& picture, std::vector<MarkupObject> marks);
    // Shows the window at the picture's size where the screen has room, else fitted to it.
    void showForPicture();
    // The picture went out: the window closes without asking.
    void closeDelivered();
    // The targets the Send button offers, by their place in the target list; an empty caption is left out.
    void setDestinations(const QStringList& captions);
    // Offers finding sensitive text and copying text.
    void setTextTools(TextTools tools) { m_bar->setTextTools(std::move(tools), m_commands, m_textPlace); }

signals:
    void accepted(const MarkedPicture& picture);
    void sendRequested(int target, const MarkedPicture& picture);
    void saveAsRequested(const MarkedPicture& picture);
    void rejected();
    // A picture file was dropped on the window, to be opened in it.
    void fileDropped(const QString& file);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Turns, mirror images and the canvas size.
    void addPictureMenu();
    // The menu of other targets and "save as", shown once the targets are set.
    void addSendButton();
    void chooseCanvasSize();
    void fitToWindow();
    void onDone();
    bool mayDiscard();

    MarkupDocument m_document;
    EditorCanvas* m_canvas;
    QScrollArea* m_view;
    EditorToolBar* m_bar;
    QToolBar* m_commands;
    // Where the text actions go on the second row.
    QAction* m_textPlace;
    QToolButton* m_send;
    QAction* m_sendAction;
    QAction* m_saveAs;
    std::function<bool()> m_confirmDiscard;
    bool m_finished = false;
};
