#pragma once

#include "platform/HotKeys.h"

#include <QStringList>

// Hotkeys in a Wayland session: no client may grab a key there, so nothing is registered; the desktop binds
// the key itself, and desktopBinding says how, in the words of the desktop that runs.
class WaylandHotKeys final : public HotKeys
{
public:
    quint32 atom(const QString& name) override;
    bool registerHotKey(quint32 id, quint32 modifiers, quint32 virtualKey) override;
    void unregisterHotKey(quint32 id) override;
    QString desktopBinding(quint32 modifiers, quint32 virtualKey, const QString& command) const override;

private:
    QStringList m_atoms;
};
