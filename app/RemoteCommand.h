#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What a capture command sets; the settings give the rest.
struct CaptureArguments
{
    // The names commands use ("drag", "clipboard"); empty for the one chosen in the main window.
    QString source;
    QString target;
    std::optional<std::chrono::milliseconds> delay;
    std::optional<bool> pointer;
    // "scroll": "auto" or "manual".
    std::optional<bool> scrollByHand;
    // An absolute file name to write instead of the next free name in the save folder.
    QString path;
    bool overwrite = false;
    // Through the editor first, or not; empty for the setting.
    std::optional<bool> edit;
    // "uploader": an imported uploader's name, or "store" for the image store.
    std::optional<QString> uploader;
    // A recording's "format": "mp4", "gif" or "webm".
    std::optional<QString> format;
    // An absolute file name to open instead of taking a picture from the screen.
    QString file;
};

// What the JSON text of a command message asks for.
struct RemoteCommand
{
    enum class Kind { None, Capture, About };

    Kind kind = Kind::None;
    CaptureArguments capture;
    // Whether the command gives options.
    bool hasOptions = false;
    // Why the command cannot be carried out (a value out of range); empty when it can.
    QString error;
    // Members it does not know: the plain form always let them be, a command that asks for a text answer
    // is refused with them.
    QStringList unknown;
};

// The longest a capture may wait before it takes the picture.
inline constexpr std::chrono::seconds LongestDelay { 3600 };

// Reads a text such as {"command":"capture","source":"drag","delay":2}: a JSON object whose member
// "command" is a known command's name, in exactly that case. Anything else, valid JSON or not, asks for
// nothing. A capture's options are "source", "target" and "path" (texts), "delay" (seconds, a number or a
// text that holds one), "pointer" (true, false, "on" or "off") and "overwrite" (true or false).
RemoteCommand parseRemoteCommand(const QString& text);
