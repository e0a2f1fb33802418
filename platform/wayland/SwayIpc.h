#pragma once

#include "CompositorIpc.h"

#include <QByteArray>
#include <QJsonDocument>

// sway's IPC socket (SWAYSOCK): the output that has the focus and the focused window; sway's focus follows
// the mouse, so that is also the window under the pointer. Each question opens a connection of its own.
class SwayIpc final : public CompositorIpc
{
public:
    // Whether this session's compositor is sway, that is, whether its socket is named.
    static bool available();

    QString focusedOutput() override;
    std::optional<Window> focusedWindow() override;
    std::optional<Window> window(const QString& id) override;

    // Reads a window out of one node of sway's tree: its rectangle grown by the title bar above it.
    static Window windowOf(const QJsonObject& node);

private:
    QJsonDocument ask(quint32 type);
};
