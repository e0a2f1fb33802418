#include "editor/SensitiveText.h"

#include <QTest>

namespace {

using Kind = SensitiveFinding::Kind;

QString nameOf(Kind kind)
{
    static const char* const Names[]
        = { "Email", "Phone", "IpAddress", "CardNumber", "Iban", "Token", "Listed" };
    return QString::fromLatin1(Names[int(kind)]);
}

// Lines of text as the recogniser gives them: one word per space, ten pixels a character.
QList<RecognizedWord> wordsOf(const QString& text)
{
    QList<RecognizedWord> words;
    const QStringList lines = text.split(u'\n');
    for (int line = 0; line < lines.size(); ++line) {
        int column = 0;
        for (const QString& word : lines.at(line).split(u' ')) {
            words.append({ word, QRectF(column * 10, line * 20, word.size() * 10, 16), line });
            column += word.size() + 1;
        }
    }
    return words;
}

} // namespace

class TestSensitiveText : public QObject
{
    Q_OBJECT
private slots:
    void findings_data();
    void findings();
    void boxesJoinTheSpannedWordsAndRepeatsAreDropped();
};

void TestSensitiveText::findings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("e-mail in a sentence")
        << "Write to (name.surname+tag@sub.example.co.uk), please." << QStringList()
        << QStringList { "Email name.surname+tag@sub.example.co.uk" };
    QTest::newRow("phones")
        << "Tel: +49 30 1234567. US +1 (555) 123-4567, (555) 987-6543; 555-123-4567\n030 1234 5678"
        << QStringList()
        << QStringList { "Phone +49 30 1234567", "Phone +1 (555) 123-4567", "Phone (555) 987-6543",
               "Phone 555-123-4567", "Phone 030 1234 5678" };
    QTest::newRow("addresses")
        << "ssh 192.168.10.254:22 or [2001:db8::8a2e:370:7334] or fe80::1ff:fe23:4567:890a." << QStringList()
        << QStringList { "IpAddress 192.168.10.254", "IpAddress 2001:db8::8a2e:370:7334",
               "IpAddress fe80::1ff:fe23:4567:890a" };
    QTest::newRow("cards, a year after one")
        << "Visa 4111 1111 1111 1111 2026, Amex 3782-822463-10005 MC 5555555555554444." << QStringList()
        << QStringList { "CardNumber 4111 1111 1111 1111", "CardNumber 3782-822463-10005",
               "CardNumber 5555555555554444" };
    QTest::newRow("as the recogniser misreads them")
        << "cc: m.rossi+ billing@posta.example.it Card 4111 111111111111" << QStringList()
        << QStringList { "Email m.rossi+ billing@posta.example.it", "CardNumber 4111 111111111111" };
    QTest::newRow("IBANs, words after one")
        << "IBAN: DE89 3704 0044 0532 0130 00 bei der Bank\nGB82WEST12345698765432;" << QStringList()
        << QStringList { "Iban DE89 3704 0044 0532 0130 00", "Iban GB82WEST12345698765432" };
    QTest::newRow("prefixed tokens")
        << "token ghp_aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5 key=AKIAIOSFODNN7EXAMPLE, "
           "Bearer "
           "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U"
        << QStringList()
        << QStringList {
               "Token ghp_aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5", "Token AKIAIOSFODNN7EXAMPLE",
               "Token "
               "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U"
           };
    QTest::newRow("private key, its short last line included")
        << "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\nab+/=\n-----END RSA PRIVATE KEY-----\nDone"
        << QStringList()
        << QStringList { "Token -----BEGIN RSA PRIVATE KEY-----", "Token MIIEowIBAAKCAQEA", "Token ab+/=" };
    QTest::newRow("random values, long hex")
        << "password=Xk9vQ2mZt7LpR4wN8sYb3Hc sha256 "
           "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
        << QStringList()
        << QStringList { "Token Xk9vQ2mZt7LpR4wN8sYb3Hc",
               "Token 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08" };
    QTest::newRow("listed phrase, any case")
        << "Status of PROJECT Nightingale: done" << QStringList { "", " project nightingale " }
        << QStringList { "Listed PROJECT Nightingale" };

    QTest::newRow("dates, times, versions, amounts")
        << "On 2026-12-14 or 14.12.2026 at 12:30:45, 1.2.3 "
           "costs 1,234.56 (2026) 01/12/2026 or 05-11-2026, build 10.0.19045.2965"
        << QStringList() << QStringList();
    QTest::newRow("wrong check digits")
        << "4111 1111 1111 1112 and DE89 3704 0044 0532 0130 01" << QStringList() << QStringList();
    QTest::newRow("identifiers people show") << "550e8400-e29b-41d4-a716-446655440000 #ff8800 "
                                                "da39a3ee5e6b4b0d3255bfef95601890afd80709 00:1A:2B:3C:4D:5E"
                                             << QStringList() << QStringList();
    QTest::newRow("look-alike addresses")
        << "256.1.1.1 1.2.3.4.5 10.0.0.01 std::vector Qt6::Core" << QStringList() << QStringList();
    QTest::newRow("words, names and paths")
        << "internationalization Donaudampfschifffahrt getElementsByTagName2D MAX_BUFFER_SIZE_2048_BYTES "
           "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6 sk-learn-documentation-pages ISBN 978-3-16-148410-0"
        << QStringList() << QStringList();
    QTest::newRow("French prose with numbers")
        << "Le prix est de 12 000 euros, soit 1 234 567,89 F au total." << QStringList() << QStringList();
}

void TestSensitiveText::findings()
{
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, expected);

    QStringList found;
    for (const SensitiveFinding& finding : findSensitiveText(wordsOf(text), listed))
        found << nameOf(finding.kind) + u' ' + finding.text;
    // Joined, so that a failure shows what was found.
    QCOMPARE(found.join(u" | "), expected.join(u" | "));
}

void TestSensitiveText::boxesJoinTheSpannedWordsAndRepeatsAreDropped()
{
    const QList<RecognizedWord> words = { { "Call", QRectF(0, 0, 40, 10), 0 },
        { "+1", QRectF(50, 1, 20, 10), 0 }, { "(555)", QRectF(80, 0, 50, 12), 0 },
        { "123-4567.", QRectF(140, 0, 90, 10), 0 }, { "Mail:bob@example.com", QRectF(0, 20, 200, 10), 1 } };

    const QList<SensitiveFinding> findings = findSensitiveText(words, { "BOB@example.com", "example" });

    QCOMPARE(findings.size(), 2);
    QCOMPARE(findings.at(0).kind, Kind::Phone);
    QCOMPARE(findings.at(0).text, QStringLiteral("+1 (555) 123-4567"));
    QCOMPARE(findings.at(0).box, QRectF(50, 0, 180, 12));
    QCOMPARE(findings.at(1).kind, Kind::Email);
    QCOMPARE(findings.at(1).box, QRectF(0, 20, 200, 10));
}

QTEST_GUILESS_MAIN(TestSensitiveText)
#include "tst_sensitivetext.moc"
