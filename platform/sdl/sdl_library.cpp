// SDL2, loaded when a program first calls it (platform/base/loaded_library.h).
// Every SDL2 function the game and its libraries call is defined here, with
// SDL's own declaration; a function missing here fails the link by its name,
// so add it to the list. Asking whether a part of SDL2 is started does not
// load it: nothing is, until the library is loaded. Where the library cannot
// be loaded, starting a part of it fails as SDL2 fails and SDL_GetError says
// why.
#include "platform/sdl/sdl.h"

#include "platform/base/loaded_library.h"

namespace {

// constinit makes the compiler reject this object if it would need start-up code. It is therefore
// ready before the dynamic initialisers of other files run, and a static object elsewhere may call
// an SDL function from its constructor without meeting an unbuilt loader. The listed functions and
// the three written out at the end share it.
constinit qel::LoadedLibrary s_sdlLibrary("libSDL2-2.0.so.0", "the window library");

}  // namespace

// Ties the list to this file's library, so that a line holds just the return type, the name, the
// parameters and the arguments. The last two come in their own parentheses, which keep their
// commas from splitting them into more macro arguments; a function without parameters passes two
// empty pairs.
#define QEL_SDL_FORWARD(ret, name, params, args) QEL_LOADED_FUNCTION(s_sdlLibrary, ret, name, params, args)

// The argument names must follow the order of the parameters. SDL_GetWindowSize takes two int
// pointers, w and h: swapped in the last list they would still compile, and callers would get the
// height as the width. SDL_InitSubSystem, SDL_GetError and SDL_WasInit stay out of the list
// because they need an answer of their own when the library is not there; a line for one of them
// would define it twice.
QEL_SDL_FORWARD(void, SDL_AddEventWatch, (SDL_EventFilter filter, void* userdata), (filter, userdata))
QEL_SDL_FORWARD(int, SDL_CaptureMouse, (SDL_bool enabled), (enabled))
QEL_SDL_FORWARD(SDL_Cursor*, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id))
QEL_SDL_FORWARD(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags))
QEL_SDL_FORWARD(void, SDL_DelEventWatch, (SDL_EventFilter filter, void* userdata), (filter, userdata))
QEL_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window* window), (window))
QEL_SDL_FORWARD(void, SDL_DisableScreenSaver, (), ())
QEL_SDL_FORWARD(void, SDL_FreeCursor, (SDL_Cursor* cursor), (cursor))
QEL_SDL_FORWARD(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window* window), (window))
QEL_SDL_FORWARD(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))
QEL_SDL_FORWARD(void, SDL_GL_GetDrawableSize, (SDL_Window* window, int* w, int* h), (window, w, h))
QEL_SDL_FORWARD(int, SDL_GL_MakeCurrent, (SDL_Window* window, SDL_GLContext context), (window, context))
QEL_SDL_FORWARD(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))
QEL_SDL_FORWARD(void, SDL_GL_SwapWindow, (SDL_Window* window), (window))
QEL_SDL_FORWARD(Sint16, SDL_GameControllerGetAxis, (SDL_GameController* gamecontroller, SDL_GameControllerAxis axis), (gamecontroller, axis))
QEL_SDL_FORWARD(Uint8, SDL_GameControllerGetButton, (SDL_GameController* gamecontroller, SDL_GameControllerButton button), (gamecontroller, button))
QEL_SDL_FORWARD(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index))
QEL_SDL_FORWARD(char*, SDL_GetClipboardText, (), ())
QEL_SDL_FORWARD(const char*, SDL_GetCurrentVideoDriver, (), ())
QEL_SDL_FORWARD(SDL_Cursor*, SDL_GetCursor, (), ())
QEL_SDL_FORWARD(int, SDL_GetDesktopDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))
QEL_SDL_FORWARD(int, SDL_GetDisplayMode, (int displayIndex, int modeIndex, SDL_DisplayMode* mode), (displayIndex, modeIndex, mode))
QEL_SDL_FORWARD(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
QEL_SDL_FORWARD(Uint32, SDL_GetGlobalMouseState, (int* x, int* y), (x, y))
QEL_SDL_FORWARD(SDL_Window*, SDL_GetKeyboardFocus, (), ())
QEL_SDL_FORWARD(const Uint8*, SDL_GetKeyboardState, (int* numkeys), (numkeys))
QEL_SDL_FORWARD(SDL_Keymod, SDL_GetModState, (), ())
QEL_SDL_FORWARD(SDL_Window*, SDL_GetMouseFocus, (), ())
QEL_SDL_FORWARD(Uint32, SDL_GetMouseState, (int* x, int* y), (x, y))
QEL_SDL_FORWARD(int, SDL_GetNumDisplayModes, (int displayIndex), (displayIndex))
QEL_SDL_FORWARD(Uint64, SDL_GetPerformanceCounter, (), ())
QEL_SDL_FORWARD(Uint64, SDL_GetPerformanceFrequency, (), ())
QEL_SDL_FORWARD(void*, SDL_GetWindowData, (SDL_Window* window, const char* name), (window, name))
QEL_SDL_FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window* window), (window))
QEL_SDL_FORWARD(SDL_Window*, SDL_GetWindowFromID, (Uint32 id), (id))
QEL_SDL_FORWARD(Uint32, SDL_GetWindowID, (SDL_Window* window), (window))
QEL_SDL_FORWARD(void, SDL_GetWindowPosition, (SDL_Window* window, int* x, int* y), (window, x, y))
QEL_SDL_FORWARD(void, SDL_GetWindowSize, (SDL_Window* window, int* w, int* h), (window, w, h))
QEL_SDL_FORWARD(const char*, SDL_GetWindowTitle, (SDL_Window* window), (window))
QEL_SDL_FORWARD(void, SDL_HideWindow, (SDL_Window* window), (window))
QEL_SDL_FORWARD(void, SDL_MaximizeWindow, (SDL_Window* window), (window))
QEL_SDL_FORWARD(void, SDL_MinimizeWindow, (SDL_Window* window), (window))
QEL_SDL_FORWARD(int, SDL_PollEvent, (SDL_Event* event), (event))
QEL_SDL_FORWARD(void, SDL_PumpEvents, (), ())
QEL_SDL_FORWARD(int, SDL_PushEvent, (SDL_Event* event), (event))
QEL_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
QEL_SDL_FORWARD(void, SDL_RaiseWindow, (SDL_Window* window), (window))
QEL_SDL_FORWARD(Uint32, SDL_RegisterEvents, (int numevents), (numevents))
QEL_SDL_FORWARD(void, SDL_RestoreWindow, (SDL_Window* window), (window))
QEL_SDL_FORWARD(int, SDL_SetClipboardText, (const char* text), (text))
QEL_SDL_FORWARD(void, SDL_SetCursor, (SDL_Cursor* cursor), (cursor))
QEL_SDL_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
QEL_SDL_FORWARD(int, SDL_SetRelativeMouseMode, (SDL_bool enabled), (enabled))
QEL_SDL_FORWARD(void*, SDL_SetWindowData, (SDL_Window* window, const char* name, void* userdata), (window, name, userdata))
QEL_SDL_FORWARD(int, SDL_SetWindowDisplayMode, (SDL_Window* window, const SDL_DisplayMode* mode), (window, mode))
QEL_SDL_FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window* window, Uint32 flags), (window, flags))
QEL_SDL_FORWARD(void, SDL_SetWindowPosition, (SDL_Window* window, int x, int y), (window, x, y))
QEL_SDL_FORWARD(void, SDL_SetWindowSize, (SDL_Window* window, int w, int h), (window, w, h))
QEL_SDL_FORWARD(void, SDL_SetWindowTitle, (SDL_Window* window, const char* title), (window, title))
QEL_SDL_FORWARD(int, SDL_ShowCursor, (int toggle), (toggle))
QEL_SDL_FORWARD(int, SDL_ShowMessageBox, (const SDL_MessageBoxData* messageboxdata, int* buttonid), (messageboxdata, buttonid))
QEL_SDL_FORWARD(void, SDL_ShowWindow, (SDL_Window* window), (window))
QEL_SDL_FORWARD(void, SDL_StartTextInput, (), ())
QEL_SDL_FORWARD(void, SDL_StopTextInput, (), ())
QEL_SDL_FORWARD(int, SDL_WaitEvent, (SDL_Event* event), (event))
QEL_SDL_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event* event, int timeout), (event, timeout))
QEL_SDL_FORWARD(int, SDL_WarpMouseGlobal, (int x, int y), (x, y))
QEL_SDL_FORWARD(void, SDL_WarpMouseInWindow, (SDL_Window* window, int x, int y), (window, x, y))
QEL_SDL_FORWARD(void, SDL_free, (void* mem), (mem))
QEL_SDL_FORWARD(int, SDL_strcasecmp, (const char* str1, const char* str2), (str1, str2))
QEL_SDL_FORWARD(char*, SDL_strcasestr, (const char* haystack, const char* needle), (haystack, needle))
QEL_SDL_FORWARD(size_t, SDL_strlcpy, (char* dst, const char* src, size_t maxlen), (dst, src, maxlen))
#undef QEL_SDL_FORWARD

extern "C" int SDL_InitSubSystem(Uint32 flags) {
    // A failed load is reported as -1, SDL's own failure result, so callers need no extra case for
    // it; SDL_GetError then gives the loader's reason.
    if (!s_sdlLibrary.bLoad()) return -1;
    // Looked up on the first call that gets this far and kept for later ones. It must stay below
    // the load check: a local static is initialised once, so it has to wait until there is a
    // library to look in.
    static const auto loaded = QEL_LOADED_POINTER(s_sdlLibrary, SDL_InitSubSystem);
    return loaded(flags);
}

// The text is SDL's own last error when the library is loaded and the loader's message when it
// cannot be. Unlike SDL_WasInit, this call may itself cause the load.
extern "C" const char* SDL_GetError(void) {
    if (!s_sdlLibrary.bLoad()) return s_sdlLibrary.pError();
    static const auto loaded = QEL_LOADED_POINTER(s_sdlLibrary, SDL_GetError);
    return loaded();
}

extern "C" Uint32 SDL_WasInit(Uint32 flags) {
    // The order of the two tests matters. Before any load has been tried the first one is true and
    // || skips bLoad(), so the question loads nothing. After a try, bLoad() tells whether the
    // library is there; if not, no part of it can be running and 0, no flags set, is the answer.
    if (!s_sdlLibrary.bLoadTried() || !s_sdlLibrary.bLoad()) return 0;
    static const auto loaded = QEL_LOADED_POINTER(s_sdlLibrary, SDL_WasInit);
    // A loaded library need not have any part started: when SDL_strcasecmp alone has caused the
    // load, SDL answers 0 for SDL_INIT_VIDEO here.
    return loaded(flags);
}
