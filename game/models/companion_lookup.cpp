// The companion look-ups kept for the length of one instance's construction.
#include "game/foundation/IniFile.h"
#include "game/models/sfx.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

namespace {
thread_local CompanionLookupScope* s_pActive = nullptr;

// A step that writes a companion must read back what is on disk afterwards,
// so nothing is kept open then.
bool bWritesCompanions() {
    const auto& o = g_Settings.Object;
    return o.flag_write_obj_file || o.flag_write_pod_file;
}
}  // namespace

CompanionLookupScope::CompanionLookupScope() {
    if (!s_pActive) {
        s_pActive = this;
        bActive = true;
    }
}

CompanionLookupScope::~CompanionLookupScope() {
    if (!bActive) return;
    s_pActive = nullptr;
    for (auto& [path, file] : held) CloseIniFile(file);
}

std::string CompanionLookupScope::sResolve(const std::string& path) {
    if (!s_pActive) return qel::fs::resolve(path);
    for (const auto& [asked, found] : s_pActive->looked)
        if (asked == path) return found;
    s_pActive->looked.emplace_back(path, qel::fs::resolve(path));
    return s_pActive->looked.back().second;
}

CIniFile* CompanionLookupScope::pOpenIni(const std::string& path) {
    if (!s_pActive || bWritesCompanions()) return OpenIniFile(sResolve(path).c_str());
    // The resolved path always equals the asked one but for case, and the
    // shared list compares paths without case: the held file is the one
    // OpenIniFile would give.
    for (const auto& [asked, file] : s_pActive->held)
        if (qel::stricmp(asked.c_str(), path.c_str()) == 0) return OpenIniFile(file->szPath);
    CIniFile* file = OpenIniFile(sResolve(path).c_str());
    if (file) s_pActive->held.emplace_back(path, OpenIniFile(file->szPath));
    return file;
}
