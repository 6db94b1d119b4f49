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
            error_ = std::string(what_) + " " + file_ + " could not be loaded: " + (why ? why : "unknown");
        }
        tried_.store(true, std::memory_order_release);
    });
    return handle_ != nullptr;
}

const std::string& LoadedLibrary::rError() {
    bLoad();
    return error_;
}

void* LoadedLibrary::pFunction(const char* name) {
    void* f = bLoad() ? dlsym(handle_, name) : nullptr;
    if (!f) {
        if (handle_)
            std::fprintf(stderr, "qel: %s %s has no function %s\n", what_, file_, name);
        else
            std::fprintf(stderr, "qel: %s (calling %s)\n", error_.c_str(), name);
        std::abort();
    }
    return f;
}

}  // namespace qel
