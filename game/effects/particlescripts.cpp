// The particle script list file and the 256-slot table of its records.
#include "game/effects/particlescripts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/foundation/datawarning.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"

// Turns a list file into a table of parsed scripts, where a line's position decides its slot.
// ParticleScripts_iLoadList empties the table, checks the file as a whole, then cuts it into lines
// and passes each usable name to RegisterParticleScript, which owns the parse and the slot. A bad
// line costs only its own slot, while a bad file leaves the table empty. The table owns its
// records, so pointers taken from it die with the next load or free.
ParticleScriptRecord* ParticleScriptTable[kParticleScriptSlots];

namespace {

std::vector<std::string> s_problems;

// Declared apart from its body to carry the format attribute, which lets the compiler check the
// arguments against the format.
void vScriptProblem(const char* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void vScriptProblem(const char* file, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    s_problems.emplace_back(text);
    // The finished text goes through "%s" so that a percent sign in a file name is not read as a
    // format.
    DataWarning(file, "%s", text);
}

const char* pcScriptDataFolder() { return g_Settings.data_directory[0] ? g_Settings.data_directory : "qeldata"; }

// A script name stays inside the working or the data folder.
bool bNameStaysInside(const std::string& name) {
    // A leading slash or backslash would make the path absolute. Below, ".." is refused anywhere,
    // even in "a..b.txt", and a colon rules out drive letters; a subfolder such as "fx/a.txt"
    // passes.
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    return name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool bScriptSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

// The reference is to the live list, which the next load clears.
const std::vector<std::string>& ParticleScripts_Problems() { return s_problems; }

bool bParticleScriptListName(const std::string& line, std::string& name) {
    name.clear();
    // A space wins over an earlier tab: "a\tb c" gives "c", not "b c".
    size_t at = line.find(' ');
    if (at == std::string::npos) at = line.find('\t');
    if (at == std::string::npos) return false;
    ++at;
    while (at < line.size() && bScriptSpace(line[at])) ++at;
    name = line.substr(at);
    return !name.empty();
}

ParticleScriptRecord* RegisterParticleScript(int slot, const char* name) {
    if (slot < 0 || slot >= kParticleScriptSlots) return nullptr;
    // The old record goes before the name is checked, so a refused name also empties the slot. The
    // name must therefore not point into that record.
    delete ParticleScriptTable[slot];
    ParticleScriptTable[slot] = nullptr;
    if (!name || !*name || std::strlen(name) > size_t(kParticleScriptNameMax) || !bNameStaysInside(name))
        return nullptr;
    auto* record = new ParticleScriptRecord;
    if (!ParseParticleScript(name, *record)) {
        delete record;
        return nullptr;
    }
    // At most 31 characters pass the check above, so the name and its terminator fit the 32 bytes
    // uncut.
    std::snprintf(record->acFileName, sizeof record->acFileName, "%s", name);
    ParticleScriptTable[slot] = record;
    return record;
}

void FreeParticleScripts() {
    for (ParticleScriptRecord*& record : ParticleScriptTable) {
        delete record;
        record = nullptr;
    }
}

int ParticleScripts_iLoadList(const char* path) {
    FreeParticleScripts();
    s_problems.clear();
    std::vector<unsigned char> bytes;
    // A list that does not exist is no problem: the table stays empty and nothing is reported.
    if (!path || !qel::fs::exists(path)) return 0;
    if (qel::fs::isDirectory(path) || !qel::fs::readFile(path, bytes, kParticleScriptListMax)) {
        vScriptProblem(path, "%s: refused: it cannot be read or is larger than %zu KB", path, kParticleScriptListMax / 1024);
        return 0;
    }
    // Names are later passed on as C strings, which a zero byte would cut short.
    if (std::find(bytes.begin(), bytes.end(), static_cast<unsigned char>(0)) != bytes.end()) {
        const auto zero = std::find(bytes.begin(), bytes.end(), static_cast<unsigned char>(0));
        vScriptProblem(path, "%s line %d: refused: the file holds a zero byte (it is damaged)", path,
                 1 + int(std::count(bytes.begin(), zero, static_cast<unsigned char>('\n'))));
        return 0;
    }
    int filled = 0;
    int slot = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        // Blank and refused lines use up a slot too, so line number and slot stay one apart.
        const int lineNumber = slot + 1;
        // The line with its break, which is dropped below; a last line
        // without one keeps every character of its name.
        const bool broken = end < bytes.size();
        std::string line(reinterpret_cast<const char*>(&bytes[start]), end - start + (broken ? 1 : 0));
        start = end + 1;
        if (slot >= kParticleScriptSlots) {
            vScriptProblem(path, "%s line %d: the list holds more than %d scripts: the rest are not read", path, lineNumber,
                     kParticleScriptSlots);
            break;
        }
        const int thisSlot = slot++;
        // The break still counts here: a line ending in a line feed may hold 254 characters before
        // it.
        if (line.size() > size_t(kParticleScriptLineMax)) {
            vScriptProblem(path, "%s line %d: the line is longer than %d characters: slot %d stays empty", path, lineNumber,
                     kParticleScriptLineMax, thisSlot);
            continue;
        }
        if (broken) line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string name;
        if (!bParticleScriptListName(line, name)) {
            // An empty line leaves its slot empty without a report.
            if (!line.empty())
                vScriptProblem(path, "%s line %d: the line names no script file: slot %d stays empty", path, lineNumber,
                         thisSlot);
            continue;
        }
        // RegisterParticleScript makes the same checks; making them here first gives the report
        // its exact reason.
        if (name.size() > size_t(kParticleScriptNameMax) || !bNameStaysInside(name)) {
            vScriptProblem(path, "%s line %d: the script file name \"%s\" is refused (longer than %d characters or "
                           "outside its folder): slot %d stays empty",
                     path, lineNumber, sShownText(name).c_str(), kParticleScriptNameMax, thisSlot);
            continue;
        }
        if (RegisterParticleScript(thisSlot, name.c_str()))
            ++filled;
        else
            vScriptProblem(path, "%s line %d: the script file \"%s\" is missing or does not parse: slot %d stays empty", path, lineNumber,
                     sShownText(name).c_str(), thisSlot);
    }
    return filled;
}

void LoadParticleScripts() {
    const std::string path = std::string(pcScriptDataFolder()) + "\\scripts.txt";
    ParticleScripts_iLoadList(path.c_str());
}
