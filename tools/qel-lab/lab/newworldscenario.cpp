// new-world: the world a new game starts in, made as the game makes it. The
// sample data is written by the data generator's writers into a folder of
// the run's own; the world's shared objects load from it (vCreateObjects:
// the world definition with its star-field layers, the effect and weapon
// definitions, the race catalogues) and bCreateWorld without a scenario
// builds the default scenery: the sun, the star fields, the fog, the
// "Default" asteroid field circling the sun with its mist ring, the two
// planets and the starting space ports of players 1 and 2. The world then
// turns: the rocks go round the sun on their orbits; the planets, whose
// orbits have no speed, keep their places.
//
// It takes no save. The lab's saved world reads this one back record for
// record (saving the reload gives the same file, but for the sky, which a
// load builds anew), yet from the first tick after the reload the rocks of
// the generated field hash otherwise than the running world's, orbiting or
// not: a rock keeps something outside its records that the generator gave
// it. Until that is found a save here would only show that difference. The
// fogs' travel with the camera is another value the fog's record leaves out
// (see game/world/DEVIATIONS.md).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/envbodies.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/planets.h"
#include "game/bodies/satellite.h"
#include "game/bodies/servers.h"
#include "game/bodies/starfield.h"
#include "game/effects/effects.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/models/object.h"
#include "game/players/player.h"
#include "game/players/race.h"
#include "game/scene/camera.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "game/world/texturemodes.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worlddefinition.h"
#include "game/world/worldscenery.h"
#include "tools/qel-lab/lab/newworldscenario.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qeldatagen/gen_catalogues.h"
#include "tools/qeldatagen/gen_effects.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_tables.h"
#include "tools/qeldatagen/gen_world.h"
#include "tools/qeldatagen/roster_check.h"

namespace {

namespace stdfs = std::filesystem;

constexpr int kNewWorldStarFields = 1;
constexpr int kNewWorldStars = 400;
constexpr size_t kNewWorldRocks = 60;
constexpr int kNewWorldPlayers = 2;
constexpr int32_t kNewWorldSeed = 7;

// The sample data of the generator in a folder made afresh, the settings
// pointing the game's data, temporary and model folders at it, and the
// world's shared objects loaded from it as a scene start loads them. The
// settings' default asteroid field is a field of 60 of the sample's rocks
// circling the sun (at 2 degrees a tick per 1000 of distance) with a mist
// ring, the sky one star field of 400 stars.
// Everything it changed comes back when it goes.
class SampleWorldData {
public:
    std::string problem;

    SampleWorldData()
        : m_Field(*g_Settings.Bodies.pDefaultAsteroidField),
          m_iStarFields(g_Settings.Bodies.iStarFieldNum),
          m_iStars(g_Settings.Bodies.iStarNum),
          m_Models(g_Settings.models_directory),
          m_Tmp(g_Settings.tmp_directory),
          m_Data(g_Settings.data_directory),
          m_Art(g_Settings.units_art) {
        std::error_code ec;
        std::string pattern = (stdfs::temp_directory_path(ec) / "qel-lab-newworld-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) {
            problem = "no folder for the sample data";
            return;
        }
        m_Root = pattern;
        for (const char* d : {"models", "races", "tables"}) stdfs::create_directories(m_Root / d, ec);
        const std::string root = m_Root.string();
        if (ec || !GenModelArchive(root) || !GenWorldDefinition(root) || !GenEffectFiles(root) ||
            !GenRaceCatalogues(root) || !GenTablesArchive(root)) {
            problem = "the sample data cannot be written";
            return;
        }
        if (!bLoadTableArchive(g_GameTables, (m_Root / "dbf" / "dbf.res").string(), (m_Root / "tables").string())) {
            problem = "the sample tables do not load";
            return;
        }
        m_bTables = true;
        m_Reader = std::make_unique<ModelReader>(root);
        if (!m_Reader->problem.empty()) {
            problem = m_Reader->problem;
            return;
        }
        vSetFolder(g_Settings.models_directory, sizeof g_Settings.models_directory, (m_Root / "models").string());
        vSetFolder(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, (m_Root / "races").string());
        vSetFolder(g_Settings.data_directory, sizeof g_Settings.data_directory, root);
        vSetFolder(g_Settings.units_art, sizeof g_Settings.units_art, root);
        AsteroidFieldSettings& f = *g_Settings.Bodies.pDefaultAsteroidField;
        f = AsteroidFieldSettings{};
        f.num_asteroid = int(kNewWorldRocks);
        f.ast_pecentage_with_resources = 0.2f;
        f.ast_number_with_mine = 2;
        f.ast_rand_seed = 11;
        f.ast_min_distance = 40000.0f;
        f.ast_track_dist = 500.0f;
        f.ast_per_track_min = 4;
        f.ast_per_track_max = 8;
        f.ast_size_range_min = 3.0f;
        f.ast_size_range_max = 6.0f;
        f.ast_mist = 0;
        f.ast_orbit = 1;
        f.ast_evenspread = 1;
        f.ast_speed = 2.0f;
        g_Settings.Bodies.iStarFieldNum = kNewWorldStarFields;
        g_Settings.Bodies.iStarNum = kNewWorldStars;
        // The program's answers: the effects, and the world definition's
        // hooks that build the star object from the star-field layers.
        Effects_vInstall();
        World_vInstallDefinitionHooks();
        // The stars are drawn from the game stream: every run starts it alike.
        vSetRandomSeed(kNewWorldSeed);
        vCreateObjects(nullptr);
        m_bObjects = true;
    }
    ~SampleWorldData() {
        if (m_bObjects) DestroyObjects();
        WorldDef_vSetHooks({});
        m_Reader.reset();
        if (m_bTables) FreeGameTables();
        *g_Settings.Bodies.pDefaultAsteroidField = m_Field;
        g_Settings.Bodies.iStarFieldNum = m_iStarFields;
        g_Settings.Bodies.iStarNum = m_iStars;
        vSetFolder(g_Settings.models_directory, sizeof g_Settings.models_directory, m_Models);
        vSetFolder(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, m_Tmp);
        vSetFolder(g_Settings.data_directory, sizeof g_Settings.data_directory, m_Data);
        vSetFolder(g_Settings.units_art, sizeof g_Settings.units_art, m_Art);
        std::error_code ec;
        if (!m_Root.empty()) stdfs::remove_all(m_Root, ec);
    }
    SampleWorldData(const SampleWorldData&) = delete;
    SampleWorldData& operator=(const SampleWorldData&) = delete;

private:
    static void vSetFolder(char* field, size_t size, const std::string& value) {
        std::snprintf(field, size, "%s", value.c_str());
    }
    AsteroidFieldSettings m_Field;
    int m_iStarFields, m_iStars;
    std::string m_Models, m_Tmp, m_Data, m_Art;
    stdfs::path m_Root;
    std::unique_ptr<ModelReader> m_Reader;
    bool m_bTables = false, m_bObjects = false;
};

class NewWorldScenario : public LabScenario {
public:
    // Declared first: the shared objects load before the world is made and
    // go after it.
    SampleWorldData data;
    WorldHarness world{kNewWorldPlayers, kNewWorldSeed, WorldHarness::NewGameWorld{}};
    // What was seen: the world's scenery as made, then, over the run, the
    // farthest the planets and the field's rocks moved and the largest
    // change of a rock's distance from the sun.
    int32_t iSuns = 0, iStarFields = 0, iStarsEach = 0, iFogs = 0, iFogClasses = 0, iRocks = 0, bMist = 0,
            iPlanets = 0, iPorts = 0;
    float fPlanetTravel = 0.0f, fRockTravel = 0.0f, fOrbitDrift = 0.0f;
    std::vector<D3DVECTOR> planetStart, rockStart;
    std::vector<float> rockRadius;

    NewWorldScenario() {
        world.bFeedSound = false;
        vSeeScenery();
        vMarkStarts();
    }
    ~NewWorldScenario() override {
        world.vClear();
        World_vClearAsteroidFields();
    }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    // The field "Default" of the world, or null.
    static const OrbitGroup* pField() {
        for (const OrbitGroup* g : OrbitGroup::List())
            if (std::string(g->Name) == "Default") return g;
        return nullptr;
    }
    static std::vector<const cssPlanet*> Planets() {
        std::vector<const cssPlanet*> out;
        for (int key = 0; key < 2; ++key)
            if (const cssPlanet* p = prFindPlanet(key)) out.push_back(p);
        return out;
    }
    static std::vector<const cssBodyTransform*> Rocks() {
        std::vector<const cssBodyTransform*> out;
        if (const OrbitGroup* g = pField())
            for (const auto& rock : g->asteroids)
                if (rock && !rock->bDestroyed) out.push_back(rock);
        return out;
    }

    void vSeeScenery() {
        for (const cssSun* s : cssSun::SunList()) iSuns += s && !s->bDestroyed;
        iStarsEach = -1;
        for (const cssStarField3D* f : cssStarField3D::StarFieldList()) {
            if (!f || f->bDestroyed) continue;
            ++iStarFields;
            if (iStarsEach == -1 || iStarsEach == f->iStarNum) iStarsEach = f->iStarNum;
            else iStarsEach = -2;  // fields of different counts
        }
        for (const cssFog* f : cssFog::FogList()) iFogs += f && !f->bDestroyed;
        iFogClasses = g_WorldObjectClasses.aTables[WORLD_FOG].iCount;
        iRocks = int32_t(Rocks().size());
        const OrbitGroup* field = pField();
        bMist = field && field->prMist.pGet() && !field->prMist.pGet()->bDestroyed;
        iPlanets = int32_t(Planets().size());
        for (int p = 0; p < 2 && p < iNumPlayers; ++p) {
            const auto* port = aprPlayers[p] ? dynamic_cast<const cssSatellite*>(aprPlayers[p]->prGetCurrentBody())
                                             : nullptr;
            if (port && port->pUnitType && port->pUnitType->pFrame && port->pUnitType->pFrame->iSpecType == 32 &&
                port->iSpaceportId == p)
                ++iPorts;
        }
    }
    void vMarkStarts() {
        planetStart.clear();
        rockStart.clear();
        rockRadius.clear();
        for (const cssPlanet* p : Planets()) planetStart.push_back(p->TranslationVector);
        const cssSun* sun = prGetFirstLiveSun();
        for (const cssBodyTransform* r : Rocks()) {
            rockStart.push_back(r->TranslationVector);
            rockRadius.push_back(sun ? fDistance(r->TranslationVector, sun->TranslationVector) : 0.0f);
        }
    }
    static float fDistance(const D3DVECTOR& a, const D3DVECTOR& b) {
        const D3DVECTOR d = a - b;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }

    void vObserve(int) override {
        const std::vector<const cssPlanet*> planets = Planets();
        for (size_t i = 0; i < planets.size() && i < planetStart.size(); ++i)
            fPlanetTravel = std::max(fPlanetTravel, fDistance(planets[i]->TranslationVector, planetStart[i]));
        const std::vector<const cssBodyTransform*> rocks = Rocks();
        const cssSun* sun = prGetFirstLiveSun();
        for (size_t i = 0; i < rocks.size() && i < rockStart.size(); ++i) {
            fRockTravel = std::max(fRockTravel, fDistance(rocks[i]->TranslationVector, rockStart[i]));
            if (sun)
                fOrbitDrift = std::max(fOrbitDrift, std::fabs(fDistance(rocks[i]->TranslationVector,
                                                                          sun->TranslationVector) -
                                                                rockRadius[i]));
        }
    }

    bool bFrameShot(LabShotFrame* frame) const override {
        // High above the field, looking down at the sun inside the ring of
        // rocks and the mist (the planets, 100000 out, lie beyond the far
        // plane from any place that shows the sun and its field).
        frame->eye = D3DVECTOR(-60000.0f, 5000.0f, -12000.0f);
        frame->angles = rAnglesLookingAt(frame->eye, D3DVECTOR(0.0f, 0.0f, 0.0f));
        return true;
    }
    // The camera's angles whose forward row points from the eye at the
    // target (of the two ways a pitch and a yaw may be read, the one the
    // camera takes).
    static D3DVECTOR rAnglesLookingAt(const D3DVECTOR& eye, const D3DVECTOR& target) {
        D3DVECTOR dir = target - eye;
        fNormalize(dir);
        const float level = std::sqrt(dir.x * dir.x + dir.z * dir.z);
        const float upright = std::sqrt(dir.y * dir.y + dir.z * dir.z);
        const float forms[2][2] = {{std::atan2(dir.y, level), std::atan2(dir.x, dir.z)},
                                   {std::atan2(dir.y, dir.z), std::atan2(dir.x, upright)}};
        cssCamera camera;
        D3DVECTOR best(0, 0, 0);
        float bestDot = -2.0f;
        for (const auto& form : forms)
            for (float sp : {-1.0f, 1.0f})
                for (float sy : {1.0f, -1.0f}) {
                    const D3DVECTOR angles(sp * form[0], sy * form[1], 0.0f);
                    camera.vSetPosAngles(eye, angles);
                    const float d = fDotProduct(rMatrixRow(camera.RotationMatrix, 2), dir);
                    if (d > bestDot) bestDot = d, best = angles;
                }
        return best;
    }
    std::string Check(int ticks) const override {
        if (!data.problem.empty()) return data.problem;
        if (iSuns != 1) return LabFormat("the new world has %.0f suns", iSuns);
        if (iStarFields != kNewWorldStarFields)
            return LabFormat("the new world has %.0f star fields, not %.0f", iStarFields, kNewWorldStarFields);
        if (iStarsEach != kNewWorldStars)
            return LabFormat("its star fields hold %.0f stars, not %.0f", iStarsEach, kNewWorldStars);
        if (iFogs < 1 || iFogs != iFogClasses)
            return LabFormat("the new world has %.0f fogs of %.0f fog classes", iFogs, iFogClasses);
        if (iRocks != int32_t(kNewWorldRocks)) return LabFormat("the default field holds %.0f rocks", iRocks);
        if (!bMist) return "the default field has no mist ring";
        if (iPlanets != 2) return LabFormat("the new world has %.0f planets", iPlanets);
        if (iPorts != 2) return LabFormat("%.0f players start at their space port", iPorts);
        // The default planets circle the sun without speed: they keep their places.
        if (fPlanetTravel > 1.0f) return LabFormat("a planet moved %.3f", fPlanetTravel);
        if (ticks >= 100 && fRockTravel <= 0.0f) return "the rocks stood still";
        if (fOrbitDrift > 1.0f) return LabFormat("a rock left its orbit by %.3f", fOrbitDrift);
        if (!prGetFirstLiveSun()) return "the sun is gone";
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeNewWorld() { return std::make_unique<NewWorldScenario>(); }
