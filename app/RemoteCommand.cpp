#include "RemoteCommand.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The delay's seconds, from a number or a text that holds one; empty for anything else.
std::optional<double> secondsOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double seconds = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return seconds;
    }
    return std::nullopt;
}

std::optional<bool> switchOf(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value == QLatin1String("on"))
        return true;
    if (value == QLatin1String("off"))
        return false;
    return std::nullopt;
}

// The options that shape what one source or target does.
QString readTargetOption(const QString& name, const QJsonValue& value, CaptureArguments& arguments)
{
    if (name == QLatin1String("scroll")) {
        if (value == QLatin1String("auto") || value == QLatin1String("manual")) {
            arguments.scrollByHand = value == QLatin1String("manual");
            return {};
        }
        return QStringLiteral("Scroll is auto or manual.");
    }
    if (name == QLatin1String("uploader")) {
        if (!value.isString() || value.toString().trimmed().isEmpty())
            return QStringLiteral("The uploader must be a name.");
        arguments.uploader = value.toString().trimmed();
        return {};
    }
    // The recording's format.
    if (value == QLatin1String("mp4") || value == QLatin1String("gif") || value == QLatin1String("webm")) {
        arguments.format = value.toString();
        return {};
    }
    return QStringLiteral("The format is mp4, gif or webm.");
}

// Fills `arguments` from one option; the reason when it cannot be used.
QString readOption(const QString& name, const QJsonValue& value, CaptureArguments& arguments)
{
    if (name == QLatin1String("source") || name == QLatin1String("target")) {
        if (!value.isString() || value.toString().isEmpty())
            return QStringLiteral("The %1 must be a name.").arg(name);
        (name == QLatin1String("source") ? arguments.source : arguments.target) = value.toString();
        return {};
    }
    if (name == QLatin1String("delay")) {
        const auto seconds = secondsOf(value);
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > double(LongestDelay.count()))
            return QStringLiteral("The delay must be a number of seconds from 0 to %1.")
                .arg(LongestDelay.count());
        arguments.delay = std::chrono::milliseconds(std::llround(*seconds * 1000));
        return {};
    }
    if (name == QLatin1String("pointer")) {
        arguments.pointer = switchOf(value);
        return arguments.pointer ? QString() : QStringLiteral("The pointer is on or off.");
    }
    if (name == QLatin1String("scroll") || name == QLatin1String("uploader")
        || name == QLatin1String("format"))
        return readTargetOption(name, value, arguments);
    if (name == QLatin1String("path")) {
        const QString path = value.toString();
        if (!value.isString() || path.isEmpty() || path.contains(QChar(0)) || QDir::isRelativePath(path))
            return QStringLiteral("The path must be an absolute file name.");
        arguments.path = QDir::cleanPath(path);
        return {};
    }
    if (name == QLatin1String("edit")) {
        if (!value.isBool())
            return QStringLiteral("Edit is true or false.");
        arguments.edit = value.toBool();
        return {};
    }
    if (name == QLatin1String("file")) {
        const QString file = value.toString();
        if (!value.isString() || file.isEmpty() || file.contains(QChar(0)) || QDir::isRelativePath(file))
            return QStringLiteral("The file must be an absolute file name.");
        arguments.file = QDir::cleanPath(file);
        return {};
    }
    if (name == QLatin1String("overwrite")) {
        if (!value.isBool())
            return QStringLiteral("Overwrite is true or false.");
        arguments.overwrite = value.toBool();
        return {};
    }
    return {};
}

bool isOption(const QString& name)
{
    static const QStringList Options = { QStringLiteral("source"), QStringLiteral("target"),
        QStringLiteral("delay"), QStringLiteral("pointer"), QStringLiteral("path"),
        QStringLiteral("overwrite"), QStringLiteral("edit"), QStringLiteral("file"), QStringLiteral("scroll"),
        QStringLiteral("uploader"), QStringLiteral("format") };
    return Options.contains(name);
}

} // namespace

RemoteCommand parseRemoteCommand(const QString& text)
{
    RemoteCommand command;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return command;
    const QJsonObject object = document.object();
    const QJsonValue name = object.value(QLatin1String("command"));
    if (name == QLatin1String("about")) {
        command.kind = RemoteCommand::Kind::About;
        return command;
    }
    // "edit" is a capture of a file, through the editor.
    const bool edit = name == QLatin1String("edit");
    if (name != QLatin1String("capture") && !edit)
        return command;
    command.kind = RemoteCommand::Kind::Capture;
    for (auto option = object.constBegin(); option != object.constEnd(); ++option) {
        if (option.key() == QLatin1String("command"))
            continue;
        if (!isOption(option.key())) {
            command.unknown.append(option.key());
            continue;
        }
        command.hasOptions = true;
        if (command.error.isEmpty())
            command.error = readOption(option.key(), option.value(), command.capture);
    }
    if (edit) {
        command.capture.edit = true;
        command.hasOptions = true;
        if (command.error.isEmpty() && command.capture.file.isEmpty())
            command.error = QStringLiteral("Edit needs the file to open.");
    }
    return command;
}
