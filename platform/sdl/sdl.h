// SDL2's declarations, for the libraries that use SDL2. Include this, not
// SDL.h itself: the functions are those of plat_sdl, which loads the
// library at the first call (sdl_library.cpp).
#pragma once

#include <SDL2/SDL.h>
