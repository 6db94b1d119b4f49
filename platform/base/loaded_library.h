// A shared library that a program loads when it first calls one of its
// functions, instead of at its start: the test programs and the tools run
// headless start many times and mostly never call it. The library's
// functions are defined, with the library's own declarations, by
// QEL_LOADED_FUNCTION in one source file of the module that stands for it,
// and forward to the library.
#pragma once

#include <atomic>
#include <mutex>

namespace qel {

class LoadedLibrary {
public:
    // `file` by the name of the major version the game was built with;
    // `what` says what it is for in the messages ("the window library").
    constexpr LoadedLibrary(const char* file, const char* what) : file_(file), what_(what) {}

    // Loads the library at the first call (it stays loaded to the end of
    // the process); false where it cannot be loaded.
    bool bLoad();
    // Whether a load was tried, without trying one.
    bool bLoadTried() const { return tried_.load(std::memory_order_acquire); }
    // Why the library could not be loaded (empty while it could).
    const char* pError();
    // The function `name` of the library; a program that calls a function
    // of a library it cannot load ends here, saying so.
    void* pFunction(const char* name);

private:
    const char* file_;
    const char* what_;
    std::once_flag once_;
    std::atomic<bool> tried_{false};
    void* handle_ = nullptr;
    // Nothing to destroy at the end of the process: functions called from
    // the destructors of other objects still find the library.
    char error_[512] = {};
};

}  // namespace qel

// The function `name` of `library`, typed by the library's own declaration.
#define QEL_LOADED_POINTER(library, name) reinterpret_cast<decltype(&::name)>((library).pFunction(#name))

// Defines the function `name` with its library's declaration: the call is
// forwarded to `library`, loaded at the first call.
#define QEL_LOADED_FUNCTION(library, ret, name, params, args)            \
    extern "C" ret name params {                                         \
        static const auto loaded = QEL_LOADED_POINTER(library, name);    \
        return loaded args;                                              \
    }
