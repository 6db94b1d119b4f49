/*
 * Builds the sample effect and weapon definitions, the particle scripts and the list that assigns
 * the scripts to slots, writes them into the data folder and checks them through the game's
 * loaders. The Sample functions produce the content in memory; GenEffectFiles writes it, and the
 * checks call the same functions again to learn what the loaded tables should hold. Entries are
 * found by their position, so the order of records and script files matters across the functions.
 * The loaders fill global tables, which bCheckEffectFiles frees again after looking at them.
 */
#include "tools/qeldatagen/gen_effects.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "game/bodies/bodymodel.h"
#include "game/bodies/navpoint.h"
#include "game/effects/definitionset.h"
#include "game/effects/effectdefs.h"
#include "game/effects/particlescripts.h"
#include "game/effects/weapondefs.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/roster_check.h"

namespace {

// Gives the text of a record that names a model file, with one scale for all three axes.
std::string sFile(const char* model, float scale = 1.0f, int state = -1) {
    DefinitionRecordText r;
    r.sModel = model;
    r.afScale[0] = r.afScale[1] = r.afScale[2] = scale;
    r.iState = state;
    return sDefinitionRecord(r);
}

// Gives the text of a record whose model the game builds itself from a texture: "GENERATED" stands
// where a file name would, and the model goes by `name`.
std::string sGenerated(const char* name, const char* texture, float scale, int frames, int rows, int billboard,
                       int state) {
    DefinitionRecordText r;
    r.sModel = "GENERATED";
    r.sName = name;
    r.sTexture = texture;
    r.afScale[0] = r.afScale[1] = r.afScale[2] = scale;
    // Frames and rows are lists. One value each is enough here, while the beam in
    // SampleWeaponsFile fills in three.
    r.afFrames = {float(frames)};
    r.afRows = {float(rows)};
    r.iBillboard = billboard;
    r.iState = state;
    return sDefinitionRecord(r);
}

// The particle script files: six effects.
const char kSmallExplosion[] = R"(# small explosion: a burst of fire and a light shock
particle 0 [ type = 1, object = 0 ]
event 0 [ type = 0, particle = 0, count = 8 ~ 12, vx = -2 ~ 2, vy = -2 ~ 2, vz = -2 ~ 2, param1 = 1, param2 = 0.5 ]
event 0 [ type = 1, param1 = 2, param2 = 1.5, param3 = 0.5, param4 = 1 ]
)";
// `size` is set once and used in both velocity ranges and in param1, so with 3 the vx and vy
// ranges run from -3 to 3. The range 0 ~ 1 in the first event takes in both particles declared
// above it.
const char kBigExplosion[] = R"(# big explosion: fire, a heavy shock and the hull coming apart
size = 3
particle 0 [ type = 1, object = 1 ]
particle 1 [ type = 1, object = 2 ]
event 0 ~ 0.5 [ type = 0, particle = 0 ~ 1, count = 20, vx = -size ~ size, vy = -size ~ size, param1 = size ]
event 0.2 [ type = 1, param1 = 6, param2 = 2, param3 = 1, param4 = 3 ]
event 0.4 [ type = 4 ]
)";
// Declares no particle, as its single event refers to none.
const char kBreakUp[] = R"(# break-up: the owner falls into its pieces
event 0 [ type = 2, count = 6 ~ 10 ]
)";
// The one script of the six with `loop` and `keepgoing` lines.
const char kSmoke[] = R"(# looping smoke: puffs until the owner is gone
loop = 1 ~ 3
keepgoing = 1
particle 0 [ type = 2, object = 3 ]
event 0 ~ 4 [ type = 0, particle = 0, count = 1, vy = 0.5 ~ 1, param1 = 0.5, param2 = 1.2, frequency = 0.5 ~ 1 ]
)";
// The event names no particle; the script declares just particle 0. The sparks below do the same.
const char kLaunchPuff[] = R"(# launch puff: a short cloud behind a launched craft
particle 0 [ type = 2, object = 4 ]
event 0 [ type = 0, count = 4, vz = -1 ~ -0.5, param1 = 0.3 ]
)";
const char kSparks[] = R"(# sparks with a sound
particle 0 [ type = 1, object = 5 ]
event 0 [ type = 0, count = 6, vx = -4 ~ 4, vy = -4 ~ 4, vz = -4 ~ 4, param1 = 0.1 ]
event 0 [ type = 3, param1 = 12, param2 = 800 ]
)";

}  // namespace

// Built on the first call and kept for the rest of the program, so the reference stays valid. The
// definition files below refer to these file names, and bCheckEffectFiles looks for the sphere and
// the "debris" models by name, so a renamed model needs changes there too. The definitions also
// use shld01.pod, expl01.pod, impa01.pod and beam01.pod, which are not in this list.
const std::vector<podw::SampleModel>& EffectSampleModels() {
    static const std::vector<podw::SampleModel> models = {
        {"mine1.pod", "# mine: a small ball\nsubmesh MINE01_S01 texture=AST.BMP\nshape sphere segments=12 rings=6\n"},
        {"msl01.pod", "# missile: a card that faces along its flight\nsubmesh MSL01_S01 texture=LITE.BMP\n"
                      "shape quad size=0.2,1,-1\n"},
        {"sphr01.pod", "# energy sphere: a glowing ball that plays frames and shines through\n"
                       "submesh BLAS01|S01 texture=FX_BURS3.BMP\nshape sphere segments=16 rings=8\n"},
        // The asteroid clusters' own model (never shown) and the pieces of
        // the debris fields.
        {"sphere.pod", "# the asteroid clusters' sphere\nsubmesh CLUS01_S01 texture=AST.BMP\n"
                       "shape sphere segments=8 rings=4\n"},
        {"debris01.pod", "# debris: a broken rock\nsubmesh DEBS01_S01 texture=AST.BMP\n"
                         "shape sphere size=1,0.6,0.8 segments=6 rings=3\n"},
        {"debris02.pod", "# debris: a slab of rock\nsubmesh DEBS02_S01 texture=AST.BMP\n"
                         "shape box size=1.2,0.5,0.8\n"},
    };
    return models;
}

std::vector<podw::SampleTexture> EffectSampleTextures() {
    std::vector<podw::SampleTexture> t;
    // The painter ignores the pixel position, which gives a plain image of one colour.
    t.push_back({"GREEN.BMP", podw::Bmp24(16, 16, [](int, int) { return podw::rgb(0.2f, 0.7f, 0.25f); })});
    return t;
}

// Sections are sized and named first so that the section constants can index them; one without
// records keeps its name and an empty list. Of the forty explosions, numbers 4, 9 and so on up to
// 39 are generated cards, eight in all, so i / 5 gives each of the states 0 to 7 once. Number 4
// becomes EXPL14 with scale 2 and state 0, and number 39 becomes EXPL49 with scale 1 and state 7.
// Number 5 is a model file with scale 1.5 and state 5.
DefinitionFileText SampleEffectsFile() {
    DefinitionFileText f;
    f.aSections.resize(kEffectSectionCount);
    for (int s = 0; s < kEffectSectionCount; ++s) f.aSections[size_t(s)].sName = kEffectSectionNames[s];
    f.aSections[EFFECT_SHIELD].asRecords = {sFile("shld01.pod"), sFile("shld01.pod", 1.5f)};
    // Forty explosions: model files, with a camera-facing generated card in
    // every fifth entry over the eight render-state presets.
    for (int i = 0; i < 40; ++i)
        f.aSections[EFFECT_EXPLOSION].asRecords.push_back(
            i % 5 == 4 ? sGenerated(("EXPL" + std::to_string(10 + i)).c_str(), "FX_BURS3.BMP", 1.0f + float(i % 3), 16,
                                    4, 1, (i / 5) % 8)
                       : sFile("expl01.pod", 1.0f + float(i % 4) * 0.5f, i % 8));
    // The burst cards give 16 frames and 4 rows; the ring is a single picture, so it has one of
    // each.
    f.aSections[EFFECT_IMPACT].asRecords = {sGenerated("IMPA02", "FX_BURS3.BMP", 1.0f, 16, 4, 1, -1),
                                            sFile("impa01.pod"), sGenerated("IMPA03", "ring1.bmp", 2.0f, 1, 1, 1, -1),
                                            sFile("impa01.pod", 2.0f)};
    // Entry 5 is the area weapons' energy sphere.
    for (int i = 0; i < 8; ++i)
        f.aSections[EFFECT_SCANNER].asRecords.push_back(
            i == kNavPointScannerObject || i == 2
                ? sGenerated(i == kNavPointScannerObject ? kSampleNavPointModel : "ZONE01", "ring1.bmp", 1.0f, 1, 1, 1, i)
            : i == 5         ? sFile("sphr01.pod", 1.0f, i % 5)
                             : sFile(i % 2 ? "impa01.pod" : "shld01.pod", 1.0f, i % 5));
    f.aSections[EFFECT_TRACTOR].asRecords = {sFile("beam01.pod")};
    // The first is the dust cloud of the debris fields; the last three the
    // clusters' sphere and the debris models the debris fields choose from.
    f.aSections[EFFECT_SPECIAL].asRecords = {sGenerated("DEBR01", "ast.bmp", 4.0f, 1, 1, 1, -1), sFile("expl01.pod"),
                                             sFile("impa01.pod"), sFile("shld01.pod"), sFile("sphere.pod"),
                                             sFile("debris01.pod"), sFile("debris02.pod")};
    // Entry kSamplePortalIndex is the jump drives' portal.
    f.aSections[EFFECT_PORTAL].asRecords = {sFile("shld01.pod", 3.0f, 2),
                                            sGenerated(kSamplePortalModel, "ring1.bmp", 3.0f, 1, 1, 1, 4)};
    // A record's place in its list is its entry number. The check looks up the generated portal by
    // kSamplePortalIndex and expects the dust cloud first among the specials, so these records
    // must not change places.
    return f;
}

// Follows the same scheme as SampleEffectsFile: all sections get their names, then records are set
// by section constant.
DefinitionFileText SampleWeaponsFile() {
    DefinitionFileText f;
    f.aSections.resize(kWeaponSectionCount);
    for (int s = 0; s < kWeaponSectionCount; ++s) f.aSections[size_t(s)].sName = kWeaponSectionNames[s];
    f.aSections[WEAPONDEF_BLASTER].asRecords = {sGenerated("BLAS01", "FX_BURS3.BMP", 1.0f, 16, 4, -1, -1),
                                                sGenerated("BLAS02", "FX_BURS3.BMP", 1.5f, 16, 4, -1, -1)};
    // Filled in by hand because sGenerated takes a single frame and row value and has no tip
    // texture. Both lists hold three values.
    DefinitionRecordText beam;
    beam.sModel = "GENERATED";
    beam.sName = "BEAM02";
    beam.sTexture = "LTNG.BMP";
    beam.afFrames = {8, 4, 2};
    beam.afRows = {2, 1, 4};
    beam.sTipTexture = "FX_BURS3.BMP";
    f.aSections[WEAPONDEF_BEAM].asRecords = {sDefinitionRecord(beam), sFile("beam01.pod")};
    // Missile and torpedo share one model and differ in scale (1 and 2) and state (0 and 1).
    f.aSections[WEAPONDEF_MISSILE].asRecords = {sFile("msl01.pod", 1.0f, 0)};
    f.aSections[WEAPONDEF_TORPEDO].asRecords = {sFile("msl01.pod", 2.0f, 1)};
    // Keep this at one record: the check expects exactly one mine model, whatever number is
    // written here.
    f.aSections[WEAPONDEF_MINE].asRecords = {sFile("mine1.pod", 1.0f, 0)};
    return f;
}

// SampleScriptList picks from this list by index, so a new script belongs at the end: 0 is the
// small explosion, 1 the big one, 2 the break-up, 3 the smoke, 4 the launch puff and 5 the sparks.
// The paths are relative to the data folder.
std::vector<std::pair<std::string, std::string>> SampleScriptFiles() {
    return {{"scripts\\xsmall.txt", kSmallExplosion}, {"scripts\\xbig.txt", kBigExplosion},
            {"scripts\\breakup.txt", kBreakUp},       {"scripts\\smoke.txt", kSmoke},
            {"scripts\\launch.txt", kLaunchPuff},     {"scripts\\sparks.txt", kSparks}};
}

std::vector<ParticleScriptListLine> SampleScriptList() {
    // Lines 0 to 12 the ships' own effects, 13 to 43 the destruction effects
    // by unit kind, then a few spare lines.
    const std::vector<std::pair<std::string, std::string>> files = SampleScriptFiles();
    std::vector<ParticleScriptListLine> lines;
    for (int i = 0; i < 48; ++i) {
        size_t file;
        if (i < 13)
            file = i % 2 ? 3 : 5;                  // smoke, sparks
        else if (i < 44)
            file = i % 3 == 0 ? 1 : (i % 3 == 1 ? 0 : 2);  // big, small, break-up
        else
            file = 4;                              // launch puffs
        // The script is named after its line number; the path is the same string under which the
        // file is written.
        lines.push_back({"script" + std::to_string(i), files[file].first});
    }
    return lines;
}

// Writes the two definition files, then the scripts, and the list last, so the list is not written
// unless the scripts it names are in place. The first failure is reported and ends the work, and
// files written before it stay. Of the folders, this function itself creates just "scripts".
bool GenEffectFiles(const std::string& dataRoot) {
    const std::string races = qel::fs::join(dataRoot, "races");
    std::string why;
    for (const auto& [name, file] : {std::pair{"effects.ini", SampleEffectsFile()}, {"weapons.ini", SampleWeaponsFile()}})
        if (!bWriteDefinitionFile(qel::fs::join(races, name).c_str(), file, why)) {
            std::fprintf(stderr, "effects: cannot write %s: %s\n", name, why.c_str());
            return false;
        }
    // The script files live in the data folder's "scripts" folder.
    std::error_code ec;
    // An existing folder is no error. The error code keeps the call from throwing and is not
    // looked at, since a folder that could not be made shows up as a failed write below. The path
    // is resolved first because std::filesystem does not go through the platform's file layer.
    std::filesystem::create_directories(std::filesystem::path(qel::fs::resolve(dataRoot)) / "scripts", ec);
    for (const auto& [name, text] : SampleScriptFiles()) {
        const std::string path = qel::fs::join(dataRoot, name);
        if (!qel::fs::writeFileAtomic(path, text)) {
            std::fprintf(stderr, "effects: cannot write %s\n", path.c_str());
            return false;
        }
    }
    if (!bWriteScriptList(qel::fs::join(dataRoot, "scripts.txt").c_str(), SampleScriptList(), why)) {
        std::fprintf(stderr, "effects: cannot write scripts.txt: %s\n", why.c_str());
        return false;
    }
    return true;
}

namespace {

// Compares the loaded tables with the definitions they were written from, section by section, and
// then looks at each loaded model. `builtInMine` is the index of a section that must give exactly
// one model whatever was written; -1 means there is no such section.
void vCheckTables(const char* file, const DefinitionSet& set, const DefinitionFileText& written, int builtInMine,
                  std::vector<std::string>& problems) {
    for (const std::string& p : set.Problems()) problems.push_back(p);
    for (size_t s = 0; s < set.Sections().size(); ++s) {
        const DefinitionSection& section = set.Sections()[s];
        // A section's table ends with a null pointer, so the models are counted up to it.
        size_t count = 0;
        while (section.aprTable[count]) ++count;
        // With the sample effects, the explosion section must give 40 models. A loaded section
        // beyond the written ones must be empty.
        const size_t expected =
            int(s) == builtInMine ? 1u : (s < written.aSections.size() ? written.aSections[s].asRecords.size() : 0u);
        if (count != expected)
            problems.push_back(std::string(file) + ": [" + section.pcName + "] gives " + std::to_string(count) +
                               " models, " + std::to_string(expected) + " written");
        for (size_t i = 0; i < count; ++i) {
            const cssObject* model = section.aprTable[i];
            const cssModel* m = model->pGetModel(0);
            // Placeholders are told apart first, so that they are not reported as missing models.
            // In the second test the null check must stay in front, as the other two read through
            // the pointer.
            if (bIsDefinitionPlaceholder(model))
                problems.push_back(std::string(file) + ": " + section.pcName + std::to_string(i) + " is a placeholder");
            else if (!m || m->iLevelCount() == 0 || m->iTotalVertices == 0)
                problems.push_back(std::string(file) + ": " + section.pcName + std::to_string(i) + " (" +
                                   model->acName + ") is missing from the archive or holds nothing");
        }
    }
}

}  // namespace

// Call this while the effect objects are loaded; after FreeEffectObjects there is nothing left to
// compare. The expected content is built afresh in memory and not read from the disk.
void vCheckLoadedEffectTables(std::vector<std::string>& problems) {
    vCheckTables("effects.ini", EffectDefinitions(), SampleEffectsFile(), -1, problems);
}

// Needs the weapon objects loaded in the same way. The mine section is the one with the fixed
// count of one.
void vCheckLoadedWeaponTables(std::vector<std::string>& problems) {
    vCheckTables("weapons.ini", WeaponDefinitions(), SampleWeaponsFile(), WEAPONDEF_MINE, problems);
}

// Runs three rounds of load, compare and free: effects, weapons and particle scripts. A round that
// fails adds its problems and the next one still runs, so a single call reports on all three. Only
// a model reader that cannot start ends the check early, before any table or setting is touched.
bool bCheckEffectFiles(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report) {
    ModelReader reader(dataRoot);
    if (!reader.problem.empty()) {
        problems.push_back(reader.problem);
        return false;
    }
    // The caller's list may already hold problems from other checks, so the result depends on
    // whether it grew during this call.
    const size_t before = problems.size();
    const std::string races = qel::fs::resolve(qel::fs::join(dataRoot, "races"));
    if (Effects_bLoadObjects(races.c_str(), 1.0f)) {
        vCheckLoadedEffectTables(problems);
        // The jump drives' portal: its entry holds the model its world-object row names.
        const cssObject* portal = PortalObjects[kSamplePortalIndex];
        // An empty portal slot gives no nodes, and the test below reports it just like a wrong
        // model; the name that was found is added when there is one.
        const std::shared_ptr<cssBodyModel> nodes = portal ? cssBodyModel::FromObject(*portal) : nullptr;
        if (!nodes || nodes->name != kSamplePortalModel)
            problems.push_back(std::string("effects.ini: portal ") + std::to_string(kSamplePortalIndex) + " is not " +
                               kSamplePortalModel + (nodes ? " but " + nodes->name : std::string()));
        // The debris fields: the dust cloud of the first special entry, the
        // clusters' sphere and the debris models, found by name as the world
        // finds them.
        if (!SpecialObjects[0]) problems.push_back("effects.ini: no special entry 0 for the debris fields' dust clouds");
        // Each comparison adds 1 when the names match, whatever their case. The sample gives one
        // sphere and two debris models; the dust cloud DEBR01 does not count, as it differs from
        // "DEBRIS" at the fifth letter.
        int spheres = 0, debris = 0;
        for (int i = 0; SpecialObjects[i]; ++i) {
            spheres += qel::stricmp(SpecialObjects[i]->acName, pcWorldModelKey(WorldModelSlot::Sphere, 0)) == 0;
            debris += qel::strnicmp(SpecialObjects[i]->acName, "DEBRIS", 6) == 0;
        }
        if (spheres != 1) problems.push_back("effects.ini: no special entry of the clusters' model SPHERE");
        if (debris < 1) problems.push_back("effects.ini: no special entry of a DEBRIS model for the debris fields");
    } else
        problems.insert(problems.end(), EffectDefinitions().Problems().begin(), EffectDefinitions().Problems().end());
    // Frees the tables after a failed load too, and not before the checks above, which still read
    // them.
    FreeEffectObjects();
    if (Weapons_bLoadObjects(races.c_str(), 1.0f))
        vCheckLoadedWeaponTables(problems);
    else
        problems.insert(problems.end(), WeaponDefinitions().Problems().begin(), WeaponDefinitions().Problems().end());
    FreeWeaponObjects();

    // The listed script paths are relative, so the global data folder has to point at the
    // generated data while they load. The old value is copied into a string because the buffer
    // itself is overwritten. No return may come between here and the line that restores it, or the
    // rest of the program would keep the wrong folder.
    const std::string savedData = g_Settings.data_directory;
    std::snprintf(g_Settings.data_directory, sizeof g_Settings.data_directory, "%s",
                  qel::fs::resolve(dataRoot).c_str());
    const std::vector<ParticleScriptListLine> lines = SampleScriptList();
    // Each of the 48 lines must fill a slot; a smaller number means that some script did not load.
    // The loader's own problems are collected before the scripts are freed.
    const int filled = ParticleScripts_iLoadList(qel::fs::join(dataRoot, "scripts.txt").c_str());
    for (const std::string& p : ParticleScripts_Problems()) problems.push_back(p);
    if (filled != int(lines.size()))
        problems.push_back("scripts.txt: " + std::to_string(filled) + " slots filled of " +
                           std::to_string(lines.size()) + " lines");
    FreeParticleScripts();
    std::snprintf(g_Settings.data_directory, sizeof g_Settings.data_directory, "%s", savedData.c_str());
    // The report is optional. "ok" speaks for this call alone and does not cover problems that
    // were in the list before.
    if (report)
        std::fprintf(report, "effects: effects.ini, weapons.ini and %zu particle scripts read back: %s\n",
                     lines.size(), problems.size() == before ? "ok" : "problems");
    return problems.size() == before;
}
