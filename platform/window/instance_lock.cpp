// Single instance: an flock'ed lock file. Unlike a named semaphore, the kernel
// drops the lock when the holder dies, so a crashed game never locks out the
// next start.
#include "platform/window/window.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace qel::window {
namespace {

struct Held {
    int fd;
    pid_t pid;
};

std::map<std::string, Held>& held() {
    static std::map<std::string, Held> h;
    return h;
}

std::string lockFolder() {
    for (const char* var : {"QEL_LOCK_DIR", "XDG_RUNTIME_DIR"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "/tmp";
}

}  // namespace

bool acquireInstanceLock(const char* name) {
    if (!name || !*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string path = lockFolder() + "/" + name + ".lock";
    auto& h = held();
    auto it = h.find(path);
    if (it != h.end()) {
        if (it->second.pid == getpid()) return true;  // this process holds it already
        // Inherited through fork: the child holds nothing of its own.
        close(it->second.fd);
        h.erase(it);
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        int err = errno;
        std::fprintf(stderr, "instance lock: cannot open %s: %s\n", path.c_str(), std::strerror(err));
        SetLastError(err == EACCES || err == EPERM ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return false;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if (err == EINTR) continue;
        close(fd);
        if (err == EWOULDBLOCK) {
            SetLastError(ERROR_ALREADY_EXISTS);
        } else {
            std::fprintf(stderr, "instance lock: cannot lock %s: %s\n", path.c_str(), std::strerror(err));
            SetLastError(ERROR_ACCESS_DENIED);
        }
        return false;
    }
    // The holder's process id, for whoever looks at the file.
    if (ftruncate(fd, 0) == 0) {
        char text[32];
        int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
        if (n > 0 && write(fd, text, static_cast<size_t>(n)) < 0) {
            // The lock itself holds; the note is only informative.
        }
    }
    h[path] = Held{fd, getpid()};
    SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace qel::window
