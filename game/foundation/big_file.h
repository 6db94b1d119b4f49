// "BIG1" resource archives: the ".res" data archives and the ".scn" scenario
// bundles. An archive is read into memory whole and verified member by member;
// members are found by file name (folders and case ignored) and unpacked with
// zlib on first use. Failures set the system last-error code: 13 invalid data,
// 8 not enough memory, 2 member not found.
//
// File layout (little-endian 32-bit words):
//   0   magic 0x42494731 (bytes 31 47 49 42)
//   4   total size of the archive file
//   8   member count (at least 1)
//   12  52-byte member records, each of its 13 words XOR-masked with
//       kBigFileRecordMask
//   ... the members' zlib streams in member order
// Member record: name[32] (zero-terminated, no folder), data offset, packed
// size, a word that is 0 in the file, unpacked size, Adler-32 of the packed
// bytes started from 0.
#pragma once

#include "platform/base/win32types.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kBigFileMagic = 0x42494731u;
// The record-masking constant of our archive format. It is a fact of every
// archive this game writes and reads: changing it makes every existing archive
// unreadable. Never change it.
constexpr uint32_t kBigFileRecordMask = 0x5E3A9C71u;

constexpr int kBigFileHeaderSize = 12;
constexpr int kBigFileRecordSize = 52;
constexpr int kBigFileNameSize = 32;
constexpr int kBigFileMaxOpen = 10;  // per list (normal and override)
// Largest unpacked member we accept; also bounded by what deflate can expand
// the packed bytes to.
constexpr uint32_t kBigFileMaxUnpacked = 512u * 1024u * 1024u;
// Work buffer shared by the packed members of a scenario or single-file archive.
constexpr size_t kBigFilePackBuffer = 16777216;

struct BigFileMember {
    char acName[kBigFileNameSize];  // zero-terminated
    uint32_t uOffset;               // of the packed data from the archive start
    int32_t iPackedSize;
    int32_t iUnpackedSize;
    uint32_t uAdler;
    const unsigned char* pPacked;   // inside the archive image
    unsigned char* pData;           // unpacked data, or null while not unpacked
};

struct BigFileArchive {
    std::vector<unsigned char> image;  // the whole file
    std::vector<BigFileMember> members;
    std::string path;
    bool bOverride = false;
};

struct OpenArchiveList {
    BigFileArchive* apNormal[kBigFileMaxOpen] = {};
    int iNormalCount = 0;
    BigFileArchive* apOverride[kBigFileMaxOpen] = {};
    int iOverrideCount = 0;
    // Path of the archive in which the last successful BigFile_FindMember
    // found its member (empty when it came from none).
    std::string pcLastFoundArchive;
    bool bOpeningOverride = false;
    // While on, every member unpacked is digested with MD5 into abUnpackedDigest.
    bool bDigestUnpacked = false;
    unsigned char abUnpackedDigest[16] = {};
};
extern OpenArchiveList OpenArchives;

// The mod override: with it enabled, BigFile_Open first tries the archive of
// the same relative path inside the mod folder (the settings' mod_enabled and
// current_mod; the settings loader sets them).
void BigFile_vSetModOverride(bool enabled, const char* modFolder);

BigFileArchive* BigFile_Open(const char* path);
// Frees the archive and removes it from its list; null closes every archive.
void BigFile_Close(BigFileArchive* archive);
// Looks a member up by the last element of `name`, without regard to case:
// override archives first (when the mod override is on), then the normal ones in
// opening order. A found member is unpacked; *data is null when that failed.
bool BigFile_FindMember(const char* name, unsigned char** data, int* size);
bool BigFile_bUnpackMember(BigFileMember* member);
void BigFile_FreeMemberData(const unsigned char* data);

bool BigFile_bExtractAll(const char* archivePath, const char* folder, bool overwrite);
bool BigFile_bExtractHeader(const char* archivePath, const char* folder, bool overwrite);
bool BigFile_bExtractScenario(const char* archivePath, const char* folder, bool overwrite);

// The ten member extensions of a scenario bundle, in member order.
extern const char* const kScenarioExtensions[10];
bool BigFile_bPackScenario(const char* basePath, const char* archivePath);
bool BigFile_bPackFile(const char* filePath, const char* archivePath);
// Packs the given files, in the given order, into one archive (tools).
bool BigFile_bPackFiles(const std::vector<std::string>& filePaths, const char* archivePath);

// One member to pack: its name (no folder) and its bytes.
struct BigFileSource {
    std::string name;
    std::vector<unsigned char> data;
};
// Builds a whole archive image in memory (what the packers write). Names of 32
// characters or more, unsafe names, names equal but for case and empty members
// are refused with last-error 13; the packed data must fit bufferLimit bytes.
bool BigFile_bBuildImage(const std::vector<BigFileSource>& sources, std::vector<unsigned char>& image,
                         size_t bufferLimit = size_t(INT32_MAX));

// What the last failed open, parse, pack or extraction found wrong: the
// member (its index, -1 for the archive as a whole, and its name as stored)
// and the check it failed, in words ("the checksum of its packed data does
// not match"). Cleared by each of those calls.
struct BigFileProblem {
    int iMember = -1;
    std::string name;
    std::string check;
};
const BigFileProblem& BigFile_LastProblem();
// A member name fit to show on a terminal or in a log: control characters,
// bytes outside printable ASCII, backslashes and quotes as \xNN.
std::string BigFile_sPrintableName(const char* name);

// Names an archive that could not be opened (missing, unreadable, not a file
// or damaged; what BigFile_LastProblem found wrong is said) as a data
// warning: "`what` PATH: ...; `consequence`".
void BigFile_vNameUnopened(const char* path, const char* what, const char* consequence);
// "archive.res:member" for a member the last BigFile_FindMember found (the
// archive's file name only), or the member name alone when none was found.
std::string BigFile_sMemberLabel(const char* member);

// Checks a member name before it becomes a file name: refuses empty names,
// folder separators, drive prefixes, "." and ".." and control characters.
bool BigFile_bIsSafeMemberName(const char* name);

// Parses and verifies an archive image already in memory (no list, no file).
// Used by BigFile_Open and by tools; false with last-error 13 on a bad image.
bool BigFile_bParseImage(BigFileArchive& archive);

bool bReadWholeFile(const char* path, std::vector<unsigned char>& data);
const char* pBaseName(const char* path);
// "%d bytes" below 1024, "%1.1f KB" below 1048576, "%1.1f MB" from there.
void FormatByteSize(int64_t size, char* text, size_t capacity);
