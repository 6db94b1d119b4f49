// The lab's own files: the digests a continuous run leaves for its saved
// runs and the worlds it saves on the way. They are written and read as
// every file of the game is: written whole to an exclusive temporary of a
// name no one can predict and renamed into place (the temporaries a killed
// run left are removed), read only from a regular file with a bound on its
// size; a link, pipe, device or folder at a name is refused with a reason.
// Each file ends its data with a checksum, so a damaged one is told from
// one that names another run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest lab file read (a long run's digests, a large world saved).
constexpr size_t kMaxLabFileBytes = size_t(256) << 20;

// Writes `bytes` as the whole of `file`; false with `why` naming the file
// and the reason when it cannot be (something other than a regular file at
// the name, no folder, no room).
bool Lab_bWriteFile(const std::string& file, const std::string& bytes, std::string& why);

enum class LabFileRead {
    Read,     // `bytes` holds the whole file
    Missing,  // nothing of that name
    Refused,  // not a regular file, too large or unreadable: `why` says so
};
LabFileRead Lab_eReadFile(const std::string& file, std::string& bytes, std::string& why);

// Why `file` cannot be one of the lab's files (something other than a
// regular file stands at the name, "QEL_LAB_CONTINUOUS_OUT names ... a
// folder"), or "" when it can be written or read (or is not there yet).
// `follow`: a link is followed (to read through), else refused (to write).
std::string Lab_FileRefusal(const std::string& file, bool follow);

// The checksum of the lab's files (FNV-1a, 64 bits): any one changed byte changes it.
uint64_t Lab_uChecksum(const void* data, size_t size, uint64_t h = 14695981039346656037ull);

// A continuous run's saved world as its file holds it: a first line naming
// the run, the tick, the form, the data's checksum and size, then the data.
std::string Lab_ContinuousSaveBytes(const std::string& run, int tick, bool compact, const std::string& data);

enum class LabSaveTaken {
    Taken,     // `data` is the saved world the named run wrote
    OtherRun,  // the file names another run, tick or form, or was cut short: not this run's save
    Damaged,   // it names this run but its data does not match its checksum: `why` says where
};
LabSaveTaken Lab_eTakeContinuousSave(const std::string& bytes, const std::string& run, int tick, bool compact,
                                     std::string& data, std::string& why);

// The digests file of a continuous run: the run's header, "digest D", one
// digest a line, then "check C" over all before it. Read back only when it
// names the run, holds `ticks` digests and its check holds; `why` says what
// else it held.
std::string Lab_ContinuousRunBytes(const std::string& header, uint64_t digest, const uint64_t* digests, size_t count);
enum class LabRunTaken { Taken, OtherRun, Damaged };
LabRunTaken Lab_eTakeContinuousRun(const std::string& bytes, const std::string& header, int ticks, uint64_t& digest,
                                   std::vector<uint64_t>& digests, std::string& why);
