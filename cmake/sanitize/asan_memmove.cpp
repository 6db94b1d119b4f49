// memmove for the programs of the sanitizer build. AddressSanitizer's own
// memmove checks both ranges and then moves the bytes one at a time, which
// makes code that shifts long arrays (insertion at the front of a list of
// thousands of bodies) many times slower than the rest of the checked
// program. This definition, linked into every program of the sanitizer
// build, comes first in the symbol lookup: it makes the same check and then
// moves with the C library's memmove. Where a range is not addressable it
// hands the call to the sanitizer's memmove, so the report is the one it
// always gave. This file itself is not instrumented.
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>

namespace {

using MoveFn = void* (*)(void*, const void*, std::size_t);

// The sanitizer's memmove: the next definition after this program's.
MoveFn checkedMove() {
    static const MoveFn f = reinterpret_cast<MoveFn>(dlsym(RTLD_NEXT, "memmove"));
    return f;
}

MoveFn libraryMove() {
    static const MoveFn f = [] {
        void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return libc ? reinterpret_cast<MoveFn>(dlsym(libc, "memmove")) : nullptr;
    }();
    return f;
}

bool bAddressable(const void* p, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    return at + size >= at && !__asan_region_is_poisoned(const_cast<void*>(p), size);
}

}  // namespace

extern "C" void* memmove(void* to, const void* from, std::size_t size) {
    const MoveFn fast = libraryMove();
    if (fast && bAddressable(to, size) && bAddressable(from, size)) return fast(to, from, size);
    return checkedMove()(to, from, size);
}
