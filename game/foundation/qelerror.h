// Error reports and the debug topic files (stuff.txt, trace.txt, ...).
#pragma once

#include "game/foundation/installed.h"
#include "platform/base/win32types.h"

// The Debug switches that the reporters consult. The settings record's Debug
// part derives from this and installs itself (qel::Installed<DebugSwitches>) when the
// settings are loaded; until then every switch is off.
struct DebugSwitches {
    int error_on = 0;
    int stuffout_on = 0;
    int debugout_on = 0;
    int print_on = 0;
    int print_on_obj = 0;
    int print_on_ai_res = 0;
    int print_on_ai_build = 0;
    int trace_on = 0;
};


enum ErrorKind {
    ERR_OPEN = 0,
    ERR_CLOSE = 1,
    ERR_READ = 2,
    ERR_WRITE = 3,
    ERR_MEMORY = 4,
    ERR_VIDEOMODE = 5,
    ERR_HEADER6 = 6,
    ERR_HEADER7 = 7,
    ERR_DIRECTX = 8,
    ERR_MESSAGE = 9,
};

void FatalError(const char* source, int line, int kind, HRESULT hr, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void WarningMessage(const char* source, int line, int kind, HRESULT hr, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// Composes a report exactly as FatalError / WarningMessage write it.
// Exposed for tests and for the tools that show reports.
void ComposeErrorReport(char* out, size_t capacity, bool fatal, const char* source, int line, int kind,
                        HRESULT hr, const char* message);

void StuffOut(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void DebugOut(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PrintOut(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PrintObjects(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PrintDebris(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PrintDebrisNoHiding(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PrintAIRes(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PrintAIBuild(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PrintTriggers(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void TraceOut(const char* sourcePath, int line, int level);

// Forgets which topic files were written this run, so the next line of each
// starts a new file (a new run in tests).
void ResetTraceFiles();
// The next line of "airesprint.txt" (0) or "aibuildprint.txt" (1) starts
// the file anew, as if it had been deleted.
void RestartAIPrint(int which);
