// Private-profile files ("QEL.INI" and the other ini-style files the game
// reads through the Win32 profile calls), with the Win32 argument order and
// results, over our own reader and writer.
//
// Reading:
// - section and key names match case-insensitively; the first matching
//   section and the first matching key in it win;
// - blanks around names and values are cut, and one pair of enclosing quotes
//   ('...' or "...") is removed from a value;
// - lines whose first non-blank character is ';' are comments;
// - a missing file, section or key gives the default text (its trailing
//   blanks cut; none counts as "");
// - results are cut to the buffer size - 1 and always zero-terminated; the
//   return value is the number of characters copied, without the zero.
// Writing:
// - one key line is rewritten in place (keeping its line ending); a missing
//   key is added after the last key of its section, a missing section at the
//   end of the file, a missing file is created;
// - every other byte of the file (comments, other sections, hand-added keys,
//   blank lines, CR LF or LF endings) stays as it was;
// - a null key deletes the whole section, a null value deletes the key;
// - the file is written to a temporary name and renamed into place.
// File names go through the platform/fs resolver (backslashes, any case);
// a name without a folder is taken in the current folder.
#pragma once

#include "platform/base/win32types.h"

// Section null: the names of every section; key null: the names of every key
// of the section. Lists are zero-separated and end with two zeros; when the
// buffer is too small the list is cut and size - 2 is returned.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                               LPCSTR fileName);

// The value read as a decimal integer (sign and leading digits; text without
// digits gives 0); the default when the key is missing or empty.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);

// FALSE when the file cannot be read or written, or when a name or value
// would break the file's structure (a line break, a key holding '=', a
// section name holding ']'): ERROR_INVALID_PARAMETER.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// Every "key=value" line of a section (names and values trimmed), zero-
// separated with two zeros at the end; comments are left out.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName);

// Many writes to one file as one change: while a batch for a file lives, the
// writes to that file (WritePrivateProfileStringA from this thread) are only
// collected; commit() applies them all, in order, in one pass over the file
// and writes it once, atomically (a kill leaves the old file or the new one,
// never some keys saved). Reads meanwhile see the file as it is on disk.
// A batch not committed writes nothing.
class ProfileWriteBatch {
public:
    explicit ProfileWriteBatch(LPCSTR fileName);
    ~ProfileWriteBatch();
    ProfileWriteBatch(const ProfileWriteBatch&) = delete;
    ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;
    // FALSE when the file cannot be read or written (ERROR_INVALID_DATA,
    // ERROR_ACCESS_DENIED); TRUE when nothing was collected.
    BOOL commit();

    struct Edit;   // one collected write
    struct State;  // the file and its collected writes

private:
    State* state_;
};

