/*
 * Stands in for key grabs in a Wayland session: atom() numbers names, registration never succeeds,
 * and desktopBinding turns a key and a command into what the running desktop's own configuration
 * takes.
 */
#include "WaylandHotKeys.h"

quint32 WaylandHotKeys::atom(const QString& name)
{
    if (!m_atoms.contains(name))
        m_atoms.append(name);
    // Numbers start at 1 in order of first request, and a name asked again keeps its number: "a"
    // then "b" then "a" give 1, 2, 1.
    return quint32(m_atoms.indexOf(name) + 1);
}

bool WaylandHotKeys::registerHotKey(quint32, quint32, quint32)
{
    return false;
}

void WaylandHotKeys::unregisterHotKey(quint32) { }

QString WaylandHotKeys::desktopBinding(quint32 modifiers, quint32 virtualKey, const QString& command) const
{
    const QString key = keyName(virtualKey);
    if (key.isEmpty())
        return {};
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    QStringList held;
    if (modifiers & ModControl)
        held << QStringLiteral("Ctrl");
    if (modifiers & ModAlt)
        held << QStringLiteral("Alt");
    if (modifiers & ModShift)
        held << QStringLiteral("Shift");
    // SWAYSOCK wins over the Hyprland variable when both are set. Example, Ctrl+Shift with a key
    // named K: "bindsym Ctrl+Shift+K exec cmd" here, "bind = CTRL SHIFT, K, exec, cmd" below.
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK")
        || desktop.contains(QLatin1String("sway"), Qt::CaseInsensitive))
        return QStringLiteral("bindsym %1 exec %2").arg((held + QStringList { key }).join(u'+'), command);
    if (!qEnvironmentVariableIsEmpty("HYPRLAND_INSTANCE_SIGNATURE"))
        return QStringLiteral("bind = %1, %2, exec, %3").arg(held.join(u' ').toUpper(), key, command);
    // GNOME and KDE keep custom shortcuts in their settings: the command is what goes there.
    return command;
}
