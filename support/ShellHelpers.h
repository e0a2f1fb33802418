#pragma once

#include <QString>

class Shell;

// The program's version numbers (major, minor, release, build) put into `format`, whose "%d" fields are
// filled in order: "%d.%d.%d" or "%d.%d.%d.%d".
QString versionText(const QString& format);

// Opens an address with the desktop's handler; false when none could be started.
bool openAddress(Shell& shell, const QString& url);
// Whether an address that came from a server may be handed to the desktop: http and https only, never a
// file, a program or a script.
bool isWebAddress(const QString& url);
