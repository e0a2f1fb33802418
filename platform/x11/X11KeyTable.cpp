/*
 * Translates the Windows virtual-key codes that stored hotkeys use into X keysyms. Contiguous
 * ranges are computed as an offset from the range's first keysym, other codes are looked up in the
 * table, and a code known to neither gives 0.
 */
#include "X11KeyTable.h"

#include <X11/keysym.h>
#include <utility>

namespace {

// Stored hotkeys name keys by their Windows codes; this is the one place that says which X key each is.
// Letters and digits are their own unshifted keysyms and are handled below the table.
constexpr std::pair<quint32, quint32> Table[] = {
    { 0x08, XK_BackSpace },
    { 0x09, XK_Tab },
    { 0x0D, XK_Return },
    { 0x13, XK_Pause },
    { 0x14, XK_Caps_Lock },
    { 0x1B, XK_Escape },
    { 0x20, XK_space },
    { 0x21, XK_Prior },
    { 0x22, XK_Next },
    { 0x23, XK_End },
    { 0x24, XK_Home },
    { 0x25, XK_Left },
    { 0x26, XK_Up },
    { 0x27, XK_Right },
    { 0x28, XK_Down },
    { 0x2C, XK_Print },
    { 0x2D, XK_Insert },
    { 0x2E, XK_Delete },
    { 0x5B, XK_Super_L },
    { 0x5C, XK_Super_R },
    { 0x5D, XK_Menu },
    { 0x6A, XK_KP_Multiply },
    { 0x6B, XK_KP_Add },
    { 0x6D, XK_KP_Subtract },
    { 0x6E, XK_KP_Decimal },
    { 0x6F, XK_KP_Divide },
    { 0x90, XK_Num_Lock },
    { 0x91, XK_Scroll_Lock },
    { 0xA0, XK_Shift_L },
    { 0xA1, XK_Shift_R },
    { 0xA2, XK_Control_L },
    { 0xA3, XK_Control_R },
    { 0xA4, XK_Alt_L },
    { 0xA5, XK_Alt_R },
    { 0xBA, XK_semicolon },
    { 0xBB, XK_equal },
    { 0xBC, XK_comma },
    { 0xBD, XK_minus },
    { 0xBE, XK_period },
    { 0xBF, XK_slash },
    { 0xC0, XK_grave },
    { 0xDB, XK_bracketleft },
    { 0xDC, XK_backslash },
    { 0xDD, XK_bracketright },
    { 0xDE, XK_apostrophe },
};

} // namespace

// Each range works by offset from its first keysym. Letters come out as their lowercase keysym, so
// 0x43 gives XK_a + 2, which is XK_c. By the same rule 0x65 gives XK_KP_5 and 0x87 gives XK_F1 +
// 23.
quint32 keysymForVirtualKey(quint32 virtualKey)
{
    if (virtualKey >= 0x30 && virtualKey <= 0x39)
        return XK_0 + (virtualKey - 0x30);
    if (virtualKey >= 0x41 && virtualKey <= 0x5A)
        return XK_a + (virtualKey - 0x41);
    if (virtualKey >= 0x60 && virtualKey <= 0x69)
        return XK_KP_0 + (virtualKey - 0x60);
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return XK_F1 + (virtualKey - 0x70);
    for (const auto& [code, keysym] : Table) {
        if (code == virtualKey)
            return keysym;
    }
    // 0 means the code has no X key in this mapping, neither in a range nor in the table.
    return 0;
}
