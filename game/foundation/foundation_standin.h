// Stand-ins for foundation services that are being built: random streams,
// the language table, resource archives and the profiler.
#pragma once

void vSeedLocalRandom(unsigned int seed);
void vSetRandomSeed(unsigned int seed);
void Lang_Init();
bool Lang_Read(const char* language);
void Lang_Shutdown();
struct BigFileArchive;
BigFileArchive* BigFile_Open(const char* path);
void BigFile_Close(BigFileArchive* archive);  // null closes every open archive
bool BigFile_bExtractHeader(const char* file, const char* folder, int flag);
bool BigFile_bExtractAll(const char* file, const char* folder, int overwrite);
void Profiler_Start();
void Profiler_Stop();
