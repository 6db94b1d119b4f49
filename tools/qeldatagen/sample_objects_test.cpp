// The shared objects of a world, loaded by the world's own start
// (`vCreateObjects`) from the sample data the generator writes: the world
// definition, the effect and weapon definitions and the particle scripts;
// a scenario that cannot be read; and each of the four files damaged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/doors.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/planets.h"
#include "game/bodies/satellite.h"
#include "game/bodies/starfield.h"
#include "game/effects/effectdefs.h"
#include "game/effects/effects.h"
#include "game/effects/particlescripts.h"
#include "game/effects/weapondefs.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/installed.h"
#include "game/players/playerroles.h"
#include "game/players/playertable.h"
#include "game/players/race.h"
#include "game/shell/device/debugtext.h"
#include "game/shell/devtools/infobar.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"
#include "game/scene/renderlist.h"
#include "game/shell/config/settings.h"
#include "game/world/texturemodes.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worldinfobar.h"
#include "game/world/worldplayers.h"
#include "game/world/worldscenery.h"
#include "game/world/worlddefinition.h"
#include "game/world/worldrender.h"
#include "game/world/worldservices.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/gen_catalogues.h"
#include "tools/qeldatagen/gen_effects.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_tables.h"
#include "tools/qeldatagen/gen_world.h"
#include "tools/qeldatagen/roster_check.h"

namespace {

namespace stdfs = std::filesystem;

std::string ReadAll(const stdfs::path& path) {
    std::string text;
    EXPECT_TRUE(qel::fs::readTextFile(path.string(), text)) << path;
    return text;
}

void WriteAll(const stdfs::path& path, const std::string& bytes) {
    EXPECT_TRUE(qel::fs::writeFileAtomic(path.string(), bytes)) << path;
}

// The text with `line` put in before its second line.
std::string WithSecondLine(const std::string& text, const std::string& line) {
    const size_t end = text.find('\n');
    if (end == std::string::npos) return text + "\n" + line + "\n";
    return text.substr(0, end + 1) + line + "\n" + text.substr(end + 1);
}

// The sample data of the generator in a folder of its own, the settings
// pointing at it as the game's data, temporary and model folders, and the
// effects' answers installed as the program installs them.
class SampleObjects : public ::testing::Test {
protected:
    const stdfs::path root = stdfs::temp_directory_path() / ("qel_sampleobjects_" + std::to_string(::getpid()));
    const stdfs::path races = root / "races";
    qel::Installed<WorldEffectTicks>::Scope keepTicks{&qel::Installed<WorldEffectTicks>::get()};
    qel::Installed<WorldRenderPasses>::Scope keepPasses{&qel::Installed<WorldRenderPasses>::get()};
    qel::Installed<RenderListDrawHooks>::Scope keepDraws{&qel::Installed<RenderListDrawHooks>::get()};
    qel::Installed<BodyEffects>::Scope keepRequests{&qel::Installed<BodyEffects>::get()};
    qel::Installed<WorldSharedObjects>::Scope keepShared{&qel::Installed<WorldSharedObjects>::get()};
    void (*savedDesignStats)(cssObject**) = g_pfnWeaponDesignStats;
    std::string savedTmp = g_Settings.tmp_directory, savedData = g_Settings.data_directory;
    std::string savedArt = g_Settings.units_art;
    std::unique_ptr<ModelReader> reader;
    std::vector<std::string> originals;  // world.ini, effects.ini, weapons.ini, scripts.txt

    static stdfs::path File(const stdfs::path& root, int which) {
        switch (which) {
            case 0: return root / "races" / "world.ini";
            case 1: return root / "races" / "effects.ini";
            case 2: return root / "races" / "weapons.ini";
            default: return root / "scripts.txt";
        }
    }

    void SetUp() override {
        stdfs::remove_all(root);
        stdfs::create_directories(root / "models");
        stdfs::create_directories(races);
        ASSERT_TRUE(GenModelArchive(root.string()));
        ASSERT_TRUE(GenWorldDefinition(root.string()));
        ASSERT_TRUE(GenEffectFiles(root.string()));
        for (int i = 0; i < 4; ++i) originals.push_back(ReadAll(File(root, i)));
        // The game's model reader over the sample archive (no device: no
        // textures), the model folder where the world opens "pod.res".
        reader = std::make_unique<ModelReader>(root.string());
        ASSERT_TRUE(reader->problem.empty()) << reader->problem;
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s",
                      (root / "models").c_str());
        std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", races.c_str());
        std::snprintf(g_Settings.data_directory, sizeof g_Settings.data_directory, "%s", root.c_str());
        std::snprintf(g_Settings.units_art, sizeof g_Settings.units_art, "%s", root.c_str());
        Effects_vInstall();
        // The world definition's hooks as the program installs them: the
        // star-field layers build the star object.
        World_vInstallDefinitionHooks();
        vClearDataWarnings();
    }
    void TearDown() override {
        DestroyObjects();
        WorldDef_vSetHooks({});
        reader.reset();
        g_pfnWeaponDesignStats = savedDesignStats;
        std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", savedTmp.c_str());
        std::snprintf(g_Settings.data_directory, sizeof g_Settings.data_directory, "%s", savedData.c_str());
        std::snprintf(g_Settings.units_art, sizeof g_Settings.units_art, "%s", savedArt.c_str());
        vClearDataWarnings();
        stdfs::remove_all(root);
    }

    // Runs the world's loading of its shared objects; what it said on the
    // standard error stream.
    std::string Load(const char* scenario) {
        vClearDataWarnings();
        testing::internal::CaptureStderr();
        vCreateObjects(scenario);
        return testing::internal::GetCapturedStderr();
    }

    // What the three effect files gave, checked against the sample.
    void ExpectEffectsLoaded() {
        std::vector<std::string> problems;
        vCheckLoadedEffectTables(problems);
        vCheckLoadedWeaponTables(problems);
        for (const std::string& p : problems) ADD_FAILURE() << p;
        EXPECT_EQ(World_SharedObjects().iParticleScripts(), static_cast<int>(SampleScriptList().size()));
        EXPECT_GT(World_SharedObjects().iEffectObjects(), 0);
        EXPECT_GT(World_SharedObjects().iWeaponObjects(), 0);
        EXPECT_NE(ExplosionObjects[0], nullptr);
        EXPECT_NE(BlasterObjects[0], nullptr);
    }
    // What the world definition gave: the sample's scenery classes.
    void ExpectWorldLoaded() {
        const WorldDefinition sample = SampleWorldDefinition();
        EXPECT_TRUE(World_rWorld().bDefinitionLoaded);
        for (int section : {WORLD_SUN, WORLD_PLANET, WORLD_MOON, WORLD_ASTEROID, WORLD_MIST}) {
            const WorldClassTable& table = g_WorldObjectClasses.aTables[section];
            EXPECT_EQ(table.iCount, static_cast<int>(sample.aClasses[section].size())) << "section " << section;
            for (int i = 0; i < table.iCount; ++i) EXPECT_NE(table.apr[static_cast<size_t>(i)], nullptr);
        }
        EXPECT_EQ(g_WorldObjectClasses.aStarfields.size(), sample.aStarfields.size());
    }
};

// With the sample data, the world's start loads all four files: every class
// of the world definition, every effect and weapon table as written with
// real models, and a particle script per line of the list; none of the four
// is named as a problem. The world's end frees them all.
TEST_F(SampleObjects, TheWorldsStartLoadsTheFourSampleFiles) {
    const std::string said = Load(nullptr);
    for (const char* file : {"world.ini", "effects.ini", "weapons.ini", "scripts.txt"})
        EXPECT_EQ(said.find(file), std::string::npos) << file << ": " << said;
    ExpectWorldLoaded();
    ExpectEffectsLoaded();

    // The effect models enter the model table first, the races' follow and
    // the weapons' come last, each list in its order; the bodies find each
    // by its name in any case.
    const stcModelTable& table = g_ModelTables.aprModels;
    std::vector<cssObject*> effects, weapons;
    for (int i = 0; EffectObjectList[i]; ++i) effects.push_back(EffectObjectList[i]);
    for (int i = 0; WeaponObjectList[i]; ++i) weapons.push_back(WeaponObjectList[i]);
    ASSERT_FALSE(effects.empty());
    ASSERT_FALSE(weapons.empty());
    ASSERT_GE(table.iCount, static_cast<int>(effects.size() + weapons.size()));
    for (size_t i = 0; i < effects.size(); ++i) EXPECT_EQ(table.pGet(static_cast<int>(i)), effects[i]) << i;
    const int firstWeapon = table.iCount - static_cast<int>(weapons.size());
    for (size_t i = 0; i < weapons.size(); ++i)
        EXPECT_EQ(table.pGet(firstWeapon + static_cast<int>(i)), weapons[i]) << i;
    WorldBodyModelNames names;
    for (const std::vector<cssObject*>* models : {&effects, &weapons})
        for (const cssObject* m : *models) {
            std::string upper = m->acName, lower = m->acName;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(names.pFindModelByName(upper.c_str()), nullptr) << m->acName;
            EXPECT_NE(names.pFindModelByName(lower.c_str()), nullptr) << m->acName;
        }

    DestroyObjects();
    EXPECT_EQ(g_ModelTables.aprModels.iCount, 0);
    EXPECT_TRUE(g_ModelTables.lent.empty());
    EXPECT_FALSE(World_rWorld().bDefinitionLoaded);
    EXPECT_EQ(World_SharedObjects().iParticleScripts(), 0);
    EXPECT_EQ(World_SharedObjects().iEffectObjects(), 0);
    EXPECT_EQ(World_SharedObjects().iWeaponObjects(), 0);
    EXPECT_EQ(ExplosionObjects[0], nullptr);
}

// A first scenario that cannot be read is named; the shared objects load
// all the same, the world definition from the temporary folder.
TEST_F(SampleObjects, ACorruptFirstScenarioIsNamedAndTheSharedObjectsStillLoad) {
    const stdfs::path broken = root / "first.scn";
    WriteAll(broken, "BIG1 and then nothing a set would hold");
    const std::string said = Load(broken.c_str());
    EXPECT_NE(said.find("first.scn"), std::string::npos) << said;
    EXPECT_GE(iDataWarningCount(), 1);
    ExpectWorldLoaded();
    ExpectEffectsLoaded();
}

// Each file damaged in its second line: the world's start names the file
// and the line, refuses what the file would have given, and still loads
// the other three.
TEST_F(SampleObjects, ADamagedFileIsNamedWithItsLineAndTheOthersStillLoad) {
    struct Case {
        int file;
        std::string line;  // put in as the file's second line
        const char* message;
    };
    const Case cases[] = {
        {0, std::string("Fog0=NAME_OBJ a", 15) + '\0' + ".pod", "world.ini:2: "},
        {1, std::string("Shield0=NAME_OBJ a", 18) + '\0' + ".pod", "effects.ini line 2: refused"},
        {2, std::string("Blaster0=NAME_OBJ b", 19) + '\0' + ".pod", "weapons.ini line 2: refused"},
        {3, std::string("script\0", 7), "scripts.txt line 2: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WriteAll(File(root, c.file), WithSecondLine(originals[static_cast<size_t>(c.file)], c.line));
        const std::string said = Load(nullptr);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        std::vector<std::string> problems;
        if (c.file == 0) {
            EXPECT_FALSE(World_rWorld().bDefinitionLoaded);
        } else {
            ExpectWorldLoaded();
        }
        if (c.file != 1) vCheckLoadedEffectTables(problems);
        if (c.file != 2) vCheckLoadedWeaponTables(problems);
        for (const std::string& p : problems) ADD_FAILURE() << p;
        if (c.file == 1) {
            EXPECT_EQ(ShieldObjects[0], nullptr);
        }
        if (c.file == 2) {
            EXPECT_EQ(BlasterObjects[0], nullptr);
        }
        EXPECT_EQ(World_SharedObjects().iParticleScripts(),
                  c.file == 3 ? 0 : static_cast<int>(SampleScriptList().size()));
        DestroyObjects();
        WriteAll(File(root, c.file), originals[static_cast<size_t>(c.file)]);
    }
}

}  // namespace

namespace {

// The settings' default asteroid field while a test lives: a small field of
// the sample's rocks circling the sun, with its mist ring.
class DefaultFieldScope {
public:
    DefaultFieldScope() : saved(*g_Settings.Bodies.pDefaultAsteroidField) {
        AsteroidFieldSettings& f = *g_Settings.Bodies.pDefaultAsteroidField;
        f = AsteroidFieldSettings{};
        f.num_asteroid = 60;
        f.ast_pecentage_with_resources = 0.2f;
        f.ast_number_with_mine = 2;
        f.ast_rand_seed = 1;
        f.ast_min_distance = 40000.0f;
        f.ast_track_dist = 500.0f;
        f.ast_per_track_min = 4;
        f.ast_per_track_max = 8;
        f.ast_size_range_min = 1.0f;
        f.ast_size_range_max = 2.0f;
        f.ast_mist = 0;
        f.ast_orbit = 1;
        f.ast_evenspread = 1;
    }
    ~DefaultFieldScope() { *g_Settings.Bodies.pDefaultAsteroidField = saved; }

private:
    AsteroidFieldSettings saved;
};

// A new game's world made from the sample data without a scenario: a sun,
// the star field, the fog, the "Default" asteroid field of the sample's
// rocks, the two planets and the starting space ports of players 1 and 2,
// found through the sample's tables and catalogues; the information bar
// shows the viewing player's current body, its space port.
TEST_F(SampleObjects, ANewWorldOfTheSampleDataHasTheDefaultScenery) {
    ASSERT_TRUE(GenRaceCatalogues(root.string()));
    ASSERT_TRUE(GenTablesArchive(root.string()));
    const stdfs::path scratch = root / "tables";
    stdfs::create_directories(scratch);
    ASSERT_TRUE(bLoadTableArchive(g_GameTables, (root / "dbf" / "dbf.res").string(), scratch.string()));
    // Two skies of 150 stars each (the star object is built with the count
    // the settings hold when the world definition is read).
    const int savedFields = g_Settings.Bodies.iStarFieldNum, savedStars = g_Settings.Bodies.iStarNum;
    g_Settings.Bodies.iStarFieldNum = 2;
    g_Settings.Bodies.iStarNum = 150;
    Load(nullptr);
    ExpectWorldLoaded();
    qel::Installed<PlayerServices>::Scope services{&World_rPlayerServices()};
    qel::Installed<PlayerTable>::Scope roles{&Players_rRoles()};
    DefaultFieldScope field;
    const int savedPlayers = iNumPlayers;
    cssPlayer* const savedViewing = prViewingPlayer;
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    ASSERT_TRUE(bCreateWorld(nullptr));

    EXPECT_NE(prGetFirstLiveSun(), nullptr);
    // The star fields take the star object the world definition built from
    // its star-field layers: as many as the settings say, each of their stars.
    ASSERT_NE(g_WorldObjectClasses.pStar, nullptr);
    EXPECT_STREQ(g_WorldObjectClasses.pStar->acName, "STAR");
    EXPECT_GT(g_WorldObjectClasses.pStar->iModels(), 0);
    ASSERT_EQ(cssStarField3D::StarFieldList().size(), 2u);
    for (const cssStarField3D* sky : cssStarField3D::StarFieldList()) {
        EXPECT_EQ(sky->iStarNum, 150);
        EXPECT_EQ(sky->iStarTypeNum, kSceneStarTypes);
        EXPECT_FALSE(sky->model.nodes.empty()) << "the sky's own stars";
    }
    ASSERT_NE(World_pCurrentStarfield(), nullptr);
    EXPECT_EQ(World_pCurrentStarfield()->iClassSerial, 0);
    // The sky's lightning reads the layers' star types.
    EXPECT_EQ(cssStarField3D::StarTypes()[5].bLightning, 1);
    EXPECT_STREQ(cssStarField3D::StarTypes()[4].acTexture, "NEBULA.BMP");
    EXPECT_EQ(cssFog::FogList().size(), size_t(g_WorldObjectClasses.aTables[WORLD_FOG].iCount));
    EXPECT_GE(cssFog::FogList().size(), 1u);
    ASSERT_EQ(OrbitGroup::List().size(), 1u);
    const OrbitGroup& rocks = *OrbitGroup::List().front();
    EXPECT_STREQ(rocks.Name, "Default");
    EXPECT_EQ(rocks.asteroids.size(), 60u);
    EXPECT_NE(rocks.prMist.pGet(), nullptr);
    EXPECT_NE(prFindPlanet(0), nullptr);
    EXPECT_NE(prFindPlanet(1), nullptr);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        ASSERT_NE(aprPlayers[p], nullptr);
        const auto* port = dynamic_cast<const cssSatellite*>(aprPlayers[p]->prGetCurrentBody());
        ASSERT_NE(port, nullptr);
        ASSERT_NE(port->pUnitType, nullptr);
        EXPECT_EQ(port->pUnitType->pFrame->iSpecType, 32);
        EXPECT_EQ(port->pUnitType->iCategory, p);
        EXPECT_FALSE(port->model.nodes.empty()) << "the space port's own model";
        // The port is no player's, and neither are its docking and parking
        // formations (a saved game makes them again with the port's owner).
        EXPECT_EQ(port->iOwner, -1);
        ASSERT_NE(port->pDoor, nullptr);
        int formations = 0;
        for (int i = 0; i < port->pDoor->iDockFormationCount(); ++i)
            if (const cssFormation* f = port->pDoor->pGetDockFormation(i)) {
                ++formations;
                EXPECT_EQ(f->iOwner, -1) << f->acName;
            }
        for (int i = 0; i < port->pDoor->iInteriorCount(); ++i)
            for (int k = 0; k < port->pDoor->iPlotCount(i); ++k)
                if (const cssFormation* f = port->pDoor->pGetPlotFormation(i, k)) {
                    ++formations;
                    EXPECT_EQ(f->iOwner, -1) << f->acName;
                }
        EXPECT_GT(formations, 0);
        for (const BodyHandle& h : aprPlayers[p]->prBodyTransforms)
            EXPECT_FALSE(dynamic_cast<const cssFormation*>(h.pGet()) && h.pGet()->iOwner == -1)
                << "a formation of no player among player " << p << "'s bodies";
    }

    prViewingPlayer = aprPlayers[0];
    WorldInfoBarSource source;
    InfoBarSwitches on;
    on.bPlayer = true;
    std::vector<OverlayText> bar;
    Info_vComposeBar(on, source, bar);
    InfoBarBody body;
    ASSERT_TRUE(source.bCurrentBody(body));
    bool shown = false;
    for (const OverlayText& line : bar) shown = shown || line.text.find(body.name) != std::string::npos;
    EXPECT_TRUE(shown) << body.name;
    EXPECT_EQ(body.iKind, TRANSFORMTYPE_SATELLITE);

    prViewingPlayer = savedViewing;
    ASSERT_TRUE(bDestroyWorld());
    // Nothing of the world is left: every kind of the census is empty.
    for (const std::string& line : World_CensusLines())
        EXPECT_NE(line.find("= 0, Destroyed = 0"), std::string::npos) << line;
    EXPECT_TRUE(cssStarField3D::StarFieldList().empty());
    iNumPlayers = savedPlayers;
    g_Settings.Bodies.iStarFieldNum = savedFields;
    g_Settings.Bodies.iStarNum = savedStars;
    FreeGameTables();
}

}  // namespace
