// Starts a command and prints how long it took, in milliseconds, until the X server mapped a top-level
// window whose WM_CLASS instance or class (class:TEXT), or whose title (title:TEXT), starts with the text
// (on a desktop without a window manager, where programs map their windows on the root themselves). The
// command is left running.
// Usage: window-shown class:TEXT|title:TEXT COMMAND [ARGUMENTS...]

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct Free
{
    void operator()(void* pointer) const { std::free(pointer); }
};

bool isNamed(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, const std::string& wanted)
{
    const auto cookie = xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, Free> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply)
        return false;
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // The class is two strings, each ended by a zero: the instance, then the class; a title is one.
    for (int at = 0; at < length;) {
        const std::string name(value + at, strnlen(value + at, size_t(length - at)));
        if (strncasecmp(name.c_str(), wanted.c_str(), wanted.size()) == 0)
            return true;
        at += int(name.size()) + 1;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window-shown class:TEXT|title:TEXT COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const std::string match = argv[1];
    const bool byTitle = match.rfind("title:", 0) == 0;
    if (!byTitle && match.rfind("class:", 0) != 0) {
        std::fprintf(stderr, "the window is named class:TEXT or title:TEXT\n");
        return 2;
    }
    const std::string wanted = match.substr(6);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto start = std::chrono::steady_clock::now();
    if (fork() == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    // A window may be named only after it is mapped: its map time counts once its name matches.
    std::map<xcb_window_t, double> mappedAt;
    const xcb_atom_t property = byTitle ? XCB_ATOM_WM_NAME : XCB_ATOM_WM_CLASS;
    while (std::unique_ptr<xcb_generic_event_t, Free> event { xcb_wait_for_event(connection) }) {
        const double now
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        xcb_window_t window = XCB_NONE;
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            window = reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window;
            mappedAt[window] = now;
            const uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &watch);
        } else if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (changed->atom == property && mappedAt.count(changed->window))
                window = changed->window;
        }
        if (window == XCB_NONE || !isNamed(connection, window, property, wanted))
            continue;
        std::printf("%.1f\n", mappedAt[window]);
        xcb_disconnect(connection);
        return 0;
    }
    std::fprintf(stderr, "the X server went away\n");
    return 1;
}
