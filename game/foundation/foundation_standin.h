// Stand-ins for foundation services that are being built: random streams and
// the language table. Resource archives and the profiler are real now.
#pragma once

#include "game/foundation/big_file.h"
#include "game/foundation/profiler.h"

void vSeedLocalRandom(unsigned int seed);
void vSetRandomSeed(unsigned int seed);
void Lang_Init();
bool Lang_Read(const char* language);
void Lang_Shutdown();
