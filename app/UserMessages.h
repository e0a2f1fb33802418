#pragma once

#include "platform/MessageBoxes.h"

#include <QString>

class Clipboard;
class QWidget;
class Shell;
struct Unavailable;

// The boxes the program shows the user, titled with the product's name over the main window.
class UserMessages
{
public:
    UserMessages(MessageBoxes& boxes, Shell& shell, QWidget* window);

    MessageResult show(MessageIcon icon, const QString& text, MessageButtons buttons = MessageButtons::Ok);
    // "Capture failed", two carriage returns and the reason, in an error box.
    void showCaptureFailed(const QString& reason);
    // Why a target cannot run, then its error-help page when it has one.
    void showUnavailable(const Unavailable& problem);
    // A helper program that could not be started, as the system's own error box names it: titled with this
    // program's file name, the error's class on the first line.
    void showStartError(const QString& error);
    // Another program keeps the clipboard.
    // Another program keeps the clipboard; or, with `reason`, nothing here could take it.
    void showClipboardBlocked(const QString& reason = {});
    // Puts `text` on the clipboard, or says why it could not.
    void copyText(Clipboard& clipboard, const QString& text);
    // In a box over `owner`, another window than the main one.
    MessageResult showOver(
        QWidget* owner, MessageIcon icon, const QString& text, MessageButtons buttons = MessageButtons::Ok);

private:
    MessageBoxes& m_boxes;
    Shell& m_shell;
    QWidget* m_window;
};
