#pragma once

#include "Target.h"
#include "ocr/TextRecognizer.h"
#include "platform/OcrEngine.h"

#include <QStringList>

class OcrEngine;
#include <memory>

// TXT: the text the recognition finds in the capture, enlarged three times for the engine, written to the
// next free .txt file once it is done, off the user-interface thread meanwhile.
class TextTarget final : public Target
{
public:
    explicit TextTarget(OcrEngine& engine);
    ~TextTarget() override;

    // Asks the system for its recognition languages; the display names in the order the host's index
    // counts them. Whatever goes wrong while asking leaves the list empty.
    QStringList loadLanguages();

    // Needs at least one recognition language.
    std::optional<Unavailable> problem() const override;
    bool writesFile() const override { return true; }
    // Takes the bitmap over and starts the recognition, in the language the request names; throws when it
    // cannot start. `done` follows once the text is written.
    void deliver(const CaptureRequest& request, Shot& shot, Done done) override;

    bool isRecognizing() const { return m_recognizer->isRecognizing(); }

    // Reads the words of `picture` for the editor, one reading at a time beside the target's own: in the
    // model of `interfaceLanguage` (a two-letter code) when there is one, else in `language` (an index of
    // the recognition languages), with English beside it. `done` gets the result, its boxes in `picture`'s
    // pixels.
    void readWords(const QImage& picture, const QString& interfaceLanguage, int language,
        std::function<void(const OcrOutcome&)> done);

private:
    void onRecognized(const TextRecognizer::Result& result);

    std::unique_ptr<TextRecognizer> m_recognizer;
    OcrEngine& m_engine;
    std::unique_ptr<OcrJob> m_wordJob;
    TextRecognizer::Languages m_languages;
    // What the running recognition was asked for, and whom to tell.
    CaptureRequest m_request;
    Done m_done;
};
