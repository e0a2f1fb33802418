#include "TargetChoices.h"

#include "MainMenu.h"
#include "OptionsCard.h"
#include "Settings.h"
#include "UserMessages.h"
#include "sharing/UploaderList.h"
#include "support/Translation.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

TargetChoices::TargetChoices(
    Settings& settings, OptionsCard& options, MainMenu& menu, UserMessages& messages, QObject* parent)
    : QObject(parent), m_settings(settings), m_options(options), m_messages(messages)
{
    connect(&options, &OptionsCard::uploaderActivated, this, &TargetChoices::onUploaderActivated);
    connect(&options, &OptionsCard::recordFormatActivated, this, &TargetChoices::onRecordFormatActivated);
    // Another process may have imported one since the list was filled.
    connect(&options, &OptionsCard::targetActivated, this, &TargetChoices::refresh);
    connect(&menu, &MainMenu::addUploaderRequested, this, &TargetChoices::onAddRequested);
}

void TargetChoices::refresh()
{
    m_names = UploaderList::names();
    const qsizetype chosen = m_names.indexOf(m_settings.uploadDestination());
    // One removed since goes back to the image store, as the list then shows.
    if (chosen < 0 && !m_settings.uploadDestination().isEmpty())
        m_settings.setUploadDestination(QString());
    m_options.setUploaders(
        QStringList { translateText(QStringLiteral("이미지창고")) } + m_names, int(chosen + 1));
    m_options.setRecordFormat(m_settings.recordFormat());
}

void TargetChoices::onRecordFormatActivated(int index)
{
    m_settings.setRecordFormat(index);
}

void TargetChoices::onUploaderActivated(int index)
{
    m_settings.setUploadDestination(index > 0 && index <= m_names.size() ? m_names[index - 1] : QString());
}

void TargetChoices::onAddRequested()
{
    const QString path = QFileDialog::getOpenFileName(m_options.window(),
        translateText(QStringLiteral("업로드 대상 추가...")), QDir::homePath(),
        QStringLiteral("%1 (*.sxcu *.json)").arg(translateText(QStringLiteral("업로더 파일"))));
    if (path.isEmpty())
        return;
    QFile file(path);
    QString name;
    bool replaced = false;
    const QString error = file.open(QIODevice::ReadOnly)
        ? UploaderList::import(file.read(1024 * 1024), &name, &replaced)
        : file.errorString();
    if (!error.isEmpty()) {
        m_messages.show(MessageIcon::Error,
            translateText(QStringLiteral("업로드 대상을 추가하지 못했습니다.")) + QStringLiteral("\n\n")
                + error);
        return;
    }
    // What the user just added is what the next upload is meant for.
    m_settings.setUploadDestination(name);
    refresh();
    m_messages.show(MessageIcon::Information,
        translateText(replaced ? QStringLiteral("업로드 대상 %1을(를) 새 파일로 바꿨습니다.")
                               : QStringLiteral("업로드 대상 %1을(를) 추가했습니다."))
            .arg(name));
}
