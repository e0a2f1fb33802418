#include "PrinterTarget.h"

#include "save/Save.h"

PrinterTarget::PrinterTarget(Platform& platform)
    : Target(QStringLiteral("printer"), QStringLiteral("프린터")), m_platform(platform)
{ }

void PrinterTarget::deliver(const CaptureRequest& request, Shot& shot, Done done)
{
    printBitmap(m_platform, shot.bitmap, request.pixelsPerInch);
    done({});
}
