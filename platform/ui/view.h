// The ImGui view of the dialogs: draws every visible dialog of the runtime
// inside the game window, over the 3D frame, and turns the user's clicks
// and typing into the runtime's user actions (so they send the same
// notifications as the headless driver's).
#pragma once

#include "platform/base/win32types.h"

#include <string>

struct SDL_Window;

namespace qel::ui::view {

// Boot step once the game window's GL context exists and is current:
// starts ImGui for that SDL window and context. False when it cannot.
bool init(SDL_Window* window, void* glContext);
// Without a window: draws into whatever framebuffer is bound in the current
// GL context, at the given size, with no input (render checks).
bool initOffscreen(int width, int height);
void shutdown();
bool running();

// The frame hook: called by the game's present once per frame, after the 3D
// frame is drawn and before the buffers are swapped. Draws the dialogs.
void drawFrame();

// While a modal dialog waits: draws the game's last frame (kept by
// drawFrame) with the dialogs over it and swaps. Off-screen it draws into
// the bound framebuffer.
void presentIdle();
// One wait of the runtime's modal loop: presentIdle while the view runs in
// its window, else a short sleep.
void modalIdle();

// The game leaves the mouse or keyboard alone while these are true.
bool wantsMouse();
bool wantsKeyboard();

// Off-screen only: the window whose menu strip is drawn (with a window, the
// game window's own).
void setMenuWindow(HWND hwnd);

// Off-screen only: characters typed (UTF-8) in the next frame.
void typeOffscreen(const std::string& utf8);

// Off-screen only: the pointer for the next frames (window coordinates).
void setOffscreenMouse(float x, float y, bool leftDown, bool rightDown = false);

// Vertices ImGui drew in the last frame (render checks).
int lastFrameVertices();

}  // namespace qel::ui::view
