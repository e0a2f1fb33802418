#include "TextTarget.h"

#include "save/AtomicFile.h"
#include "save/Save.h"

TextTarget::TextTarget(OcrEngine& engine)
    : Target(QStringLiteral("txt"), QStringLiteral("TXT"))
    , m_recognizer(std::make_unique<TextRecognizer>(engine))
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
