#include "SensitiveText.h"

#include "SensitiveChecks.h"

#include <QRegularExpression>
#include <algorithm>
#include <tuple>
#include <utility>

namespace {

using Kind = SensitiveFinding::Kind;
using namespace SensitiveChecks;

// A line's words joined by single spaces, so that a value printed over several words matches as one.
struct Line
{
    QString text;
    QList<qsizetype> starts;
    qsizetype firstWord = 0;
};

// A match in a line's text, as a range of characters.
struct Hit
{
    Kind kind;
    qsizetype begin;
    qsizetype end;
};
using Hits = QList<Hit>;

QRegularExpression pattern(const char* source)
{
    QRegularExpression re(QString::fromLatin1(source));
    re.optimize();
    return re;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

int digitCount(QStringView s)
{
    return int(std::count_if(s.begin(), s.end(), isDigit));
}

// True when a number ends where the match ends, not inside a longer word or a longer dotted or decimal
// number ("1,234.56", "1.2.3.4.5"). `joiners` are the characters that continue a number when a digit follows.
bool endsCleanly(const QString& text, qsizetype end, QStringView joiners)
{
    if (end >= text.size())
        return true;
    if (isWordChar(text.at(end)))
        return false;
    return !(joiners.contains(text.at(end)) && end + 1 < text.size() && isDigit(text.at(end + 1)));
}

using Acceptor = bool (*)(const QString& text, const QRegularExpressionMatch& match);

void addMatches(
    const QRegularExpression& re, const QString& text, Kind kind, Hits& hits, Acceptor accept = nullptr)
{
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!accept || accept(text, match))
            hits.append({ kind, match.capturedStart(), match.capturedEnd() });
    }
}

void findEmails(const QString& text, Hits& hits)
{
    static const QRegularExpression re
        = pattern(R"((?<![\w.%+-])[\w%+-]++(?:\.[\w%+-]++)*+(?:(?<=\+) [\w%+.-]++)?)"
                  R"(@(?:[A-Za-z0-9-]++\.)+[A-Za-z]{2,}+(?![\w-]))");
    addMatches(re, text, Kind::Email, hits);
}

// Dates keep their separators (14.12.2026, 2026-12-14, 12/14/26) and are never telephone numbers.
bool looksLikeDate(const QString& s)
{
    static const QRegularExpression re
        = pattern(R"(^(?:\d{1,2}([./-])\d{1,2}\1\d{2,4}|\d{4}([./-])\d{1,2}\2\d{1,2})$)");
    return re.match(s).hasMatch();
}

bool acceptPhone(const QString& text, const QRegularExpressionMatch& match)
{
    const int digits = digitCount(match.capturedView());
    return digits >= 7 && digits <= 15 && endsCleanly(text, match.capturedEnd(), u".,:/-")
        && !looksLikeDate(match.captured());
}

// A telephone number needs a sign of being one: a leading '+', an area code in parentheses, the trunk
// '0' before the area code (not in the middle of a run of digit groups), or the North American 3-3-4
// shape. A bare run of digits is more often an amount, an order number or a year. Possessive groups keep
// the matching linear.
void findPhones(const QString& text, Hits& hits)
{
    static const QRegularExpression re
        = pattern(R"((?<![\w+])\+\d++(?:[ .-]?\(\d++\)(?:[ .-]?\d++)?|[ .-]\d++)*+)"
                  R"(|(?<![\w)])\((?:0\d{1,4}|[2-9]\d\d)\)[ .-]?\d++(?:[ .-]\d++)*+)"
                  R"(|(?<![\w.,:/+-])[2-9]\d\d([-.])\d{3}\1\d{4})"
                  R"(|(?<![\w.,:/+-])(?<!\d[ -])0\d{1,4}+(?:[ /-]\d{2,}+)++)");
    addMatches(re, text, Kind::Phone, hits, acceptPhone);
}

bool acceptIpv4(const QString& text, const QRegularExpressionMatch& match)
{
    for (int i = 1; i <= 4; ++i) {
        if (!isOctet(match.capturedView(i)))
            return false;
    }
    return endsCleanly(text, match.capturedEnd(), u".");
}

bool acceptIpv6(const QString&, const QRegularExpressionMatch& match)
{
    return isIpv6(match.capturedView());
}

// IPv6 addresses are judged on whole runs of word characters, colons and dots, so that names such as
// "std::vector" and times such as 12:30:45 are rejected whole; a sentence's full stop is left out.
void findIpAddresses(const QString& text, Hits& hits)
{
    static const QRegularExpression v4
        = pattern(R"((?<![\w.])(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})(?!\w))");
    static const QRegularExpression v6 = pattern(R"((?<![\w.:])[\w.:]*[\w:](?![\w:]))");
    addMatches(v4, text, Kind::IpAddress, hits, acceptIpv4);
    addMatches(v6, text, Kind::IpAddress, hits, acceptIpv6);
}

using Groups = QList<std::pair<qsizetype, qsizetype>>;

// The last of the groups first..last that together make a card number, or -1. Cards are printed as one
// run of 13–19 digits or in groups of 3–6, and the major networks' numbers start with 2–6.
qsizetype cardEnd(const QString& text, const Groups& groups, qsizetype first)
{
    const auto fitsGroup = [&groups](qsizetype g) {
        const qsizetype size = groups.at(g).second - groups.at(g).first;
        // The recogniser sometimes reads two or three groups of four as one.
        return (size >= 3 && size <= 6) || (size % 4 == 0 && size <= 16);
    };
    QString digits;
    qsizetype found = -1;
    for (qsizetype last = first; last < groups.size(); ++last) {
        if (last > first && !(fitsGroup(first) && fitsGroup(last)))
            break;
        const auto [begin, end] = groups.at(last);
        digits += QStringView(text).sliced(begin, end - begin);
        if (digits.size() > 19)
            break;
        if (digits.size() >= 13 && digits.at(0) >= u'2' && digits.at(0) <= u'6' && passesLuhn(digits))
            found = last;
    }
    return found;
}

void findCards(const QString& text, Hits& hits)
{
    static const QRegularExpression re = pattern(R"((?<![\w.,:/+-])\d++(?:[ -]\d++)*+)");
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        Groups groups;
        for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i) {
            if (isDigit(text.at(i)) && (groups.isEmpty() || groups.last().second != i))
                groups.append({ i, i + 1 });
            else if (isDigit(text.at(i)))
                groups.last().second = i + 1;
        }
        // A last group that runs on into a word or a decimal part is not a group of the card.
        if (!endsCleanly(text, match.capturedEnd(), u".,:/"))
            groups.removeLast();
        for (qsizetype first = 0; first < groups.size(); ++first) {
            const qsizetype last = cardEnd(text, groups, first);
            if (last < 0)
                continue;
            hits.append({ Kind::CardNumber, groups.at(first).first, groups.at(last).second });
            first = last;
        }
    }
}

// An IBAN is one word or printed in groups of four; the longest valid run of groups is taken, so that
// the words after it ("DE89 3704 … 00 Bank") do not spoil it.
void findIbans(const QString& text, Hits& hits)
{
    static const QRegularExpression re
        = pattern(R"((?<!\w)[A-Z]{2}\d\d[A-Za-z0-9]*+(?: [A-Za-z0-9]{1,4}+(?!\w))*+)");
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QStringList groups = match.captured().split(u' ');
        QString iban;
        qsizetype end = match.capturedStart() - 1;
        qsizetype found = -1;
        for (qsizetype k = 0; k < groups.size() && (k == 0 || groups.at(k - 1).size() == 4); ++k) {
            iban += groups.at(k).toUpper();
            end += 1 + groups.at(k).size();
            if (iban.size() >= 15 && isValidIban(iban))
                found = end;
        }
        if (found >= 0)
            hits.append({ Kind::Iban, match.capturedStart(), found });
    }
}

void findPrefixedTokens(const QString& text, Hits& hits)
{
    static const QRegularExpression re = pattern(
        R"((?<![\w-])(?:gh[pousr]_[A-Za-z0-9]{20,}+|github_pat_\w{20,}+|glpat-[\w-]{20,}+)"
        R"(|sk-(?:proj-|ant-api\d\d-)?[A-Za-z0-9]{20}[\w-]*+|[rs]k_(?:live|test)_[A-Za-z0-9]{16,}+)"
        R"(|(?:AKIA|ASIA)[A-Z0-9]{16}(?![A-Za-z0-9])|xox[abps]-[A-Za-z0-9-]{10,}+|AIza[\w-]{35}(?![\w-]))"
        R"(|eyJ[\w-]{8,}+\.eyJ[\w-]{8,}+\.[\w-]*+|-----BEGIN [A-Z0-9 ]{0,40}PRIVATE KEY-----))");
    addMatches(re, text, Kind::Token, hits);
}

// The characters of base64, base64url and the usual key alphabets.
bool isKeyCharacter(QChar c)
{
    return c.unicode() < 128 && (c.isLetterOrNumber() || QStringView(u"+/=_-").contains(c));
}

// Every run of key characters in a word is judged on its own value: "password=…" is judged on what
// follows the '=' (base64 has '=' only as padding at the end). In a web address only the query can
// carry a key; its path is names.
void findRandomWords(const Line& line, Hits& hits)
{
    for (qsizetype k = 0; k < line.starts.size(); ++k) {
        const qsizetype wordEnd = k + 1 < line.starts.size() ? line.starts.at(k + 1) - 1 : line.text.size();
        const QStringView word
            = QStringView(line.text).sliced(line.starts.at(k), wordEnd - line.starts.at(k));
        qsizetype i = word.contains(u"://") ? word.indexOf(u'?') : 0;
        while (i >= 0 && i < word.size()) {
            while (i < word.size() && !isKeyCharacter(word.at(i)))
                ++i;
            qsizetype end = i, value = i;
            for (; end < word.size() && isKeyCharacter(word.at(end)); ++end) {
                if (word.at(end) == u'=' && end + 1 < word.size() && isKeyCharacter(word.at(end + 1))
                    && word.at(end + 1) != u'=')
                    value = end + 1;
            }
            if (looksRandom(word.sliced(value, end - value)))
                hits.append({ Kind::Token, line.starts.at(k) + value, line.starts.at(k) + end });
            i = end;
        }
    }
}

QList<QRegularExpression> listedPatterns(const QStringList& listedWords)
{
    QList<QRegularExpression> patterns;
    for (const QString& entry : listedWords) {
        QStringList parts = entry.simplified().split(u' ', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        patterns.append(QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}_])") + parts.join(u"\\s+")
                + QStringLiteral("(?![\\p{L}\\p{N}_])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption));
    }
    return patterns;
}

QList<Line> linesOf(const QList<RecognizedWord>& words)
{
    QList<Line> lines;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i == 0 || words.at(i).line != words.at(i - 1).line)
            lines.append({ {}, {}, i });
        Line& line = lines.last();
        if (!line.starts.isEmpty())
            line.text += u' ';
        line.starts.append(line.text.size());
        line.text += words.at(i).text;
    }
    return lines;
}

// The lines between a private key's armour lines are the key itself, however short the last one is. The
// recogniser may break a long line into words, but words without a digit, '+' or '/' are prose after a
// key whose end line it missed.
bool isKeyBody(const QString& text)
{
    const auto keyLike = [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || QStringView(u"+/= ").contains(c));
    };
    const auto machineLike = [](QChar c) { return isDigit(c) || c == u'+' || c == u'/'; };
    return !text.trimmed().isEmpty() && std::all_of(text.begin(), text.end(), keyLike)
        && (!text.contains(u' ') || std::any_of(text.begin(), text.end(), machineLike));
}

struct Candidate
{
    Kind kind;
    qsizetype line;
    qsizetype first;
    qsizetype last;
    qsizetype begin;
    QString text;
};

// For one span, the more specific rule names it.
int rank(Kind kind)
{
    static constexpr Kind Order[] = { Kind::Email, Kind::Iban, Kind::CardNumber, Kind::IpAddress, Kind::Phone,
        Kind::Token, Kind::Listed };
    return int(std::find(std::begin(Order), std::end(Order), kind) - std::begin(Order));
}

// Longest spans first, so that what lies within the words of an accepted finding is dropped; then
// reading order.
QList<Candidate> withoutRepeats(QList<Candidate> all)
{
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
        if (a.last - a.first != b.last - b.first)
            return a.last - a.first > b.last - b.first;
        if (a.text.size() != b.text.size())
            return a.text.size() > b.text.size();
        return rank(a.kind) < rank(b.kind);
    });
    QList<Candidate> kept;
    for (const Candidate& c : all) {
        if (std::none_of(kept.begin(), kept.end(), [&c](const Candidate& k) {
                return k.line == c.line && k.first <= c.first && c.last <= k.last;
            }))
            kept.append(c);
    }
    std::sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.line, a.first, a.begin) < std::tie(b.line, b.first, b.begin);
    });
    return kept;
}

Hits hitsIn(const Line& line, const QList<QRegularExpression>& listed)
{
    Hits hits;
    findEmails(line.text, hits);
    findPhones(line.text, hits);
    findIpAddresses(line.text, hits);
    findCards(line.text, hits);
    findIbans(line.text, hits);
    findPrefixedTokens(line.text, hits);
    findRandomWords(line, hits);
    for (const QRegularExpression& re : listed)
        addMatches(re, line.text, Kind::Listed, hits);
    return hits;
}

} // namespace

QList<SensitiveFinding> findSensitiveText(const QList<RecognizedWord>& words, const QStringList& listedWords)
{
    const QList<QRegularExpression> listed = listedPatterns(listedWords);
    const QList<Line> lines = linesOf(words);
    QList<Candidate> candidates;
    bool inKey = false;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const Line& line = lines.at(l);
        Hits hits = hitsIn(line, listed);
        inKey = inKey && isKeyBody(line.text);
        if (inKey)
            hits.append({ Kind::Token, 0, line.text.size() });
        if (line.text.contains(u"-----BEGIN") && line.text.contains(u"PRIVATE KEY-----"))
            inKey = true;
        const auto wordAt = [&line](qsizetype pos) {
            return line.firstWord
                + (std::upper_bound(line.starts.begin(), line.starts.end(), pos) - line.starts.begin()) - 1;
        };
        for (const Hit& hit : hits) {
            candidates.append({ hit.kind, l, wordAt(hit.begin), wordAt(hit.end - 1), hit.begin,
                line.text.sliced(hit.begin, hit.end - hit.begin) });
        }
    }
    QList<SensitiveFinding> findings;
    for (const Candidate& c : withoutRepeats(candidates)) {
        QRectF box;
        for (qsizetype w = c.first; w <= c.last; ++w)
            box = box.united(words.at(w).box);
        findings.append({ c.kind, box, c.text });
    }
    return findings;
}
