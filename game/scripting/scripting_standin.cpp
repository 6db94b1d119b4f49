#include "game/scripting/moviescript.h"
cssMovieScript* g_pMovieScript = nullptr;
