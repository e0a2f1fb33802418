#include "CommandHandler.h"

#include "platform/InstanceChannel.h"
#include "platform/InstanceProtocol.h"

void CommandHandler::handle(const InstanceRequest& request, const std::shared_ptr<InstanceReply>& reply)
{
    if (request.message == InstanceProtocol::CommandMessage) {
        const bool withText = request.param == InstanceProtocol::JsonCommandWithText;
        if (!withText && request.param != InstanceProtocol::JsonCommand)
            return reply->send(0);
        const auto refuse = [&reply, withText](const QString& reason) {
            if (withText)
                reply->send(InstanceProtocol::Invalid, reason.toUtf8());
            else
                reply->send(0);
        };
        const RemoteCommand command = parseRemoteCommand(request.text);
        switch (command.kind) {
        case RemoteCommand::Kind::None:
            return refuse(QStringLiteral("Unknown command: commands are capture and about."));
        case RemoteCommand::Kind::About:
            emit aboutRequested();
            return reply->send(withText ? qint32(InstanceProtocol::Done) : 1);
        case RemoteCommand::Kind::Capture:
            break;
        }
        if (!command.error.isEmpty())
            return refuse(command.error);
        if (withText && !command.unknown.isEmpty())
            return refuse(QStringLiteral("Unknown option \"%1\".").arg(command.unknown.first()));
        // The plain form is answered 1 whatever became of it, as it always was.
        const bool plain = !withText && !command.hasOptions;
        emit captureRequested(
            command.capture, plain, [reply, withText, plain](const CaptureOutcome& outcome) {
                if (withText)
                    reply->send(outcome.status, outcome.text.toUtf8());
                else
                    reply->send(plain || outcome.status == InstanceProtocol::Done ? 1 : 0);
            });
        return;
    }
    if (request.message == InstanceProtocol::ProgramMessage && m_windowMessages) {
        if (request.param == InstanceProtocol::ShowCommand)
            emit showRequested();
        else if (request.param == InstanceProtocol::QuitCommand)
            emit quitRequested();
    }
    reply->send(0);
}
