/*
 * Adds two keyboard actions to an editor toolbar: one proposes boxes over text that looks
 * sensitive, the other copies recognised text to the clipboard. Both go through read, which sends
 * a crop of the document's hidden picture to the text reader. When the reply arrives, read moves
 * the word boxes back into picture coordinates and hands them to a callback. m_reading allows only
 * one request at a time, and results and failures appear as a tooltip below the toolbar.
 */
#include "TextActions.h"

#include "EditorToolBar.h"
#include "support/Translation.h"

#include <QAction>
#include <QToolTip>

// The toolbar is the QObject parent, so this object is deleted with it.
TextActions::TextActions(EditorToolBar& bar, MarkupDocument& document, TextTools tools)
    : QObject(&bar), m_bar(bar), m_document(document), m_tools(std::move(tools))
{
    m_find = bar.addKeyAction(
        QStringLiteral("민감한 정보 찾기"), { QKeySequence(Qt::SHIFT | Qt::Key_D) }, false);
    m_find->setObjectName(QStringLiteral("editorFindSensitive"));
    connect(m_find, &QAction::triggered, this, &TextActions::findSensitiveText);
    m_copy = bar.addKeyAction(
        QStringLiteral("글자 복사"), { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C) }, false);
    m_copy->setObjectName(QStringLiteral("editorCopyText"));
    connect(m_copy, &QAction::triggered, this, &TextActions::copyText);
}

void TextActions::findSensitiveText()
{
    // Searches the whole picture, whatever is selected.
    read(m_document.picture().rect(), m_find, [this](const TextTools::Words& words) {
        const QList<SensitiveFinding> found = ::findSensitiveText(words, m_tools.listedWords);
        QList<QRectF> boxes;
        for (const SensitiveFinding& finding : found)
            boxes.append(finding.box.adjusted(-2, -2, 2, 2));
        m_document.setProposals(boxes);
        if (boxes.isEmpty())
            tell(translateText(QStringLiteral("가릴 만한 글자를 찾지 못했습니다.")));
        // Emitted even when nothing is found, with a count of zero.
        emit proposalsShown(int(boxes.size()));
    });
}

void TextActions::copyText()
{
    QRectF area;
    // Reads only the bounds of the selected objects when there are any; otherwise it reads the
    // whole picture.
    if (EditorCanvas* canvas = m_bar.current()) {
        for (int index : canvas->selection())
            area |= m_document.objects()[size_t(index)].bounds();
    }
    const QRect picture = m_document.picture().rect();
    // toAlignedRect rounds outward to whole pixels. An area that misses the picture becomes empty
    // after clipping, and read then does nothing.
    read(area.isEmpty() ? picture : area.toAlignedRect() & picture, m_copy,
        [this](const TextTools::Words& words) {
            QString text;
            for (qsizetype i = 0; i < words.size(); ++i) {
                // A change of `line` starts a new text line; words on one line are joined by
                // spaces.
                if (i > 0)
                    text += words[i].line != words[i - 1].line ? QLatin1Char('\n') : QLatin1Char(' ');
                text += words[i].text;
            }
            if (text.isEmpty()) {
                tell(translateText(QStringLiteral("글자를 찾지 못했습니다.")));
                return;
            }
            m_tools.copy(text);
            tell(translateText(QStringLiteral("글자를 클립보드에 복사했습니다.")));
        });
}

void TextActions::read(const QRect& area, QAction* busy, std::function<void(const TextTools::Words&)> use)
{
    // Ignored while a request is pending, for an empty area, or when no reader is set.
    if (m_reading || area.isEmpty() || !m_tools.read)
        return;
    m_reading = true;
    // The label is kept so it can be restored when the reply comes in.
    const QString caption = busy->text();
    busy->setText(translateText(QStringLiteral("글자를 읽는 중...")));
    // Compared on reply to drop results that belong to an earlier picture.
    const qint64 key = m_document.picture().cacheKey();
    const QPoint offset = area.topLeft();
    // A reply that arrives after this object is destroyed then does nothing.
    QPointer<TextActions> alive(this);
    m_tools.read(m_document.hiddenPicture().copy(area),
        [alive, busy, caption, key, offset, use](const TextTools::Words& words, const QString& failure) {
            if (!alive)
                return;
            // Cleared before any early return, so a failure or a stale reply still allows the next
            // request.
            alive->m_reading = false;
            busy->setText(caption);
            if (!failure.isEmpty()) {
                alive->tell(failure);
                return;
            }
            // The selection moved, or the picture turned, while the text was read.
            if (alive->m_document.picture().cacheKey() != key)
                return;
            // The reader saw a crop starting at `offset`, so its boxes are shifted back by that
            // amount.
            TextTools::Words placed = words;
            for (RecognizedWord& word : placed)
                word.box.translate(offset);
            use(placed);
        });
}

void TextActions::tell(const QString& text)
{
    // Shown at the toolbar's bottom-left corner in screen coordinates.
    QToolTip::showText(m_bar.mapToGlobal(QPoint(0, m_bar.height())), text, &m_bar);
}
