#include "TextTarget.h"

#include "save/AtomicFile.h"
#include "save/Save.h"

#include <QTimer>

#include <algorithm>

TextTarget::TextTarget(OcrEngine& engine)
    : Target(QStringLiteral("txt"), QStringLiteral("TXT"))
    , m_recognizer(std::make_unique<TextRecognizer>(engine))
    , m_engine(engine)
{
    m_recognizer->setCompletionHandler(
        [this](TextRecognizer*, const TextRecognizer::Result& result, void*) { onRecognized(result); });
}

// A recognition still running ends here and writes nothing.
TextTarget::~TextTarget() = default;

QStringList TextTarget::loadLanguages()
{
    try {
        m_languages = m_recognizer->availableLanguages();
    } catch (const std::exception&) {
        m_languages.clear();
    }
    QStringList names;
    for (const TextRecognizer::Language& language : std::as_const(m_languages))
        names.append(language.displayName);
    return names;
}

std::optional<Unavailable> TextTarget::problem() const
{
    if (!m_languages.isEmpty())
        return std::nullopt;
    // Shown in Korean in every language: the text has no translation.
    return Unavailable { QStringLiteral("OCR 을 지원하지 않는 윈도우 환경입니다."), {}, true };
}

void TextTarget::deliver(const CaptureRequest& request, Shot& shot, Done done)
{
    QImage& bitmap = shot.bitmap;
    // Small screen text reaches a size the engine reads well.
    resizeBitmap(bitmap, bitmap.width() * 3, bitmap.height() * 3);
    // The engine keeps its own reference; neither the recognizer nor the capture holds the picture on.
    struct Release
    {
        TextRecognizer& recognizer;
        QImage& bitmap;
        ~Release()
        {
            recognizer.setPicture(QImage());
            bitmap = QImage();
        }
    } release { *m_recognizer, bitmap };
    m_recognizer->setPicture(bitmap);
    // No selection is a language that is not there.
    const int index = request.recognitionLanguage;
    if (index < 0 || index >= m_languages.size())
        throw TextRecognitionError(QStringLiteral("Language not available"));
    m_request = request;
    m_recognizer->recognize(m_languages[index], nullptr, 0, 0, 0, 0);
    m_done = std::move(done);
}

void TextTarget::onRecognized(const TextRecognizer::Result& result)
{
    const Done done = std::exchange(m_done, nullptr);
    if (!done)
        return;
    Delivered delivered;
    if (result.status != TextRecognizer::Status::Completed) {
        // The engine's reason (a damaged language pack, a helper that died), on one short line.
        QString reason = result.error.simplified();
        if (reason.size() > 200)
            reason = reason.left(199) + QChar(0x2026);
        delivered.failure
            = reason.isEmpty() ? QStringLiteral("OCR failed.") : QStringLiteral("OCR failed: ") + reason;
        done(delivered);
        return;
    }
    // UTF-8 without a byte-order mark keeps every script; each line ends in CR LF, the last one too.
    QByteArray text;
    for (const TextRecognizer::Line& line : result.lines)
        text += line.text.toUtf8() + "\r\n";
    try {
        delivered.file = m_request.fileName(QStringLiteral("txt"));
        AtomicFile file(delivered.file);
        file.write(text.constData(), std::size_t(text.size()));
        file.commit();
    } catch (const Exception& error) {
        delivered.failure = error.message();
    }
    done(delivered);
}

void TextTarget::readWords(const QImage& picture, const QString& interfaceLanguage, int language,
    std::function<void(const OcrOutcome&)> done)
{
    OcrOutcome failed;
    if (m_wordJob) {
        failed.error = QStringLiteral("Text is being read already.");
        done(failed);
        return;
    }
    // The interface language's model first, for the words around; English beside it, which reads the
    // addresses, numbers and keys that are written in Latin letters in every language.
    const QList<OcrLanguage> offered = m_engine.languages();
    QStringList packs;
    for (const OcrLanguage& one : offered) {
        if (one.languageTag.section(QLatin1Char('-'), 0, 0) == interfaceLanguage && packs.isEmpty())
            packs.append(one.pack);
    }
    if (packs.isEmpty() && language >= 0 && language < m_languages.size()) {
        for (const OcrLanguage& one : offered)
            if (one.displayName == m_languages[language].displayName && packs.isEmpty())
                packs.append(one.pack);
    }
    if (!packs.contains(QLatin1String("eng"))
        && std::any_of(offered.begin(), offered.end(), [](const auto& one) { return one.pack == "eng"; }))
        packs.append(QStringLiteral("eng"));
    if (packs.isEmpty()) {
        failed.error = QStringLiteral("OCR failed: Language not available");
        done(failed);
        return;
    }
    // Twice the size: screen text is small for the engine, and three times would cost a full screen
    // several seconds.
    constexpr int Enlarged = 2;
    QString error;
    m_wordJob = m_engine.recognize(
        picture.scaled(picture.size() * Enlarged, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        packs.join(QLatin1Char('+')),
        [this, done](const OcrOutcome& outcome) {
            // The job is still inside its own call: it goes once control is back in the event loop.
            QTimer::singleShot(0, [grave = std::shared_ptr<OcrJob>(std::move(m_wordJob))] {});
            OcrOutcome placed = outcome;
            for (OcrLine& line : placed.lines) {
                for (OcrWord& word : line.words)
                    word.rect = QRectF(word.rect.topLeft() / Enlarged, word.rect.size() / Enlarged);
            }
            done(placed);
        },
        &error);
    if (!m_wordJob) {
        failed.error = QStringLiteral("OCR failed: ") + error;
        done(failed);
    }
}
