#include "SensitiveChecks.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHex(QChar c)
{
    return isDigit(c) || (c.toLower() >= u'a' && c.toLower() <= u'f');
}

// The lengths of the IBANs of the countries in the ISO 13616 registry.
int ibanLength(QStringView country)
{
    static const QHash<QString, int> lengths = [] {
        const QString table
            = QStringLiteral("AD24AE23AL28AT20AZ28BA20BE16BG22BH22BR29BY28CH21CR22CY28CZ24DE22"
                             "DK18DO28EE20EG29ES24FI18FO18FR27GB22GE22GI23GL18GR27GT28HR21HU28"
                             "IE22IL23IQ23IS26IT27JO30KW30KZ20LB28LC32LI21LT20LU20LV21MC27MD24"
                             "ME22MK19MR27MT31MU30NL18NO15PK24PL28PS29PT25QA29RO24RS22SA24SC31"
                             "SE24SI19SK24SM27ST25SV28TL23TN24TR26UA29VA22VG24XK20");
        QHash<QString, int> result;
        for (qsizetype i = 0; i + 4 <= table.size(); i += 4)
            result.insert(table.mid(i, 2), table.mid(i + 2, 2).toInt());
        return result;
    }();
    return lengths.value(country.toString().toUpper());
}

// The number of 16-bit groups on one side of "::", or -1 when a group is malformed. Only the address's
// last group may be a dotted IPv4 tail, which fills two groups.
int ipv6Groups(QStringView side, bool endsAddress)
{
    if (side.isEmpty())
        return 0;
    const QList<QStringView> parts = side.split(u':');
    int groups = 0;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QStringView part = parts.at(k);
        if (part.contains(u'.')) {
            const QList<QStringView> octets = part.split(u'.');
            if (!endsAddress || k + 1 < parts.size() || octets.size() != 4
                || !std::all_of(octets.begin(), octets.end(), SensitiveChecks::isOctet))
                return -1;
            groups += 2;
        } else if (part.isEmpty() || part.size() > 4) {
            return -1;
        } else {
            ++groups;
        }
    }
    return groups;
}

double entropy(QStringView text)
{
    std::array<int, 128> counts {};
    for (const QChar c : text)
        ++counts[c.unicode() & 127];
    double bits = 0;
    for (const int count : counts) {
        if (count)
            bits -= double(count) / text.size() * std::log2(double(count) / text.size());
    }
    return bits;
}

// How often neighbouring letters and digits change between lower case, capitals and digits, from 0 to
// 1. The start of a capitalised word ("Name", "camelCase") is not counted as a change.
double classChangeRate(QStringView text)
{
    enum { Lower, Upper, Digit };
    QVarLengthArray<int, 128> classes;
    for (const QChar c : text) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            classes.append(isDigit(c) ? Digit : c.isUpper() ? Upper : Lower);
    }
    int changes = 0;
    for (qsizetype i = 1; i < classes.size(); ++i) {
        const int before = classes[i - 1], now = classes[i];
        const bool capital = before == Upper && now == Lower;
        const bool hump
            = before == Lower && now == Upper && i + 1 < classes.size() && classes[i + 1] == Lower;
        changes += before != now && !capital && !hump;
    }
    return classes.size() < 2 ? 0 : double(changes) / (classes.size() - 1);
}

// Random text changes class about every other character (about 0.37 for base64, 0.47 for hex, 0.3 for
// base32); names, identifiers and paths change far less often.
constexpr double RandomChangeRate = 0.2;

// A word with slashes is a path when every part between them reads like a name on its own.
bool looksLikePath(QStringView word)
{
    const QList<QStringView> parts = word.split(u'/', Qt::SkipEmptyParts);
    return word.contains(u'/') && std::all_of(parts.begin(), parts.end(), [](QStringView part) {
        return classChangeRate(part) < RandomChangeRate;
    });
}

} // namespace

namespace SensitiveChecks {

bool passesLuhn(QStringView digits)
{
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int digit = digits.at(i).digitValue();
        if (twice && (digit *= 2) > 9)
            digit -= 9;
        sum += digit;
        twice = !twice;
    }
    return sum % 10 == 0;
}

bool isValidIban(QStringView iban)
{
    if (iban.size() < 15 || iban.size() > 34)
        return false;
    const int expected = ibanLength(iban.first(2));
    if (expected && iban.size() != expected)
        return false;
    // The country and check digits move to the end; letters count as 10–35.
    int rest = 0;
    for (qsizetype i = 0; i < iban.size(); ++i) {
        const QChar c = iban.at((i + 4) % iban.size()).toUpper();
        const int value = isDigit(c) ? c.digitValue() : c.unicode() - u'A' + 10;
        if (value < 0 || value > 35)
            return false;
        rest = (value > 9 ? rest * 100 + value : rest * 10 + value) % 97;
    }
    return rest == 1;
}

bool isOctet(QStringView part)
{
    return !part.isEmpty() && part.size() <= 3 && std::all_of(part.begin(), part.end(), isDigit)
        && part.toInt() <= 255 && !(part.size() > 1 && part.startsWith(u'0'));
}

bool isIpv6(QStringView text)
{
    if (text.count(u':') < 2 || !std::any_of(text.begin(), text.end(), isDigit)
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return isHex(c) || c == u':' || c == u'.'; }))
        return false;
    const qsizetype gap = text.indexOf(u"::");
    if (gap < 0)
        return ipv6Groups(text, true) == 8;
    if (text.indexOf(u"::", gap + 1) >= 0)
        return false;
    const int head = ipv6Groups(text.first(gap), false);
    const int tail = ipv6Groups(text.sliced(gap + 2), true);
    return head >= 0 && tail >= 0 && head + tail <= 7;
}

// 20 or more characters with letters and digits, 3.5 bits of entropy per character, changing class
// often. Pure hex counts only from key length (64) up: shorter hex is mostly commit hashes, checksums
// and UUIDs, which people show on purpose.
bool looksRandom(QStringView word)
{
    if (word.size() < 20 || !std::any_of(word.begin(), word.end(), isDigit)
        || !std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }))
        return false;
    const bool hexOnly = std::all_of(word.begin(), word.end(), [](QChar c) { return isHex(c) || c == u'-'; });
    if (hexOnly && word.size() - word.count(u'-') < 64)
        return false;
    return !looksLikePath(word) && classChangeRate(word) >= RandomChangeRate && entropy(word) >= 3.5;
}

} // namespace SensitiveChecks
