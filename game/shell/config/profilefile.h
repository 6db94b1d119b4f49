// Reader of ini-style data files other than "QEL.INI": numbered key lists
// ("engine0", "engine1", ...) read by path, and the "name=value" lines of one
// section block read from an open file.
//
// Lists are arrays of texts of 256 characters ended by a null pointer, at most
// 1024 texts; they belong to the caller, who frees them with vFreeList.
#pragma once

#include <cstdio>

class ProfileFile {
public:
    static constexpr int kTextSize = 256;
    static constexpr int kMaxListTexts = 1024;

    // With `absolute` non-zero the name is the path; otherwise the path is the
    // current folder, a backslash and the name ("UNKNOWN.INI" without a name).
    // With a mode the file is opened at once (file stays null when that fails).
    explicit ProfileFile(const char* name = nullptr, const char* mode = nullptr, int absolute = 0);
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    char path[kTextSize] = {};
    FILE* file = nullptr;

    // Closes the open file; the close result, or 0 when none was open.
    int iClose();
    // The values of the keys "<section>0", "<section>1", ... of [section] in the
    // file at `path`, up to the first missing or empty key. Null while a file is
    // open, when key 0 is missing or empty, or beyond 1024 keys.
    char** ppReadNumberedKeys(const char* section);
    // The lines holding '=' of the block that the line "[section]" opens in the
    // open file, up to the next line starting with '['. Lines beginning with a
    // blank are not taken; a line's carriage return stays part of its text.
    char** ppReadSection(const char* section);
    static void vFreeList(char** list);
    // The text after '=' of the first line of the list whose key is exactly
    // `key` (the key followed by '=', or by blanks and '='); null when none.
    static const char* pFindValue(const char* key, char** list);
};
