#include "RemoteCommand.h"

#include <QJsonDocument>
#include <QJsonObject>

RemoteCommand parseRemoteCommand(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return RemoteCommand::None;
    const QJsonValue value = document.object().value(QLatin1String("command"));
    if (!value.isString())
        return RemoteCommand::None;
    const QString name = value.toString();
    if (name == QLatin1String("capture"))
        return RemoteCommand::Capture;
    if (name == QLatin1String("about"))
        return RemoteCommand::About;
    return RemoteCommand::None;
}
