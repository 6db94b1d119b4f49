// The Movie Scripter window.
#include "game/scripting/moviescript.h"

void vUpdateMovieScripterWindow() {}
