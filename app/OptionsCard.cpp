#include "OptionsCard.h"

#include "Settings.h"
#include "support/Dpi.h"
#include "targets/Targets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

void selectEntry(QComboBox* list, int index)
{
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void OptionsCard::fitCaption()
{
    // As high as the Korean text, as the main window's captions are.
    ::fitCaption(m_caption, QStringLiteral("저장형식"), 145);
}

// The object names are those the translation table and earlier versions knew the components by.
OptionsCard::OptionsCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Card1"));
    m_caption = new QLabel(QStringLiteral("저장형식"), this);
    m_caption->setObjectName(QStringLiteral("LblSaveTo"));
    m_targets = addList(QStringLiteral("ChkSaveTo"), {}, 0, 145);
    m_jpegQuality = addList(QStringLiteral("ChkJPEG_qual"), Settings::qualityCaptions(), 88, 57);
    m_webpQuality = addList(QStringLiteral("ChkWebP_qual"), Settings::qualityCaptions(), 88, 57);
    m_recognitionLanguages = addList(QStringLiteral("ChkOCR_lang"), {}, 78, 67);
    m_uploaders = addList(QStringLiteral("ChkUploader"), {}, 78, 67);
    m_recordFormats = addList(QStringLiteral("ChkRecFormat"),
        { QStringLiteral("MP4"), QStringLiteral("GIF"), QStringLiteral("WebM") }, 88, 57);
    for (QComboBox* beside :
        { m_jpegQuality, m_webpQuality, m_recognitionLanguages, m_uploaders, m_recordFormats })
        beside->hide();
    auto openFolder = new QPushButton(QStringLiteral("폴더열기"), this);
    openFolder->setObjectName(QStringLiteral("BtnOpenDir"));
    openFolder->setGeometry(0, scaled(parent, 63), scaled(parent, 145), scaled(parent, 33));

    connect(m_targets, &QComboBox::activated, this, &OptionsCard::targetActivated);
    connect(m_jpegQuality, &QComboBox::activated, this, &OptionsCard::jpegQualityActivated);
    connect(m_webpQuality, &QComboBox::activated, this, &OptionsCard::webpQualityActivated);
    connect(m_recognitionLanguages, &QComboBox::activated, this, &OptionsCard::recognitionLanguageActivated);
    connect(m_uploaders, &QComboBox::activated, this, &OptionsCard::uploaderActivated);
    connect(m_recordFormats, &QComboBox::activated, this, &OptionsCard::recordFormatActivated);
    connect(openFolder, &QPushButton::clicked, this, &OptionsCard::openFolderClicked);
}

QComboBox* OptionsCard::addList(const QString& name, const QStringList& items, int left, int width)
{
    auto list = new QComboBox(this);
    list->setObjectName(name);
    list->addItems(items);
    const QWidget* window = parentWidget();
    list->setGeometry(scaled(window, left), scaled(window, 21), scaled(window, width), scaled(window, 22));
    return list;
}

int OptionsCard::target() const
{
    return m_targets->currentIndex();
}

void OptionsCard::setTargetCaptions(const QStringList& captions)
{
    m_targets->clear();
    m_targets->addItems(captions);
}

void OptionsCard::setTarget(int index)
{
    selectEntry(m_targets, index);
}

void OptionsCard::setJpegQuality(int index)
{
    selectEntry(m_jpegQuality, index);
}

void OptionsCard::setWebpQuality(int index)
{
    selectEntry(m_webpQuality, index);
}

void OptionsCard::setRecognitionLanguages(const QStringList& names, int index)
{
    m_recognitionLanguages->clear();
    m_recognitionLanguages->addItems(names);
    selectEntry(m_recognitionLanguages, index);
}

void OptionsCard::setUploaders(const QStringList& names, int index)
{
    m_uploaders->clear();
    m_uploaders->addItems(names);
    selectEntry(m_uploaders, index);
    // The list is narrow beside the targets; its choices open as wide as their names.
    m_uploaders->view()->setMinimumWidth(
        m_uploaders->view()->sizeHintForColumn(0) + scaled(parentWidget(), 8));
}

void OptionsCard::setRecordFormat(int index)
{
    selectEntry(m_recordFormats, index);
}

void OptionsCard::arrangeFor(int target)
{
    int width = 145;
    QComboBox* beside = nullptr;
    if (target == SaveTarget::Jpeg || target == SaveTarget::WebP) {
        width = 82;
        beside = target == SaveTarget::Jpeg ? m_jpegQuality : m_webpQuality;
    } else if (target == SaveTarget::Text || target == SaveTarget::ImageStore) {
        width = 72;
        beside = target == SaveTarget::Text ? m_recognitionLanguages : m_uploaders;
    } else if (target == SaveTarget::Mp4) {
        width = 82;
        beside = m_recordFormats;
    }
    m_targets->resize(scaled(parentWidget(), width), m_targets->height());
    for (QComboBox* list :
        { m_jpegQuality, m_webpQuality, m_recognitionLanguages, m_uploaders, m_recordFormats })
        list->setVisible(list == beside);
}
