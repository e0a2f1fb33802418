#include "UserMessages.h"

#include "platform/Clipboard.h"
#include "save/Save.h"
#include "support/ShellHelpers.h"
#include "support/Translation.h"
#include "targets/Target.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The maker's error-help pages, one per message.
const QString ErrorHelpPage = QStringLiteral("https://help.brenholt.example/?app=lumetra&msg=%1");

} // namespace

UserMessages::UserMessages(MessageBoxes& boxes, Shell& shell, QWidget* window)
    : m_boxes(boxes), m_shell(shell), m_window(window)
{ }

MessageResult UserMessages::show(MessageIcon icon, const QString& text, MessageButtons buttons)
{
    return m_boxes.show(m_window, icon, translateText(ProductCaption), text, buttons);
}

void UserMessages::showCaptureFailed(const QString& reason)
{
    show(MessageIcon::Error,
        translateText(QStringLiteral("캡쳐가 실패하였습니다.")) + QStringLiteral("\r\r") + reason);
}

void UserMessages::showStartError(const QString& error)
{
    m_boxes.show(nullptr, MessageIcon::Error, QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
        QStringLiteral("ECreateProcessError\r\n") + error);
}

void UserMessages::showClipboardBlocked(const QString& reason)
{
    if (!reason.isEmpty()) {
        showCaptureFailed(reason);
        return;
    }
    m_boxes.show(nullptr, MessageIcon::Information, translateText(ProductCaption),
        translateText(QStringLiteral("클립보드 사용을 방지하는 프로그램이 실행중입니다.")));
}

void UserMessages::copyText(Clipboard& clipboard, const QString& text)
{
    if (!copyTextToClipboard(clipboard, text))
        showClipboardBlocked(clipboard.failure());
}

MessageResult UserMessages::showOver(
    QWidget* owner, MessageIcon icon, const QString& text, MessageButtons buttons)
{
    return m_boxes.show(owner, icon, translateText(ProductCaption), text, buttons);
}

void UserMessages::showUnavailable(const Unavailable& problem)
{
    show(MessageIcon::Information, problem.text);
    if (!problem.helpTopic.isEmpty())
        openAddress(m_shell, ErrorHelpPage.arg(problem.helpTopic));
}
