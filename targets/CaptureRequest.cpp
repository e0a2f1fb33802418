#include "CaptureRequest.h"

QString CaptureRequest::fileName(const QString& extension) const
{
    if (!path.isEmpty())
        return FileNamer::exactFileName(path, overwrite);
    return FileNamer::newFileName(folder, naming, extension);
}
