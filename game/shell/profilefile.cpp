/*
 * Reads lists of texts from ini-style files in two ways. ppReadNumberedKeys parses the file at the
 * stored path by profile rules and works only while this object has no file open; ppReadSection
 * scans the open file for the raw lines of one block. Both return a null-ended array of fixed-size
 * texts, which the caller owns and gives back to vFreeList. pFindValue looks up a key in a list of
 * raw lines.
 */
#include "game/shell/profilefile.h"

#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Carriage returns go too, since the reader splits lines at the line feed only.
std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (isBlank(s[b]) || s[b] == '\r')) ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// A list of `count` empty texts and its null end.
char** newList(size_t count) {
    // The extra zeroed entry is the null end. It also lets vFreeList handle a half-built list,
    // because it stops at the first entry not yet allocated.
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

// The key/value pairs of one section of a profile-style file, as the private
// profile functions read them: section and key names without regard to case,
// the first section and the first key winning, names and values trimmed, one
// pair of enclosing quotes removed, ';' lines comments.
std::vector<std::pair<std::string, std::string>> readProfileSection(const char* path, const char* section) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string text;
    if (!path || !*path || !qel::fs::readTextFile(path, text)) return keys;
    bool inSection = false, seen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(pos, end - pos));
        // For a last line without a line feed this lands past the end of the text, which ends the
        // loop.
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (inSection) break;
            const size_t close = line.find(']');
            // The name starts at 1, so its length is close - 1: in "[Fleet]" the bracket is at 6
            // and the name has 5 characters. Without a closing bracket the rest of the line is the
            // name.
            const std::string name = trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = !seen && qel::iequals(name, section);
            seen = seen || inSection;
            continue;
        }
        if (!inSection) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = trimmed(line.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Trimming came first, so
        // blanks inside the quotes survive.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        keys.emplace_back(trimmed(line.substr(0, eq)), value);
    }
    return keys;
}

// The result points into keys and is valid only while that vector lives unchanged.
const std::string* findKey(const std::vector<std::pair<std::string, std::string>>& keys, const std::string& name) {
    for (const auto& [key, value] : keys) {
        if (qel::iequals(key, name)) return &value;
    }
    return nullptr;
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
    // Without a mode only the path is kept, which is the state ppReadNumberedKeys needs.
    if (mode && path[0]) file = qel::fs::open(path, mode);
}

ProfileFile::~ProfileFile() { iClose(); }

// Clearing the handle makes a second close harmless, so the destructor can follow an explicit
// call.
int ProfileFile::iClose() {
    if (!file) return 0;
    const int result = std::fclose(file);
    file = nullptr;
    return result;
}

char** ProfileFile::ppReadNumberedKeys(const char* section) {
    if (file || !section) return nullptr;
    const auto keys = readProfileSection(path, section);
    std::vector<const std::string*> values;
    for (int i = 0;; ++i) {
        // Section "Ship" asks for Ship0, Ship1 and so on. The first missing or empty value ends
        // the list, so Ship0, Ship1 and Ship3 give two texts.
        const std::string* value = findKey(keys, std::string(section) + std::to_string(i));
        if (!value || value->empty()) break;
        // Exactly kMaxListTexts values are accepted. One more makes the whole read fail instead of
        // returning a cut list.
        if (int(values.size()) == kMaxListTexts) return nullptr;
        values.push_back(value);
    }
    if (values.empty()) return nullptr;
    char** list = newList(values.size());
    if (!list) return nullptr;
    for (size_t i = 0; i < values.size(); ++i) qel::copyText(list[i], kTextSize, values[i]->c_str());
    return list;
}

char** ProfileFile::ppReadSection(const char* section) {
    if (!file || !section) return nullptr;
    // Rewinding lets several sections be read through the same open file, in any order.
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
        ++at;
    }
    size_t pos = text.find('\n', at);
    // A header on the last line with no line feed has no block after it.
    if (pos == std::string::npos) return nullptr;
    ++pos;

    std::vector<std::string> lines;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();  // the last line is taken without a line feed
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line[0] == '[') break;  // the next block
        if (line.empty() || line[0] == '\r' || isBlank(line[0])) continue;
        // The line is kept whole, with key, equals sign and any carriage return at its end.
        if (line.find('=') != std::string::npos) lines.push_back(line);
    }
    if (lines.empty() || int(lines.size()) > kMaxListTexts) return nullptr;
    char** list = newList(lines.size());
    if (!list) return nullptr;
    for (size_t i = 0; i < lines.size(); ++i) qel::copyText(list[i], kTextSize, lines[i].c_str());
    return list;
}

void ProfileFile::vFreeList(char** list) {
    if (!list) return;
    for (char** p = list; *p; ++p) std::free(*p);
    std::free(list);
}

// Matches with exact case and returns a pointer into the list, valid until the list is freed. Key
// "Hull" finds "Hull = 5" and gives " 5" with its blank, but passes over "HullMax=9" because an
// 'M' follows the key.
const char* ProfileFile::pFindValue(const char* key, char** list) {
    if (!key || !list || !list[0]) return nullptr;
    const size_t n = std::strlen(key);
    for (char** p = list; *p; ++p) {
        if (std::strncmp(*p, key, n) != 0) continue;
        const char* rest = *p + n;
        while (isBlank(*rest)) ++rest;
        if (*rest == '=') return rest + 1;
    }
    return nullptr;
}
