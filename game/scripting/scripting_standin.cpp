#include "game/scripting/scripting_standin.h"
cssMovieScript* g_pMovieScript = nullptr;
CountdownTimer CountdownTimers[100];
