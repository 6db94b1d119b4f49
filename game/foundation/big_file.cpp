/*
 * Reads, searches, extracts and builds BIG1 archives: a header, a directory of XOR-masked records
 * and one zlib stream per member. Opening loads the whole file into memory, checks header and
 * directory, and enters the archive in the shared OpenArchives lists; a member is inflated when a
 * lookup or an extraction first needs it, and its buffer lives until it is freed or the archive is
 * closed. Building runs the same layout the other way, so both sides must change together.
 * Failures set the thread's last error, and format problems are also kept in one shared problem
 * record that the next open, parse, build or extraction clears.
 */
#include "game/foundation/big_file.h"

#include "game/foundation/qelerror.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/md5.h"
#include "platform/base/byteorder.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <unordered_map>
#include <cstdio>
#include <cstring>
#include <new>

OpenArchiveList OpenArchives;

namespace {

constexpr DWORD kErrorTooManyOpenFiles = 4;
constexpr DWORD kErrorReadFault = 30;

using qel::readLE32;
using qel::writeLE32;

bool g_bModEnabled = false;
std::string g_modFolder;

// Returns 0 for empty data, since the loop is not entered. Worked example: the single byte 97
// gives 0x00610061 here, where a start of 1 would give 0x00620062. Reader and builder both use
// this sum, and it covers the packed bytes, not the unpacked ones.
uint32_t adlerFromZero(const unsigned char* data, size_t size) {
    // The format's checksum starts from 0, not from zlib's usual 1.
    uLong sum = 0;
    while (size > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so large data goes
        // through in pieces of at most 1 GiB; the running sum carries over from piece to piece.
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        sum = adler32(sum, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(sum);
}

// Holds the latest problem only. Read it before the next operation that clears it.
BigFileProblem s_problem;

void clearProblem() { s_problem = BigFileProblem(); }

// Records what is wrong (member -1: the archive as a whole) and fails with
// "invalid data".
bool invalidAt(int member, const char* name, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Always returns false, so a check can record its reason and fail in one return statement. Text
// beyond 255 characters is cut off.
bool invalidAt(int member, const char* name, const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    s_problem.iMember = member;
    s_problem.name = name ? name : "";
    s_problem.check = text;
    SetLastError(ERROR_INVALID_DATA);
    return false;
}

bool invalid() {
    SetLastError(ERROR_INVALID_DATA);
    return false;
}

// Folds ASCII letters only and leaves other bytes alone. The result serves as the key for spotting
// clashes: "Dock.TXT" and "dock.txt" give the same key.
std::string folded(const char* s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Frees the unpacked buffers only. The packed bytes belong to the archive's image and go away with
// it, and resetting the pointer lets a member be unpacked again.
void freeMembers(BigFileArchive* archive) {
    for (BigFileMember& m : archive->members) {
        delete[] m.pData;
        m.pData = nullptr;
    }
}

bool removeFromList(BigFileArchive** list, int& count, BigFileArchive* archive) {
    for (int i = 0; i < count; ++i) {
        if (list[i] == archive) {
            // Closes the gap instead of swapping in the last entry, because lookups walk the list
            // from the front and the order of opening decides which of two equally named members
            // is found.
            for (int j = i; j + 1 < count; ++j) list[j] = list[j + 1];
            list[--count] = nullptr;
            return true;
        }
    }
    return false;
}

void destroyArchive(BigFileArchive* archive) {
    freeMembers(archive);
    delete archive;
}

// The path of the mod folder's replacement: the mod folder, a backslash and the
// path after its first backslash (the whole path when it has none).
std::string replacementPath(const char* path) {
    // With a mod folder "mods\alpha", the path "data\maps\dock.big" becomes
    // "mods\alpha\maps\dock.big". Forward slashes are not looked at, so "data/dock.big" is
    // appended whole.
    const char* backslash = std::strchr(path, '\\');
    return g_modFolder + "\\" + (backslash ? backslash + 1 : path);
}

bool endsWithNoCase(const char* text, const char* tail) {
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && qel::stricmp(text + n - m, tail) == 0;
}

// The archive's own file name without its extension.
std::string archiveStem(const char* archivePath) {
    std::string base = pBaseName(archivePath);
    // Cuts at the last dot, so "dock.old.big" becomes "dock.old"; a name without a dot stays as it
    // is.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

using NameFor = bool (*)(const char* archivePath, size_t index, const BigFileMember& member, std::string& out);

// Shared body of the three extract functions. The nameFor callback decides per member: false skips
// it, true supplies the output name, which is then checked whatever its source. An empty or null
// folder means the current directory. The work runs in two passes, first planning the names, then
// checking, unpacking and writing one member at a time. If a write fails midway, the members
// written before it stay on disk.
bool extractMembers(const char* archivePath, const char* folder, bool overwrite, NameFor nameFor,
                    size_t maxMembers = size_t(-1)) {
    clearProblem();
    if (!archivePath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (folder && *folder && !qel::fs::isDirectory(folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    BigFileArchive* archive = BigFile_Open(archivePath);
    if (!archive) return false;
    if (archive->members.size() > maxMembers) {
        // The count is copied first because closing the archive destroys the member list.
        const size_t count = archive->members.size();
        BigFile_Close(archive);
        return invalidAt(-1, nullptr, "%zu members, more than the %zu a scenario holds", count, maxMembers);
    }

    // Every name is decided and checked before anything is written, so a
    // hostile archive writes nothing at all. Two members whose names differ
    // only in case would land in one file: refused too.
    std::vector<std::pair<size_t, std::string>> plan;
    std::unordered_map<std::string, size_t> seen;  // folded name -> place in the plan
    bool ok = true;
    for (size_t i = 0; i < archive->members.size() && ok; ++i) {
        std::string name;
        if (!nameFor(archivePath, i, archive->members[i], name)) continue;
        if (!BigFile_bIsSafeMemberName(name.c_str())) {
            ok = invalidAt(int(i), name.c_str(), "the name is not a plain file name");
            break;
        }
        // The value stored is the place this member is about to take in the plan, so a later clash
        // can look up the earlier index and name. Skipped members take no place, which is why it
        // can differ from the member index.
        auto [at, fresh] = seen.emplace(folded(name.c_str()), plan.size());
        if (!fresh) {
            const auto& [earlierIndex, earlierName] = plan[at->second];
            ok = invalidAt(int(i), name.c_str(), "its name differs only in case from member %zu \"%s\"", earlierIndex,
                           BigFile_sPrintableName(earlierName.c_str()).c_str());
            break;
        }
        plan.emplace_back(i, name);
    }

    // The folder is opened and listed once; each member is then one safe write.
    qel::fs::FolderWriter writer(folder && *folder ? folder : ".", false);
    if (ok && !writer.isOpen()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        ok = false;
    }
    for (size_t p = 0; ok && p < plan.size(); ++p) {
        const size_t index = plan[p].first;
        const std::string& name = plan[p].second;
        BigFileMember& m = archive->members[index];
        if (adlerFromZero(m.pPacked, size_t(m.iPackedSize)) != m.uAdler) {
            ok = invalidAt(int(index), m.acName, "the checksum of its packed data does not match");
            break;
        }
        if (!BigFile_bUnpackMember(&m)) {
            // The unpack function sees only the member and records -1 as its index; the real index
            // is filled in here.
            s_problem.iMember = int(index);
            ok = false;
            break;
        }
        // Checked member by member during writing, so with overwrite off an existing file stops
        // the run at that point.
        if (!overwrite && !writer.existingName(name).empty()) {
            s_problem = {int(index), name, "the file exists already"};
            SetLastError(ERROR_ALREADY_EXISTS);
            ok = false;
            break;
        }
        // A temporary name and a rename: nothing of a failed member is left.
        if (!writer.write(name, m.pData, size_t(m.iUnpackedSize))) {
            // The code must be fetched before anything else can change it. A lack of room is
            // passed on as it is; other failures are reported as access denied.
            const DWORD code = GetLastError();
            s_problem = {int(index), name, code == ERROR_NOT_ENOUGH_MEMORY ? "no room left to write it" : "the file cannot be written"};
            SetLastError(code == ERROR_NOT_ENOUGH_MEMORY ? code : ERROR_ACCESS_DENIED);
            ok = false;
            break;
        }
        // Freed at once, so an extraction holds one unpacked member at a time instead of the whole
        // archive's contents.
        delete[] m.pData;
        m.pData = nullptr;
    }
    // Closing the archive may alter the last error, so the failure code is saved before it and
    // restored after it.
    const DWORD error = GetLastError();
    BigFile_Close(archive);
    if (!ok) SetLastError(error);
    return ok;
}

bool nameAll(const char*, size_t, const BigFileMember& member, std::string& out) {
    out = member.acName;
    return true;
}

// Takes just the members ending in .ohd or .txt and renames them after the archive, keeping the
// member's own last four characters. From "dock.big", a member "Intro.OHD" comes out as
// "dock.OHD". Two members with the same extension would get the same name, and the clash check
// then refuses the extraction.
bool nameHeader(const char* archivePath, size_t, const BigFileMember& member, std::string& out) {
    if (!endsWithNoCase(member.acName, ".ohd") && !endsWithNoCase(member.acName, ".txt")) return false;
    out = archiveStem(archivePath) + (member.acName + std::strlen(member.acName) - 4);
    return true;
}

// The position in the archive alone picks the extension; the stored member name is ignored. From
// "dock.big", member 3 comes out as "dock.plr".
bool nameScenario(const char* archivePath, size_t index, const BigFileMember&, std::string& out) {
    if (index >= 10) return false;
    out = archiveStem(archivePath) + "." + kScenarioExtensions[index];
    return true;
}

// Reads the files completely into memory, builds the image and then writes it, so a single
// unreadable file stops the pack before the target is touched. Members are stored under their base
// names, so files of the same name from two folders clash. The bufferLimit caps the sum of the
// packed sizes.
bool packMembers(const std::vector<std::string>& files, const char* archivePath, size_t bufferLimit) {
    if (files.empty() || !archivePath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<BigFileSource> sources;
    for (const std::string& file : files) {
        BigFileSource source;
        source.name = pBaseName(file.c_str());
        if (!bReadWholeFile(file.c_str(), source.data)) return false;
        sources.push_back(std::move(source));
    }
    std::vector<unsigned char> image;
    if (!BigFile_bBuildImage(sources, image, bufferLimit)) return false;
    // Written to a temporary name and renamed: a failed pack leaves the old
    // archive (a saved game, say) as it was.
    if (!qel::fs::writeFileAtomic(archivePath, image.data(), image.size())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

}  // namespace

// The order is part of the archive layout: packing stores the files in this order and extraction
// turns a member's index back into an extension. Reordering the table would give members of
// existing archives the wrong extension. The count of 10 is repeated in nameScenario and
// BigFile_bExtractScenario.
const char* const kScenarioExtensions[10] = {"ast", "bin", "ini", "plr", "rst", "sts", "trg", "ohd", "rce", "txt"};

// Compresses the sources one after another into a work buffer, then lays out header, directory and
// data once the sizes are known. Members keep the order of the sources. After a failure the image
// is empty.
bool BigFile_bBuildImage(const std::vector<BigFileSource>& sources, std::vector<unsigned char>& image, size_t bufferLimit) {
    image.clear();
    clearProblem();
    if (sources.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    struct Packed {
        // Offsets into the work buffer rather than pointers, because the buffer can move when it
        // is resized for the next member.
        size_t begin, size;
        uint32_t adler;
    };
    std::vector<Packed> packed;
    std::vector<unsigned char> work;
    std::unordered_map<std::string, size_t> seen;  // folded names
    size_t used = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const BigFileSource& source = sources[i];
        // Names must fit the record with their terminator and be usable as file
        // names; a member holds at least one byte.
        if (source.name.size() >= size_t(kBigFileNameSize) || !BigFile_bIsSafeMemberName(source.name.c_str()) ||
            source.data.empty() || source.data.size() > kBigFileMaxUnpacked)
            return invalidAt(int(i), source.name.c_str(), source.data.empty() ? "an empty file cannot be a member"
                                                                              : "the name cannot be a member name");
        auto [at, fresh] = seen.emplace(folded(source.name.c_str()), i);
        if (!fresh)
            return invalidAt(int(i), source.name.c_str(), "its name differs only in case from member %zu \"%s\"", at->second,
                             BigFile_sPrintableName(sources[at->second].name.c_str()).c_str());
        // Cannot wrap below zero: each stream is given at most the remaining room, so used stays
        // within bufferLimit.
        const size_t room = bufferLimit - used;
        uLongf capacity =
            static_cast<uLongf>(std::min<size_t>(compressBound(static_cast<uLong>(source.data.size())), room));
        if (capacity == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        work.resize(used + capacity);
        if (compress2(work.data() + used, &capacity, source.data.data(), static_cast<uLong>(source.data.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the work buffer is exhausted
            return false;
        }
        // By now compress2 has replaced capacity with the stream's real length. The next stream
        // starts right behind it and overwrites the unused tail.
        packed.push_back({used, capacity, adlerFromZero(work.data() + used, capacity)});
        used += capacity;
    }
    const uint64_t dirEnd = uint64_t(kBigFileHeaderSize) + uint64_t(kBigFileRecordSize) * packed.size();
    const uint64_t total = dirEnd + used;
    // The parser reads the total size as a signed 32-bit number and refuses a negative one, so a
    // larger image could not be opened again.
    if (total > uint64_t(INT32_MAX)) return invalid();

    image.assign(static_cast<size_t>(total), 0);
    writeLE32(&image[0], kBigFileMagic);
    writeLE32(&image[4], static_cast<uint32_t>(total));
    writeLE32(&image[8], static_cast<uint32_t>(packed.size()));
    for (size_t i = 0; i < packed.size(); ++i) {
        // Zero filling supplies the name's terminator, as only the characters themselves are
        // copied in.
        unsigned char record[kBigFileRecordSize] = {};
        std::memcpy(record, sources[i].name.c_str(), sources[i].name.size());
        // Offsets count from the start of the file, not of the data area: the first member's
        // offset equals dirEnd, the smallest the parser accepts.
        writeLE32(record + 32, static_cast<uint32_t>(dirEnd + packed[i].begin));
        writeLE32(record + 36, static_cast<uint32_t>(packed[i].size));
        writeLE32(record + 40, 0);
        writeLE32(record + 44, static_cast<uint32_t>(sources[i].data.size()));
        writeLE32(record + 48, packed[i].adler);
        unsigned char* out = &image[kBigFileHeaderSize + kBigFileRecordSize * i];
        // XOR with the same mask undoes itself, so the parser uses this same loop to read the
        // record. Going through the little-endian helpers keeps the bytes identical on any host.
        for (int w = 0; w < kBigFileRecordSize / 4; ++w)
            writeLE32(out + 4 * w, readLE32(record + 4 * w) ^ kBigFileRecordMask);
    }
    if (used) std::memcpy(&image[static_cast<size_t>(dirEnd)], work.data(), used);
    return true;
}

// Affects later opens and lookups and leaves open archives alone. Switching it off hides the open
// override archives from BigFile_FindMember, yet they stay listed until closed. A null folder
// counts as empty, which also stops the replacement of paths.
void BigFile_vSetModOverride(bool enabled, const char* modFolder) {
    g_bModEnabled = enabled;
    g_modFolder = modFolder ? modFolder : "";
}

// Fills the members from archive.image and checks each completely before going on. On success the
// members point into the image, so it must not be resized or replaced while they are in use. On
// failure the member list is empty and the problem record names the check that failed.
bool BigFile_bParseImage(BigFileArchive& archive) {
    clearProblem();
    archive.members.clear();
    const std::vector<unsigned char>& image = archive.image;
    const uint64_t size = image.size();
    if (size < uint64_t(kBigFileHeaderSize))
        return invalidAt(-1, nullptr, "%llu bytes are too short for the %d-byte header", (unsigned long long)size, kBigFileHeaderSize);
    if (readLE32(&image[0]) != kBigFileMagic) return invalidAt(-1, nullptr, "it is not a BIG1 archive (its first four bytes are wrong)");
    if (uint64_t(readLE32(&image[4])) != size || static_cast<int32_t>(readLE32(&image[4])) < 0)
        return invalidAt(-1, nullptr, "the header's total size %u differs from the file size %llu", readLE32(&image[4]),
                         (unsigned long long)size);
    const int32_t count = static_cast<int32_t>(readLE32(&image[8]));
    if (count < 1) return invalidAt(-1, nullptr, "the member count %d is below 1", count);
    // Computed in 64 bits, so a huge count cannot wrap around to a small directory size. The test
    // against the file size also comes before the resize, which ties that allocation to the real
    // file.
    const uint64_t dirEnd = uint64_t(kBigFileHeaderSize) + uint64_t(kBigFileRecordSize) * uint64_t(count);
    if (dirEnd > size) return invalidAt(-1, nullptr, "the directory of %d members runs past the end of the file", count);

    archive.members.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        unsigned char record[kBigFileRecordSize];
        const unsigned char* in = &image[kBigFileHeaderSize + size_t(kBigFileRecordSize) * size_t(i)];
        for (int w = 0; w < kBigFileRecordSize / 4; ++w) writeLE32(record + 4 * w, readLE32(in + 4 * w) ^ kBigFileRecordMask);
        BigFileMember& m = archive.members[size_t(i)];
        if (!std::memchr(record, 0, kBigFileNameSize)) {
            char shown[kBigFileNameSize + 1];
            std::memcpy(shown, record, kBigFileNameSize);
            shown[kBigFileNameSize] = 0;
            archive.members.clear();
            return invalidAt(i, shown, "its name is not terminated within %d bytes", kBigFileNameSize);
        }
        std::memcpy(m.acName, record, kBigFileNameSize);
        m.uOffset = readLE32(record + 32);
        m.iPackedSize = static_cast<int32_t>(readLE32(record + 36));
        const uint32_t inMemory = readLE32(record + 40);
        m.iUnpackedSize = static_cast<int32_t>(readLE32(record + 44));
        m.uAdler = readLE32(record + 48);
        m.pData = nullptr;
        m.pPacked = nullptr;
        // The order of the checks matters. The sizes must be known to be positive before they are
        // widened to unsigned, and offset and length must lie within the file before the checksum
        // reads those bytes. The ratio check allows, for example, at most 10 * 1032 + 64 = 10384
        // unpacked bytes for 10 packed ones.
        bool bad = true;
        if (inMemory != 0)
            invalidAt(i, m.acName, "its in-memory word is %u, not 0", inMemory);
        else if (m.iPackedSize < 1)
            invalidAt(i, m.acName, "its packed size %d is below 1", m.iPackedSize);
        else if (m.iUnpackedSize < 1)
            invalidAt(i, m.acName, "its unpacked size %d is below 1", m.iUnpackedSize);
        else if (uint64_t(m.uOffset) < dirEnd)
            invalidAt(i, m.acName, "its data offset %u lies inside the directory", m.uOffset);
        else if (uint64_t(m.uOffset) + uint64_t(m.iPackedSize) > size)
            invalidAt(i, m.acName, "its data (offset %u, %d bytes) runs past the end of the file", m.uOffset, m.iPackedSize);
        // Deflate cannot expand a byte to more than 1032, so a larger claim
        // is a lie; the absolute cap keeps a member's allocation sane.
        else if (uint64_t(m.iUnpackedSize) > uint64_t(kBigFileMaxUnpacked) ||
                 uint64_t(m.iUnpackedSize) > uint64_t(m.iPackedSize) * 1032u + 64u)
            invalidAt(i, m.acName, "its unpacked size %d is more than its %d packed bytes can hold", m.iUnpackedSize,
                      m.iPackedSize);
        else if (adlerFromZero(&image[m.uOffset], size_t(m.iPackedSize)) != m.uAdler)
            invalidAt(i, m.acName, "the checksum of its packed data does not match");
        else
            bad = false;
        if (bad) {
            archive.members.clear();
            return false;
        }
        m.pPacked = &image[m.uOffset];
    }
    return true;
}

// The returned archive stays owned by the open lists and is released through BigFile_Close.
// Opening the same path twice gives two separate archives. On failure it returns null with the
// last error set, and nothing is added to the lists.
BigFileArchive* BigFile_Open(const char* path) {
    clearProblem();
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With the mod override on, an existing replacement file is opened in place of the requested
    // one. The flag keeps the nested call from looking for a replacement of the replacement and
    // makes it use the override list. If the replacement fails to open, the whole open fails;
    // there is no fallback to the requested path.
    if (g_bModEnabled && !OpenArchives.bOpeningOverride && !g_modFolder.empty()) {
        const std::string replacement = replacementPath(path);
        if (FILE* f = qel::fs::open(replacement, "rb")) {
            std::fclose(f);
            OpenArchives.bOpeningOverride = true;
            BigFileArchive* archive = BigFile_Open(replacement.c_str());
            OpenArchives.bOpeningOverride = false;
            return archive;
        }
    }
    const bool asOverride = OpenArchives.bOpeningOverride;
    // The two lists are limited separately, so open overrides do not use up places for normal
    // archives.
    const int count = asOverride ? OpenArchives.iOverrideCount : OpenArchives.iNormalCount;
    if (count >= kBigFileMaxOpen) {
        OpenArchives.bOpeningOverride = false;
        SetLastError(kErrorTooManyOpenFiles);
        return nullptr;
    }
    BigFileArchive* archive = new (std::nothrow) BigFileArchive;
    if (!archive) {
        OpenArchives.bOpeningOverride = false;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!qel::fs::readFile(path, archive->image, size_t(INT32_MAX))) {
        SetLastError(qel::fs::exists(path) ? kErrorReadFault : ERROR_FILE_NOT_FOUND);
        OpenArchives.bOpeningOverride = false;
        delete archive;
        return nullptr;
    }
    if (!BigFile_bParseImage(*archive)) {
        OpenArchives.bOpeningOverride = false;
        delete archive;
        SetLastError(ERROR_INVALID_DATA);  // BigFile_LastProblem() says which check
        return nullptr;
    }
    // The archive is listed only after passing the checks, so lookups do not meet a partly parsed
    // one.
    archive->path = path;
    archive->bOverride = asOverride;
    if (asOverride)
        OpenArchives.apOverride[OpenArchives.iOverrideCount++] = archive;
    else
        OpenArchives.apNormal[OpenArchives.iNormalCount++] = archive;
    return archive;
}

// Null closes all open archives and empties both lists. Either way the unpacked buffers are freed
// too, so member data obtained from a closed archive must no longer be used.
void BigFile_Close(BigFileArchive* archive) {
    if (!archive) {
        for (int i = 0; i < OpenArchives.iOverrideCount; ++i) {
            destroyArchive(OpenArchives.apOverride[i]);
            OpenArchives.apOverride[i] = nullptr;
        }
        for (int i = 0; i < OpenArchives.iNormalCount; ++i) {
            destroyArchive(OpenArchives.apNormal[i]);
            OpenArchives.apNormal[i] = nullptr;
        }
        OpenArchives.iOverrideCount = 0;
        OpenArchives.iNormalCount = 0;
        return;
    }
    if (!removeFromList(OpenArchives.apOverride, OpenArchives.iOverrideCount, archive))
        removeFromList(OpenArchives.apNormal, OpenArchives.iNormalCount, archive);
    destroyArchive(archive);
}

// Inflates once and keeps the result: while pData is set, further calls return at once with the
// same buffer. The sizes and the packed pointer must come from a successful parse, which
// guarantees that both sizes are at least 1.
bool BigFile_bUnpackMember(BigFileMember* member) {
    if (!member) return false;
    if (member->pData) return true;
    unsigned char* data = new (std::nothrow) unsigned char[size_t(member->iUnpackedSize)];
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        FatalError("big_file", 616, ERR_MEMORY, ERROR_NOT_ENOUGH_MEMORY, "%s", "");
        return false;
    }
    uLongf length = static_cast<uLongf>(member->iUnpackedSize);
    const int result = uncompress(data, &length, member->pPacked, static_cast<uLong>(member->iPackedSize));
    // A stream shorter than recorded still returns Z_OK and just reports a smaller length, hence
    // the second test.
    if (result != Z_OK || length != static_cast<uLongf>(member->iUnpackedSize)) {
        // A stream that inflates to anything but the recorded size is refused.
        delete[] data;
        invalidAt(-1, member->acName, "its packed data does not inflate to its %d recorded bytes", member->iUnpackedSize);
        FatalError("big_file", 629, ERR_MEMORY, -1, "%s", "");
        return false;
    }
    member->pData = data;
    // The digest describes the member inflated last. A call answered from an existing buffer
    // leaves it unchanged.
    if (OpenArchives.bDigestUnpacked) MD5_vHashBuffer(data, size_t(member->iUnpackedSize), OpenArchives.abUnpackedDigest);
    return true;
}

// Drops the folder part of the name, ignores case and takes the first match, overrides before
// normal archives and each list in order of opening. A match returns true even if unpacking fails;
// the data pointer is then null while the size is still set, so callers must test the pointer. The
// buffer belongs to the member and is shared by repeated lookups, so release it with
// BigFile_FreeMemberData and not with delete.
bool BigFile_FindMember(const char* name, unsigned char** data, int* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (name) {
        const char* base = pBaseName(name);
        BigFileArchive** lists[2] = {OpenArchives.apOverride, OpenArchives.apNormal};
        const int counts[2] = {g_bModEnabled ? OpenArchives.iOverrideCount : 0, OpenArchives.iNormalCount};
        for (int l = 0; l < 2; ++l) {
            for (int a = 0; a < counts[l]; ++a) {
                BigFileArchive* archive = lists[l][a];
                for (BigFileMember& m : archive->members) {
                    if (qel::stricmp(m.acName, base) != 0) continue;
                    OpenArchives.pcLastFoundArchive = archive->path;
                    const bool ok = BigFile_bUnpackMember(&m);
                    if (data) *data = ok ? m.pData : nullptr;
                    if (size) *size = m.iUnpackedSize;
                    return true;
                }
            }
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

// Finds the owner by comparing pointers, so it needs the exact address a lookup returned; an
// unknown one is ignored. Freeing ends the buffer for each holder, and the next lookup inflates
// the member again.
void BigFile_FreeMemberData(const unsigned char* data) {
    if (!data) return;
    BigFileArchive** lists[2] = {OpenArchives.apOverride, OpenArchives.apNormal};
    // Unlike the lookup, this counts the overrides even when the mod override is off, as their
    // data may have been handed out before the switch.
    const int counts[2] = {OpenArchives.iOverrideCount, OpenArchives.iNormalCount};
    for (int l = 0; l < 2; ++l) {
        for (int a = 0; a < counts[l]; ++a) {
            for (BigFileMember& m : lists[l][a]->members) {
                if (m.pData == data) {
                    delete[] m.pData;
                    m.pData = nullptr;
                    return;
                }
            }
        }
    }
}

const BigFileProblem& BigFile_LastProblem() { return s_problem; }

std::string BigFile_sPrintableName(const char* name) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p) {
        // The backslash is escaped as well, so that an escape in the output cannot be confused
        // with the same characters in the name: "a\b" prints as "a\x5Cb". Quotes are escaped
        // because messages put the name between quotes.
        if (*p < 0x20 || *p >= 0x7F || *p == '\\' || *p == '"') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

bool BigFile_bIsSafeMemberName(const char* name) {
    if (!name || !*name) return false;
    // Two dots are refused anywhere, so "a..b" fails too, while "a.b" passes.
    if (std::strstr(name, "..")) return false;
    if (std::strcmp(name, ".") == 0) return false;
    // Read as unsigned so that bytes from 0x80 up do not turn negative and fall under the control
    // character test; names in other encodings are accepted.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p == '/' || *p == '\\' || *p == ':' || *p < 0x20 || *p == 0x7F) return false;
    }
    return true;
}

bool BigFile_bExtractAll(const char* archivePath, const char* folder, bool overwrite) {
    return extractMembers(archivePath, folder, overwrite, nameAll);
}

bool BigFile_bExtractHeader(const char* archivePath, const char* folder, bool overwrite) {
    return extractMembers(archivePath, folder, overwrite, nameHeader);
}

bool BigFile_bExtractScenario(const char* archivePath, const char* folder, bool overwrite) {
    // The extension table has ten entries; a bundle with more members is not
    // a scenario and is refused.
    return extractMembers(archivePath, folder, overwrite, nameScenario, 10);
}

// Needs all ten files to be present and not empty; one that is missing or empty fails the pack. A
// base path "saves\dock" reads "saves\dock.ast" to "saves\dock.txt" and stores them as "dock.ast"
// and so on.
bool BigFile_bPackScenario(const char* basePath, const char* archivePath) {
    if (!basePath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<std::string> files;
    for (const char* ext : kScenarioExtensions) files.push_back(std::string(basePath) + "." + ext);
    return packMembers(files, archivePath, kBigFilePackBuffer);
}

bool BigFile_bPackFile(const char* filePath, const char* archivePath) {
    if (!filePath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return packMembers({filePath}, archivePath, kBigFilePackBuffer);
}

bool BigFile_bPackFiles(const std::vector<std::string>& filePaths, const char* archivePath) {
    return packMembers(filePaths, archivePath, size_t(INT32_MAX));
}

// An empty file succeeds with empty data, so callers that need content must test for it; the image
// builder does. The size comes from seeking to the end, and a read that returns fewer bytes counts
// as a failure and clears the data.
bool bReadWholeFile(const char* path, std::vector<unsigned char>& data) {
    data.clear();
    FILE* f = path ? qel::fs::open(path, "rb") : nullptr;
    if (!f) {
        std::printf("\nERROR: Cant open file (%d)\n", errno);
        return false;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || size > long(INT32_MAX) || std::fseek(f, 0, SEEK_SET) != 0) {
        std::printf("\nERROR: Can't read file (%d)\n", errno);
        std::fclose(f);
        return false;
    }
    data.resize(size_t(size));
    const size_t got = size ? std::fread(data.data(), 1, data.size(), f) : 0;
    std::fclose(f);
    if (got != data.size()) {
        std::printf("\nERROR: Can't read file (%d)\n", errno);
        data.clear();
        return false;
    }
    return true;
}

// Accepts both kinds of slash. The result points into the path and lives as long as it does; a
// path ending in a slash gives an empty name, and null gives an empty literal.
const char* pBaseName(const char* path) {
    if (!path) return "";
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') base = p + 1;
    }
    return base;
}

// The units are powers of 1024: 1023 gives "1023 bytes" and 1536 gives "1.5 KB".
void FormatByteSize(int64_t size, char* text, size_t capacity) {
    if (!text || capacity == 0) return;
    if (size < 1024)
        qel::formatText(text, capacity, "%d bytes", static_cast<int>(size));
    else if (size < 1048576)
        qel::formatText(text, capacity, "%1.1f KB", double(size) / 1024.0);
    else
        qel::formatText(text, capacity, "%1.1f MB", double(size) / 1048576.0);
}

// Call it right after the failed open, before another archive operation replaces the problem
// record. A missing file is reported as missing first; otherwise the recorded check gives the
// reason, and the general wording covers failures that recorded none.
void BigFile_vNameUnopened(const char* path, const char* what, const char* consequence) {
    const char* p = path ? path : "";
    const std::string why = !qel::fs::exists(p)                 ? std::string("missing")
                            : !BigFile_LastProblem().check.empty() ? "damaged: " + BigFile_LastProblem().check
                                                                   : std::string("unreadable, not a file or damaged");
    DataWarning(p, "%s %s: %s; %s", what ? what : "archive", p, why.c_str(), consequence ? consequence : "not used");
}

// Uses the archive of the latest successful lookup, so call it before looking up another member.
// After finding "dock.ini" in "saves\dock.big" it gives "dock.big:dock.ini"; before a first match
// it gives the member name alone.
std::string BigFile_sMemberLabel(const char* member) {
    const std::string name = member ? member : "";
    const std::string& archive = OpenArchives.pcLastFoundArchive;
    if (archive.empty()) return name;
    return std::string(pBaseName(archive.c_str())) + ":" + name;
}
