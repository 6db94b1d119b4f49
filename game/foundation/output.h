// Output and memory helpers shared by the animation library and the ini
// reader: located messages appended to text files ("err.txt", "alloc.txt"),
// the library's fatal error (ends the process), and array resizing.
#pragma once

#include <cstddef>
#include <cstdio>

void OutputMessage(const char* source, int line, const char* file, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
[[noreturn]] void OutputFatalError(const char* source, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
FILE* OpenFileOrDie(const char* path, const char* mode);
void* ReallocArray(size_t oldCount, void* oldArray, size_t newCount, size_t elementSize);
