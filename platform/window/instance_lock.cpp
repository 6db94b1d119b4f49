// Single instance: an flock'ed lock file in the folder the game writes into.
// Unlike a named semaphore, the kernel drops the lock when the holder dies, so
// a crashed game never locks out the next start; and since the lock lives with
// the files it protects, two copies that would write the same files exclude
// each other whatever their environment says.
#include "platform/window/window.h"

#include "platform/fs/fs.h"

#include <unistd.h>

#include <cstdio>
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

std::string& failure() {
    static std::string why;
    return why;
}

}  // namespace

bool acquireInstanceLock(const char* name, const char* folder) {
    failure().clear();
    if (!name || !*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        failure() = "invalid lock name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string dir = qel::fs::resolve(folder && *folder ? folder : ".");
    char real[4096];
    const std::string key = (::realpath(dir.c_str(), real) ? std::string(real) : dir) + "/" + name;
    auto& h = held();
    auto it = h.find(key);
    if (it != h.end()) {
        if (it->second.pid == getpid()) return true;  // this process holds it already
        // Inherited through fork: the child holds nothing of its own.
        close(it->second.fd);
        h.erase(it);
    }
    int fd = -1;
    std::string why;
    const qel::fs::LockResult r = qel::fs::lockFileIn(dir, std::string(name) + ".lock", fd, why);
    if (r != qel::fs::LockResult::Taken) {
        failure() = why;
        if (r == qel::fs::LockResult::Failed) std::fprintf(stderr, "instance lock: %s\n", why.c_str());
        return false;  // last error: ERROR_ALREADY_EXISTS when another copy runs
    }
    h[key] = Held{fd, getpid()};
    return true;
}

const std::string& instanceLockFailure() { return failure(); }

}  // namespace qel::window
