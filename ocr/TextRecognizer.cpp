/*
 * Adapts the system OCR engine to TextRecognizer. A language is matched by its four texts, the
 * requested rectangle is cut into a 32-bit bitmap, and the engine's outcome becomes a Result.
 * start() refuses a second job, finds the language, builds the bitmap from m_picture and keeps the
 * engine's job in m_job. While m_job is set, a recognition counts as running. onEngineFinished()
 * hands the job to a JobGrave that is deleted later, then delivers the result.
 */
#include "TextRecognizer.h"

#include "platform/OcrEngine.h"

#include <optional>

namespace {

void checkArgument(bool condition, const char* message)
{
    if (!condition)
        throw TextRecognitionError(QString::fromLatin1(message));
}

// The fields go in Language's declaration order, so the defaulted == compares the same four texts
// pairwise.
TextRecognizer::Language textsOf(const OcrLanguage& language)
{
    return TextRecognizer::Language { language.displayName, language.languageTag, language.nativeName,
        language.script };
}

// The engine's entry whose four texts are exactly those of the language, letter case included.
std::optional<OcrLanguage> findRecognizerLanguage(OcrEngine& engine, const TextRecognizer::Language& language)
{
    const QList<OcrLanguage> offered = engine.languages();
    for (const OcrLanguage& each : offered)
        if (textsOf(each) == language)
            return each;
    return std::nullopt;
}

// Canceled and Failed return early, so their results have no lines, text or angle. Only Completed
// copies the text and converts each word rectangle into float boxes.
TextRecognizer::Result resultOf(const OcrOutcome& outcome)
{
    TextRecognizer::Result result;
    switch (outcome.status) {
    case OcrOutcome::Status::Completed:
        result.status = TextRecognizer::Status::Completed;
        break;
    case OcrOutcome::Status::Canceled:
        result.status = TextRecognizer::Status::Canceled;
        return result;
    case OcrOutcome::Status::Failed:
        result.status = TextRecognizer::Status::Failed;
        result.error = outcome.error;
        return result;
    }
    result.text = outcome.text;
    result.textAngle = outcome.textAngle;
    for (const OcrLine& line : outcome.lines) {
        TextRecognizer::Line converted { line.text, {} };
        for (const OcrWord& word : line.words)
            converted.words.append(TextRecognizer::Word { word.text,
                TextRecognizer::WordBox { float(word.rect.x()), float(word.rect.y()),
                    float(word.rect.width()), float(word.rect.height()) } });
        result.lines.append(converted);
    }
    return result;
}

// Holds a finished job until it can go.
class JobGrave : public QObject
{
public:
    // Owning the job ties its destruction to this object's deleteLater().
    JobGrave(std::unique_ptr<OcrJob> job, QObject* parent) : QObject(parent), m_job(std::move(job)) { }

private:
    std::unique_ptr<OcrJob> m_job;
};

} // namespace

QImage recognitionBitmap(const QImage& picture, int left, int top, int right, int bottom)
{
    // All four zero stand for the whole picture: on an 800×600 picture, 0,0,0,0 becomes
    // 0,0,800,600.
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        right = picture.width();
        bottom = picture.height();
    }
    checkArgument(left >= 0, "Incorrect Left value");
    checkArgument(top >= 0, "Incorrect Top value");
    // Right and bottom are exclusive, so right may equal the width: 800 passes on an 800-wide
    // picture, 801 throws. An empty picture fails here even with all four zero, because right
    // stays 0.
    checkArgument(right > 0 && right <= picture.width(), "Incorrect Right value");
    checkArgument(bottom > 0 && bottom <= picture.height(), "Incorrect Bottom value");
    // A rectangle that ends before it starts is as wrong as one outside the picture.
    checkArgument(left < right, "Incorrect Left value");
    checkArgument(top < bottom, "Incorrect Top value");
    const bool whole = left == 0 && top == 0 && right == picture.width() && bottom == picture.height();
    QImage bitmap = whole ? picture : picture.copy(left, top, right - left, bottom - top);
    // Screen captures are in this format already and are passed on without a copy.
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    // A null image here means the copy or the conversion could not allocate.
    if (bitmap.isNull())
        throw TextRecognitionError(QStringLiteral("Not enough memory for the picture"));
    return bitmap;
}

TextRecognizer::TextRecognizer(OcrEngine& engine, QObject* owner) : QObject(owner), m_engine(engine) { }

TextRecognizer::~TextRecognizer()
{
    // Once m_job is reset, onEngineFinished finds no job and delivers nothing.
    cancel();
    m_job.reset();
}

TextRecognizer::Languages TextRecognizer::availableLanguages() const
{
    Languages languages;
    const QList<OcrLanguage> offered = m_engine.languages();
    for (const OcrLanguage& language : offered)
        languages.append(textsOf(language));
    return languages;
}

void TextRecognizer::recognize(
    const Language& language, void* customData, int left, int top, int right, int bottom)
{
    // m_onCompleted is read at delivery, so a handler set after starting is the one that gets the
    // result.
    start(
        language,
        [this, customData](const Result& result) {
            if (m_onCompleted)
                m_onCompleted(this, result, customData);
        },
        left, top, right, bottom);
}

void TextRecognizer::start(const Language& language, std::function<void(const Result&)> deliver, int left,
    int top, int right, int bottom)
{
    // This check runs first, so a second call throws before the language or picture is looked at.
    checkArgument(!m_job, "Recognition already started");
    const std::optional<OcrLanguage> found = findRecognizerLanguage(m_engine, language);
    checkArgument(found.has_value(), "Language not available");
    // Reads the picture set beforehand with setPicture().
    const QImage bitmap = recognitionBitmap(m_picture, left, top, right, bottom);
    QString error;
    m_job = m_engine.recognize(
        bitmap, found->pack,
        [this, deliver = std::move(deliver)](
            const OcrOutcome& outcome) { onEngineFinished(outcome, deliver); },
        &error);
    // A null job means the engine refused to start; `error` then holds its reason.
    if (!m_job)
        throw TextRecognitionError(error);
}

void TextRecognizer::onEngineFinished(
    const OcrOutcome& outcome, const std::function<void(const Result&)>& deliver)
{
    if (!m_job)
        return;
    // The engine is still inside its own call, and the completion may open a message box with an event loop
    // of its own: the job goes once control is back in the loop that delivered it. A new recognition may
    // start from here on.
    const std::function<void(const Result&)> keep = deliver;
    (new JobGrave(std::move(m_job), this))->deleteLater();
    keep(resultOf(outcome));
}

void TextRecognizer::cancel()
{
    // Only asks the job to stop; m_job stays until the Canceled outcome arrives.
    if (m_job)
        m_job->cancel();
}
