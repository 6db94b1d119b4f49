#include "game/foundation/foundation_standin.h"
static unsigned int s_localSeed = 0;
static unsigned int s_gameSeed = 0;
void vSeedLocalRandom(unsigned int seed) { s_localSeed = seed; }
void vSetRandomSeed(unsigned int seed) { s_gameSeed = seed; }
void Lang_Init() {}
bool Lang_Read(const char*) { return false; }
void Lang_Shutdown() {}
BigFileArchive* BigFile_Open(const char*) { return nullptr; }
void BigFile_Close(BigFileArchive*) {}
bool BigFile_bExtractHeader(const char*, const char*, int) { return false; }
bool BigFile_bExtractAll(const char*, const char*, int) { return false; }
void Profiler_Start() {}
void Profiler_Stop() {}
