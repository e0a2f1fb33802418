#pragma once

#include "EditorToolBar.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class SelectionFrame;

// Marks drawn right on the frozen screen, over the selection just dragged: a canvas over the selection in
// every frozen window it crosses (each in its monitor's own pixels), handles round it to move and resize
// it, and the tool bar beside it. Enter or a double click gives the marked-up selection, Ctrl+C the same
// for the clipboard; Escape asks before marks are thrown away.
class FrozenScreenEditor final : public QObject
{
    Q_OBJECT

public:
    // The frozen screen's pixels of a desktop rectangle.
    using PictureOf = std::function<QImage(const QRect& selection)>;

    FrozenScreenEditor(const QRect& selection, PictureOf pictureOf, std::function<bool()> confirmDiscard,
        QObject* parent = nullptr);
    ~FrozenScreenEditor() override;

    // Offered on the bar once the first view is added.
    void setTextTools(TextTools tools) { m_textTools = std::move(tools); }
    // A frozen window that shows `area` of the desktop, already shown on its monitor.
    void addView(QWidget* view, const QRect& area);
    // Puts the canvases and the bar in place; once every view is added.
    void start();
    // Escape: true, with rejected() emitted, when there were no marks or the user let them go.
    bool cancel();

    QRect selection() const { return m_document.frame(); }
    MarkupDocument& document() { return m_document; }

    // Called by the frames while a handle is dragged: the selection as it would be, and at the end.
    void previewSelection(const QRect& selection);
    void commitSelection(const QRect& selection);

signals:
    // What the frozen windows show as selected changed.
    void selectionChanged(const QRect& selection);
    void accepted(const MarkedPicture& picture, const QRect& selection, bool toClipboard);
    void rejected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct View
    {
        QPointer<QWidget> window;
        QRect area;
        QPointer<EditorCanvas> canvas;
        QPointer<SelectionFrame> frame;
    };

    void place();
    void placeBar();
    void deliver(bool toClipboard);
    void onDocumentChanged();

    MarkupDocument m_document;
    PictureOf m_pictureOf;
    std::function<bool()> m_confirmDiscard;
    // In the frozen window that holds most of the selection.
    QPointer<EditorToolBar> m_bar;
    // The selection the windows show.
    QRect m_lastFrame;
    QList<View> m_views;
    bool m_finished = false;
    TextTools m_textTools;
};
