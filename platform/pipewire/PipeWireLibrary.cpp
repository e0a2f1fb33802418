#include "PipeWireLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace {

// Fills `function` from the library; false, with the function named in `missing`, when the library lacks it.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function, QString& missing)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!function)
        missing = QString::fromLatin1(name);
    return function != nullptr;
}

} // namespace

const PipeWireLibrary* PipeWireLibrary::load(QString* error)
{
    static PipeWireLibrary library;
    static QString failure;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void* handle = ::dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = QStringLiteral(
                "PipeWire's library could not be loaded (%1); it comes with libpipewire-0.3-0")
                          .arg(QString::fromLocal8Bit(::dlerror()));
            return;
        }
        QString missing;
#define LUMETRA_RESOLVE(name) resolve(handle, #name, library.name, missing)
        const bool complete = LUMETRA_RESOLVE(pw_init) && LUMETRA_RESOLVE(pw_thread_loop_new)
            && LUMETRA_RESOLVE(pw_thread_loop_get_loop) && LUMETRA_RESOLVE(pw_thread_loop_start)
            && LUMETRA_RESOLVE(pw_thread_loop_stop) && LUMETRA_RESOLVE(pw_thread_loop_lock)
            && LUMETRA_RESOLVE(pw_thread_loop_unlock) && LUMETRA_RESOLVE(pw_thread_loop_destroy)
            && LUMETRA_RESOLVE(pw_context_new) && LUMETRA_RESOLVE(pw_context_connect_fd)
            && LUMETRA_RESOLVE(pw_context_destroy) && LUMETRA_RESOLVE(pw_core_disconnect)
            && LUMETRA_RESOLVE(pw_properties_new) && LUMETRA_RESOLVE(pw_stream_new)
            && LUMETRA_RESOLVE(pw_stream_add_listener) && LUMETRA_RESOLVE(pw_stream_connect)
            && LUMETRA_RESOLVE(pw_stream_update_params) && LUMETRA_RESOLVE(pw_stream_dequeue_buffer)
            && LUMETRA_RESOLVE(pw_stream_queue_buffer) && LUMETRA_RESOLVE(pw_stream_destroy);
#undef LUMETRA_RESOLVE
        if (!complete) {
            failure = QStringLiteral("PipeWire's library lacks %1, which this program needs").arg(missing);
            library = {};
            // Kept loaded: nothing of it is called, and unloading a library that started threads is unsafe.
            return;
        }
        library.pw_init(nullptr, nullptr);
    });
    if (!library.pw_init) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return &library;
}
