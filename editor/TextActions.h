#pragma once

#include "SensitiveText.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>

class EditorToolBar;
class MarkupDocument;
class QAction;

// What the editor needs from the rest of the program to read the text of a picture.
struct TextTools
{
    using Words = QList<RecognizedWord>;
    using Done = std::function<void(const Words& words, const QString& failure)>;
    // Reads the words of `picture` off the user-interface thread; `done` gets them in the picture's pixels,
    // or the reason they could not be read.
    std::function<void(const QImage& picture, Done done)> read;
    // Puts text on the clipboard.
    std::function<void(const QString& text)> copy;
    // The person's own words, hidden wherever they appear.
    QStringList listedWords;
};

// The editor's actions that read text: find what looks sensitive and propose hiding it, and copy the text
// of the selected marks' area (of the whole picture without a selection). One reading at a time; what comes
// back for a picture that has since changed is dropped.
class TextActions final : public QObject
{
    Q_OBJECT

public:
    TextActions(EditorToolBar& bar, MarkupDocument& document, TextTools tools);

    // Finding sensitive text, for a tool bar; copying text has only its key.
    QAction* findAction() const { return m_find; }

    // The finder's result, for whoever waits for it (the tests).
    Q_SIGNAL void proposalsShown(int count);

private:
    void findSensitiveText();
    void copyText();
    // Reads `area` of the picture, everything hidden already hidden; `use` gets words in the picture's
    // pixels.
    void read(const QRect& area, QAction* busy, std::function<void(const TextTools::Words&)> use);
    void tell(const QString& text);

    EditorToolBar& m_bar;
    MarkupDocument& m_document;
    TextTools m_tools;
    QAction* m_find;
    QAction* m_copy;
    bool m_reading = false;
};
