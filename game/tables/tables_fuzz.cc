// Fuzz target: the table reader. The first byte picks one table of the set,
// the rest is that table's file; every other table of the folder is a valid
// empty one, and the whole set is read as at start-up.
#include "game/tables/schema.h"
#include "game/tables/tables.h"
#include "platform/fs/fs.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The fuzz folder, removed when the program ends.
struct FuzzFolder {
    std::string path;
    // Starts from a fully valid set of empty tables, so that a run only has to replace the one
    // file it tests.
    FuzzFolder() {
        auto d = std::filesystem::temp_directory_path() / ("qel_tables_fuzz_" + std::to_string(::getpid()));
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        bCreateEmptyTableSet(d.string());
        path = d.string();
    }
    ~FuzzFolder() {
        // The error_code overload reports failure without throwing, which matters in a destructor
        // that runs at program exit.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& folder() {
    // Created at the first call and shared by all later runs and by the seeds, so the whole set is
    // not rebuilt for each input.
    static const FuzzFolder f;
    return f.path;
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    qel::fs::readFile(path, bytes);
    return bytes;
}

// A table of `file` with the rows given as column texts, made by our writer.
std::vector<uint8_t> seed(const std::string& file, const std::vector<std::vector<std::string>>& rows) {
    const auto& files = AllTableFiles();
    size_t index = 0;
    while (index < files.size() && files[index].file != file) ++index;
    // The prefix keeps the seed's file apart from the set's own empty table of that name.
    const std::string path = (std::filesystem::path(folder()) / ("seed_" + file)).string();
    std::vector<uint8_t> out;
    // An unknown table name or a failed creation gives an empty seed, which the fuzz entry returns
    // from at once.
    if (index == files.size() || !bCreateTable(path, *files[index].schema)) return out;
    CODE4 c4;
    code4initLow(&c4, nullptr, 6300);
    DATA4* d = d4open(&c4, path.c_str());
    for (const auto& row : rows) {
        d4appendBlank(d);
        // Field numbers start at 1, so text 0 goes to field 1. A row with fewer texts than columns
        // leaves the rest blank.
        for (size_t j = 0; j < row.size(); ++j) Field4(d4fieldJ(d, static_cast<int>(j + 1))).assign(row[j].c_str());
        d4writeLow(d, -1, 0);
    }
    // Closed before the file is read back, so that the bytes include the appended rows.
    d4close(d);
    // Same layout as a fuzz input: the table's index first, then its file. The index is below
    // files.size(), so the target's modulo maps it back to the same table.
    out.push_back(static_cast<uint8_t>(index));
    const auto bytes = fileBytes(path);
    out.insert(out.end(), bytes.begin(), bytes.end());
    std::filesystem::remove(path);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto& files = AllTableFiles();
    // The modulo makes every first byte select an existing table.
    const TableFile& target = files[data[0] % files.size()];
    const std::string path = (std::filesystem::path(folder()) / target.file).string();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the set is read. An input of size 1 writes an empty file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    cssGameTables tables;
    // The result is ignored: an unreadable table leaves its list empty while the others are still
    // read.
    bReadTableSet(tables, folder());
    vFreeTableSet(tables);
    // Puts the valid empty table back, so that the next input does not depend on this one.
    bCreateTable(path, *target.schema);
    vClearTableReports();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(seed("frame.dbf", {{"Fighter", "10", "20", "0.5", "1", "2", "3", "2", "75"}}));
    seeds.push_back(seed("weapon.dbf", {{"BL1", "Blaster", "1", "2", "3", "4"},
                                        {"BB", "Bubble", "1"}}));
    seeds.push_back(seed("defense.dbf", {{"SH", "1", "2", "3", "4", "1", "0", "0", "0", "1", "0.1", "0.2", "0.3"}}));
    // 4000000000 is above 2147483647, so it fits 32 bits only when unsigned.
    seeds.push_back(seed("QELMSHIP.dbf", {{"Ship", "a", "b", "1", "4000000000", "1", "1", "0", "100", "1", "1", "0",
                                           "ship.pod", "NONE", "NONE", "Fighter", "NONE", "NONE", "100", "1", "1", ""}}));
    // The unit table is empty when this seed is read, so rows naming "Ship" take the path for
    // unknown unit types, as do the next two seeds.
    seeds.push_back(seed("MSHIPGUN.dbf", {{"Ship", "NULL", "1", "2", "3", "4", "80"}, {"Ship", "BL1", "1", "2", "3", "4", "81"}}));
    seeds.push_back(seed("MSHIPSHD.dbf", {{"Ship", "SH", "2"}, {"Nobody", "SH", "1"}}));
    seeds.push_back(seed("QELMLOD.dbf", {{"Ship", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}}));
    seeds.push_back(seed("HeroM.dbf", {{"Ship", "0", "1", "-1", "0.5"}}));
    seeds.push_back(seed("WORLDOBJ.dbf", {{"Sun", "", "", "SUN", "None"}}));
}
