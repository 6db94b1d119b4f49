// Hooks of the SDL backend for what draws over the 3D frame in the same GL
// context (the dialog view): told once when the window's context exists,
// and called before every buffer swap.
#pragma once

struct SDL_Window;

namespace qel::gfx {

typedef void (*PfnContextCreated)(SDL_Window* window, void* glContext);
typedef void (*PfnBeforeSwap)();

void setContextCreatedHook(PfnContextCreated hook);
void setBeforeSwapHook(PfnBeforeSwap hook);

// Called by the backend.
void notifyContextCreated(SDL_Window* window, void* glContext);
void notifyBeforeSwap();

}  // namespace qel::gfx
