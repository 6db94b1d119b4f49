/*
 * Turns Windows-style paths into the spelling found on a case-sensitive disk and builds opens,
 * whole-file reads, listings and Win32-shaped calls on that. A path goes through resolve, which
 * asks findEntryNoCase for each component, and the resulting string goes to the system call. Opens
 * examine the descriptor rather than the name, so the file that was checked is the file that is
 * used. The Win32-shaped calls report failures through SetLastError, often translated from errno,
 * which must be read before another call changes it. A search is a snapshot in a FindState, owned
 * by the caller as a HANDLE until FindClose.
 */
#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"

#include "platform/base/strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Empty pieces are dropped, so leading, doubled and trailing separators vanish: "\a//b\" gives
// {"a", "b"}. That also loses whether the path was absolute, which resolve reads from the raw
// string.
std::vector<std::string> splitComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Follows links, so a link whose target is gone counts as absent.
bool statPath(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

// Finds `name` inside `dir` ignoring case; exact spelling wins, then the first
// match in sorted order so the choice is the same on every machine.
bool findEntryNoCase(const std::string& dir, const std::string& name, std::string& found) {
    // An empty `dir` stands for the current folder, and "/" must not gain a second slash.
    std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    struct stat st;
    // The lstat lets a dangling link count as an existing entry, so its exact spelling still wins
    // over a folded match.
    if (statPath(probe, st) || ::lstat(probe.c_str(), &st) == 0) {
        found = name;
        return true;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    // A folder that cannot be read gives no match, and resolve then keeps the caller's spelling.
    if (!d) return false;
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(d)) {
        if (qel::stricmp(e->d_name, name.c_str()) == 0) matches.emplace_back(e->d_name);
    }
    ::closedir(d);
    if (matches.empty()) return false;
    // The order is by byte, so capitals win: of "Ship.pod" and "SHIP.pod" the second is taken,
    // since 'H' sorts before 'h'.
    found = *std::min_element(matches.begin(), matches.end());
    return true;
}

// Only the latest '*' is remembered. On a mismatch it swallows one more character and matching
// restarts just after it. With "*.scn" against "a.b.scn" the first '.' matches, 's' fails against
// 'b', and the star grows until it covers "a.b" and the rest fits.
bool wildcardMatch(const char* pat, const char* str) {
    // Iterative '*' / '?' matcher, case-insensitive.
    const char* starPat = nullptr;
    const char* starStr = nullptr;
    // Folds ASCII letters only, whatever the locale; other bytes must be equal.
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    while (*str) {
        if (*pat == '*') {
            starPat = pat++;
            starStr = str;
        } else if (*pat == '?' || (*pat && fold(*pat) == fold(*str))) {
            ++pat;
            ++str;
        } else if (starPat) {
            pat = starPat + 1;
            str = ++starStr;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    // Trailing stars may match nothing, but any other pattern character left over means the name
    // was too short.
    return *pat == 0;
}

bool patternMatches(const std::string& pattern, const std::string& name) {
    // "*.*" has to match names without a dot as well, as on Windows; wildcardMatch would insist on
    // the dot.
    if (pattern == "*.*" || pattern == "*") return true;
    return wildcardMatch(pattern.c_str(), name.c_str());
}

// The whole result of one search, collected up front, so changes to the folder during the search
// do not show. `next` is the index of the entry FindNextFileA hands out next.
struct FindState {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

// The owner's write bit alone decides READONLY: mode 0444 has it, 0644 does not. NORMAL is used
// only when no other attribute applies, so a writable folder gives plain DIRECTORY.
DWORD attributesOf(const struct stat& st) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    return a;
}

void fillFindData(WIN32_FIND_DATAA& fd, const std::string& name, const struct stat& st) {
    std::memset(&fd, 0, sizeof fd);
    fd.dwFileAttributes = attributesOf(st);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // The 64-bit size is split into halves: 5 GiB (0x140000000) becomes low 0x40000000 and high 1.
    fd.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    // 100-ns intervals since 1601.
    uint64_t ft = (static_cast<uint64_t>(st.st_mtime) + 11644473600ull) * 10000000ull;
    // The constant added above is the number of seconds from 1601 to 1970, so a file stamped at
    // the Unix epoch gets 116444736000000000. Fractions of a second are dropped.
    fd.ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(ft & 0xFFFFFFFFu);
    fd.ftLastWriteTime.dwHighDateTime = static_cast<DWORD>(ft >> 32);
    qel::copyText(fd.cFileName, sizeof fd.cFileName, name.c_str());
}

// Codes not listed fall to ERROR_ACCESS_DENIED, for instance ENOTEMPTY from removing a folder that
// still has entries.
void setErrorFromErrno() {
    switch (errno) {
    case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
    case EACCES:
    case EPERM: SetLastError(ERROR_ACCESS_DENIED); break;
    case ENOMEM: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
    default: SetLastError(ERROR_ACCESS_DENIED); break;
    }
}

}  // namespace

namespace qel::fs {

// `cur` holds the part already translated, so each lookup happens in the real folder:
// "qeldata\models\new.pod" grows as "QelData", "QelData/Models", "QelData/Models/new.pod". An
// empty path stays empty, and system calls given it fail with ENOENT.
std::string resolve(const std::string& path) {
    if (path.empty()) return path;
    // One leading separator means the root, but two leading backslashes leave the result relative.
    bool absolute = path[0] == '/' || (path[0] == '\\' && !(path.size() > 1 && path[1] == '\\'));
    std::vector<std::string> parts = splitComponents(path);
    std::string cur = absolute ? "/" : "";
    bool missing = false;  // once a component is missing, the rest keeps its spelling
    for (const auto& part : parts) {
        std::string use = part;
        // "." and ".." are copied through and not collapsed, because ".." after a link to a folder
        // leads to the parent of the link's target.
        if (!missing && part != "." && part != "..") {
            std::string found;
            if (findEntryNoCase(cur, part, found))
                use = found;
            else
                missing = true;
        }
        if (cur.empty())
            cur = use;
        else if (cur == "/")
            cur += use;
        else
            cur += "/" + use;
    }
    // Reached when a path has no components and is not absolute, such as two backslashes alone.
    if (cur.empty()) cur = ".";
    return cur;
}

// The order matters: open without truncating, check the type, clear O_NONBLOCK, then empty the
// file and wrap it in a stream. A null mode reads as "rb". The caller closes the stream with
// fclose.
FILE* open(const std::string& path, const char* mode) {
    std::string m(mode ? mode : "rb");
    // The 't' of Windows modes is no standard C mode letter, so "rt" becomes "r"; line endings are
    // not translated.
    m.erase(std::remove(m.begin(), m.end(), 't'), m.end());
    const bool plus = m.find('+') != std::string::npos;
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (m.empty() ? 'r' : m[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    // O_NOFOLLOW makes a link in the last component fail the open. Reading modes lack it and do
    // follow links.
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | O_NOFOLLOW; break;
    default: errno = EINVAL; return nullptr;
    }
    // Non-blocking only for the open itself: a pipe must not hold us here.
    const int fd = ::open(resolve(path).c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    // A folder opened for reading gets this far too, and is turned away here along with pipes and
    // devices.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may itself change errno.
        errno = EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Takes the place of O_TRUNC, so nothing is emptied before the descriptor has proved to be a
    // regular file.
    if (m[0] == 'w' && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, m.c_str());
    // fdopen takes over the descriptor only when it succeeds; otherwise it would leak.
    if (!f) ::close(fd);
    return f;
}

// Works in two stages: clear the name if what stands there must go, then open and check again,
// since the name can change in between. Without `fresh`, a log that passes the checks is appended
// to.
FILE* openLog(const std::string& path, bool fresh) {
    const std::string p = resolve(path);
    struct stat old;
    // lstat looks at the link itself, where stat would describe its target.
    if (::lstat(p.c_str(), &old) == 0) {
        // A link, or a file with another name or of another user, is no log
        // of ours: the name is taken back (what it leads to stays as it is).
        // Only a file or a link is removed, never a folder or a device node.
        const bool foreign = S_ISLNK(old.st_mode) ||
                             (S_ISREG(old.st_mode) && (old.st_nlink != 1 || old.st_uid != ::geteuid()));
        if ((fresh && S_ISREG(old.st_mode)) || foreign) {
            ::unlink(p.c_str());
            // Setting `fresh` brings O_EXCL into the open below, so anything that reappears at the
            // name makes the open fail instead of being used.
            fresh = true;
        }
    }
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (fresh ? O_EXCL : 0);
    const int fd = ::open(p.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    // Repeats the tests on the opened file itself. A pipe that has a reader can pass the open and
    // is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, "a");
    if (!f) ::close(fd);
    return f;
}

// Leaves an empty, closed file that the caller must remove, and returns its path, or "" on
// failure. Only a name already in use leads to another attempt; other errors end the search at
// once.
std::string createUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string dir = resolve(folder.empty() ? std::string(".") : folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[10];
        if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
        std::string name = prefix;
        // sizeof counts the closing null, so the divisor is 36: byte 37 gives index 1, 'b'.
        for (unsigned char b : bytes) name.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
        name += suffix;
        const std::string full = dir == "/" ? "/" + name : dir + "/" + name;
        // O_EXCL makes the test and the creation one step. A name already there, even a dangling
        // link, gives EEXIST.
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            ::close(fd);
            return full;
        }
        if (errno != EEXIST) return "";
    }
    return "";
}

// A link is judged by its target here, as in exists and isDirectory.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return statPath(resolve(path), st) && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st;
    return statPath(resolve(path), st);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return statPath(resolve(path), st) && S_ISDIR(st.st_mode);
}

// The error code is not consulted; what counts is whether a folder stands there afterwards. An
// existing folder is therefore a success, and a file in the way a failure.
bool makeDirectories(const std::string& path) {
    std::error_code ec;
    std::string p = resolve(path);
    std::filesystem::create_directories(p, ec);
    return isDirectory(p);
}

// `out` is emptied first and again on failure, so a caller never sees part of a file.
bool readFile(const std::string& path, std::vector<unsigned char>& out, size_t maxBytes) {
    out.clear();
    FILE* f = open(path, "rb");
    if (!f) return false;
    bool ok = true;
    struct stat st;
    // The size the file has bounds what is read (a file growing meanwhile is
    // still read to its end, within maxBytes).
    if (::fstat(::fileno(f), &st) == 0) {
        // Turns an oversized file away before memory is reserved for it.
        if (static_cast<uint64_t>(st.st_size) > maxBytes) {
            std::fclose(f);
            return false;
        }
        out.reserve(static_cast<size_t>(st.st_size));
    }
    unsigned char buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n > 0) {
            // The limit is checked again on real bytes, because the file may have grown since
            // fstat.
            if (out.size() + n > maxBytes) {
                ok = false;
                break;
            }
            out.insert(out.end(), buf, buf + n);
        }
        // A short count means end of file or an error, and ferror tells which. A file of exactly
        // 65536 bytes takes a second read that returns 0.
        if (n < sizeof buf) {
            if (std::ferror(f)) ok = false;
            break;
        }
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

// Unlike readFile, leaves `out` as it was on failure. The bytes are copied without converting line
// endings or encoding.
bool readTextFile(const std::string& path, std::string& out, size_t maxBytes) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes, maxBytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// Both paths are made absolute, with links and ".." worked out, and then compared as text. One
// that cannot be canonicalised counts as outside, so a caller about to delete holds back.
bool isStrictlyInside(const std::string& root, const std::string& path) {
    std::error_code ec;
    auto r = std::filesystem::weakly_canonical(std::filesystem::absolute(resolve(root), ec), ec);
    if (ec) return false;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(resolve(path), ec), ec);
    if (ec) return false;
    std::string rs = r.lexically_normal().string();
    std::string ps = p.lexically_normal().string();
    while (rs.size() > 1 && rs.back() == '/') rs.pop_back();
    while (ps.size() > 1 && ps.back() == '/') ps.pop_back();
    if (ps.size() <= rs.size() + 1) return false;
    if (rs == "/") return ps.size() > 1;
    // The slash test keeps "/d/qeldatax" from passing as inside "/d/qeldata".
    return ps.compare(0, rs.size(), rs) == 0 && ps[rs.size()] == '/';
}

// A folder that cannot be opened gives an empty list, the same as one with no matches. Names come
// back in byte order, without the folder.
std::vector<std::string> list(const std::string& folder, const std::string& pattern, bool includeFolders) {
    std::vector<std::string> out;
    std::string dir = resolve(folder.empty() ? std::string(".") : folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!patternMatches(pattern, name)) continue;
        struct stat st;
        // Skips dangling links and entries removed since readdir. A link to a folder counts as a
        // folder.
        if (!statPath(dir + "/" + name, st)) continue;
        if (S_ISDIR(st.st_mode) && !includeFolders) continue;
        out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Only the end of `a` is examined; a doubled separator is harmless to resolve, which drops empty
// pieces.
std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '\\' || a.back() == '/') return a + b;
    return a + "\\" + b;
}

}  // namespace qel::fs

// --- Win32-shaped facade ------------------------------------------------------

BOOL CreateDirectoryA(const char* path, void*) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string p = qel::fs::resolve(path);
    // Creates one level only, unlike makeDirectories.
    if (::mkdir(p.c_str(), 0777) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// A null path becomes "", which rmdir refuses with ENOENT.
BOOL RemoveDirectoryA(const char* path) {
    if (::rmdir(qel::fs::resolve(path ? path : "").c_str()) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(const char* path) {
    std::string p = qel::fs::resolve(path ? path : "");
    struct stat st;
    if (!statPath(p, st)) {
        setErrorFromErrno();
        return FALSE;
    }
    // unlink asks for write permission on the folder, not the file, so the read-only rule has to
    // be enforced here.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(p.c_str()) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// The source is held whole in memory, so readFile's default limit of 1 GiB applies.
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
    std::string src = qel::fs::resolve(from ? from : "");
    std::string dst = qel::fs::resolve(to ? to : "");
    struct stat st;
    if (failIfExists && statPath(dst, st)) {
        SetLastError(80);  // ERROR_FILE_EXISTS
        return FALSE;
    }
    std::vector<unsigned char> data;
    if (!qel::fs::readFile(src, data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!qel::fs::writeFileAtomic(dst, data.data(), data.size())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileA(const char* from, const char* to) {
    std::string src = qel::fs::resolve(from ? from : "");
    std::string dst = qel::fs::resolve(to ? to : "");
    struct stat st;
    // rename would silently replace an existing file, so the target is tested first.
    if (statPath(dst, st)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (std::rename(src.c_str(), dst.c_str()) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(const char* path) {
    struct stat st;
    if (!path || !statPath(qel::fs::resolve(path), st)) {
        setErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(st);
}

BOOL SetFileAttributesA(const char* path, DWORD attributes) {
    std::string p = qel::fs::resolve(path ? path : "");
    struct stat st;
    if (!statPath(p, st)) {
        setErrorFromErrno();
        return FALSE;
    }
    // Only READONLY matters. Setting it clears all three write bits, while clearing it restores
    // the owner's alone: 0664 becomes 0444 and then 0644.
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (::chmod(p.c_str(), mode) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// The result has two meanings. For a path of 10 characters, a buffer of 11 is filled and 10
// returned, while a buffer of 10 is left alone and 11, the size needed, returned. Callers must
// compare the result with `size`.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    if (ec) return 0;
    if (!buffer || size <= cwd.size()) return static_cast<DWORD>(cwd.size() + 1);
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return static_cast<DWORD>(cwd.size());
}

// Applies to the whole process: later relative paths start from here.
BOOL SetCurrentDirectoryA(const char* path) {
    if (!path || ::chdir(qel::fs::resolve(path).c_str()) != 0) {
        setErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// Splits at the last separator, so "qeldata\scenarios\*.scn" searches "qeldata\scenarios" for
// "*.scn". On success the caller must pass the handle to FindClose; on failure there is nothing to
// close.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    std::string pat = pattern ? pattern : "";
    size_t cut = pat.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string(".") : pat.substr(0, cut);
    // A pattern such as "\*.txt" leaves nothing before its separator, which means the root.
    if (folder.empty()) folder = "/";
    std::string mask = cut == std::string::npos ? pat : pat.substr(cut + 1);
    std::string dir = qel::fs::resolve(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto* state = new FindState;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    // readdir promises no order, so sorting makes searches repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (!patternMatches(mask, name)) continue;
        struct stat st;
        if (!statPath(dir + "/" + name, st)) continue;
        WIN32_FIND_DATAA fd;
        fillFindData(fd, name, st);
        state->entries.push_back(fd);
    }
    if (state->entries.empty()) {
        delete state;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = state->entries[0];
    // Entry 0 has just been handed out, so FindNextFileA goes on from 1.
    state->next = 1;
    return state;
}

// A null or invalid handle reads as the end of the search, and `data` is left untouched.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    auto* state = static_cast<FindState*>(find);
    if (!state || find == INVALID_HANDLE_VALUE || state->next >= state->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = state->entries[state->next++];
    return TRUE;
}

// Frees the snapshot, so a handle must be closed once only and not used afterwards.
BOOL FindClose(HANDLE find) {
    if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
    delete static_cast<FindState*>(find);
    return TRUE;
}
