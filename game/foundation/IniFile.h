// Small ini-style files read into memory: model companion files (".sfx"),
// shared by path through OpenIniFile / CloseIniFile, and the player colours
// "NetColors.ini". A section is called a key here, an entry's left side a name.
//
// Format: ';' in the first column starts a comment; "[ key ]" starts a key;
// "name = value" stores a value (name and value trimmed, the value then cut at
// its first ';'); any other non-empty line goes to "err.txt" and is skipped.
// Entries before the first key header belong to the key "".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct IniKey {
    std::vector<std::string> values;
    std::vector<std::string> names;  // names[i] belongs to values[i]
};

class CIniFile {
public:
    CIniFile();
    virtual ~CIniFile();

    int iRefCount = 1;
    char szPath[1024] = {};
    std::vector<IniKey> aKeys;
    int iKeyCount = 0;
    std::vector<std::string> ppKeyNames;  // parallel to aKeys
    const char* pcError = "";
    // True once bReadFile has read the file (false for one missing, not a
    // file, or unreadable).
    bool bLoaded = false;

    // Sets the path from a printf-style format (cut to 1023 characters).
    void vSetPath(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Reads the file at szPath into the object; false when it cannot be read.
    bool bReadFile();
    // Parses ini text (what bReadFile does with the file's contents).
    void vParseText(const char* text, size_t size);
    // The value as a decimal integer; 0 when the key or the name is missing.
    int iGetValueI(const char* key, const char* name);
    // The value text, or null (with pcError set) when the key or name is missing.
    const std::string* pGetValue(const char* key, const char* name);
    bool bSetValue(const char* key, const char* name, const char* value, bool create);
    void vReset();

    static constexpr const char* kNoKey = "Unable to locate specified key.";
    static constexpr const char* kNoValue = "Unable to locate specified value.";

private:
    int iFindKey(const char* key) const;
};

// Copies the value into dest (at most destSize - 1 characters and a zero) and
// returns the number of characters copied; a missing key or name copies an empty
// text and returns 0.
int GetIniString(const char* key, const char* name, char* dest, size_t destSize, CIniFile* file);

// Shared files: the same path (compared without regard to case) gives the same
// object with its count raised. The path is used as it stands.
CIniFile* OpenIniFile(const char* path);
void CloseIniFile(CIniFile* file);
// Number of files in the shared list.
int IniFile_iOpenCount();
