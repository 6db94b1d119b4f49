// A minimal window module for the graphics tests: headless; a test may hand
// out one SDL window for every handle.
#include "platform/gfx/window_link.h"

SDL_Window* g_fakeSdlWindow = nullptr;

namespace qel::window {
bool isHeadless() { return true; }
SDL_Window* sdlWindow(HWND) { return g_fakeSdlWindow; }
void setWantOpenGL(bool) {}
}  // namespace qel::window
