#include "PrinterTarget.h"

#include "save/Save.h"

void PrinterTarget::deliver(Shot& shot)
{
    printBitmap(host().platform(), shot.bitmap, host().pixelsPerInch());
}
