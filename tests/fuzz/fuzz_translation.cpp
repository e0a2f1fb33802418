// Loads arbitrary bytes as the translation table and translates texts taken from them. The loader must keep
// every character but the line breaks and make no more lines than there are breaks; a text the table does
// not know comes back as it was (but for backslash-n, which becomes a carriage return), a translation is a
// text of the table, and the case of ASCII letters does not change which row is found.
//
// Input: one byte that picks the texts and languages, then the table.

#include "FuzzCheck.h"
#include "support/Translation.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString asciiLower(QString text)
{
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

QString asciiSwapped(QString text)
{
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
        else if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return text;
}

QString withLineBreaks(QString text)
{
    return text.replace(QLatin1String("\\n"), QLatin1String("\r"));
}

void checkLoaded(const QByteArray& table, const QString& decoded, const QStringList& lines)
{
    const qsizetype breaks = table.count('\r') + table.count('\n');
    check(lines.size() <= breaks + 1, "no more lines than line breaks and one");
    QString rest = decoded;
    rest.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    check(lines.join(QString()) == rest, "the lines hold every character but the line breaks");
}

void checkTranslation(const QString& source, const QString& language, const QString& decoded)
{
    const QString result = translateText(source, language);
    const QString unchanged = withLineBreaks(source);
    // A row is found by a line's text, so a text the table does not hold anywhere is unknown.
    if (!asciiLower(decoded).contains(asciiLower(source)))
        check(result == unchanged, "an unknown text comes back unchanged");
    check(result == unchanged || withLineBreaks(decoded).contains(result),
        "a translation is a text of the table");
    const QString swapped = asciiSwapped(source);
    const QString other = translateText(swapped, language);
    check(
        other == result || other == withLineBreaks(swapped), "the case of ASCII letters finds the same row");
    if (result != unchanged)
        check(other == result, "a translated text in other case is translated the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned pick = data[0];
    const QByteArray table(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    loadTranslationTable(table);
    const QStringList lines = translationTableLines();
    QByteArray bytes = table;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString decoded = QString::fromUtf8(bytes);
    checkLoaded(table, decoded, lines);

    checkTranslation(decoded.mid(pick % (decoded.size() + 1), pick % 7), {}, decoded);
    if (lines.isEmpty())
        return 0;
    // Texts and language codes of the table's own lines, so that rows are found.
    for (unsigned k = 0; k < 3; ++k) {
        const QString& line = lines.at((pick * 31 + k * 7) % lines.size());
        const QString& other = lines.at((pick + k) % lines.size());
        const QString language = k == 2 ? QString() : other.section(QLatin1Char('='), 0, 0);
        checkTranslation(line.section(QLatin1Char('='), 1), language, decoded);
    }
    return 0;
}
