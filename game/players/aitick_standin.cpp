// Stand-in for the computer player's tick until it is built: no player plans.
#include "game/players/seams.h"

void Players_vRunAITicks() {}
