#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// One request and its answer over a Unix socket, blocking, for the compositors' IPC. The answer is read
// until `whole` says it is complete, or (without `whole`) until the other side closes or stays silent for
// `timeoutMs`. Empty when the socket cannot be reached, when an answer `whole` waits for stops for
// `timeoutMs`, or beyond `largest` bytes. No Qt networking, so that the program does not load it.
std::optional<QByteArray> exchangeOverSocket(const QString& path, const QByteArray& request, int timeoutMs,
    qsizetype largest, const std::function<bool(const QByteArray&)>& whole = {});
