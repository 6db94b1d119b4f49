// Files and folders. Windows paths from data and settings ("qeldata\models",
// "QelData\Models\ship.pod") are resolved on Linux by one resolver:
// backslashes become slashes and each component is matched case-insensitively
// against what exists on disk (an exact match wins). Every function below
// takes such paths.
#pragma once

#include "platform/base/win32types.h"

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// --- Win32-shaped facade ------------------------------------------------------
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    char cFileName[MAX_PATH];
};

BOOL CreateDirectoryA(const char* path, void* security);  // fails with ERROR_ALREADY_EXISTS
BOOL RemoveDirectoryA(const char* path);
BOOL DeleteFileA(const char* path);                       // a read-only file is refused
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
BOOL MoveFileA(const char* from, const char* to);
DWORD GetFileAttributesA(const char* path);
BOOL SetFileAttributesA(const char* path, DWORD attributes);  // READONLY or NORMAL
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);         // the POSIX path of the folder
BOOL SetCurrentDirectoryA(const char* path);
// Pattern "dir\\*.scn" style: '*' and '?' wildcards, case-insensitive.
// "." and ".." are listed as on Windows. Failure with nothing found sets
// ERROR_FILE_NOT_FOUND.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);  // ERROR_NO_MORE_FILES at the end
BOOL FindClose(HANDLE find);

namespace qel::fs {

// Resolves a Windows or POSIX path to the POSIX path to use on disk.
// Components that do not exist yet keep their spelling (so a file can be
// created); existing ones are matched case-insensitively.
std::string resolve(const std::string& path);

// fopen through the resolver. Modes as the C library ("rb", "wb", "a", "rt").
FILE* open(const std::string& path, const char* mode);

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool makeDirectories(const std::string& path);

// Reads a whole file; false when it cannot be opened or read, or when it is
// larger than maxBytes.
bool readFile(const std::string& path, std::vector<unsigned char>& out, size_t maxBytes = size_t(1) << 30);
bool readTextFile(const std::string& path, std::string& out, size_t maxBytes = size_t(1) << 30);

// The one safe way to write a file: the bytes go to a temporary file created
// exclusively (never through a link) in the target's own folder under a name
// no one else can predict, are flushed to disk, and the temporary is renamed
// over the target. A failure leaves the old file as it was and no temporary
// behind. An existing target's permission bits carry over.
//
// A writer holds a lock on its temporary while it writes; each write removes
// the unlocked temporaries of the same target that killed runs left behind
// (and the "<name>.tmp" of the writer's older fixed-name scheme).
bool writeFileAtomic(const std::string& path, const void* data, size_t size);
bool writeFileAtomic(const std::string& path, const std::string& text);

// Takes a file's bytes piece by piece, in order.
class FileSink {
public:
    // False when the piece could not be written (the write is then abandoned).
    virtual bool put(const void* data, size_t size) = 0;

protected:
    ~FileSink() = default;
};
// As above, for bytes made while they are written (a text converted on the
// way out) rather than held whole: `produce` gives them to the sink in order
// and returns false to abandon the write, which leaves the old file as it
// was. It may be called a second time (when the temporary was taken away
// mid-write) and must then give the same bytes.
bool writeFileAtomic(const std::string& path, const std::function<bool(FileSink&)>& produce);

// True for the names writeFileAtomic gives its temporaries
// (".<target>.qeltmp-XXXXXXXX").
bool isWriteTemporaryName(const std::string& name);

// A folder opened once for many safe writes of plain file names (archive
// extraction): the folder is resolved and listed once (and cleared of the
// temporaries killed writers left), so each write costs the same however many
// files the folder holds. Names match existing entries
// case-insensitively (the exact spelling first), as the resolver does.
class FolderWriter {
public:
    // durable: flush every file to disk before it replaces the old one.
    explicit FolderWriter(const std::string& folder, bool durable = true);
    ~FolderWriter();
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The spelling on disk of an entry matching `name` ignoring case, or "".
    std::string existingName(const std::string& name) const;
    // Safely writes the plain file name `name` (no folder part) in the folder;
    // an existing entry of another case is replaced under its own spelling.
    // A regular file there that holds exactly these bytes already is left as
    // it is (flushed when the writer is durable).
    bool write(const std::string& name, const void* data, size_t size);
    // Removes a file written by this writer.
    bool remove(const std::string& name);

private:
    int fd_ = -1;
    bool durable_ = true;
    std::unordered_map<std::string, std::vector<std::string>> index_;  // folded name -> spellings (sorted)
    void remember(const std::string& diskName);
};

// Exclusive advisory lock on the file `name` inside `folder`, held until
// released or until the process ends (the kernel drops it when the holder
// dies, so a crash never locks out the next run). The lock file is created
// for the running user; one that another user left behind and no live
// process holds is replaced. Never follows a link.
enum class LockResult {
    Taken,         // held now
    HeldByOther,   // a live process holds it
    Failed,        // cannot be taken for another reason (see `why`)
};
LockResult lockFileIn(const std::string& folder, const std::string& name, int& fdOut, std::string& why);

// True when `path` resolves to a location strictly inside `root` (not root
// itself); used before emptying or deleting anything a setting names.
bool isStrictlyInside(const std::string& root, const std::string& path);

// Names of the entries of a folder matching a wildcard pattern ("*.scn"),
// skipping "." and "..". Folders are included only when wanted.
std::vector<std::string> list(const std::string& folder, const std::string& pattern, bool includeFolders = false);

// Joins two path parts with a backslash, the game's own separator in data.
std::string join(const std::string& a, const std::string& b);

}  // namespace qel::fs
