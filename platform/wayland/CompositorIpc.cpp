#include "CompositorIpc.h"

#include "HyprlandIpc.h"
#include "SwayIpc.h"

std::unique_ptr<CompositorIpc> CompositorIpc::forSession()
{
    if (SwayIpc::available())
        return std::make_unique<SwayIpc>();
    if (const QString socket = HyprlandIpc::socketPath(); !socket.isEmpty())
        return std::make_unique<HyprlandIpc>(socket);
    return nullptr;
}
