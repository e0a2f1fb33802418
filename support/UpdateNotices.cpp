#include "UpdateNotices.h"

#include "Dpi.h"
#include "ShellHelpers.h"
#include "Translation.h"
#include "UpdateCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

namespace {

struct Texts
{
    const char* language;
    const char* question;
    const char* status;
    const char* yes;
    const char* no;
};

// The question's three sentences are separated by two carriage returns each.
const Texts UpdateTexts[] = {
    { "ko",
        "업데이트 정보가 있습니다.\r\r안정적으로 사용하기 위해 업데이트를 하시길 권장합니다.\r\r다운로드 "
        "받으시겠습니까?",
        "업데이트 가능", "예", "아니오" },
    { "ja",
        "このプログラムがアップデートされました。\r\r安定的に使用するために新しくダウンロード·実行することを"
        "お勧めします。\r\r"
        "ダウンロードしますか。",
        "アップデート可", "はい", "いいえ" },
    { "zh", "该程序已更新。\r\r建议下载并执行新程序以稳定使用。\r\r您要下载吗？", "可更新", "是", "否" },
    { "ru",
        "Данная программа была обновлена.\r\rРекомендуется скачать и выполнить новое для стабильного "
        "использования.\r\rВы хотите загрузить ее?",
        "Обновление", "Да", "Нет" },
    { "it",
        "È disponibile una nuova versione del programma.\r\rTi suggeriamo di scaricare ed aggiornare il "
        "programma.\r\rVuoi scaricare la nuova versione del programma?",
        "Aggiornabile", "Sì", "No" },
    { "fr",
        "Ce programme a été mis à jour.\r\rIl est recommandé de télécharger et d'exécuter la nouvelle "
        "version "
        "pour une utilisation stable.\r\rVoulez-vous le télécharger?",
        "Maj dispo", "Oui", "Non" },
    { "en",
        "This program has been updated.\r\rIt is recommended to download and execute new for stable use.\r\r"
        "Do you want to download it?",
        "Update available", "Yes", "No" },
};

// The red bar: its text centred in bold red, a click opens its address.
class UpdateStatusBar final : public QLabel
{
public:
    UpdateStatusBar(QWidget* parent, Shell& shell) : QLabel(parent), m_shell(shell)
    {
        setObjectName(QStringLiteral("StatusBar"));
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::PointingHandCursor);
        setAutoFillBackground(true);
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        QPalette red = palette();
        red.setColor(QPalette::WindowText, QColor(255, 0, 0));
        setPalette(red);
    }

    void setAddress(const QString& address)
    {
        m_address = address;
        setToolTip(address);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && isWebAddress(m_address))
            openAddress(m_shell, m_address);
    }

private:
    Shell& m_shell;
    QString m_address;
};

} // namespace

QString updateText(UpdateText text)
{
    const QString language = currentLanguage();
    const Texts* texts = &UpdateTexts[std::size(UpdateTexts) - 1];
    for (const Texts& each : UpdateTexts) {
        if (language == QLatin1String(each.language))
            texts = &each;
    }
    switch (text) {
    case UpdateText::Question:
        return QString::fromUtf8(texts->question);
    case UpdateText::StatusBar:
        return QString::fromUtf8(texts->status);
    case UpdateText::Yes:
        return QString::fromUtf8(texts->yes);
    case UpdateText::No:
        return QString::fromUtf8(texts->no);
    }
    return {};
}

bool askToDownloadUpdate(
    QWidget* main, bool mainShown, Shell& shell, const UpdateReply& reply, bool* holdTicked)
{
    const bool onTop = reply.flag.contains(QLatin1String("stayontop"));
    // Kept on top before the main window was ever shown, the box gets a taskbar entry of its own.
    QMessageBox box(QMessageBox::Warning, translateText(ProductCaption), QString(),
        QMessageBox::Yes | QMessageBox::No, onTop && !mainShown ? nullptr : main);
    QString text = updateText(UpdateText::Question);
    box.setText(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    box.setTextFormat(Qt::PlainText);
    box.setAutoFillBackground(true);
    QPalette white = box.palette();
    white.setColor(QPalette::Window, Qt::white);
    box.setPalette(white);
    if (onTop) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (!mainShown)
            box.setWindowIcon(QApplication::windowIcon());
    }
    box.button(QMessageBox::Yes)->setText(updateText(UpdateText::Yes));
    box.button(QMessageBox::No)->setText(updateText(UpdateText::No));

    QCheckBox* hold = nullptr;
    if (!reply.style.isEmpty()) {
        auto grid = qobject_cast<QGridLayout*>(box.layout());
        const int row = grid ? grid->rowCount() : 0;
        auto rule = new QFrame(&box);
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette grey = rule->palette();
        grey.setColor(QPalette::Window, QColor(204, 204, 204));
        rule->setPalette(grey);
        if (grid) {
            grid->addWidget(rule, row, 0, 1, grid->columnCount());
            grid->setRowMinimumHeight(row + 1, scaled(&box, 40) - 1);
        }
        QWidget* extra = nullptr;
        if (reply.style == QLatin1String("hold")) {
            hold = new QCheckBox(reply.text, &box);
            extra = hold;
        } else if (reply.style == QLatin1String("note")) {
            auto link = new QLabel(&box);
            link->setTextFormat(Qt::RichText);
            link->setText(QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">%1</a>")
                              .arg(reply.text.toHtmlEscaped()));
            link->setCursor(Qt::PointingHandCursor);
            link->setToolTip(reply.url);
            QObject::connect(link, &QLabel::linkActivated, link, [&shell, url = reply.url] {
                if (isWebAddress(url))
                    openAddress(shell, url);
            });
            extra = link;
        }
        if (extra && grid)
            grid->addWidget(extra, row + 1, 0, 1, grid->columnCount(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    const bool download = box.exec() == QMessageBox::Yes;
    if (holdTicked)
        *holdTicked = hold && hold->isChecked();
    return download;
}

void showUpdateStatus(QWidget* main, Shell& shell, const QString& url)
{
    if (!main)
        return;
    auto bar = main->findChild<UpdateStatusBar*>(QStringLiteral("StatusBar"), Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new UpdateStatusBar(main, shell);
        const int height = scaled(main, 28);
        const QSize client = main->size();
        bar->setGeometry(0, client.height(), client.width(), height);
        if (main->minimumSize() == main->maximumSize())
            main->setFixedSize(client.width(), client.height() + height);
        else
            main->resize(client.width(), client.height() + height);
        bar->show();
    }
    bar->setText(updateText(UpdateText::StatusBar));
    bar->setAddress(url);
    bar->update();
}
