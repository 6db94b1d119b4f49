/*
 * Reads lists of texts out of ini-style files in two ways. ppReadNumberedKeys goes through the
 * profile calls by path and refuses to run while a file is open; ppReadSection parses the open
 * file itself and needs one. Both build their result with newList, so one vFreeList releases
 * either kind, and pFindValue searches such a list for a key.
 */
#include "game/shell/config/profilefile.h"

#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A list of `count` empty texts and its null end.
char** newList(size_t count) {
    // The extra zeroed slot is the null end. Slots not yet filled are null too, so vFreeList can
    // release a half-built list when a later allocation fails.
    char** list = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    if (!list) return nullptr;
    for (size_t i = 0; i < count; ++i) {
        list[i] = static_cast<char*>(std::calloc(ProfileFile::kTextSize, 1));
        if (!list[i]) {
            ProfileFile::vFreeList(list);
            return nullptr;
        }
    }
    return list;
}

}  // namespace

ProfileFile::ProfileFile(const char* name, const char* mode, int absolute) {
    std::string full;
    if (absolute) {
        full = name ? name : "";
    } else {
        char folder[MAX_PATH] = {};
        GetCurrentDirectoryA(sizeof folder, folder);
        full = std::string(folder) + "\\" + (name && *name ? name : "UNKNOWN.INI");
    }
    // A path that does not fit is not cut into another file's name: it stays
    // empty and every read gives none.
    if (full.size() < sizeof path) qel::copyText(path, sizeof path, full.c_str());
    if (mode && path[0]) file = qel::fs::open(path, mode);
}

ProfileFile::~ProfileFile() { iClose(); }

int ProfileFile::iClose() {
    if (!file) return 0;
    const int result = std::fclose(file);
    // Clearing the pointer makes a second call, or the destructor after an explicit close, return
    // 0 without closing twice.
    file = nullptr;
    return result;
}

char** ProfileFile::ppReadNumberedKeys(const char* section) {
    if (file || !section || !path[0]) return nullptr;
    const auto keyName = [section](int i) { return std::string(section) + std::to_string(i); };
    // Count the keys present without a gap, probing each with a two-character
    // buffer (a missing key gives the empty default).
    int count = 0;
    for (;; ++count) {
        char probe[2];
        // One character of the value is enough to tell a filled key from a missing or empty one.
        if (GetPrivateProfileStringA(section, keyName(count).c_str(), "", probe, sizeof probe, path) == 0) break;
        // Reaching this with count 1024 means that key 1024 exists as well, which makes 1025 keys:
        // one too many.
        if (count == kMaxListTexts) return nullptr;
    }
    if (count == 0) return nullptr;
    char** list = newList(size_t(count));
    if (!list) return nullptr;
    for (int i = 0; i < count; ++i) {
        // A key that has become empty since the count stops the copy; the remaining entries stay
        // empty texts.
        if (GetPrivateProfileStringA(section, keyName(i).c_str(), "", list[i], kTextSize, path) == 0) break;
    }
    return list;
}

char** ProfileFile::ppReadSection(const char* section) {
    if (!file || !section) return nullptr;
    // The previous call left the position at the end of the file, so each call starts over from
    // the beginning.
    if (std::fseek(file, 0, SEEK_SET) != 0) return nullptr;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    if (text.empty()) return nullptr;

    // The header counts only at the start of a line.
    const std::string header = "[" + std::string(section) + "]";
    size_t at = 0;
    for (;;) {
        at = text.find(header, at);
        if (at == std::string::npos) return nullptr;
        if (at == 0 || text[at - 1] == '\n') break;
        // Stepping one character past a match inside a line lets the search go on to a later
        // header.
        ++at;
    }
    size_t pos = text.find('\n', at);
    if (pos == std::string::npos) return nullptr;
    ++pos;

    std::vector<std::string> lines;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();  // the last line is taken without a line feed
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line[0] == '[') break;  // the next block
        // A line holding just a carriage return is an empty line of a file with CR LF ends.
        if (line.empty() || line[0] == '\r' || isBlank(line[0])) continue;
        if (line.find('=') != std::string::npos) lines.push_back(line);
    }
    if (lines.empty() || int(lines.size()) > kMaxListTexts) return nullptr;
    char** list = newList(lines.size());
    if (!list) return nullptr;
    // Texts longer than 255 characters do not fit an entry.
    for (size_t i = 0; i < lines.size(); ++i) qel::copyText(list[i], kTextSize, lines[i].c_str());
    return list;
}

void ProfileFile::vFreeList(char** list) {
    if (!list) return;
    for (char** p = list; *p; ++p) std::free(*p);
    std::free(list);
}

const char* ProfileFile::pFindValue(const char* key, char** list) {
    if (!key || !list || !list[0]) return nullptr;
    const size_t n = std::strlen(key);
    for (char** p = list; *p; ++p) {
        if (std::strncmp(*p, key, n) != 0) continue;
        // The prefix match alone is not enough: "ENGINE1" also begins "ENGINE10=a", but there the
        // rest is "0=a", so the walk goes on.
        const char* rest = *p + n;
        while (isBlank(*rest)) ++rest;
        // The result points into the list and dies with it; blanks after '=' are kept.
        if (*rest == '=') return rest + 1;
    }
    return nullptr;
}
