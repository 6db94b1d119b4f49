#include "game/foundation/foundation_standin.h"
BigFileArchive* BigFile_Open(const char*) { return nullptr; }
void BigFile_Close(BigFileArchive*) {}
bool BigFile_bExtractHeader(const char*, const char*, int) { return false; }
bool BigFile_bExtractAll(const char*, const char*, int) { return false; }
void Profiler_Start() {}
void Profiler_Stop() {}
