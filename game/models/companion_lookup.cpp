// The companion look-ups kept for the length of one instance's construction.
#include "game/models/sfx.h"
#include "platform/fs/fs.h"

namespace {
thread_local CompanionLookupScope* s_pActive = nullptr;
}

CompanionLookupScope::CompanionLookupScope() {
    if (!s_pActive) {
        s_pActive = this;
        bActive = true;
    }
}

CompanionLookupScope::~CompanionLookupScope() {
    if (bActive) s_pActive = nullptr;
}

std::string CompanionLookupScope::sResolve(const std::string& path) {
    if (!s_pActive) return qel::fs::resolve(path);
    for (const auto& [asked, found] : s_pActive->looked)
        if (asked == path) return found;
    s_pActive->looked.emplace_back(path, qel::fs::resolve(path));
    return s_pActive->looked.back().second;
}
