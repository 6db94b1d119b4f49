// Safe file replacement: exclusive, unpredictable temporary in the target's
// folder, flushed, renamed over the target; leftovers of killed writers are
// swept by the next writer into the same folder.
#include "platform/fs/fs.h"

#include "platform/base/strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>

namespace {

constexpr const char kTempMarker[] = ".qeltmp-";
constexpr size_t kTempMarkerLen = sizeof kTempMarker - 1;
constexpr size_t kTempRandomLen = 8;
// Room left for the target's name inside a temporary name (NAME_MAX is 255).
constexpr size_t kTempBaseMax = 200;

std::string folded(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string randomSuffix() {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTempRandomLen];
    ssize_t got = ::getrandom(bytes, sizeof bytes, GRND_NONBLOCK);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): still unique within this machine, and
        // the exclusive create refuses any name that is taken.
        static std::atomic<uint64_t> counter{0};
        uint64_t v = (uint64_t(::getpid()) << 32) ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string out;
    for (unsigned char b : bytes) out.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
    return out;
}

std::string temporaryName(const std::string& base) {
    return "." + base.substr(0, kTempBaseMax) + kTempMarker + randomSuffix();
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The temporary file a safe write fills. A durable write hands a large file
// to the disk as it goes, a few megabytes at a time, so that the flush before
// the rename waits for the last part only.
class TemporaryFile final : public qel::fs::FileSink {
public:
    TemporaryFile(int fd, bool durable) : fd_(fd), durable_(durable) {}
    bool put(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const size_t n = size < kStep ? size : kStep;
            if (!writeAll(fd_, p, n)) return false;
            p += n;
            size -= n;
            written_ += n;
            if (durable_ && written_ - handed_ >= kStep) {
                ::sync_file_range(fd_, static_cast<off_t>(handed_), static_cast<off_t>(written_ - handed_),
                                  SYNC_FILE_RANGE_WRITE);
                handed_ = written_;
            }
        }
        return true;
    }

private:
    static constexpr size_t kStep = size_t(8) << 20;
    int fd_;
    bool durable_;
    size_t written_ = 0;
    size_t handed_ = 0;  // what went to the disk already
};

// Writes a file's bytes to the temporary; false when a write fails.
using WriteBody = std::function<bool(qel::fs::FileSink& out)>;

// The body that writes bytes held whole.
WriteBody wholeBytes(const void* data, size_t size) {
    return [data, size](qel::fs::FileSink& out) { return out.put(data, size); };
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes `name` from the folder when it is a regular file of ours that no
// live writer holds (it is locked for as long as its writer runs).
void removeIfAbandoned(int dirfd, const char* name) {
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
    int fd = ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat held;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && sameFile(held, st) &&
        ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, st))
        ::unlinkat(dirfd, name, 0);
    ::close(fd);
}

// Removes the temporaries that killed writers left in the folder: those of
// the target `base` only, or all of them when `base` is null. Each costs one
// listing of the folder; a temporary is taken only when no writer holds it.
void sweepLeftovers(int dirfd, const std::string* base) {
    int listfd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listfd < 0) return;
    DIR* d = ::fdopendir(listfd);
    if (!d) {
        ::close(listfd);
        return;
    }
    const std::string prefix = base ? "." + base->substr(0, kTempBaseMax) + kTempMarker : std::string();
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        if (!qel::fs::isWriteTemporaryName(e->d_name)) continue;
        if (base && std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& name : names) removeIfAbandoned(dirfd, name.c_str());
    if (base) removeIfAbandoned(dirfd, (*base + ".tmp").c_str());  // the older fixed-name temporary
}

// The heart of every safe write: `base` is a plain name inside `dirfd`.
bool safeWriteAt(int dirfd, const std::string& base, const WriteBody& body, bool durable, bool mayExist) {
    if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }

    bool written = false;
    for (int round = 0; round < 2 && !written; ++round) {
        std::string tmp;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tmp = temporaryName(base);
            fd = ::openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0 && errno != EEXIST) break;  // EEXIST: taken (or a planted entry), draw another name
        }
        if (fd < 0) {
            SetLastError(errno == ENOSPC ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
            return false;
        }
        // Held while we write, so a sweeping writer leaves it alone.
        bool ok = ::flock(fd, LOCK_EX) == 0;
        TemporaryFile out(fd, durable);
        ok = ok && body(out);
        struct stat old, mine;
        if (ok && mayExist && ::fstatat(dirfd, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
            ::fstat(fd, &mine) == 0 && (mine.st_mode & 07777) != (old.st_mode & 07777))
            ::fchmod(fd, old.st_mode & 07777);
        if (ok && durable && ::fsync(fd) != 0) ok = false;
        bool swept = false;
        if (ok && ::renameat(dirfd, tmp.c_str(), dirfd, base.c_str()) != 0) {
            // ENOENT: a sweep took the temporary between its creation and our
            // lock; write it again under a new name.
            swept = errno == ENOENT;
            ok = false;
        }
        const int err = errno;
        if (!ok) ::unlinkat(dirfd, tmp.c_str(), 0);
        ::close(fd);
        if (swept) continue;
        if (!ok) {
            SetLastError(err == ENOSPC ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
            return false;
        }
        written = true;
    }
    if (!written) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (durable) ::fsync(dirfd);  // the rename itself
    return true;
}

// True when the regular file `name` in the folder holds exactly `size` bytes
// equal to `data` (a link or anything else at the name is not). A durable
// writer's file is then flushed, as the write it stands for would have been.
bool holdsExactly(int dirfd, const std::string& name, const void* data, size_t size, bool durable) {
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && size_t(st.st_size) == size;
    const char* want = static_cast<const char*>(data);
    char block[16384];
    for (size_t at = 0; same && at < size;) {
        const ssize_t n = ::read(fd, block, std::min(sizeof block, size - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || std::memcmp(block, want + at, size_t(n)) != 0) same = false;
        else at += size_t(n);
    }
    if (same && durable && ::fsync(fd) != 0) same = false;
    ::close(fd);
    return same;
}

}  // namespace

namespace qel::fs {

bool isWriteTemporaryName(const std::string& name) {
    const size_t tail = kTempMarkerLen + kTempRandomLen;
    if (name.size() < tail + 2 || name[0] != '.') return false;
    if (name.compare(name.size() - tail, kTempMarkerLen, kTempMarker) != 0) return false;
    for (size_t i = name.size() - kTempRandomLen; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

namespace {

bool writeAtomicWith(const std::string& path, const WriteBody& body) {
    const std::string target = resolve(path);
    const size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    if (folder.empty()) folder = "/";
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A file replaces a file (or a link of that name), never a device, a
    // pipe or a folder that happens to carry the name.
    struct stat existing;
    if (::fstatat(dirfd, base.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode)) {
        ::close(dirfd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    sweepLeftovers(dirfd, &base);
    const bool ok = safeWriteAt(dirfd, base, body, true, true);
    ::close(dirfd);
    return ok;
}

}  // namespace

bool writeFileAtomic(const std::string& path, const void* data, size_t size) {
    return writeAtomicWith(path, wholeBytes(data, size));
}

bool writeFileAtomic(const std::string& path, const std::function<bool(FileSink&)>& produce) {
    return writeAtomicWith(path, produce);
}

bool writeFileAtomic(const std::string& path, const std::string& text) {
    return writeFileAtomic(path, text.data(), text.size());
}

FolderWriter::FolderWriter(const std::string& folder, bool durable) : durable_(durable) {
    fd_ = ::open(resolve(folder.empty() ? std::string(".") : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int listfd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listfd >= 0 ? ::fdopendir(listfd) : nullptr;
    if (!d) {
        if (listfd >= 0) ::close(listfd);
        return;
    }
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (isWriteTemporaryName(e->d_name)) continue;
        remember(e->d_name);
    }
    ::closedir(d);
    sweepLeftovers(fd_, nullptr);
}

FolderWriter::~FolderWriter() {
    if (fd_ >= 0) ::close(fd_);
}

std::string FolderWriter::existingName(const std::string& name) const {
    auto it = index_.find(folded(name));
    if (it == index_.end() || it->second.empty()) return "";
    // The exact spelling wins, then the first in sorted order (the resolver's choice).
    if (std::binary_search(it->second.begin(), it->second.end(), name)) return name;
    return it->second.front();
}

void FolderWriter::remember(const std::string& diskName) {
    std::vector<std::string>& names = index_[folded(diskName)];
    auto at = std::lower_bound(names.begin(), names.end(), diskName);
    if (at == names.end() || *at != diskName) names.insert(at, diskName);
}

bool FolderWriter::write(const std::string& name, const void* data, size_t size) {
    if (fd_ < 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string disk = existingName(name);
    const bool exists = !disk.empty();
    if (!exists) disk = name;
    // Writing the same bytes again would only cost the replacement: on some
    // file systems freeing the old file's blocks is what makes re-extracting
    // an archive over itself slow.
    if (exists && holdsExactly(fd_, disk, data, size, durable_)) return true;
    if (!safeWriteAt(fd_, disk, wholeBytes(data, size), durable_, exists)) return false;
    remember(disk);
    return true;
}

bool FolderWriter::remove(const std::string& name) {
    if (fd_ < 0) return false;
    std::string disk = existingName(name);
    if (disk.empty() || ::unlinkat(fd_, disk.c_str(), 0) != 0) return false;
    std::vector<std::string>& names = index_[folded(disk)];
    names.erase(std::remove(names.begin(), names.end(), disk), names.end());
    return true;
}

}  // namespace qel::fs
