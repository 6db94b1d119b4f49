/*
 * Parses ini text into parallel lists of keys, names and values, and shares parsed files between
 * callers. bReadFile hands the file's text to vParseText, which stores each entry through
 * bSetValue; all lookups go through iFindKey and ignore case. OpenIniFile keeps one counted object
 * per path in OpenIniFileList, and each call must be matched by a CloseIniFile, the last of which
 * deletes the object.
 */
#include "game/foundation/IniFile.h"

#include "game/foundation/output.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

std::vector<CIniFile*> OpenIniFileList;

std::string trimmed(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    return std::string(begin, end);
}

}  // namespace

CIniFile::CIniFile() = default;

CIniFile::~CIniFile() { vReset(); }

void CIniFile::vSetPath(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qel::formatTextV(szPath, sizeof szPath, fmt, args);
    va_end(args);
}

// Does not clear the object first: values already there stay unless the file sets the same key and
// name.
bool CIniFile::bReadFile() {
    std::string text;
    bLoaded = qel::fs::readTextFile(szPath, text);
    if (!bLoaded) return false;
    vParseText(text.data(), text.size());
    return true;
}

void CIniFile::vParseText(const char* text, size_t size) {
    if (!text) return;
    std::string key;
    const char* end = text + size;
    for (const char* line = text; line < end;) {
        // Whole lines, however long.
        const char* stop = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!stop) stop = end;
        const char* next = stop < end ? stop + 1 : end;
        const char* last = stop;
        if (last > line && last[-1] == '\r') --last;
        if (last == line || line[0] == ';') {
            line = next;
            continue;
        }
        // Only the current key changes here. The key itself is made by its first value, so a
        // header with no entries leaves no trace.
        if (line[0] == '[' && last[-1] == ']' && last - line >= 2) {
            key = trimmed(line + 1, last - 1);
            line = next;
            continue;
        }
        // The search stops at the end of this line, and the first '=' splits it: "two = a=b" gives
        // the value "a=b".
        const char* eq = static_cast<const char*>(std::memchr(line, '=', size_t(last - line)));
        if (!eq) {
            OutputMessage("IniFile", 108, "err.txt", "Error in ini file");
            line = next;
            continue;
        }
        const std::string name = trimmed(line, eq);
        std::string value = trimmed(eq + 1, last);
        // The cut comes after the trimming, so "value ; note" keeps the blank and gives "value ".
        const size_t semicolon = value.find(';');
        if (semicolon != std::string::npos) value.erase(semicolon);
        bSetValue(key.c_str(), name.c_str(), value.c_str(), true);
        line = next;
    }
}

int CIniFile::iFindKey(const char* key) const {
    for (size_t i = 0; i < ppKeyNames.size(); ++i) {
        if (qel::stricmp(ppKeyNames[i].c_str(), key) == 0) return int(i);
    }
    return -1;
}

// The pointer leads into the object's own storage and is good only until values are added or the
// object is reset. pcError is written on failure only, so judge success by the pointer.
const std::string* CIniFile::pGetValue(const char* key, const char* name) {
    const int k = key ? iFindKey(key) : -1;
    if (k < 0) {
        pcError = kNoKey;
        return nullptr;
    }
    const IniKey& entry = aKeys[size_t(k)];
    for (size_t i = 0; name && i < entry.names.size(); ++i) {
        if (qel::stricmp(entry.names[i].c_str(), name) == 0) return &entry.values[i];
    }
    pcError = kNoValue;
    return nullptr;
}

int CIniFile::iGetValueI(const char* key, const char* name) {
    const std::string* value = pGetValue(key, name);
    return value ? qel::atoiText(value->c_str()) : 0;
}

// Replaces a value that exists whatever `create` says; `create` only decides whether a new name or
// key may be added.
bool CIniFile::bSetValue(const char* key, const char* name, const char* value, bool create) {
    if (!key || !name || !value) return false;
    const int k = iFindKey(key);
    if (k >= 0) {
        IniKey& entry = aKeys[size_t(k)];
        for (size_t i = 0; i < entry.names.size(); ++i) {
            if (qel::stricmp(entry.names[i].c_str(), name) == 0) {
                entry.values[i] = value;
                return true;
            }
        }
        if (!create) return false;
        entry.names.emplace_back(name);
        entry.values.emplace_back(value);
        return true;
    }
    if (!create) return false;
    IniKey entry;
    entry.names.emplace_back(name);
    entry.values.emplace_back(value);
    aKeys.push_back(std::move(entry));
    // Pushed together with aKeys, since iFindKey's index into ppKeyNames is used on aKeys.
    ppKeyNames.emplace_back(key);
    iKeyCount = int(ppKeyNames.size());
    return true;
}

void CIniFile::vReset() {
    aKeys.clear();
    ppKeyNames.clear();
    iKeyCount = 0;
}

int GetIniString(const char* key, const char* name, char* dest, size_t destSize, CIniFile* file) {
    if (!dest || destSize == 0) return 0;
    // Emptied first, so that the early returns below leave a valid text.
    dest[0] = '\0';
    if (!file) return 0;
    const std::string* value = file->pGetValue(key, name);
    if (!value) return 0;
    qel::copyText(dest, destSize, value->c_str());
    return int(std::strlen(dest));
}

CIniFile* OpenIniFile(const char* path) {
    if (!path) return nullptr;
    // Compares path texts, so two spellings of one file, such as "a.sfx" and "./a.sfx", give two
    // objects.
    for (CIniFile* file : OpenIniFileList) {
        if (qel::stricmp(file->szPath, path) == 0) {
            ++file->iRefCount;
            return file;
        }
    }
    CIniFile* file = new CIniFile;
    // The path is taken as it stands; it is never a format.
    qel::copyText(file->szPath, sizeof file->szPath, path);
    file->bReadFile();  // a missing file leaves the object empty
    OpenIniFileList.push_back(file);
    return file;
}

void CloseIniFile(CIniFile* file) {
    if (!file) return;
    auto it = std::find(OpenIniFileList.begin(), OpenIniFileList.end(), file);
    if (it == OpenIniFileList.end()) {
        OutputMessage("IniFile", 433, "err.txt", "Closing inifile %s when it is already closed", file->szPath);
        return;
    }
    if (--file->iRefCount > 0) return;
    // Off the list before it is deleted, so OpenIniFile cannot hand out a dead object.
    OpenIniFileList.erase(it);
    file->vReset();
    delete file;
}

int IniFile_iOpenCount() { return int(OpenIniFileList.size()); }
