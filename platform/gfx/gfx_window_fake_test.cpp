// A minimal window module for the graphics tests: headless, no SDL windows.
#include "platform/gfx/window_link.h"

namespace qel::window {
bool isHeadless() { return true; }
SDL_Window* sdlWindow(HWND) { return nullptr; }
void setWantOpenGL(bool) {}
}  // namespace qel::window
