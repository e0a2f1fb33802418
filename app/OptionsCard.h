#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

// The main window's first page: the target list with the chosen target's own options beside it (the JPEG
// or WebP quality, the recognition language, the upload destination, the recording format) and the button
// that opens the save folder.
class OptionsCard final : public QWidget
{
    Q_OBJECT

public:
    explicit OptionsCard(QWidget* parent);

    // Sizes the caption; laying out its text may load a font, so it waits until the window shows.
    void fitCaption();

    int target() const;
    // The entries of the target list, in its order.
    void setTargetCaptions(const QStringList& captions);
    // An index outside its list selects nothing.
    void setTarget(int index);
    void setJpegQuality(int index);
    void setWebpQuality(int index);
    void setRecognitionLanguages(const QStringList& names, int index);
    // The upload destinations: the image store, then the imported uploaders.
    void setUploaders(const QStringList& names, int index);
    // The recording formats: MP4, GIF, WebM.
    void setRecordFormat(int index);
    // Narrows the target list for the target's own option list beside it.
    void arrangeFor(int target);

signals:
    void targetActivated(int index);
    void jpegQualityActivated(int index);
    void webpQualityActivated(int index);
    void recognitionLanguageActivated(int index);
    void uploaderActivated(int index);
    void recordFormatActivated(int index);
    void openFolderClicked();

private:
    QComboBox* addList(const QString& name, const QStringList& items, int left, int width);

    QLabel* m_caption = nullptr;
    QComboBox* m_targets = nullptr;
    QComboBox* m_jpegQuality = nullptr;
    QComboBox* m_webpQuality = nullptr;
    QComboBox* m_recognitionLanguages = nullptr;
    QComboBox* m_uploaders = nullptr;
    QComboBox* m_recordFormats = nullptr;
};

// Selects the entry at `index`, or none when the index lies outside the list.
void selectEntry(QComboBox* list, int index);
