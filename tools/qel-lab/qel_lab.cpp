// qel-lab: runs the simulation's scenarios headless.
//   qel-lab list
//   qel-lab run NAME [--ticks N] [--save-at K [--form text|compact]] [--digests] [--pools on|off]
// prints "tick N DIGEST" lines with --digests, then "digest DIGEST" and
// "result: pass" or "result: FAIL: <what was observed>", exiting 0 or 1.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/qel-lab/lab/lab.h"

namespace {

int iUsage() {
    std::fprintf(stderr,
                 "usage: qel-lab list\n"
                 "       qel-lab run NAME [--ticks N] [--save-at K [--form text|compact]] [--digests]"
                 " [--pools on|off]\n");
    return 2;
}

// A whole non-negative number, or -1.
int iNumber(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 100000000) return -1;
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return iUsage();
    const std::string verb = argv[1];
    if (verb == "list") {
        for (const LabScenarioInfo& i : LabScenarios())
            std::printf("%-10s %6d ticks  %s\n", i.pcName, i.iDefaultTicks, i.pcDescription);
        return 0;
    }
    if (verb != "run" || argc < 3) return iUsage();
    const LabScenarioInfo* info = pFindLabScenario(argv[2]);
    if (!info) {
        std::fprintf(stderr, "qel-lab: no scenario \"%s\" (qel-lab list names them)\n", argv[2]);
        return 2;
    }
    LabOptions options;
    for (int a = 3; a < argc; ++a) {
        const std::string opt = argv[a];
        const char* value = a + 1 < argc ? argv[a + 1] : nullptr;
        if (opt == "--digests") {
            options.bDigests = true;
        } else if (opt == "--ticks" && value && iNumber(value) >= 0) {
            options.iTicks = iNumber(value);
            ++a;
        } else if (opt == "--save-at" && value && iNumber(value) >= 0) {
            options.iSaveAt = iNumber(value);
            ++a;
        } else if (opt == "--form" && value && (!std::strcmp(value, "text") || !std::strcmp(value, "compact"))) {
            options.bCompact = std::strcmp(value, "compact") == 0;
            ++a;
        } else if (opt == "--pools" && value && (!std::strcmp(value, "on") || !std::strcmp(value, "off"))) {
            options.bPools = std::strcmp(value, "on") == 0;
            ++a;
        } else {
            std::fprintf(stderr, "qel-lab: bad option %s\n", opt.c_str());
            return iUsage();
        }
    }
    const int ticks = options.iTicks >= 0 ? options.iTicks : info->iDefaultTicks;
    if (options.iSaveAt > ticks) {
        std::fprintf(stderr, "qel-lab: --save-at %d is beyond the run's %d ticks\n", options.iSaveAt, ticks);
        return 2;
    }
    const LabResult r = RunLabScenario(*info, options);
    if (options.bDigests)
        for (size_t t = 0; t < r.digests.size(); ++t)
            std::printf("tick %zu %016" PRIx64 "\n", t + 1, r.digests[t]);
    std::printf("digest %016" PRIx64 "\n", r.uDigest);
    if (r.failure.empty()) {
        std::printf("result: pass\n");
        return 0;
    }
    std::printf("result: FAIL: %s\n", r.failure.c_str());
    return 1;
}
