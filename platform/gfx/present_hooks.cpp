/*
 * Passes the backend's two GL events straight to the installed PresentHooks, keeping no state.
 */
#include "platform/gfx/present_hooks.h"

namespace qel::gfx {

void notifyContextCreated(SDL_Window* window, void* glContext) {
    qel::Installed<PresentHooks>::get().vContextCreated(window, glContext);
}

void notifyBeforeSwap() { qel::Installed<PresentHooks>::get().vBeforeSwap(); }

}  // namespace qel::gfx
