// A stand-in mouse and keyboard for the Wayland floor (sway's headless seat has neither), driven by lines on
// standard input: "move X Y" (logical layout pixels), "press", "release" (the left button), "right" (a click
// of the right one), "key CODE" and "shift CODE" (a key by its evdev code, alone or with Shift held). Each
// line is answered "ok" once the compositor has taken every event of it.

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

constexpr uint32_t LeftButton = 0x110; // BTN_LEFT
constexpr uint32_t RightButton = 0x111; // BTN_RIGHT
constexpr uint32_t LeftShift = 42; // KEY_LEFTSHIFT
constexpr uint32_t ShiftMask = 1; // the first modifier of the usual keymaps

zwlr_virtual_pointer_manager_v1* pointers = nullptr;
zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
wl_seat* seat = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void globalRemove(void*, wl_registry*, uint32_t) { }

// The keyboard gets the desk's usual keymap (xkbcommon's defaults), so that the program under test reads
// the codes as any keyboard's.
zwp_virtual_keyboard_v1* createKeyboard()
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap
        = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    const int fd = text ? memfd_create("keymap", MFD_CLOEXEC) : -1;
    if (fd >= 0) {
        const size_t size = std::strlen(text) + 1;
        if (write(fd, text, size) == ssize_t(size)) {
            keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
        }
        close(fd);
    }
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return keyboard;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: virtual-input <layout width> <layout height>\n");
        return 2;
    }
    const uint32_t width = uint32_t(std::stoul(argv[1])), height = uint32_t(std::stoul(argv[2]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual-input: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener { global, globalRemove };
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!pointers || !keyboards || !seat) {
        std::fprintf(stderr, "virtual-input: the compositor offers no virtual pointers or keyboards\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    zwp_virtual_keyboard_v1* keyboard = createKeyboard();
    if (!keyboard) {
        std::fprintf(stderr, "virtual-input: no keymap\n");
        return 1;
    }
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    uint32_t time = 1;
    // Each event is taken by the compositor before the next is sent: a burst may reach the program
    // coalesced or reordered with its keymap.
    const auto key = [&](uint32_t code, uint32_t state) {
        zwp_virtual_keyboard_v1_key(keyboard, time += 10, code, state);
        wl_display_roundtrip(display);
    };
    const auto modifiers = [&](uint32_t depressed) {
        zwp_virtual_keyboard_v1_modifiers(keyboard, depressed, 0, 0, 0);
        wl_display_roundtrip(display);
    };
    std::string command;
    while (std::cin >> command) {
        time += 10;
        if (command == "move") {
            uint32_t x = 0, y = 0;
            std::cin >> x >> y;
            zwlr_virtual_pointer_v1_motion_absolute(pointer, time, x, y, width, height);
        } else if (command == "press" || command == "release") {
            zwlr_virtual_pointer_v1_button(pointer, time, LeftButton,
                command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (command == "right") {
            zwlr_virtual_pointer_v1_button(pointer, time, RightButton, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, time + 5, RightButton, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (command == "key" || command == "shift") {
            uint32_t code = 0;
            std::cin >> code;
            const bool shifted = command == "shift";
            if (shifted) {
                key(LeftShift, WL_KEYBOARD_KEY_STATE_PRESSED);
                modifiers(ShiftMask);
            }
            key(code, WL_KEYBOARD_KEY_STATE_PRESSED);
            key(code, WL_KEYBOARD_KEY_STATE_RELEASED);
            if (shifted) {
                key(LeftShift, WL_KEYBOARD_KEY_STATE_RELEASED);
                modifiers(0);
            }
        } else {
            break;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        std::printf("ok\n");
        std::fflush(stdout);
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
