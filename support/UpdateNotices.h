#pragma once

#include <QString>

class QWidget;
class Shell;
struct UpdateReply;

// The update notices' texts in the current language. Languages without texts of their own get the
// English ones.
enum class UpdateText { Question, StatusBar, Yes, No };
QString updateText(UpdateText text);

// The question whether to download the update, with the reply's check box or link. True when the user
// chose to download. `mainShown`: whether the main window was shown yet (else a box that stays on top
// gets a taskbar entry of its own). `holdTicked` receives whether the hold check box was ticked.
bool askToDownloadUpdate(
    QWidget* main, bool mainShown, Shell& shell, const UpdateReply& reply, bool* holdTicked);

// The red bar along the bottom of the main window: the status bar's text, opening `url` when clicked. The
// window grows by the bar's height the first time; a second call only changes the address.
void showUpdateStatus(QWidget* main, Shell& shell, const QString& url);
