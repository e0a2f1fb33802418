#pragma once

#include <QImage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// KWin's own screenshots (org.kde.KWin.ScreenShot2): an output in its own pixels, without a dialog, in a
// tenth of a second. KWin grants them only to a program whose application entry lists the interface under
// X-KDE-DBUS-Restricted-Interfaces and whose executable is the first word of the entry's Exec= (an
// installed copy, not a build folder's).
class KWinScreenShot
{
public:
    enum class Outcome { Taken, Refused, Failed };

    // Whether KWin offers the interface on the session bus.
    static bool offered();
    // The output named `output`, with the pointer or without; `outcome` says whether KWin refused this
    // program (then it always will) or the shot failed, with `error`.
    static QImage captureScreen(const QString& output, bool pointer, Outcome* outcome, QString* error);
    // Any of the interface's methods ("CaptureActiveWindow", "CaptureArea" ...) with its own arguments,
    // before the options and the pipe.
    static QImage capture(const QString& method, const QVariantList& arguments, const QVariantMap& options,
        Outcome* outcome, QString* error);
};
