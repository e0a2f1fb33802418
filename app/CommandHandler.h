#pragma once

#include "CaptureOutcome.h"
#include "RemoteCommand.h"

#include <QObject>

#include <functional>
#include <memory>

class InstanceReply;
struct InstanceRequest;

// Reads the requests other processes send over the command channel, says what they ask for, and answers
// each once it has been carried out.
class CommandHandler final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Answers 1 for a JSON command carried out, 0 otherwise (the window messages always 0); a command that
    // asks for a text answer gets a status and a text (InstanceProtocol).
    void handle(const InstanceRequest& request, const std::shared_ptr<InstanceReply>& reply);
    // The show and quit messages of a second copy count once the program has its notification-area icon.
    void acceptWindowMessages() { m_windowMessages = true; }

signals:
    // A capture command. `plain` for the command without options that other programs have always sent,
    // which the user is told about as after the hotkey; `finished` answers it.
    void captureRequested(const CaptureArguments& arguments, bool plain, const CaptureFinished& finished);
    void aboutRequested();
    void showRequested();
    void quitRequested();

private:
    bool m_windowMessages = false;
};
