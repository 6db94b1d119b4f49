// Lock files: flock on a regular file of the running user inside a folder.
#include "platform/fs/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether any live process holds a lock on the inode (the kernel's list of
// locks names every holder, whoever owns the file). The inode number alone is
// compared: stacked file systems report another device number there.
bool inodeIsLocked(ino_t inode) {
    std::ifstream locks("/proc/locks");
    if (!locks) return true;  // cannot tell: take it as held rather than break a live lock
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string field;
        std::string where;
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" (waiters carry "->" after the number)
        int column = 0;
        while (in >> field) {
            if (field == "->") continue;
            if (++column == 6) {
                where = field;
                break;
            }
        }
        const size_t colon = where.rfind(':');
        if (colon == std::string::npos) continue;
        if (std::strtoull(where.c_str() + colon + 1, nullptr, 10) == static_cast<unsigned long long>(inode)) return true;
    }
    return false;
}

std::string describe(const std::string& what, int err) { return what + ": " + std::strerror(err); }

}  // namespace

namespace qel::fs {

LockResult lockFileIn(const std::string& folder, const std::string& name, int& fdOut, std::string& why) {
    fdOut = -1;
    why.clear();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        why = "invalid lock file name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return LockResult::Failed;
    }
    const std::string dir = resolve(folder.empty() ? std::string(".") : folder);
    const std::string shown = dir + "/" + name;
    const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        why = describe("cannot open the folder " + dir, errno);
        SetLastError(ERROR_PATH_NOT_FOUND);
        return LockResult::Failed;
    }
    LockResult result = LockResult::Failed;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::openat(dirfd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                                0644);
        if (fd < 0) {
            const int err = errno;
            struct stat st;
            if ((err == EACCES || err == EPERM) && ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) {
                // Another user's lock file that we may not open.
                if (inodeIsLocked(st.st_ino)) {
                    why = shown + " is held by another user's running copy";
                    SetLastError(ERROR_ALREADY_EXISTS);
                    result = LockResult::HeldByOther;
                    break;
                }
                if (::unlinkat(dirfd, name.c_str(), 0) == 0) continue;  // stale: replace it with our own
                const int unlinkErr = errno;
                // A folder like /tmp lets only the owner remove it: take the
                // lock on the file as it is, which needs only reading it.
                const int ro = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
                if (ro >= 0) {
                    struct stat held;
                    if (::fstat(ro, &held) == 0 && S_ISREG(held.st_mode) && ::flock(ro, LOCK_EX | LOCK_NB) == 0) {
                        struct stat again;
                        if (::fstatat(dirfd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(again, held)) {
                            fdOut = ro;
                            SetLastError(ERROR_SUCCESS);
                            result = LockResult::Taken;
                            break;
                        }
                        ::close(ro);
                        continue;  // replaced meanwhile: start over
                    }
                    const int lockErr = errno;
                    ::close(ro);
                    if (lockErr == EWOULDBLOCK) {
                        why = shown + " is held by another user's running copy";
                        SetLastError(ERROR_ALREADY_EXISTS);
                        result = LockResult::HeldByOther;
                        break;
                    }
                }
                why = describe("cannot replace " + shown + ", left by another user (uid " + std::to_string(st.st_uid) +
                                   ") and unreadable to this one; the folder lets only its owner remove it",
                               unlinkErr);
                SetLastError(ERROR_ACCESS_DENIED);
                break;
            }
            why = describe("cannot open " + shown, err);
            if (err == ELOOP) why = "cannot open " + shown + ": it is a symbolic link";
            SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
            break;
        }
        struct stat mine;
        if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            ::close(fd);
            why = "cannot use " + shown + ": it is not a regular file";
            SetLastError(ERROR_ACCESS_DENIED);
            break;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) {
                why = shown + " is held by a running copy";
                SetLastError(ERROR_ALREADY_EXISTS);
                result = LockResult::HeldByOther;
            } else {
                why = describe("cannot lock " + shown, err);
                SetLastError(ERROR_ACCESS_DENIED);
            }
            break;
        }
        // The name must still lead to what we locked: a copy that replaced a
        // stale file meanwhile owns the new one.
        struct stat there;
        if (::fstatat(dirfd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(there, mine)) {
            ::close(fd);
            continue;
        }
        if (mine.st_uid != ::geteuid()) {
            // Another user's file that no one holds: replace it with one of ours.
            if (::unlinkat(dirfd, name.c_str(), 0) == 0) {
                ::close(fd);
                continue;
            }
        }
        // The holder's process id, for whoever looks at the file.
        if (::ftruncate(fd, 0) == 0) {
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
            if (n > 0 && ::write(fd, text, static_cast<size_t>(n)) < 0) {
                // Only informative.
            }
        }
        fdOut = fd;
        SetLastError(ERROR_SUCCESS);
        result = LockResult::Taken;
        break;
    }
    if (result == LockResult::Failed && why.empty()) {
        why = "cannot take " + shown + ": it keeps being replaced";
        SetLastError(ERROR_ACCESS_DENIED);
    }
    ::close(dirfd);
    return result;
}

}  // namespace qel::fs
