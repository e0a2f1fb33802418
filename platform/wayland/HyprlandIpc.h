#pragma once

#include "CompositorIpc.h"

#include <QByteArray>
#include <QJsonDocument>

class QJsonObject;

// Hyprland's request socket: the pointer's place, the focused monitor, the active window and the windows
// under a point. Hyprland names windows by an address.
class HyprlandIpc final : public CompositorIpc
{
public:
    // The request socket of this session's Hyprland; empty when the session is not Hyprland's.
    static QString socketPath();

    explicit HyprlandIpc(QString socket);

    std::optional<QPoint> pointer() override;
    QString focusedOutput() override;
    std::optional<Window> focusedWindow() override;
    // The topmost window of a shown workspace that holds `at`: floating before tiled, then the one most
    // recently focused.
    std::optional<Window> windowAt(QPoint at) override;
    std::optional<Window> window(const QString& id) override;

private:
    QJsonDocument ask(const QByteArray& request);
    static Window windowOf(const QJsonObject& client);

    const QString m_socket;
};
