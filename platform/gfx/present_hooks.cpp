#include "platform/gfx/present_hooks.h"

namespace qel::gfx {
namespace {
PfnContextCreated g_contextCreated = nullptr;
PfnBeforeSwap g_beforeSwap = nullptr;
}  // namespace

void setContextCreatedHook(PfnContextCreated hook) { g_contextCreated = hook; }
void setBeforeSwapHook(PfnBeforeSwap hook) { g_beforeSwap = hook; }

void notifyContextCreated(SDL_Window* window, void* glContext) {
    if (g_contextCreated) g_contextCreated(window, glContext);
}

void notifyBeforeSwap() {
    if (g_beforeSwap) g_beforeSwap();
}

}  // namespace qel::gfx
