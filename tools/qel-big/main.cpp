// qel-big: lists, packs and extracts the game's "BIG1" archives with the
// game's own archive code.
//   qel-big list ARCHIVE            member names and sizes
//   qel-big extract ARCHIVE FOLDER  every member into FOLDER (created if needed)
//   qel-big pack FOLDER ARCHIVE     every file of FOLDER, in name order
#include "game/foundation/big_file.h"
#include "platform/base/usage.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Shared by the help command, which prints it to stdout with code 0, and by usage(), which prints
// it to stderr.
const char kUsage[] =
    "usage: qel-big list ARCHIVE\n"
    "       qel-big extract ARCHIVE FOLDER\n"
    "       qel-big pack FOLDER ARCHIVE\n"
    "The game's resource archives (\".res\", \".scn\"): list shows the members and their\n"
    "sizes, extract writes every member into FOLDER (created when needed), pack puts\n"
    "every file of FOLDER into a new archive, in name order.\n";

// Answers a call without a command. Code 2 sets it apart from a command that was understood but
// failed, which returns 1.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int wrong(const std::string& what) { return qel::usage::wrongArgument("qel-big", what); }

// Words for the system error codes. fail() falls back on them when the archive code has recorded
// no failed check of its own.
std::string errorText(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: return "file not found";
        case ERROR_PATH_NOT_FOUND: return "folder not found";
        case ERROR_ACCESS_DENIED: return "cannot write";
        case ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
        case ERROR_INVALID_DATA: return "invalid data";
        case ERROR_ALREADY_EXISTS: return "file exists";
        default: return "the system refused it";
    }
}

// Says what failed, and for damaged data which member and which check.
int fail(const char* what, const std::string& path) {
    // Read before anything else, since later calls could replace the last error.
    const DWORD code = GetLastError();
    const BigFileProblem& problem = BigFile_LastProblem();
    std::string detail;
    // A recorded check says more than the code does. With a member number the detail reads like:
    // member 3 "NAME": check. With a name alone the number is left out, and with neither only the
    // check is shown.
    if (!problem.check.empty()) {
        if (problem.iMember >= 0)
            detail = "member " + std::to_string(problem.iMember) + " \"" + BigFile_sPrintableName(problem.name.c_str()) + "\": ";
        else if (!problem.name.empty())
            detail = "member \"" + BigFile_sPrintableName(problem.name.c_str()) + "\": ";
        detail += problem.check;
    } else {
        detail = errorText(code);
    }
    std::fprintf(stderr, "qel-big: %s %s: %s\n", what, BigFile_sPrintableName(path.c_str()).c_str(), detail.c_str());
    return 1;
}

int list(const std::string& archivePath) {
    BigFileArchive* archive = BigFile_Open(archivePath.c_str());
    if (!archive) return fail("cannot open archive", archivePath);
    // The sizes of the members are ints, and their sum may be larger than an int holds.
    int64_t total = 0;
    for (const BigFileMember& m : archive->members) {
        // The width pads short names so the sizes line up; a longer name is printed whole and
        // pushes its row to the right.
        std::printf("%-31s %10d  (packed %d)\n", BigFile_sPrintableName(m.acName).c_str(), m.iUnpackedSize, m.iPackedSize);
        total += m.iUnpackedSize;
    }
    char size[32];
    FormatByteSize(total, size, sizeof size);
    std::printf("%zu member%s, %s\n", archive->members.size(), archive->members.size() == 1 ? "" : "s", size);
    BigFile_Close(archive);
    return 0;
}

// The outermost folder of `folder` that does not exist yet (empty when it exists).
std::string firstMissingFolder(const std::string& folder) {
    // Made absolute and normalised first, so that climbing by parent_path meets real folders and
    // not "." or ".." steps.
    std::filesystem::path p = std::filesystem::absolute(qel::fs::resolve(folder)).lexically_normal();
    std::string missing;
    std::error_code ec;
    // Climbs until a folder exists, remembering the last one that did not. With only /data
    // present, /data/a/b gives first /data/a/b, then /data/a, and /data/a is returned.
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        missing = p.string();
        // The root is its own parent, so without this stop the loop might not end.
        if (p == p.parent_path()) break;
        p = p.parent_path();
    }
    return missing;
}

int extract(const std::string& archivePath, const std::string& folder) {
    // Checked before any folder is made, so a mistyped archive name leaves nothing behind.
    if (!qel::fs::exists(archivePath)) {
        std::fprintf(stderr, "qel-big: no archive %s\n", BigFile_sPrintableName(archivePath.c_str()).c_str());
        return 1;
    }
    // What this run creates goes again when the extraction fails.
    const std::string created = firstMissingFolder(folder);
    if (!qel::fs::isDirectory(folder) && !qel::fs::makeDirectories(folder)) {
        std::fprintf(stderr, "qel-big: cannot create folder %s\n", BigFile_sPrintableName(folder.c_str()).c_str());
        return 1;
    }
    if (!BigFile_bExtractAll(archivePath.c_str(), folder.c_str(), true)) {
        // The message comes before the clean-up, because fail() reads the last error and removing
        // files could change it.
        const int rc = fail("cannot extract", archivePath);
        std::error_code ec;
        // An empty name means the target folder was there before this run, and then nothing is
        // deleted here.
        if (!created.empty()) std::filesystem::remove_all(created, ec);
        return rc;
    }
    return 0;
}

// Gathers and checks the whole list of files first; the archive is written only when every name
// has passed.
int pack(const std::string& folder, const std::string& archivePath) {
    if (!qel::fs::isDirectory(folder)) {
        std::fprintf(stderr, "qel-big: not a folder: %s\n", folder.c_str());
        return 1;
    }
    std::vector<std::string> names = qel::fs::list(folder, "*", false);
    // Sorted by byte values, so capitals come before small letters and the same folder gives the
    // same member order each time.
    std::sort(names.begin(), names.end());
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const std::string path = qel::fs::join(folder, name);
        // Subfolders are passed over, not searched.
        if (qel::fs::isDirectory(path)) continue;
        std::error_code ec;
        // Compares the files themselves and not their spelling, so another path to the same
        // archive is recognised too. When the archive does not exist yet the answer is false and
        // the file stays in the list.
        if (std::filesystem::equivalent(qel::fs::resolve(path), qel::fs::resolve(archivePath), ec)) continue;  // the old archive itself
        // A name that does not fit stops the whole run instead of being cut short.
        if (name.size() >= size_t(kBigFileNameSize)) {
            std::fprintf(stderr, "qel-big: member name longer than %d characters: %s\n", kBigFileNameSize - 1,
                         BigFile_sPrintableName(name.c_str()).c_str());
            return 1;
        }
        files.push_back(path);
    }
    if (files.empty()) {
        std::fprintf(stderr, "qel-big: no files to pack in %s\n", folder.c_str());
        return 1;
    }
    if (!BigFile_bPackFiles(files, archivePath.c_str())) return fail("cannot pack", archivePath);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // argc counts the program name and the command as well, so one argument for list makes 3 and
    // two for extract or pack make 4.
    if (command == "list") return argc == 3 ? list(argv[2]) : wrong("list takes one archive");
    if (command == "extract") return argc == 4 ? extract(argv[2], argv[3]) : wrong("extract takes an archive and a folder");
    if (command == "pack") return argc == 4 ? pack(argv[2], argv[3]) : wrong("pack takes a folder and an archive");
    return wrong("unknown command " + command);
}
