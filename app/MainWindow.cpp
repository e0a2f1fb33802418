#include "MainWindow.h"

#include "ColorPickerPage.h"
#include "OptionsCard.h"
#include "RecordingCard.h"
#include "support/Dpi.h"
#include "support/Translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>

// The object names are those the translation table and earlier versions knew the components by.
MainWindow::MainWindow(ScreenSource& screen, std::function<void(const QString&)> copyText, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmLumetra"));
    // A fixed single border with only the close button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(ProductCaption);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    QFont font = QApplication::font();
    font.setPixelSize(scaled(this, 12));
    setFont(font);
    setFixedSize(scaled(this, 162), scaled(this, 191));

    m_sourceLabel = new QLabel(QStringLiteral("캡쳐영역"), this);
    m_sourceLabel->setObjectName(QStringLiteral("LblArea"));
    m_sourceLabel->move(scaled(this, 8), scaled(this, 8));
    m_sources = new QComboBox(this);
    m_sources->setObjectName(QStringLiteral("ChkArea"));
    place(m_sources, 9, 29, 145, 22);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PnlMain"));
    place(m_pages, 8, 60, 145, 96);
    m_options = new OptionsCard(m_pages);
    m_colorPicker = new ColorPickerPage(screen, std::move(copyText), m_pages);
    m_recordingCard = new RecordingCard(m_pages);
    m_pages->addWidget(m_options);
    m_pages->addWidget(m_colorPicker);
    m_pages->addWidget(m_recordingCard);
    // The probe runs exactly while its page is the one shown, also with the window in the tray.
    connect(m_pages, &QStackedWidget::currentChanged, this,
        [this] { m_colorPicker->setProbing(m_pages->currentWidget() == m_colorPicker); });

    m_maker = new QLabel(QStringLiteral("만든이 브렌홀트"), this);
    m_maker->setObjectName(QStringLiteral("LblCopyright"));
    m_maker->setAlignment(Qt::AlignCenter);
    m_maker->setCursor(Qt::PointingHandCursor);
    QPalette blue = m_maker->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    m_maker->setPalette(blue);
    place(m_maker, 8, 168, 146, 17);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("LblNote"));
    m_note->setWordWrap(true);
    m_note->setFrameShape(QFrame::StyledPanel);
    m_note->setMargin(scaled(this, 3));
    m_note->setCursor(Qt::PointingHandCursor);
    m_note->hide();
    // Right-button releases that no child takes come up to the window, from the labels and cards too.
    installEventFilter(this);
    m_maker->installEventFilter(this);
    m_note->installEventFilter(this);

    connect(m_sources, &QComboBox::activated, this, &MainWindow::sourceActivated);
    connect(m_options, &OptionsCard::targetActivated, this, &MainWindow::targetActivated);
    connect(m_options, &OptionsCard::jpegQualityActivated, this, &MainWindow::jpegQualityActivated);
    connect(m_options, &OptionsCard::webpQualityActivated, this, &MainWindow::webpQualityActivated);
    connect(m_options, &OptionsCard::recognitionLanguageActivated, this,
        &MainWindow::recognitionLanguageActivated);
    connect(m_options, &OptionsCard::openFolderClicked, this, &MainWindow::openFolderClicked);

    if (const QScreen* primary = QGuiApplication::primaryScreen())
        move(primary->availableGeometry().center() - rect().center());
}

void MainWindow::place(QWidget* widget, int left, int top, int width, int height) const
{
    widget->setGeometry(scaled(this, left), scaled(this, top), scaled(this, width), scaled(this, height));
}

void MainWindow::fitCaptions()
{
    // Room for the longest translation: the captions are as high as the Korean text. Measured only now,
    // as laying Korean out loads a CJK font of a few MiB that a copy kept in the tray never needs.
    fitCaption(m_sourceLabel, QStringLiteral("캡쳐영역"), 146);
    m_options->fitCaption();
}

void MainWindow::setCaptions(const QStringList& sources, const QStringList& targets)
{
    m_sources->clear();
    m_sources->addItems(sources);
    m_options->setTargetCaptions(targets);
}

int MainWindow::source() const
{
    return m_sources->currentIndex();
}

void MainWindow::setSource(int index)
{
    selectEntry(m_sources, index);
}

void MainWindow::setSourceEnabled(bool enabled)
{
    m_sources->setEnabled(enabled);
}

void MainWindow::showPage(Page page)
{
    m_pages->setCurrentIndex(int(page));
}

MainWindow::Page MainWindow::page() const
{
    return Page(m_pages->currentIndex());
}

void MainWindow::setRecordingTime(const QString& time)
{
    m_recordingCard->setTime(time);
}

void MainWindow::showNote(const QString& text)
{
    m_note->setText(text);
    m_note->show();
    fitToNote();
}

QString MainWindow::note() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

void MainWindow::fitToNote()
{
    const int width = scaled(this, 146);
    const int noteHeight = m_note->isHidden() ? 0 : m_note->heightForWidth(width);
    m_note->setGeometry(scaled(this, 8), scaled(this, 191), width, noteHeight);
    setFixedSize(scaled(this, 162), scaled(this, 191) + (noteHeight > 0 ? noteHeight + scaled(this, 8) : 0));
}

void MainWindow::closeForGood()
{
    m_closing = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        event->ignore();
        emit closeRequested();
        return;
    }
    m_closing = false;
    event->accept();
    emit closed();
}

void MainWindow::showEvent(QShowEvent* event)
{
    if (!m_everShown)
        fitCaptions();
    m_everShown = true;
    QWidget::showEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            emit contextMenuRequested();
            return true;
        }
        if (watched == m_maker && mouse->button() == Qt::LeftButton) {
            emit aboutClicked();
            return true;
        }
        if (watched == m_note && mouse->button() == Qt::LeftButton) {
            m_note->hide();
            fitToNote();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
