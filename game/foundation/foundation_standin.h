// Stand-ins for foundation services that are being built: resource archives
// and the profiler. (The random streams are in random.h, the language table in
// language.h.)
#pragma once

struct BigFileArchive;
BigFileArchive* BigFile_Open(const char* path);
void BigFile_Close(BigFileArchive* archive);  // null closes every open archive
bool BigFile_bExtractHeader(const char* file, const char* folder, int flag);
bool BigFile_bExtractAll(const char* file, const char* folder, int overwrite);
void Profiler_Start();
void Profiler_Stop();
