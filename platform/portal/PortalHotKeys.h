#pragma once

#include "platform/HotKeys.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <memory>

// One shortcut as the global shortcuts portal takes it: an id of ours and its properties ("description",
// "preferred_trigger").
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcut)
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// Hotkeys through the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts: KDE Plasma
// from 5.27, GNOME from 48, Hyprland's portal). The desktop binds the key for us, asks the user once to
// confirm, keeps the binding, and tells us of each press. Where the desktop turns a key down, the key is
// not registered and `desktopBinding` says, through the backend below, how to bind it by hand.
class PortalHotKeys final : public QObject, public HotKeys
{
    Q_OBJECT
public:
    // Whether the session's portal offers global shortcuts.
    static bool available();

    explicit PortalHotKeys(std::unique_ptr<HotKeys> byHand);
    ~PortalHotKeys() override;

    quint32 atom(const QString& name) override;
    // Asks the desktop to bind the key; waits, with the event loop running, while the user confirms.
    bool registerHotKey(quint32 id, quint32 modifiers, quint32 virtualKey) override;
    void unregisterHotKey(quint32 id) override;
    QString desktopBinding(quint32 modifiers, quint32 virtualKey, const QString& command) const override;

    // The key as the portal writes a trigger: "CTRL+SHIFT+Print"; empty for keys not known.
    static QString triggerOf(quint32 modifiers, quint32 virtualKey);
    // Whether BindShortcuts' results list the capture shortcut as bound.
    static bool bindsCapture(const QVariantMap& results);

private slots:
    void onActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
        const QVariantMap& options);

private:
    bool openSession(const QList<PortalShortcut>& shortcuts, QString* error);
    void closeSession();

    std::unique_ptr<HotKeys> m_byHand;
    QString m_session;
    quint32 m_id = 0;
};
