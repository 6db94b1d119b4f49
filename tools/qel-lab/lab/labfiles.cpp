/*
 * Turns a continuous run's digests and saved worlds into checksummed bytes, and puts such bytes on
 * disk and takes them back. The Bytes functions and the Take functions work only in memory and
 * must agree on one layout; Lab_bWriteFile and Lab_eReadFile move whole files and know nothing of
 * that layout. A read therefore goes in two steps: fetch the file, then let a Take function
 * compare the run's name, the lengths and the checksum. The results keep a file of another run
 * apart from a damaged one, and `why` carries the reason for a refusal.
 */
#include "tools/qel-lab/lab/labfiles.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/fs/fs.h"

namespace {

// The link case can match only a mode that came from lstat, since stat reports what the link
// points to.
const char* pcKindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISLNK(mode)) return "a link";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

// Zero-padded to a fixed width, so 1 becomes "0000000000000001"; the Take functions find their
// fields by counting these 16 digits. The 17th byte is the terminator.
std::string Hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

// 16 hexadecimal digits.
bool bHex(const std::string& text, uint64_t& out) {
    // The length and digit checks come before strtoull, which would itself accept blanks, a sign
    // or "0x" and stop quietly at a bad character. 16 digits also cannot overflow 64 bits.
    if (text.size() != 16) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    out = std::strtoull(text.c_str(), nullptr, 16);
    return true;
}

// Earlier lab programs wrote through "<file>.part<pid>" and left it behind
// when killed: those of runs that have ended (regular files of this user)
// go when the file is written again.
void vRemoveOldPartFiles(const std::string& target) {
    // "/tmp/out" gives the folder "/tmp" and the prefix "out.part"; a bare "out" is looked for in
    // ".", and "/out" in "/".
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".part";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string pid = name.substr(prefix.size());
        // Nine digits at most keep the number within a 32-bit pid_t; a name with anything but
        // digits after the prefix is left alone.
        if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const long p = std::strtol(pid.c_str(), nullptr, 10);
        // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH counts as
        // ended: EPERM means it lives under another user. A pid of 0 would address our own process
        // group, hence p > 0.
        if (p > 0 && ::kill(static_cast<pid_t>(p), 0) != 0 && errno == ESRCH) stale.push_back(folder + "/" + name);
    }
    ::closedir(d);
    // Removed only after the listing is closed, so the folder does not change while it is read.
    // lstat judges the name itself, so a link stays.
    for (const std::string& f : stale) {
        struct stat st;
        if (::lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(f.c_str());
    }
}

}  // namespace

// Each step can be undone modulo 2^64 because the multiplier is odd, which is why a single changed
// byte cannot cancel out later. No bytes give `h` back, and passing an earlier result as `h`
// continues it over more data.
uint64_t Lab_uChecksum(const void* data, size_t size, uint64_t h) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A failed stat also gives an empty reason, so empty does not mean that the file exists; callers
// must still handle a missing or unreachable one.
std::string Lab_FileRefusal(const std::string& file, bool follow) {
    const std::string path = qel::fs::resolve(file);
    struct stat st;
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 || S_ISREG(st.st_mode)) return {};
    return file + " is " + pcKindOf(st.st_mode) + ", not a regular file";
}

bool Lab_bWriteFile(const std::string& file, const std::string& bytes, std::string& why) {
    std::error_code ec;
    if (const std::filesystem::path folder = std::filesystem::path(file).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder, ec);
    if (why = Lab_FileRefusal(file, false); !why.empty()) {
        why += ": nothing was written";
        return false;
    }
    const std::string target = qel::fs::resolve(file);
    vRemoveOldPartFiles(target);
    // Cleared so that an older error is not reported as the reason, and copied right after the
    // failure because the second look at the name may change it.
    errno = 0;
    if (qel::fs::writeFileAtomic(file, bytes)) return true;
    const int err = errno;
    // Something may have taken the name since it was looked at.
    if (why = Lab_FileRefusal(file, false); !why.empty()) {
        why += ": nothing was written";
        return false;
    }
    why = file + " could not be written" + (err ? std::string(": ") + std::strerror(err) : std::string());
    return false;
}

LabFileRead Lab_eReadFile(const std::string& file, std::string& bytes, std::string& why) {
    bytes.clear();
    if (why = Lab_FileRefusal(file, true); !why.empty()) return LabFileRead::Refused;
    struct stat st;
    // ENOENT alone means missing, which also covers a followed link whose target is gone; other
    // errors are refusals with their text.
    if (::stat(qel::fs::resolve(file).c_str(), &st) != 0) {
        if (errno == ENOENT) return LabFileRead::Missing;
        why = file + " cannot be looked at: " + std::strerror(errno);
        return LabFileRead::Refused;
    }
    if (static_cast<uintmax_t>(st.st_size) > kMaxLabFileBytes) {
        why = file + " is larger than the " + std::to_string(kMaxLabFileBytes) + " bytes a lab file may hold";
        return LabFileRead::Refused;
    }
    // The reader opens only a regular file (what stands there now), bounded.
    if (!qel::fs::readTextFile(file, bytes, kMaxLabFileBytes)) {
        bytes.clear();
        why = Lab_FileRefusal(file, true);
        if (why.empty()) why = file + " could not be read";
        return LabFileRead::Refused;
    }
    return LabFileRead::Read;
}

// --- Saved worlds ---------------------------------------------------------------------------------

namespace {
// Shared by writer and reader, so comparing these bytes checks run, tick and form at once. The
// blank after the number keeps tick 4 from matching tick 40.
std::string SaveHeadStart(const std::string& run, int tick, bool compact) {
    return run + " save " + std::to_string(tick) + (compact ? " compact" : " text") + " check ";
}
}  // namespace

std::string Lab_ContinuousSaveBytes(const std::string& run, int tick, bool compact, const std::string& data) {
    return SaveHeadStart(run, tick, compact) + Hex(Lab_uChecksum(data.data(), data.size())) + " bytes " +
           std::to_string(data.size()) + "\n" + data;
}

LabSaveTaken Lab_eTakeContinuousSave(const std::string& bytes, const std::string& run, int tick, bool compact,
                                     std::string& data, std::string& why) {
    data.clear();
    const size_t end = bytes.find('\n');
    const std::string start = SaveHeadStart(run, tick, compact);
    if (run.empty() || end == std::string::npos || bytes.compare(0, start.size(), start) != 0 || end < start.size()) {
        why = "its first line names another run, tick or form";
        return LabSaveTaken::OtherRun;
    }
    // "HHHHHHHHHHHHHHHH bytes N"
    const std::string rest = bytes.substr(start.size(), end - start.size());
    // The bytes after the first newline: with the newline at 99 in a file of 150 bytes, 50 are
    // held.
    const size_t held = bytes.size() - end - 1;
    uint64_t check = 0;
    // The digits take 16 characters and " bytes " 7, so the size starts at 23. It is compared as
    // text, so "050" does not pass for 50. A wrong length ends here as OtherRun, before the
    // checksum is tried.
    if (rest.size() < 23 || !bHex(rest.substr(0, 16), check) || rest.compare(16, 7, " bytes ") != 0 ||
        rest.substr(23) != std::to_string(held)) {
        why = "its first line does not name its checksum and its " + std::to_string(held) +
              " bytes of data (a file cut short or grown)";
        return LabSaveTaken::OtherRun;
    }
    if (Lab_uChecksum(bytes.data() + end + 1, held) != check) {
        why = "its saved world (bytes " + std::to_string(end + 1) + " to " + std::to_string(bytes.size()) +
              ") does not match its checksum";
        return LabSaveTaken::Damaged;
    }
    data = bytes.substr(end + 1);
    return LabSaveTaken::Taken;
}

// --- Digests ----------------------------------------------------------------------------------------

std::string Lab_ContinuousRunBytes(const std::string& header, uint64_t digest, const uint64_t* digests, size_t count) {
    std::string out = header + "\ndigest " + Hex(digest) + "\n";
    // A digest line is 16 digits and a newline, 17 bytes; the check line needs 23.
    out.reserve(out.size() + 17 * count + 24);
    for (size_t i = 0; i < count; ++i) out += Hex(digests[i]) + "\n";
    out += "check " + Hex(Lab_uChecksum(out.data(), out.size())) + "\n";
    return out;
}

// `digest` and `digests` may already be filled when a later line is refused, so use them only
// after Taken. `ticks` must not be negative, as it sizes the reserve.
LabRunTaken Lab_eTakeContinuousRun(const std::string& bytes, const std::string& header, int ticks, uint64_t& digest,
                                   std::vector<uint64_t>& digests, std::string& why) {
    digests.clear();
    if (header.empty() || bytes.compare(0, header.size() + 1, header + "\n") != 0) {
        why = "its first line names another run";
        return LabRunTaken::OtherRun;
    }
    // The check line closes the file.
    const size_t last = bytes.size() >= 23 ? bytes.size() - 23 : std::string::npos;  // "check " 16 digits "\n"
    uint64_t check = 0;
    if (last == std::string::npos || bytes.compare(last, 6, "check ") != 0 || bytes.back() != '\n' ||
        !bHex(bytes.substr(last + 6, 16), check) || (last > 0 && bytes[last - 1] != '\n')) {
        why = "it does not end with its check line (a file cut short or grown)";
        return LabRunTaken::Damaged;
    }
    if (Lab_uChecksum(bytes.data(), last) != check) {
        why = "its bytes 0 to " + std::to_string(last) + " do not match its check line";
        return LabRunTaken::Damaged;
    }
    // Sound by its check: the lines are the writer's.
    size_t at = header.size() + 1;
    // Stops at the check line: its newline lies beyond `last`, so it is never handed out as a
    // digest.
    auto line = [&](std::string& out) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos || end > last) return false;
        out = bytes.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string text;
    if (!line(text) || text.compare(0, 7, "digest ") != 0 || !bHex(text.substr(7), digest)) {
        why = "its second line holds no final digest";
        return LabRunTaken::Damaged;
    }
    digests.reserve(static_cast<size_t>(ticks));
    for (int t = 0; t < ticks; ++t) {
        uint64_t d = 0;
        if (!line(text) || !bHex(text, d)) {
            why = "it holds " + std::to_string(t) + " digests, not " + std::to_string(ticks);
            return LabRunTaken::OtherRun;
        }
        digests.push_back(d);
    }
    // After exactly `ticks` digests the position stands on the check line. For 3 ticks that is 24
    // bytes of "digest" line and 51 of digests past the header line.
    if (at != last) {
        why = "it holds more than " + std::to_string(ticks) + " digests";
        return LabRunTaken::OtherRun;
    }
    return LabRunTaken::Taken;
}
