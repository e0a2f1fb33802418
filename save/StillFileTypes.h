#pragma once

#include "platform/SaveDialog.h"

// The still picture types a save dialog offers, in the target list's order: PNG, JPG, GIF, BMP, WebP. The
// type chosen in the dialog decides what is written, whatever the name's extension.
const QList<FileType>& stillFileTypes();
