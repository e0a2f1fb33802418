// The editor's finder of sensitive text on a 1920x1080 screen of ordinary text with a chat window that holds
// a known set of secrets among ordinary lines: the share of them a proposal covers, the proposals that
// cover none (false), and the time from the picture to the proposals, as the editor does it (enlarged
// twice, recognised by the helper in English, then the rules).
//
//   bench_sensitive [scale, default 2]

#include "TextScreen.h"
#include "editor/SensitiveText.h"
#include "platform/tesseract/TesseractOcr.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

struct Secret
{
    QString before;
    QString value;
    QRect drawn; // where the value is, once drawn
};

QList<Secret> secrets()
{
    const auto s = [](const char* before, const char* value) {
        return Secret { QString::fromUtf8(before), QString::fromUtf8(value), {} };
    };
    return {
        s("Mail me at", "jane.doe@example.com"),
        s("cc:", "m.rossi+billing@posta.example.it"),
        s("Support:", "help@lumetra-support.org"),
        s("Call", "+49 30 1234567"),
        s("Office", "+1 (555) 123-4567"),
        s("Mobile", "030 1234 5678"),
        s("Server at", "192.168.10.24"),
        s("Gateway", "10.0.0.1"),
        s("IPv6", "2001:db8:85a3::8a2e:370:7334"),
        s("Card", "4111 1111 1111 1111"),
        s("Visa", "4012888888881881"),
        s("Amex", "3782 822463 10005"),
        s("IBAN", "DE89 3704 0044 0532 0130 00"),
        s("Pay to", "GB29 NWBK 6016 1331 9268 19"),
        s("Token", "ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8"),
        s("GitLab", "glpat-xY7zQ2vR9tL4mN8kP3sW"),
        s("Key", "AKIAIOSFODNN7EXAMPLE"),
        s("Slack", "xoxb-2048-4096-aBcDeFgHiJkLmNoP"),
        s("OpenAI", "sk-proj-9fK2mQ7xL4vT8nR3wZ6yB1cD"),
        s("Secret", "q8Zr4Tn2Lx9Vb7Kp3Wm6Yc1Hd5Fs0Jg"),
        s("Codename", "Project Falcon"),
    };
}

// Ordinary chat lines beside the secrets: dates, times, versions, prices, a commit, a colour.
const QStringList Ordinary { QStringLiteral("Meeting moved to 14.12.2026 at 12:30, room 4.2"),
    QStringLiteral("Build 3.11.7 passed in 142 s, commit 5d3104f"),
    QStringLiteral("Total: 1,234.56 EUR incl. VAT"), QStringLiteral("Use colour #1e90ff for the buttons"),
    QStringLiteral("Internationalization review next week") };

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int scale = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    QImage screen = textScreen().image;
    QList<Secret> known = secrets();
    {
        QPainter painter(&screen);
        const QRect chat(1180, 120, 700, 900);
        painter.fillRect(chat, QColor(250, 250, 250));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        const QFontMetrics metrics(font);
        int y = chat.top() + 16;
        for (qsizetype i = 0; i < known.size(); ++i) {
            if (i % 4 == 0)
                painter.drawText(chat.left() + 16, y += 34, Ordinary[(i / 4) % Ordinary.size()]);
            Secret& secret = known[i];
            const QString lead = secret.before + QLatin1Char(' ');
            painter.drawText(chat.left() + 16, y += 34, lead + secret.value);
            secret.drawn = QRect(chat.left() + 16 + metrics.horizontalAdvance(lead), y - metrics.ascent(),
                metrics.horizontalAdvance(secret.value), metrics.height());
        }
    }
    QElapsedTimer timer;
    timer.start();
    TesseractOcr engine;
    QEventLoop loop;
    OcrOutcome outcome;
    QString error;
    const QImage enlarged
        = screen.scaled(screen.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto job = engine.recognize(
        enlarged, QStringLiteral("eng"),
        [&](const OcrOutcome& got) {
            outcome = got;
            loop.quit();
        },
        &error);
    if (!job) {
        std::fprintf(stderr, "cannot recognise: %s\n", qPrintable(error));
        return 1;
    }
    loop.exec();
    QList<RecognizedWord> words;
    for (qsizetype line = 0; line < outcome.lines.size(); ++line) {
        for (const OcrWord& word : outcome.lines[line].words) {
            const QRectF& r = word.rect;
            words.append({ word.text,
                QRectF(r.x() / scale, r.y() / scale, r.width() / scale, r.height() / scale), int(line) });
        }
    }
    const QList<SensitiveFinding> found = findSensitiveText(words, { QStringLiteral("Project Falcon") });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    int covered = 0;
    for (const Secret& secret : known) {
        bool hit = false;
        for (const SensitiveFinding& finding : found)
            hit = hit
                || finding.box.adjusted(-3, -3, 3, 3).contains(QRectF(secret.drawn).adjusted(2, 2, -2, -2));
        covered += hit;
        if (!hit) {
            QStringList read;
            for (const RecognizedWord& word : words)
                if (word.box.intersects(QRectF(secret.drawn)))
                    read << word.text;
            std::printf("  missed: %s (read as: %s)\n", qPrintable(secret.value), qPrintable(read.join(' ')));
        }
    }
    int falses = 0;
    for (const SensitiveFinding& finding : found) {
        bool real = false;
        for (const Secret& secret : known)
            real = real || finding.box.intersects(QRectF(secret.drawn));
        falses += !real;
        if (!real)
            std::printf("  false: %s\n", qPrintable(finding.text));
    }
    std::printf("secrets %lld, found %d (%.0f %%), false proposals %d, %lld words read, %.2f s (x%d)\n",
        qlonglong(known.size()), covered, 100.0 * covered / double(known.size()), falses,
        qlonglong(words.size()), seconds, scale);
    return 0;
}
