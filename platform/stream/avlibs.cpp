/*
 * Opens the decoding libraries with dlopen and fills a table of their functions, all or nothing.
 * The first call of a public function here runs LoadAvLibs(), and the result, good or bad, is kept
 * for the process. Callers ask pAvLibs() first and then make their calls through rAvLibs(), which
 * aborts when there is no table.
 */
#include "platform/stream/avlibs.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/macros.h>
}

namespace qel::stream {

namespace {

struct AvLibsLoad {
    AvLibs libs;
    bool bLoaded = false;
    std::string error;
};

// The libraries by the names of the major versions the game was built with.
const char* const kAvLibraryNames[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

AvLibsLoad LoadAvLibs() {
    AvLibsLoad load;
    void* handles[sizeof kAvLibraryNames / sizeof kAvLibraryNames[0]] = {};
    size_t count = 0;
    for (const char* name : kAvLibraryNames) {
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of decoding;
        // RTLD_LOCAL keeps the names out of the global scope, so they are looked up through the
        // handles.
        void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            load.error = std::string("the decoding library ") + name + " could not be loaded: " + (why ? why : "unknown");
            return load;
        }
        handles[count++] = h;
    }
    // The libraries stay loaded for the process: decoders may live to its end.
    auto find = [&](const char* symbol) -> void* {
        for (size_t i = 0; i < count; ++i)
            if (void* f = dlsym(handles[i], symbol)) return f;
        return nullptr;
    };
// Expands once per listed function; decltype gives each pointer its declared type, and the first
// missing name ends the load with bLoaded still false.
#define QEL_AV_RESOLVE(name)                                                                          \
    load.libs.name = reinterpret_cast<decltype(load.libs.name)>(find(#name));                         \
    if (!load.libs.name) {                                                                            \
        load.error = std::string("the decoding libraries have no function ") + #name;                 \
        return load;                                                                                  \
    }
    QEL_AV_FUNCTIONS(QEL_AV_RESOLVE)
#undef QEL_AV_RESOLVE
    load.bLoaded = true;
    return load;
}

const AvLibsLoad& rAvLibsLoad() {
    // A static local is initialised once even with several threads, so a failed load is neither
    // retried nor reported twice.
    static const AvLibsLoad load = [] {
        AvLibsLoad l = LoadAvLibs();
        if (!l.bLoaded) std::fprintf(stderr, "qel: %s; no audio or movie file can be decoded\n", l.error.c_str());
        return l;
    }();
    return load;
}

}  // namespace

const AvLibs* pAvLibs() {
    const AvLibsLoad& load = rAvLibsLoad();
    return load.bLoaded ? &load.libs : nullptr;
}

const AvLibs& rAvLibs() {
    const AvLibs* libs = pAvLibs();
    if (!libs) {
        std::fprintf(stderr, "qel: decoding was asked of libraries that could not be loaded\n");
        std::abort();
    }
    return *libs;
}

// Empty after a good load; the pointer stays valid because the record is static.
const char* pcAvLibsError() { return rAvLibsLoad().error.c_str(); }

}  // namespace qel::stream
