/*
 * Counts the components that generated models give their bodies and reports where a unit or effect
 * model has fewer than its entry demands. Both checks run through one loop, which sets up a
 * ModelReader, loads each item's ".pod" file and hands the model to a callback that appends
 * problem lines; the result is true when no line was added. The reader works by changing global
 * settings, and mostly also the installed texture registry, so loads are only valid while it
 * lives, and its destructor puts the old values back. A separate holder unpacks and loads the game
 * tables, and frees them when it goes.
 */
#include "tools/qeldatagen/roster_check.h"

#include "game/bodies/bodymodel.h"
#include "game/foundation/big_file.h"
#include "game/models/effects.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/scene/presets.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// The nodes a lookup leaves to the body (a node of another type leaves a gap).
int iKept(const std::vector<BodyNode*>& nodes) {
    int n = 0;
    for (const BodyNode* b : nodes) n += b ? 1 : 0;
    return n;
}

// Numbered nodes of the tag and alias type as a component collects them
// through the bodies' model adapter. A mesh with two effects answers for each.
int iCount(cssBodyModel& model, const char* tag, int type) {
    return iKept(cssBodyComponentLookup::ppvGetTypedAliases(&model, tag, type));
}

// Pairs a label with a pointer to member, so the same row reads the count found and the count
// needed from two SampleComponents objects.
struct Row {
    const char* what;
    int SampleComponents::*field;
};
// The row order is the order of the problem lines. A field of SampleComponents without a row here
// is counted but not compared with the needs.
constexpr Row kRows[] = {
    {"gun mounts (GUN)", &SampleComponents::guns},
    {"missile launchers (MISS)", &SampleComponents::launchers},
    {"torpedo tubes (TPDO)", &SampleComponents::tubes},
    {"beam nozzles (NOZL)", &SampleComponents::nozzles},
    {"boosters (BOOS)", &SampleComponents::boosters},
    {"lights (CPIT, LITE, NOSE, LGT)", &SampleComponents::lights},
    {"exhaust caps (BCAP)", &SampleComponents::exhaustCaps},
    {"radar nodes (RADR)", &SampleComponents::radars},
    {"shield nodes (SHLD)", &SampleComponents::shields},
    {"armour nodes (ARMO)", &SampleComponents::armour},
    {"canopy glass (GLAS)", &SampleComponents::glass},
    {"doors (ENRG, DOOI)", &SampleComponents::doors},
    {"turret levels", &SampleComponents::turretLevels},
};

// "<name> (<file>): <have> <what> found, <need> needed".
std::string sShortLine(const char* name, const std::string& file, int have, const char* what, int need) {
    // snprintf cuts a longer line at 255 characters and still ends it with a null, so a long name
    // shortens the message and cannot overrun the buffer.
    char line[256];
    std::snprintf(line, sizeof line, "%s (%s): %d %s found, %d needed", name, file.c_str(), have, what, need);
    return line;
}

// Makes each listed model as the game does and hands it to `check`; a model
// that cannot be made is a problem of its own. True when nothing was added to
// the problems.
template <class T, class F>
bool bCheckModels(const std::string& dataRoot, const std::vector<T>& items, std::vector<std::string>& problems, F check) {
    // The reader must outlive the loop, since both the loads and the callbacks run under its
    // settings. They are restored on every return.
    ModelReader reader(dataRoot);
    if (!reader.problem.empty()) {
        problems.push_back(reader.problem);
        return false;
    }
    // The caller may pass a list that already holds problems, so success is judged by growth: with
    // 2 on entry and 3 at the end the result is false. An empty item list gives true once the
    // archive opens.
    const size_t before = problems.size();
    for (const T& item : items) {
        const std::string file = std::string(item.model) + ".pod";
        std::string why;
        std::unique_ptr<cssObject> object = reader.pLoad(file, why);
        // The callback gets a reference into the object, which is freed at the end of this pass,
        // so it must not keep the model.
        if (object)
            check(item, file, *object->pGetModel(0));
        else
            problems.push_back(std::string(item.name) + " (" + file + "): " + why);
    }
    return problems.size() == before;
}

}  // namespace

int iCountNodes(const cssModel& model, const char* tag, int type) {
    // The adapter is a temporary that lasts until the count has been returned; no node pointer
    // leaves this call.
    return iCount(*cssBodyModel::FromModel(model, model.acName), tag, type);
}

SampleComponents CountComponents(const cssModel& model) {
    return CountComponents(*cssBodyModel::FromModel(model, model.acName));
}

SampleComponents CountComponents(cssBodyModel& model) {
    using L = cssBodyComponentLookup;
    SampleComponents c;
    // Weapon mounts, radars, boosters, lights, glass and doors: the typed
    // lookups of their components; shields and armour: the defences' count.
    c.guns = iCount(model, "GUN", MESHALIAS_TRANSFORM);
    c.launchers = iCount(model, "MISS", MESHALIAS_TRANSFORM);
    c.tubes = iCount(model, "TPDO", MESHALIAS_TRANSFORM);
    c.nozzles = iCount(model, "NOZL", MESHALIAS_TRANSFORM);
    // The alias type is part of the match: boosters and lights are looked up as glow nodes, while
    // the mounts are looked up as transform nodes.
    c.boosters = iCount(model, "BOOS", MESHALIAS_GLOW);
    for (const char* tag : {"CPIT", "LITE", "NOSE", "LGT"}) c.lights += iCount(model, tag, MESHALIAS_GLOW);
    c.exhaustCaps = static_cast<int>(L::ppvGetMeshes(&model, "BCAP", 0xFFFFFFFFu).size());
    c.radars = iCount(model, "RADR", MESHALIAS_TRANSFORM);
    // Takes the size of the list as it comes, without the null filtering that iCount does.
    c.shields = static_cast<int>(L::pprGetComponents(&model, "SHLD", MESHALIAS_TRANSFORM).size());
    c.armour = static_cast<int>(L::pprGetComponents(&model, "ARMO", MESHALIAS_TRANSFORM).size());
    c.glass = iCount(model, "GLAS", MESHALIAS_TRANSLUSCENT);
    for (const char* tag : {"ENRG", "DOOI"}) c.doors += iCount(model, tag, MESHALIAS_UV);
    // A turret level: a turning part with arcs and a body that carries another part.
    for (const BodyNode& n : model.nodes) {
        // With a gun on a barrel holder on a base, base and holder both pass here and carry a
        // child, giving 2 levels; the gun adds none unless it carries something itself.
        if (!n.bHasArcs || !n.bHasBody) continue;
        const int index = model.iIndexOf(&n);
        for (const BodyNode& child : model.nodes)
            if (child.iParent == index) {
                // Counted once per carrying node; without the break, a level holding two guns
                // would count as two.
                ++c.turretLevels;
                break;
            }
    }
    return c;
}

std::vector<std::string> MissingComponents(const SampleUnit& unit, const SampleComponents& found) {
    std::vector<std::string> out;
    // Only a shortfall is reported: 0 guns against 2 needed gives a line, 3 against 2 does not.
    for (const Row& r : kRows)
        if (found.*r.field < unit.needs.*r.field)
            out.push_back(sShortLine(unit.name, std::string(unit.model) + ".pod", found.*r.field, r.what, unit.needs.*r.field));
    // One weapon per mount: a loadout longer than the mounts loses weapons.
    const int mounts = found.guns + found.launchers + found.tubes;
    // Beam nozzles are not part of the sum. With 2 guns and 1 launcher, a loadout of 3 passes and
    // one of 4 is reported.
    if (static_cast<int>(unit.loadout.size()) > mounts)
        out.push_back(std::string(unit.name) + " (" + unit.model + ".pod): a loadout of " +
                      std::to_string(unit.loadout.size()) + " weapons on " + std::to_string(mounts) + " mounts");
    return out;
}

std::vector<SampleUnit> SampleRosterUnits() {
    std::vector<SampleUnit> all;
    for (int race = 0; race < 2; ++race)
        for (const SampleUnit& u : SampleRoster(race)) all.push_back(u);
    return all;
}

SampleTables::SampleTables(const std::string& dataRoot) {
    const std::string dbf = qel::fs::resolve(qel::fs::join(dataRoot, "dbf"));
    // The process id keeps two generators running on the same data folder out of each other's
    // scratch files.
    const std::filesystem::path scratch = std::filesystem::path(dbf) / (".tables-read-" + std::to_string(::getpid()));
    std::error_code ec;
    // Clears what an earlier process with the same id may have left. The next call sets the error
    // code again, so only a failure to create the folder counts below.
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);
    const std::string archive = qel::fs::join(dbf, kTableArchive);
    if (ec || !bLoadTableArchive(tables, archive, scratch.string())) problem = "cannot read the tables " + archive;
    // Runs after success and failure alike; an error here does not become a problem.
    std::filesystem::remove_all(scratch, ec);
}

SampleTables::~SampleTables() { vFreeTableSet(tables); }

// The settings the reader changes.
struct ModelReader::Saved {
    // Holds copies, because the constructor overwrites the settings' own character buffers.
    ObjectSettings object;
    std::string models, modelsfx;
};

ModelReader::ModelReader(const std::string& dataRoot, bool deviceTextures) {
    // Has to come before the first assignment to the settings below, or the destructor would
    // restore the reader's values.
    saved = std::make_unique<Saved>(Saved{g_Settings.Object, g_Settings.models_directory, g_Settings.modelsfx_directory});
    const std::string archivePath = qel::fs::resolve(qel::fs::join(qel::fs::join(dataRoot, "models"), "pod.res"));
    archive = BigFile_Open(archivePath.c_str());
    // Construction carries on after a failed open, so callers must look at `problem` before
    // loading. The settings are changed either way and restored either way.
    if (!archive) problem = "cannot open " + archivePath;
    // The game's reader as the game runs it: the models archive (no loose
    // files), the companion ".sfx" files of the data folder, no sharing.
    g_Settings.Object.flag_seekharddrive = 0;
    g_Settings.Object.flag_optimize_loading = 0;
    g_Settings.Object.flag_read_obj_file = 1;
    g_Settings.Object.flag_write_obj_file = 0;
    // A fixed string that does not depend on dataRoot, unlike the archive path above and the
    // companion folder below.
    std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
    std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s",
                  qel::fs::resolve(qel::fs::join(dataRoot, "modelsfx")).c_str());
    if (!deviceTextures) {
        // A non-null savedRegistry also tells the destructor that there is a registry to put back.
        // The installed one is a member of this reader, so it must be uninstalled before the
        // reader goes.
        savedRegistry = &qel::Installed<PodTextureRegistry>::get();
        qel::Installed<PodTextureRegistry>::install(&textures);
    }
    States_vBuildCatalogue();
}

ModelReader::~ModelReader() {
    // Readers may nest, as each restores what it found, but they must then be destroyed in reverse
    // order of creation.
    if (savedRegistry) qel::Installed<PodTextureRegistry>::install(savedRegistry);
    g_Settings.Object = saved->object;
    std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", saved->models.c_str());
    std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", saved->modelsfx.c_str());
    if (archive) BigFile_Close(archive);
}

std::unique_ptr<cssObject> ModelReader::pLoad(const std::string& file, std::string& why) const {
    // Construction yields an object even for a missing file, so failure is recognised by what
    // model 0 holds. `why` is written only on failure.
    auto object = std::make_unique<cssObject>(file.c_str(), D3DVECTOR{1, 1, 1}, Presets_pFind("StatesShip0"));
    const cssModel* m = object->pGetModel(0);
    if (!m || m->iLevelCount() == 0 || m->iTotalVertices == 0) {
        why = "the model is missing from the archive or holds nothing";
        return nullptr;
    }
    return object;
}

bool bCheckRoster(const std::string& dataRoot, const std::vector<SampleUnit>& units, std::vector<std::string>& problems,
                  FILE* report) {
    return bCheckModels(dataRoot, units, problems, [&](const SampleUnit& unit, const std::string& file, const cssModel& m) {
        const SampleComponents c = CountComponents(m);
        // A null report silences the printing only; the comparison below still runs.
        if (report)
            std::fprintf(report,
                         "roster: %-24s %-12s guns %d, launchers %d, tubes %d, nozzles %d, boosters %d, lights %d, "
                         "caps %d, radars %d, shields %d, armour %d, glass %d, doors %d, turret levels %d\n",
                         unit.name, file.c_str(), c.guns, c.launchers, c.tubes, c.nozzles, c.boosters, c.lights,
                         c.exhaustCaps, c.radars, c.shields, c.armour, c.glass, c.doors, c.turretLevels);
        // These lines land in the list whose growth bCheckModels measures, which is how a short
        // unit turns the result false.
        for (std::string& p : MissingComponents(unit, c)) problems.push_back(std::move(p));
    });
}

bool bCheckEffectModels(const std::string& dataRoot, const std::vector<SampleEffectModel>& models,
                        std::vector<std::string>& problems, FILE* report) {
    return bCheckModels(dataRoot, models, problems, [&](const SampleEffectModel& e, const std::string& file, const cssModel& m) {
        std::string counts;
        for (const SampleNeed& n : e.needs) {
            const int have = iCountNodes(m, n.tag, n.type);
            // Builds the report text for every need, met or not, with a comma before all but the
            // first, as in "a 4, b 3".
            counts += (counts.empty() ? "" : ", ") + std::string(n.what) + " " + std::to_string(have);
            if (have < n.count) problems.push_back(sShortLine(e.name, file, have, n.what, n.count));
        }
        if (report) std::fprintf(report, "roster: %-24s %-12s %s\n", e.name, file.c_str(), counts.c_str());
    });
}
