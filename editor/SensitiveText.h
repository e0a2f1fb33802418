#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// One word as the text recogniser read it, in picture pixels; words of one line share `line` and come in
// reading order.
struct RecognizedWord
{
    QString text;
    QRectF box;
    int line = 0;
};

// A piece of the picture's text that should probably be hidden before the picture is shared.
struct SensitiveFinding
{
    enum class Kind { Email, Phone, IpAddress, CardNumber, Iban, Token, Listed };
    Kind kind = Kind::Email;
    // The union of the boxes of the words it spans; a part of a word counts as the whole word.
    QRectF box;
    // The matched text, without the punctuation the recogniser read around it.
    QString text;
};

// Everything in `words` that looks like it should be hidden before a picture is shared, in reading order,
// without duplicates: a span found by two rules, or lying within the words of a longer finding, is proposed
// once. `listedWords` are the person's own words and phrases, found case-insensitively as whole words;
// empty entries are ignored. Values may span several words of a line but never two lines.
QList<SensitiveFinding> findSensitiveText(const QList<RecognizedWord>& words, const QStringList& listedWords);
