// What draws over the 3D frame in the same GL context (the dialog view), as
// the SDL backend calls it: told once when the window's context exists, and
// called before every buffer swap. The program installs it
// (qel::Installed<qel::gfx::PresentHooks>); nothing installed: nothing drawn.
#pragma once

#include "platform/base/installed.h"

struct SDL_Window;

namespace qel::gfx {

class PresentHooks {
public:
    virtual ~PresentHooks() = default;
    virtual void vContextCreated(SDL_Window* window, void* glContext) {}
    virtual void vBeforeSwap() {}
};

// Called by the backend.
void notifyContextCreated(SDL_Window* window, void* glContext);
void notifyBeforeSwap();

}  // namespace qel::gfx
