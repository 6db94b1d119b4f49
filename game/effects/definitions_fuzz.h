// The body of the two definition files' fuzz targets: the input's first byte
// picks the reader (0 mod 3: the file's records, 1: its ".rce" list in the
// text form, 2: in the compact form), the rest is the file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/effects/definitionfiles_write.h"
#include "game/effects/definitionset.h"
#include "game/foundation/qelstream.h"
#include "platform/profile/profile.h"

namespace deffuzz {

inline std::string ScratchFile(const char* name) {
    // mkdtemp replaces the X characters in this array in place, so it has to be writable and
    // static. Should that fail, the files go straight into /tmp.
    static char folder[] = "/tmp/qel_definitions_fuzz_XXXXXX";
    static const bool made = mkdtemp(folder) != nullptr;
    static std::vector<std::string> files;
    const std::string path = std::string(made ? folder : "/tmp") + "/" + name;
    // Registered once, on the first call. The vector is constructed before the handler is
    // registered, so at exit the handler runs before the vector is destroyed. The files are
    // removed first because rmdir needs an empty folder.
    if (files.empty())
        std::atexit([] {
            for (const std::string& f : files) std::remove(f.c_str());
            rmdir(folder);
        });
    files.push_back(path);
    return path;
}

// Traps, which ends the process for the fuzzer to notice, when a plan breaks a promise: names stay
// within kDefinitionNameMax, the preset is set even for a placeholder, and a placeholder says what
// its problem is.
inline void CheckPlan(const DefinitionModelPlan& plan) {
    // A generated model may have no name (no NAMEOF_OBJ); a model file always has one.
    if (!plan.bPlaceholder && !plan.bGenerated && plan.sModel.empty()) __builtin_trap();
    if (plan.sModel.size() > kDefinitionNameMax) __builtin_trap();
    if (plan.sTexture.size() > kDefinitionNameMax || !plan.pcPreset) __builtin_trap();
    if (plan.bPlaceholder && plan.sProblem.empty()) __builtin_trap();
}

inline int Run(const uint8_t* data, size_t size, DefinitionSet& set, const std::string& file,
               DefinitionModelPlan (*plan)(int, const char*, float)) {
    if (size == 0) return 0;
    // The remainder picks the reader. In mode 0 the quotient also picks a section further down:
    // byte 6 gives mode 0 and quotient 2, which is section 0 when there are two sections.
    const int mode = data[0] % 3;
    const char* text = reinterpret_cast<const char*>(data + 1);
    if (mode == 0) {
        // The profile reader works from a path, so the input has to be on disk before any record
        // is read.
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(text, 1, size - 1, f);
        std::fclose(f);
        for (size_t section = 0; section < set.Sections().size(); ++section) {
            const DefinitionSection& s = set.Sections()[section];
            for (int number = 0; number < s.iRoom; ++number) {
                char record[kDefinitionRecordMax + 1];
                const std::string key = s.pcName + std::to_string(number);
                // An absent or empty record ends the section, the same stopping rule bLoadAll has.
                if (GetPrivateProfileStringA(s.pcName, key.c_str(), "", record, sizeof record, file.c_str()) == 0)
                    break;
                CheckPlan(plan(int(section), record, 1.0f));
            }
        }
        // The whole input as one record.
        const std::string record(text, size - 1);
        // Reaches the planner without the profile reader's length limit; c_str() still ends the
        // record at the first zero byte.
        CheckPlan(plan(int(data[0] / 3) % int(set.Sections().size()), record.c_str(), 2.0f));
        return 0;
    }
    cssStream s;
    s.bOpenBuffer(mode == 2 ? STREAM_COMPACT : 0, text, size - 1, STREAM_SEPARATORS);
    DefinitionUsage usage;
    // Refusing the input is a valid outcome; only a list that was accepted has to keep the rules
    // below.
    if (set.bReadUsage(s, usage, 1)) {
        if (usage.aSections.size() != set.Sections().size()) __builtin_trap();
        for (size_t i = 0; i < usage.aSections.size(); ++i) {
            const DefinitionUsage::Section& part = usage.aSections[i];
            // A table needs one slot for its closing null, so a length equal to iRoom is already
            // too much.
            if (part.iLength >= set.Sections()[i].iRoom || int(part.aiListed.size()) > part.iLength) __builtin_trap();
            // Listed numbers rise strictly and stay below the length, which bLoadListed and bSync
            // rely on when they walk them.
            for (size_t k = 0; k < part.aiListed.size(); ++k)
                if (part.aiListed[k] >= part.iLength || (k > 0 && part.aiListed[k] <= part.aiListed[k - 1]))
                    __builtin_trap();
        }
    }
    return 0;
}

// Each seed is a mode byte followed by the body, the layout Run takes apart.
inline void Seeds(std::vector<std::vector<uint8_t>>& seeds, const DefinitionFileText& file, DefinitionSet& set) {
    auto add = [&seeds](uint8_t mode, const std::string& body) {
        std::vector<uint8_t> seed{mode};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    };
    std::string text, why;
    if (bDefinitionFileText(file, text, why)) add(0, text);
    DefinitionUsage usage;
    for (size_t i = 0; i < set.Sections().size(); ++i) {
        DefinitionUsage::Section part;
        part.sLabel = set.Sections()[i].pcName;
        // Alternates tables of five entries, with 1 and 3 listed, with empty ones, so that both
        // shapes are seeded.
        part.iLength = i % 2 ? 0 : 5;
        if (part.iLength) part.aiListed = {1, 3};
        usage.aSections.push_back(part);
    }
    // The text form becomes mode 1 and the compact form mode 2, matching the remainders in Run.
    for (int compact = 0; compact < 2; ++compact) {
        cssStream s;
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        vWriteDefinitionUsage(s, "------------objects---------------", usage);
        add(uint8_t(1 + compact), std::string(s.pcGetData(), size_t(s.iGetLength())));
    }
    // The first list claims two records in a table of one, which bReadUsage refuses; the second
    // lists only entry 3 of a table of 40.
    add(1, "\"h\"\n\"s\" 2 1\n0\n1\n");
    add(1, "\"h\"\n\"s\" 1 40\n3\n");
}

}  // namespace deffuzz
