// The deterministic math compiled once more into its own namespace, with the
// optimisation level the CMake target gives it (see CMakeLists.txt). The tests
// compare these copies bit for bit with the library's.
#include "platform/math/detm.h"
#include "platform/math/detm_impl.inl"
