#include "tools/qel-lab/lab/labgamedata.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "game/effects/effects.h"
#include "game/foundation/random.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "game/world/texturemodes.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worlddefinition.h"
#include "tools/qeldatagen/gen_catalogues.h"
#include "tools/qeldatagen/gen_effects.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_tables.h"
#include "tools/qeldatagen/gen_world.h"
#include "tools/qeldatagen/roster_check.h"

namespace {

namespace stdfs = std::filesystem;

// The file that marks a finished folder, and what it says.
constexpr const char* kStampFile = "labdata.stamp";
constexpr const char* kStampText = "qel-lab game data 1\n";

bool bFinished(const stdfs::path& root) {
    std::ifstream in(root / kStampFile, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text == kStampText;
}

void vSetFolder(char* field, size_t size, const std::string& value) { std::snprintf(field, size, "%s", value.c_str()); }

}  // namespace

bool Lab_bWriteGameData(const std::string& root, std::string& problem) {
    std::error_code ec;
    for (const char* d : {"models", "races", "tables"}) stdfs::create_directories(stdfs::path(root) / d, ec);
    if (ec) {
        problem = "no folder for the game data in " + root;
        return false;
    }
    if (!GenModelArchive(root) || !GenWorldDefinition(root) || !GenEffectFiles(root) || !GenRaceCatalogues(root) ||
        !GenTablesArchive(root)) {
        problem = "the game data cannot be written into " + root;
        return false;
    }
    return true;
}

bool Lab_bPrepareGameDataFolder(const std::string& root, std::string& problem) {
    const stdfs::path target(root);
    const stdfs::path staging = target.string() + ".staging";
    const stdfs::path old = target.string() + ".old";
    std::error_code ec;
    stdfs::remove_all(staging, ec);
    stdfs::remove_all(old, ec);
    if (!Lab_bWriteGameData(staging.string(), problem)) {
        stdfs::remove_all(staging, ec);
        return false;
    }
    {
        std::ofstream stamp(staging / kStampFile, std::ios::binary | std::ios::trunc);
        stamp << kStampText;
        if (!stamp.good()) {
            problem = "the stamp of " + staging.string() + " cannot be written";
            stdfs::remove_all(staging, ec);
            return false;
        }
    }
    // The old folder steps aside before the new one takes its name; a run
    // reading it meanwhile finds no stamp and writes its own.
    if (stdfs::exists(target, ec)) stdfs::rename(target, old, ec);
    if (!ec) stdfs::rename(staging, target, ec);
    if (ec) {
        problem = "the game data cannot be moved into " + root + ": " + ec.message();
        stdfs::remove_all(staging, ec);
        return false;
    }
    stdfs::remove_all(old, ec);
    return true;
}

std::string Lab_sPreparedGameData() {
    stdfs::path root;
    if (const char* env = std::getenv("QEL_LAB_DATA"); env && *env) {
        root = env;
    } else {
        std::error_code ec;
        const stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
        if (ec) return {};
        root = exe.parent_path().parent_path() / "labdata";
    }
    return bFinished(root) ? root.string() : std::string();
}

// What one load made and what it changed, given back when the last owner
// (or the process's keep) lets it go.
struct LabGameObjects::Loaded {
    explicit Loaded(int seed);
    ~Loaded();
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    bool bPrepare();
    void vLoad(int seed);
    std::string m_Problem;
    std::string m_Root;
    bool m_bOwnFolder = false;
    std::string m_Models, m_Tmp, m_Data, m_Art;
    std::unique_ptr<ModelReader> m_pReader;
    bool m_bTables = false, m_bObjects = false;
};

namespace {
// The process's keep (vKeepLoaded): the load kept and what it was made
// with. The keep itself is never destroyed; the load it holds is given back
// at exit (vReleaseKept) before the game's own lists go, which would
// otherwise leave the loaded objects behind them unowned.
struct KeptObjects {
    bool bKeep = false;
    int iKeepers = 0;  // KeepWhile scopes alive
    bool bReleaseAtExit = false;
    std::shared_ptr<LabGameObjects::Loaded> pLoaded;
    int iSeed = 0, iStarFields = 0, iStars = 0;
};
KeptObjects& Kept() {
    static KeptObjects* kept = new KeptObjects;
    return *kept;
}
void vReleaseKept() { Kept().pLoaded.reset(); }
}  // namespace

LabGameObjects::LabGameObjects(int seed) {
    KeptObjects& kept = Kept();
    const int fields = g_Settings.Bodies.iStarFieldNum, stars = g_Settings.Bodies.iStarNum;
    if (kept.pLoaded && kept.iSeed == seed && kept.iStarFields == fields && kept.iStars == stars) {
        m_pLoaded = kept.pLoaded;
        return;
    }
    // One set of shared objects at a time: the kept one goes first.
    kept.pLoaded.reset();
    m_pLoaded = std::make_shared<Loaded>(seed);
    if ((kept.bKeep || kept.iKeepers > 0) && m_pLoaded->m_Problem.empty()) {
        kept.pLoaded = m_pLoaded;
        kept.iSeed = seed;
        kept.iStarFields = fields;
        kept.iStars = stars;
        // Registered after the first load made its lists, so it runs before
        // they are destroyed.
        if (!kept.bReleaseAtExit) {
            kept.bReleaseAtExit = true;
            std::atexit(&vReleaseKept);
        }
    }
}

LabGameObjects::~LabGameObjects() = default;

const std::string& LabGameObjects::sProblem() const { return m_pLoaded->m_Problem; }
const std::string& LabGameObjects::sRoot() const { return m_pLoaded->m_Root; }

void LabGameObjects::vKeepLoaded() { Kept().bKeep = true; }

LabGameObjects::KeepWhile::KeepWhile() { ++Kept().iKeepers; }

LabGameObjects::KeepWhile::~KeepWhile() {
    KeptObjects& kept = Kept();
    if (--kept.iKeepers == 0 && !kept.bKeep) kept.pLoaded.reset();
}

LabGameObjects::Loaded::Loaded(int seed) {
    if (bPrepare()) vLoad(seed);
}

bool LabGameObjects::Loaded::bPrepare() {
    m_Models = g_Settings.models_directory;
    m_Tmp = g_Settings.tmp_directory;
    m_Data = g_Settings.data_directory;
    m_Art = g_Settings.units_art;
    m_Root = Lab_sPreparedGameData();
    if (m_Root.empty()) {
        std::error_code ec;
        std::string pattern = (stdfs::temp_directory_path(ec) / "qel-lab-data-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) {
            m_Problem = "no folder for the game data";
            return false;
        }
        m_Root = pattern;
        m_bOwnFolder = true;
        if (!Lab_bWriteGameData(m_Root, m_Problem)) return false;
    }
    const stdfs::path root(m_Root);
    // The tables unpack into a folder of the run's own: runs share the data.
    std::error_code ec;
    std::string unpack = (stdfs::temp_directory_path(ec) / "qel-lab-tables-XXXXXX").string();
    if (ec || !::mkdtemp(unpack.data())) {
        m_Problem = "no folder to unpack the tables into";
        return false;
    }
    m_bTables = bLoadTableArchive(g_GameTables, (root / "dbf" / "dbf.res").string(), unpack);
    stdfs::remove_all(unpack, ec);
    if (!m_bTables) {
        // What could be read stays in the lists: it goes with them.
        FreeGameTables();
        m_Problem = "the sample tables do not load";
        return false;
    }
    m_pReader = std::make_unique<ModelReader>(m_Root);
    if (!m_pReader->problem.empty()) {
        m_Problem = m_pReader->problem;
        return false;
    }
    vSetFolder(g_Settings.models_directory, sizeof g_Settings.models_directory, (root / "models").string());
    vSetFolder(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, (root / "races").string());
    vSetFolder(g_Settings.data_directory, sizeof g_Settings.data_directory, m_Root);
    vSetFolder(g_Settings.units_art, sizeof g_Settings.units_art, m_Root);
    return true;
}

void LabGameObjects::Loaded::vLoad(int seed) {
    // The program's answers: the effects, and the world definition's hooks
    // that build the star object from the star-field layers.
    Effects_vInstall();
    World_vInstallDefinitionHooks();
    vSetRandomSeed(seed);
    vCreateObjects(nullptr);
    m_bObjects = true;
}

LabGameObjects::Loaded::~Loaded() {
    if (m_bObjects) DestroyObjects();
    WorldDef_vSetHooks({});
    m_pReader.reset();
    if (m_bTables) FreeGameTables();
    vSetFolder(g_Settings.models_directory, sizeof g_Settings.models_directory, m_Models);
    vSetFolder(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, m_Tmp);
    vSetFolder(g_Settings.data_directory, sizeof g_Settings.data_directory, m_Data);
    vSetFolder(g_Settings.units_art, sizeof g_Settings.units_art, m_Art);
    std::error_code ec;
    if (m_bOwnFolder && !m_Root.empty()) stdfs::remove_all(m_Root, ec);
}
