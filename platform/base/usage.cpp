/*
 * Answers a program's command line: the usage text on standard output, or a complaint on standard
 * error whose return value serves as the exit code.
 */
#include "platform/base/usage.h"

#include <cstdio>
#include <cstring>

namespace qel::usage {

bool isHelp(const char* arg) { return arg && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0); }

int printUsage(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
    return 0;
}

int wrongArgument(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", program, what.c_str(), program);
    return kWrongArgument;
}

int unknownArgument(const char* program, const char* arg) {
    // A null argument is shown as empty text.
    return wrongArgument(program, std::string("unknown argument ") + (arg ? arg : ""));
}

}  // namespace qel::usage
