/*
 * Supplies a null movie script pointer and movie script functions that do nothing.
 */
#include "game/scripting/moviescript.h"
cssMovieScript* g_pMovieScript = nullptr;

int cssMovieScript::iStep() { return 0; }

void vUpdateMovieScripterWindow() {}
