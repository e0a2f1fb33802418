#include "CommandHandler.h"

#include "RemoteCommand.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceProtocol.h"

qint32 CommandHandler::handle(const InstanceRequest& request)
{
    if (request.message == InstanceProtocol::CommandMessage) {
        if (request.param != InstanceProtocol::JsonCommand)
            return 0;
        switch (parseRemoteCommand(request.text)) {
        case RemoteCommand::Capture:
            emit captureRequested();
            return 1;
        case RemoteCommand::About:
            emit aboutRequested();
            return 1;
        case RemoteCommand::None:
            break;
        }
        return 0;
    }
    if (request.message == InstanceProtocol::ProgramMessage && m_windowMessages) {
        if (request.param == InstanceProtocol::ShowCommand)
            emit showRequested();
        else if (request.param == InstanceProtocol::QuitCommand)
            emit quitRequested();
    }
    return 0;
}
