#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

// The desktop portal's screenshot (org.freedesktop.portal.Screenshot over the session's D-Bus): the whole
// desktop in one picture, asked for without a dialog. The desktop may still ask the user once (GNOME does,
// the first time). The file the portal writes is read, then removed.
class ScreenshotPortal
{
public:
    // Whether the session's portal offers screenshots.
    static bool available();

    // Null, with `error`, when the portal is absent, the desktop refused, the answer does not come within
    // `timeoutMs`, or the portal's file is missing or no picture; null with `error` empty when the user
    // cancelled. `interactive` lets the user choose what is taken (a window) in the desktop's own dialog.
    // Runs the event loop meanwhile.
    static QImage take(QString* error, int timeoutMs = 60000, bool interactive = false);
    // The colour the user picks in the desktop's own picker; empty with `error` when the portal is absent,
    // refuses or does not answer in time, empty with `error` empty when the user cancelled.
    static std::optional<QRgb> pickColor(QString* error, int timeoutMs = 300000);
    // Why a screenshot the user was not asked about was declined, as far as can be told.
    static QString declinedReason();
};
