#pragma once

#include <QString>

#include <pipewire/pipewire.h>

// libpipewire's functions, from the library loaded the first time a screen's stream is read: most sessions
// (every X11 one) never read one, and the resident program should not carry the library for them.
struct PipeWireLibrary
{
    decltype(&::pw_init) pw_init = nullptr;
    decltype(&::pw_thread_loop_new) pw_thread_loop_new = nullptr;
    decltype(&::pw_thread_loop_get_loop) pw_thread_loop_get_loop = nullptr;
    decltype(&::pw_thread_loop_start) pw_thread_loop_start = nullptr;
    decltype(&::pw_thread_loop_stop) pw_thread_loop_stop = nullptr;
    decltype(&::pw_thread_loop_lock) pw_thread_loop_lock = nullptr;
    decltype(&::pw_thread_loop_unlock) pw_thread_loop_unlock = nullptr;
    decltype(&::pw_thread_loop_destroy) pw_thread_loop_destroy = nullptr;
    decltype(&::pw_context_new) pw_context_new = nullptr;
    decltype(&::pw_context_connect_fd) pw_context_connect_fd = nullptr;
    decltype(&::pw_context_destroy) pw_context_destroy = nullptr;
    decltype(&::pw_core_disconnect) pw_core_disconnect = nullptr;
    decltype(&::pw_properties_new) pw_properties_new = nullptr;
    decltype(&::pw_stream_new) pw_stream_new = nullptr;
    decltype(&::pw_stream_add_listener) pw_stream_add_listener = nullptr;
    decltype(&::pw_stream_connect) pw_stream_connect = nullptr;
    decltype(&::pw_stream_update_params) pw_stream_update_params = nullptr;
    decltype(&::pw_stream_dequeue_buffer) pw_stream_dequeue_buffer = nullptr;
    decltype(&::pw_stream_queue_buffer) pw_stream_queue_buffer = nullptr;
    decltype(&::pw_stream_destroy) pw_stream_destroy = nullptr;

    // The library, loaded and initialised once and kept; null with `error` filled in when it cannot be.
    static const PipeWireLibrary* load(QString* error);
};
