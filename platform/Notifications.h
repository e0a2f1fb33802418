#pragma once

#include <QString>

// Notes for the user that need no answer, as the desktop shows them: in a corner, never taking the focus.
class Notifications
{
public:
    virtual ~Notifications() = default;
    // False when the desktop runs no notification service; the caller says it another way.
    virtual bool notify(const QString& title, const QString& text) = 0;
};
