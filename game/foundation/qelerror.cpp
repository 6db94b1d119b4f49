/*
 * Turns error reports and debug lines into bounded text and writes them to per-topic files. A
 * topic writer tests its switch, formats the line, then opens, writes and closes its file.
 * FatalError and WarningMessage meet in reportV, which composes the report and sends it to
 * StuffOut, with host shutdown calls around it when a fatal report finds error_on set. The writers
 * share s_Error, which remembers the files already started and keeps failing writers from calling
 * each other without end. DataWarning stands apart: it prints to stderr, once per data file name.
 */
#include "game/foundation/qelerror.h"
#include "game/foundation/datawarning.h"

#include "game/foundation/host.h"

#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// One topic file: its name and whether this run has written it yet (the
// first line of a run truncates the file, later lines append).
struct TopicFile {
    const char* name;
    bool written;
};

// The error module's state: the topic files and the report guard.
struct ErrorState {
    TopicFile stuff{"stuff.txt", false};
    TopicFile debug{"debug.txt", false};
    TopicFile print{"print.txt", false};
    TopicFile objects{"objects.txt", false};
    TopicFile debris{"debris.txt", false};
    TopicFile debrisNoHiding{"DebrisWithNoHiding.txt", false};
    TopicFile aiRes{"airesprint.txt", false};
    TopicFile aiBuild{"aibuildprint.txt", false};
    TopicFile triggers{"TriggersDebug.txt", false};
    TopicFile trace{"trace.txt", false};
    // Guards the StuffOut -> DebugOut -> FatalError chain: when neither file
    // can be opened, each writer reports once and the chain stops there.
    int reportDepth = 0;
};
ErrorState s_Error;

constexpr size_t kTextMax = 300;  // formats and reports hold at most 299 characters

FILE* openTopic(TopicFile& topic) {
    FILE* f = qel::fs::openLog(topic.name, !topic.written);
    // Set only after a successful open, so a failed first try still leaves the next one to start
    // the file afresh.
    if (f) topic.written = true;
    return f;
}

// Returns false when the file could not be opened.
bool writeTopicLine(TopicFile& topic, const char* text) {
    FILE* f = openTopic(topic);
    if (!f) return false;
    std::fputs(text, f);
    std::fputc('\n', f);
    // Closing after each line hands it to the system at once, so earlier lines remain if the
    // process ends abruptly.
    std::fclose(f);
    return true;
}

void topicV(TopicFile& topic, int switchValue, const char* fmt, va_list args) {
    if (!switchValue) return;
    char line[kTextMax];
    qel::formatTextV(line, sizeof line, fmt, args);
    // A failed write is reported only at depth 0. If debug.txt cannot be opened, FatalError runs
    // at depth 1 and tries stuff.txt; if that fails too, StuffOut sees the depth and stops.
    if (!writeTopicLine(topic, line) && s_Error.reportDepth == 0) {
        ++s_Error.reportDepth;
        FatalError("qelerror", 110, ERR_OPEN, 0, "%s", "");
        --s_Error.reportDepth;
    }
}

const char* kindText(int kind) {
    switch (kind) {
    case ERR_OPEN: return "Can't open file";
    case ERR_CLOSE: return "Can't close file";
    case ERR_READ: return "Can't read file";
    case ERR_WRITE: return "Can't write to file";
    case ERR_MEMORY: return "Not enough memory";
    case ERR_VIDEOMODE: return "Unable to set video mode";
    // ERR_HEADER6 and ERR_HEADER7 end up here, and their reports consist of the header alone.
    // ERR_DIRECTX and ERR_MESSAGE are handled before this function is asked.
    default: return nullptr;
    }
}

// Needs a terminated string in out. A full buffer is left as it is: with capacity 300 and 299
// characters used, only the terminator's place remains.
void appendText(char* out, size_t capacity, const char* text) {
    size_t used = std::strlen(out);
    if (used + 1 >= capacity) return;
    qel::copyText(out + used, capacity - used, text);
}

}  // namespace


void ComposeErrorReport(char* out, size_t capacity, bool fatal, const char* source, int line, int kind,
                        HRESULT hr, const char* message) {
    // With no capacity there is no room even for the terminator.
    if (capacity == 0) return;
    qel::formatText(out, capacity, fatal ? "[%s][%d] FATAL ERROR:\n\n" : "[%s][%d] WARNING!:\n\n",
                    source ? source : "", line);
    if (!message) message = "";
    if (kind == ERR_DIRECTX) {
        char dx[kTextMax];
        const char* text = foundationHost().pDXErrorText(hr);
        if (!text) {
            // For example, hr 0x88760042 without a host text gives "Unknown error value:88760042".
            // The dx buffer is declared outside this block because text still points to it when it
            // is appended.
            qel::formatText(dx, sizeof dx, "Unknown error value:%08x", static_cast<unsigned>(hr));
            text = dx;
        }
        appendText(out, capacity, text);
        appendText(out, capacity, "\n");
        appendText(out, capacity, message);
    } else if (kind == ERR_MESSAGE) {
        appendText(out, capacity, message);
    } else if (const char* k = kindText(kind)) {
        appendText(out, capacity, k);
        if (*message) {
            appendText(out, capacity, ": ");
            appendText(out, capacity, message);
        } else {
            appendText(out, capacity, "!");
        }
    }
}

static void reportV(bool fatal, const char* source, int line, int kind, HRESULT hr, const char* fmt, va_list args) {
    char message[kTextMax];
    qel::formatTextV(message, sizeof message, fmt ? fmt : "", args);
    char report[kTextMax];
    ComposeErrorReport(report, sizeof report, fatal, source, line, kind, hr, message);
    // With error_on off, a fatal report is only logged and FatalError returns, so its callers must
    // be ready to carry on.
    if (!fatal || !qel::Installed<DebugSwitches>::get().error_on) {
        // The finished report goes through "%s" because its text may itself contain percent signs.
        StuffOut("%s", report);
        return;
    }
    // The host gets the same report twice, first with true before it is logged and then with false
    // afterwards. If the first call does not return, the report never reaches stuff.txt.
    foundationHost().vFatalShutdown(report, true);
    StuffOut("%s", report);
    foundationHost().vFatalShutdown(report, false);
}

void FatalError(const char* source, int line, int kind, HRESULT hr, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    reportV(true, source, line, kind, hr, fmt, args);
    va_end(args);
}

void WarningMessage(const char* source, int line, int kind, HRESULT hr, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    reportV(false, source, line, kind, hr, fmt, args);
    va_end(args);
}

namespace {
// The lower-cased names that DataWarning has already reported. Being a local static, the set is
// built on first use, so a warning during static initialisation finds it ready.
std::set<std::string>& namedDataFiles() {
    static std::set<std::string> files;
    return files;
}
}  // namespace

std::string sShownText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test below 0x20.
        // As unsigned values they are copied unchanged, which keeps UTF-8 text intact, while a
        // line feed becomes \x0a.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            shown += esc;
        } else {
            shown += ch;
        }
    }
    return shown;
}

// The file name serves only as the key for repeats and is not printed, so the format must name the
// file if the reader is to see it.
void DataWarning(const char* file, const char* fmt, ...) {
    std::string key = file ? file : "";
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only ASCII letters are folded, so "A.TXT" and "a.txt" count as one file. A null name shares
    // the key of an empty one.
    if (!namedDataFiles().insert(key).second) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    qel::formatTextV(text, sizeof text, fmt, args);
    va_end(args);
    const std::string shown = sShownText(text);
    std::fprintf(stderr, "qel: %s\n", shown.c_str());
    std::fflush(stderr);
    // Written directly and not through StuffOut, which would cut the text to 299 characters and
    // report a failed open.
    if (qel::Installed<DebugSwitches>::get().stuffout_on) writeTopicLine(s_Error.stuff, shown.c_str());
}

// After this, a file that has already been named can warn once more.
void vClearDataWarnings() { namedDataFiles().clear(); }

int iDataWarningCount() { return static_cast<int>(namedDataFiles().size()); }

void StuffOut(const char* fmt, ...) {
    if (!qel::Installed<DebugSwitches>::get().stuffout_on) return;
    char line[kTextMax];
    va_list args;
    va_start(args, fmt);
    qel::formatTextV(line, sizeof line, fmt, args);
    va_end(args);
    // The fallback runs at depth 1, so if debug.txt fails as well, topicV does not go on to
    // FatalError.
    if (!writeTopicLine(s_Error.stuff, line) && s_Error.reportDepth == 0) {
        ++s_Error.reportDepth;
        DebugOut("There was a fatal error");
        --s_Error.reportDepth;
    }
}

// The switch is read at each call, so a changed setting takes effect with the next line.
#define QEL_TOPIC_WRITER(fn, topic, field)       \
    void fn(const char* fmt, ...) {              \
        va_list args;                            \
        va_start(args, fmt);                     \
        topicV(topic, qel::Installed<DebugSwitches>::get().field, fmt, args); \
        va_end(args);                            \
    }

QEL_TOPIC_WRITER(DebugOut, s_Error.debug, debugout_on)
QEL_TOPIC_WRITER(PrintOut, s_Error.print, print_on)
QEL_TOPIC_WRITER(PrintObjects, s_Error.objects, print_on_obj)
QEL_TOPIC_WRITER(PrintDebris, s_Error.debris, print_on_obj)
QEL_TOPIC_WRITER(PrintDebrisNoHiding, s_Error.debrisNoHiding, print_on_obj)
QEL_TOPIC_WRITER(PrintAIRes, s_Error.aiRes, print_on_ai_res)
QEL_TOPIC_WRITER(PrintAIBuild, s_Error.aiBuild, print_on_ai_build)
#undef QEL_TOPIC_WRITER

// The caller of PrintTriggers tests its own switch.
void PrintTriggers(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    topicV(s_Error.triggers, 1, fmt, args);
    va_end(args);
}

// Any value other than 0 selects aibuildprint.txt. The old contents stay until the next line is
// written.
void RestartAIPrint(int which) { (which == 0 ? s_Error.aiRes : s_Error.aiBuild).written = false; }

void TraceOut(const char* sourcePath, int line, int level) {
    int on = qel::Installed<DebugSwitches>::get().trace_on;
    // Levels are matched exactly, not as a threshold: with trace_on 3, level 3 is written and
    // level 2 is not. The value 10 lets all levels through.
    if (on != level && on != 10) return;
    const char* path = sourcePath ? sourcePath : "";
    // The last backslash stays in the output: "c:\src\game\world.cpp" at 40 becomes "\world.cpp
    // [40]". A path without backslashes is written whole.
    const char* slash = std::strrchr(path, '\\');
    char text[kTextMax];
    qel::formatText(text, sizeof text, "%s [%d]", slash ? slash : path, line);
    if (!writeTopicLine(s_Error.trace, text) && s_Error.reportDepth == 0) {
        ++s_Error.reportDepth;
        FatalError("qelerror", 73, ERR_OPEN, 0, "%s", "");
        --s_Error.reportDepth;
    }
}

void ResetTraceFiles() {
    // A topic file added to ErrorState must be listed here too, or it would go on appending after
    // a reset.
    for (TopicFile* t : {&s_Error.stuff, &s_Error.debug, &s_Error.print, &s_Error.objects, &s_Error.debris, &s_Error.debrisNoHiding, &s_Error.aiRes,
                         &s_Error.aiBuild, &s_Error.triggers, &s_Error.trace})
        t->written = false;
}
