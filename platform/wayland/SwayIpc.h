#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QRect>
#include <QString>

#include <optional>

// What sway tells its clients over its IPC socket (SWAYSOCK): the output that has the focus and the focused
// window. Each question opens a connection of its own and waits at most a second for the answer.
class SwayIpc
{
public:
    // Whether this session's compositor is sway, that is, whether its socket is named.
    static bool available();

    // The name of the focused output; empty when sway does not answer.
    QString focusedOutput();

    struct Window
    {
        quint32 id = 0;
        // The window with its title bar and borders, in the compositor's logical layout.
        QRect frame;
    };
    // The focused window; empty when none has the focus or sway does not answer.
    std::optional<Window> focusedWindow();
    // The window of that id, wherever it is now; empty when it is gone.
    std::optional<Window> window(quint32 id);

    // Reads a window out of one node of sway's tree: its rectangle grown by the title bar above it.
    static Window windowOf(const QJsonObject& node);

private:
    QJsonDocument ask(quint32 type);
};
