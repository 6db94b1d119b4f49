/*
 * Builds the sample data set in one folder, checks it, and puts it in the place of an older set as
 * a whole. bGenerateAll writes and checks the files under Context::dataRoot, while the lock,
 * staging and swap functions let a caller do that beside the data in use. The output lock has to
 * be held before leftovers are removed, and the swap comes last, once generation has succeeded.
 * Failures come back as false with the reason in the error string.
 */
#include "tools/qeldatagen/datagen.h"

#include "platform/fs/fs.h"
#include "tools/qeldatagen/gen_catalogues.h"
#include "tools/qeldatagen/gen_character.h"
#include "tools/qeldatagen/gen_effects.h"
#include "tools/qeldatagen/gen_fields.h"
#include "tools/qeldatagen/gen_music.h"
#include "tools/qeldatagen/gen_carriers.h"
#include "tools/qeldatagen/gen_events.h"
#include "tools/qeldatagen/gen_missions.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_personalities.h"
#include "tools/qeldatagen/gen_players.h"
#include "tools/qeldatagen/gen_sfx.h"
#include "tools/qeldatagen/gen_races.h"
#include "tools/qeldatagen/gen_research.h"
#include "tools/qeldatagen/gen_sounds.h"
#include "tools/qeldatagen/gen_tables.h"
#include "tools/qeldatagen/gen_ui.h"
#include "tools/qeldatagen/gen_world.h"
#include "tools/qeldatagen/roster_check.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace datagen {

// The adjacent literals join into one string, and the doubled backslash puts a single one into the
// file. bWriteSettingsFile writes this text only where no QEL.INI exists, so a change here does
// not reach folders that already have one.
const char* const kSettingsFileText =
    "; QEL settings. The game reads this file at start and writes the [Video], [Audio]\n"
    "; and two [FrontEnd] keys back when it ends; keys you add elsewhere are kept.\n"
    "[Settings]\n"
    "game_mode=2\n"
    "flag_read_dbf=1\n"
    "dbf_location=qeldata\\dbf\n"
    "RunInBackground=1\n"
    "[Video]\n"
    "flag_fullscreen=0\n"
    "screen_width=1024\n"
    "screen_height=768\n"
    "bit_depth=32\n"
    "center_window=1\n"
    "[FrontEnd]\n"
    "fe_play_movies=0\n"
    "game_in_background=1\n"
    "[Scenario]\n"
    "flag_binary_saving=1\n"
    "load_game_name=fe.csv\n"
    "[Debug]\n"
    "num_test_frames=0\n";

// A folder that already exists is no error: create_directories returns false for it but leaves ec
// clear, which is why ec is tested and not the return value. The first failure ends the loop, and
// folders made before it stay.
bool bMakeFolderTree(const Context& ctx, std::string& error) {
    // Paths are relative to dataRoot. Missing parents are created along with a nested entry, so
    // the order of the list does not matter.
    static const char* const kFolders[] = {
        "tmp",           "frontend",         "frontend/keys",       "movies",          "scenarios",
        "scenarios/headers", "scenarios/text", "scenarios/lastgame", "scenarios/campaigns", "scenarios/fe",
        "scenarios/templates", "players",    "models",              "modelsfx",        "textures/frontend",
        "textures/logos", "textures/game",   "textures/ui",         "dbf",             "races",
        "sounds",        "MUSIC",            "icons",               "network",
    };
    for (const char* folder : kFolders) {
        std::error_code ec;
        fs::create_directories(fs::path(ctx.dataRoot) / folder, ec);
        if (ec) {
            error = std::string("cannot create ") + folder + ": " + ec.message();
            return false;
        }
    }
    return true;
}

// Stops at the first failure and undoes nothing, so after false the folder is incomplete and must
// not be swapped into place. The checks look at what lies under dataRoot, so each has to stay
// behind the generators whose files it examines.
bool bGenerateAll(const Context& ctx, std::string& error) {
    if (!bMakeFolderTree(ctx, error)) return false;
    // The comma expression stores the message first and then yields false as the value to return.
    if (!GenResearch(ctx.dataRoot)) return (error = "cannot write the research files", false);
    if (!GenRaceCatalogues(ctx.dataRoot)) return (error = "cannot write the race catalogues", false);
    if (!GenWorldDefinition(ctx.dataRoot)) return (error = "cannot write the world definition world.ini", false);
    if (!GenEffectFiles(ctx.dataRoot)) return (error = "cannot write the effect, weapon and particle script files", false);
    if (!GenRacesArchive(ctx.dataRoot)) {
        error = "cannot pack the races archive";
        return false;
    }
    if (!GenTablesArchive(ctx.dataRoot)) return (error = "cannot write the table archive dbf.res", false);
    if (!GenMusic(ctx.dataRoot)) {
        error = "cannot write the music and voice-over lists";
        return false;
    }
    if (!GenUiAssets(ctx.dataRoot)) {
        error = "cannot write the interface and logo archives";
        return false;
    }
    if (!GenModelArchive(ctx.dataRoot)) return (error = "cannot write the model archive", false);
    if (!GenSfxFiles(ctx.dataRoot)) return (error = "cannot write the model companion files", false);
    // Looks at units, carriers, race catalogues, players and effects together, so it has to follow
    // the steps that write them. It composes the error text itself.
    if (!bCheckSampleRoster(ctx, SampleRosterUnits(), error)) return false;
    std::vector<std::string> worldProblems;
    if (!bCheckWorldDefinition(ctx.dataRoot, worldProblems, stdout)) {
        error = "the world definition names what the sample set lacks:";
        for (const std::string& p : worldProblems) error += "\n  " + p;
        return false;
    }
    // The comma binds more loosely than the assignment, so without parentheses this still stores
    // the message and returns false.
    if (!GenFieldPresets(ctx.dataRoot)) return error = "cannot write the asteroid field presets", false;
    std::vector<std::string> fieldProblems;
    if (!bCheckFieldPresets(ctx.dataRoot, fieldProblems, stdout)) {
        error = "the asteroid field presets do not load as written:";
        for (const std::string& p : fieldProblems) error += "\n  " + p;
        return false;
    }
    if (!GenCharacter(ctx.dataRoot)) return error = "cannot write the sample character", false;
    if (!GenSounds(ctx.dataRoot)) {
        error = "cannot write the sound lists and waves";
        return false;
    }
    // The script generators receive error and report their own reason, so no message is set here.
    if (!GenMissionScripts(ctx.dataRoot, error)) return false;
    if (!GenEventScripts(ctx.dataRoot, error)) return false;
    if (!GenPersonalities(ctx.dataRoot)) return (error = "cannot write the computer players' personalities", false);
    std::vector<std::string> personalityProblems;
    if (!bCheckPersonalities(ctx.dataRoot, personalityProblems, stdout)) {
        error = "the computer players' personalities are not as made:";
        for (const std::string& p : personalityProblems) error += "\n  " + p;
        return false;
    }
    return true;
}

// Each check appends to the same problems list, so one run reports the gaps of all of them. If a
// unit and a player both fall short, error holds the heading and an indented line for each
// problem.
bool bCheckSampleRoster(const Context& ctx, const std::vector<SampleUnit>& units, std::string& error) {
    std::vector<std::string> problems;
    // The results are stored before they are combined. Chained directly with &&, the first failing
    // check would keep the later ones from running and hide their problems.
    const bool units_ok = bCheckRoster(ctx.dataRoot, units, problems, stdout);
    const bool carriers_ok = bCheckCarriers(ctx.dataRoot, problems, stdout);
    const bool catalogues_ok = bCheckRaceCatalogues(ctx.dataRoot, problems, stdout);
    const bool players_ok = bCheckPlayerRoster(ctx.dataRoot, problems, stdout);
    const bool effect_files_ok = bCheckEffectFiles(ctx.dataRoot, problems, stdout);
    if (bCheckEffectModels(ctx.dataRoot, SampleEffectModels(), problems, stdout) && units_ok && carriers_ok &&
        catalogues_ok && players_ok && effect_files_ok)
        return true;
    error = "the sample roster is incomplete:";
    for (const std::string& p : problems) error += "\n  " + p;
    return false;
}

// Works on the folder above the data folder, so QEL.INI is not part of the set that
// bSwapDataFolder exchanges.
bool bWriteSettingsFile(const std::string& workingRoot, std::string& error) {
    fs::path ini = fs::path(workingRoot) / "QEL.INI";
    if (qel::fs::exists(ini.string())) return true;  // the player's own settings stay
    if (!qel::fs::writeFileAtomic(ini.string(), std::string(kSettingsFileText))) {
        error = "cannot write " + ini.string();
        return false;
    }
    return true;
}

namespace {
// Shared by sStagingName, which builds names from it, and iRemoveStagingLeftovers, which deletes
// what starts with it. The data folder "qeldata" itself does not match, because the prefix goes on
// with ".staging-".
constexpr const char kStagingPrefix[] = "qeldata.staging-";
}

bool bLockOutputFolder(const std::string& outDir, std::string& error) {
    static int held = -1;  // kept open: the lock lasts as long as the process
    // A repeated call in the process that holds the lock succeeds at once instead of competing
    // with its own descriptor.
    if (held >= 0) return true;
    std::string why;
    switch (qel::fs::lockFileIn(outDir, ".qeldatagen.lock", held, why)) {
        case qel::fs::LockResult::Taken: return true;
        case qel::fs::LockResult::HeldByOther: error = "another qeldatagen is writing into " + outDir; return false;
        case qel::fs::LockResult::Failed: error = why; return false;
    }
    return false;
}

// Lets go of an earlier lock first, so one object can be used for several folders in turn.
bool GameFolderLock::bTake(const std::string& outDir, std::string& error) {
    vRelease();
    const fs::path file = fs::path(outDir) / "qellock.lock";
    std::error_code ec;
    // Has to be asked before lockFileIn, which may create the file; afterwards it could not be
    // told whether the file was there already. The answer decides in made_ whether vRelease
    // deletes it.
    const bool there = fs::symlink_status(file, ec).type() != fs::file_type::not_found;
    std::string why;
    switch (qel::fs::lockFileIn(outDir, "qellock.lock", fd_, why)) {
        case qel::fs::LockResult::Taken:
            path_ = file.string();
            made_ = !there;
            return true;
        case qel::fs::LockResult::HeldByOther:
            // The tests search the program's output for "QEL is running in" with the folder and
            // for "quit the game", so a new wording has to keep both.
            error = "QEL is running in " + outDir +
                    " (it holds qellock.lock there) and uses its data: quit the game, then run qeldatagen again";
            return false;
        case qel::fs::LockResult::Failed: error = why; return false;
    }
    return false;
}

void GameFolderLock::vRelease() {
    if (fd_ < 0) return;
    // Removed while still held: a game that opened it meanwhile finds the
    // name gone when it checks and takes a new file.
    if (made_) ::unlink(path_.c_str());
    ::close(fd_);
    // Marks the object as empty, so a second call, or the destructor after an explicit release,
    // does nothing and cannot close a descriptor number that has been reused.
    fd_ = -1;
    made_ = false;
}

// The process id keeps the name apart from that of other running generators: process 4321 gets
// "qeldata.staging-4321".
std::string sStagingName() { return kStagingPrefix + std::to_string(::getpid()); }

namespace {

// Gives `staging` every entry of `current` it lacks (the player's files:
// saves, profiles, settings), as hard links where the file system allows, so
// the new set holds them without copying.
bool carryOverUserFiles(const fs::path& current, const fs::path& staging, std::string& error) {
    std::error_code ec;
    // The walk visits a folder before its contents, so the folder has been created in staging by
    // the time its files are linked. It does not descend into links to folders.
    auto it = fs::recursive_directory_iterator(current, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // With current "qeldata", the entry "qeldata/players/me.plr" gives "players/me.plr", which
        // is then looked up under staging.
        const fs::path rel = it->path().lexically_relative(current);
        const fs::path target = staging / rel;
        std::error_code st;
        // symlink_status does not follow links, so even a dangling link in staging counts as
        // present. What staging has wins. If both sides have a folder, the walk goes on inside it
        // and adds the missing entries; if the old folder meets a file or link of the same name,
        // its contents have no place to go and are skipped.
        if (fs::symlink_status(target, st).type() != fs::file_type::not_found) {
            // Generated anew, or a folder both sets have.
            if (it->is_directory(st) && !it->is_symlink(st) && !fs::is_directory(fs::symlink_status(target, st)))
                it.disable_recursion_pending();
            continue;
        }
        std::error_code op;
        const fs::file_status status = it->symlink_status(op);
        if (fs::is_symlink(status)) {
            // Copies the link itself, so its target is neither read nor duplicated.
            fs::copy_symlink(it->path(), target, op);
        } else if (fs::is_directory(status)) {
            fs::create_directory(target, op);
        } else if (fs::is_regular_file(status)) {
            fs::create_hard_link(it->path(), target, op);
            // Hard links fail on file systems without them, for one, so a failure leads to a real
            // copy and only the copy's result counts.
            if (op) {
                op.clear();
                fs::copy_file(it->path(), target, op);
            }
        } else {
            continue;  // pipes and devices are no data
        }
        if (op) {
            error = "cannot carry " + it->path().string() + " over into the new data folder: " + op.message();
            return false;
        }
    }
    // A failed increment also ends the loop, so the reason it ended has to be tested here;
    // otherwise a half-read folder would pass as fully carried over.
    if (ec) {
        error = "cannot read " + current.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

bool bSwapDataFolder(const std::string& stagingDir, const std::string& dataDir, std::string& error) {
    const fs::path staging(stagingDir), data(dataDir);
    std::error_code ec;
    // The link itself is examined, not its target, so a data folder that is a symbolic link is
    // refused below as not being a folder.
    const fs::file_status existing = fs::symlink_status(data, ec);
    if (existing.type() == fs::file_type::not_found) {
        fs::rename(staging, data, ec);
        if (ec) error = "cannot move the data folder into place: " + ec.message();
        return !ec;
    }
    if (!fs::is_directory(existing)) {
        error = data.string() + " is not a folder; nothing replaced";
        return false;
    }
    // Comes before the swap and only adds to staging, so a failure here leaves the old set in
    // place and usable.
    if (!carryOverUserFiles(data, staging, error)) return false;
    // One step swaps the two folders: a kill before it leaves the old set,
    // after it the new one. The old set then sits under the staging name and
    // goes with it (or with the next run's leftovers).
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, data.c_str(), RENAME_EXCHANGE) != 0) {
        error = "cannot swap " + staging.string() + " with " + data.string() + ": " + std::strerror(errno);
        return false;
    }
    // Carried-over files are hard links or copies, so deleting the old names does not touch their
    // content in the new set. A failed removal does not change the result, since the new set is
    // already in place.
    fs::remove_all(staging, ec);
    return true;
}

int iRemoveStagingLeftovers(const std::string& outDir) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // rfind with position 0 tests only the start of the name. This run's own staging folder is
        // spared.
        if (name.rfind(kStagingPrefix, 0) != 0 || name == sStagingName()) continue;
        // On failure remove_all returns the largest value of its type, which is also above 0, so
        // the count needs the check of rm as well.
        std::error_code rm;
        // A link of that name goes, not what it leads to.
        if (fs::remove_all(it->path(), rm) > 0 && !rm) ++removed;
    }
    return removed;
}

}  // namespace datagen
