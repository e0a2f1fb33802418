#pragma once

#include <QObject>

class MainMenu;
class OptionsCard;
class Settings;
class UserMessages;

// The choices the options card shows beside two targets, kept in the settings: where the upload target
// sends pictures (the image store or an imported uploader, in step with the list that `lumetra uploader add`
// may change while the program runs, and the menu's import of an uploader file) and what a recording is
// written as.
class TargetChoices final : public QObject
{
    Q_OBJECT

public:
    // The import's file dialog stands over the options card's window.
    TargetChoices(Settings& settings, OptionsCard& options, MainMenu& menu, UserMessages& messages,
        QObject* parent = nullptr);

    // Reads the list of uploaders again and shows the chosen ones.
    void refresh();

private:
    void onUploaderActivated(int index);
    void onRecordFormatActivated(int index);
    void onAddRequested();

    Settings& m_settings;
    OptionsCard& m_options;
    UserMessages& m_messages;
    QStringList m_names;
};
