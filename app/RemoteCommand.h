#pragma once

#include <QString>

// What the JSON text of a command message asks for.
enum class RemoteCommand { None, Capture, About };

// Reads a text such as {"command":"capture"}: a JSON object whose member "command" is a known command's
// name, in exactly that case. Anything else, valid JSON or not, asks for nothing.
RemoteCommand parseRemoteCommand(const QString& text);
