/*
 * Writes located messages to log files, ends the process on fatal errors, and opens files and
 * resizes arrays on top of that. The fatal path opens its own log directly and does not go through
 * OutputMessage, so a log that cannot be opened does not lead to endless recursion.
 */
#include "game/foundation/output.h"

#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

void OutputMessage(const char* source, int line, const char* file, const char* fmt, ...) {
    FILE* f = qel::fs::openLog(file, false);
    if (!f) OutputFatalError("output", 147, "Error opening output file %s\n", file);
    std::fprintf(f, "%s (%5d) :", source, line);
    va_list args;
    va_start(args, fmt);
    std::vfprintf(f, fmt, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

void OutputFatalError(const char* source, int line, const char* fmt, ...) {
    char message[256];
    va_list args;
    va_start(args, fmt);
    // Formatted once into a buffer because the text is printed several times, while a va_list can
    // be walked only once.
    qel::formatTextV(message, sizeof message, fmt, args);
    va_end(args);
    std::printf("%s (%5d) :", source, line);
    std::fflush(stdout);
    // The debugger output of the original platform is the standard error stream here.
    std::fprintf(stderr, "%s (%5d) :%s\n", source, line, message);
    std::fprintf(stderr, "%s", message);
    if (FILE* f = qel::fs::openLog("err.txt", false)) {
        std::fprintf(f, "%s (%5d) :%s\n", source, line, message);
        std::fclose(f);
    }
    std::exit(1);
}

FILE* OpenFileOrDie(const char* path, const char* mode) {
    FILE* f = qel::fs::open(path, mode);
    if (!f) OutputFatalError("output", 206, "error opening file %s with '%s'", path, mode);
    return f;
}

// Copies raw bytes, so elements must be trivially copyable. On failure it returns null and
// oldArray stays allocated and owned by the caller; a newCount of 0 frees it.
void* ReallocArray(size_t oldCount, void* oldArray, size_t newCount, size_t elementSize) {
    if (newCount == 0) {
        std::free(oldArray);
        return nullptr;
    }
    // Dividing avoids a product that wraps and yields a block that is too small.
    if (elementSize != 0 && newCount > SIZE_MAX / elementSize) {
        OutputMessage("alloc", 50, "alloc.txt", "OUT OF MEMORY");
        return nullptr;
    }
    void* fresh = std::malloc(newCount * elementSize);
    if (!fresh) {
        OutputMessage("alloc", 50, "alloc.txt", "OUT OF MEMORY");
        return nullptr;
    }
    if (oldArray) {
        size_t keep = oldCount < newCount ? oldCount : newCount;
        std::memcpy(fresh, oldArray, keep * elementSize);
        std::free(oldArray);
    }
    return fresh;
}
