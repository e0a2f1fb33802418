// A stand-in mouse and keyboard on KDE's compositor through KWin's own fake input, which KWin grants to a
// program whose application entry lists it. Driven by lines on standard input: "move X Y" (logical
// pixels), "press", "release" (the left button), "key CODE[+CODE...]" (evdev codes pressed in order and
// let go in reverse). Each line is answered "ok" once KWin has taken its events.

#include "fake-input-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#include <wayland-client.h>

namespace {

constexpr uint32_t LeftButton = 0x110; // BTN_LEFT
org_kde_kwin_fake_input* input = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
}

void globalRemove(void*, wl_registry*, uint32_t) { }

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin-input: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener { global, globalRemove };
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!input || org_kde_kwin_fake_input_get_version(input) < 4) {
        std::fprintf(stderr, "kwin-input: KWin grants no fake input (version 4) to this program\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "Lumetra's tests", "drive the desktop in tests");
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string command;
    while (std::cin >> command) {
        if (command == "move") {
            double x = 0, y = 0;
            std::cin >> x >> y;
            org_kde_kwin_fake_input_pointer_motion_absolute(
                input, wl_fixed_from_double(x), wl_fixed_from_double(y));
        } else if (command == "press" || command == "release") {
            org_kde_kwin_fake_input_button(input, LeftButton,
                command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (command == "key") {
            std::string chord;
            std::cin >> chord;
            std::vector<uint32_t> codes;
            std::stringstream parts(chord);
            for (std::string code; std::getline(parts, code, '+');)
                codes.push_back(uint32_t(std::stoul(code)));
            for (uint32_t code : codes) {
                org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
                wl_display_roundtrip(display);
            }
            for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
                org_kde_kwin_fake_input_keyboard_key(input, *code, WL_KEYBOARD_KEY_STATE_RELEASED);
                wl_display_roundtrip(display);
            }
        } else {
            std::fprintf(stderr, "kwin-input: unknown command %s\n", command.c_str());
            return 2;
        }
        wl_display_roundtrip(display);
        std::printf("ok\n");
        std::fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
