#pragma once

#include "CustomUploader.h"

#include <QList>
#include <QString>

#include <optional>

// The uploaders the user imported, in the order they came, kept in a file of their own beside the settings
// that only the user may read: their headers and parameters often hold keys. Every change rewrites the file
// whole, under a lock, so that two imports at once lose nothing and a failed write leaves the old list.
namespace UploaderList {

// More than anyone keeps; a script importing in a loop cannot grow the list without end.
inline constexpr int MostUploaders = 100;

QString filePath();
// The list; empty, with `error` set, when the file exists but cannot be read.
QList<CustomUploader> read(QString* error = nullptr);
std::optional<CustomUploader> named(const QString& name);
QStringList names();

// Imports the uploader file `file`: its name in `name`, and whether it replaced one of that name. Returns
// why it was not imported, empty when it was.
QString import(const QByteArray& file, QString* name, bool* replaced);
// Whether an uploader of that name was there to remove.
bool remove(const QString& name, QString* error);

} // namespace UploaderList
