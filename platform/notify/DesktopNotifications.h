#pragma once

#include "platform/Notifications.h"

// Notifications through the desktop's notification service (org.freedesktop.Notifications on the session's
// D-Bus), where one runs now: one that would have to be started for the note is taken as none.
class DesktopNotifications final : public Notifications
{
public:
    bool notify(const QString& title, const QString& text) override;
};
