/*
 * Opens a shared library once, on first need, and looks up functions in it by name. Both the error
 * text and the lookup go through the load first, so neither depends on an earlier call.
 */
#include "platform/base/loaded_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace qel {

bool LoadedLibrary::bLoad() {
    std::call_once(once_, [this] {
        handle_ = dlopen(file_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            std::snprintf(error_, sizeof error_, "%s %s could not be loaded: %s", what_, file_, why ? why : "unknown");
        }
        // Set after a failed load too: it records the attempt, not its success.
        tried_.store(true, std::memory_order_release);
    });
    return handle_ != nullptr;
}

const char* LoadedLibrary::pError() {
    bLoad();
    return error_;
}

void* LoadedLibrary::pFunction(const char* name) {
    void* f = bLoad() ? dlsym(handle_, name) : nullptr;
    if (!f) {
        if (handle_)
            std::fprintf(stderr, "qel: %s %s has no function %s\n", what_, file_, name);
        else
            std::fprintf(stderr, "qel: %s (calling %s)\n", error_, name);
        std::abort();
    }
    return f;
}

}  // namespace qel
