// new-world: the world a new game starts in, made as the game makes it. The
// world's shared objects load from the lab's game data (vCreateObjects:
// the world definition with its star-field layers, the effect and weapon
// definitions, the race catalogues) and bCreateWorld without a scenario
// builds the default scenery: the sun, the star fields, the fog, the
// "Default" asteroid field circling the sun with its mist ring, the two
// planets and the starting space ports of players 1 and 2. The world then
// turns: the rocks go round the sun on their orbits; the planets, whose
// orbits have no speed, keep their places.
//
// Its saved world is the lab's, with the models and unit types the new
// world's bodies were made with and what the run observed so far; a reload
// at any tick goes on as the run that never stopped (the sky, which a load
// builds anew, draws nothing the world reads).
#include <algorithm>
#include <cmath>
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
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/newworldscenario.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr int kNewWorldStarFields = 1;
constexpr int kNewWorldStars = 400;
constexpr size_t kNewWorldRocks = 60;
constexpr int kNewWorldPlayers = 2;
constexpr int32_t kNewWorldSeed = 7;

// The settings a new world is made with: the settings' default asteroid
// field is a field of 60 of the sample's rocks circling the sun (at 2
// degrees a tick per 1000 of distance) with a mist ring, the sky one star
// field of 400 stars. They come back as they were when it goes.
class NewWorldSettings {
public:
    NewWorldSettings()
        : m_Field(*g_Settings.Bodies.pDefaultAsteroidField),
          m_iStarFields(g_Settings.Bodies.iStarFieldNum),
          m_iStars(g_Settings.Bodies.iStarNum) {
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
    }
    ~NewWorldSettings() {
        *g_Settings.Bodies.pDefaultAsteroidField = m_Field;
        g_Settings.Bodies.iStarFieldNum = m_iStarFields;
        g_Settings.Bodies.iStarNum = m_iStars;
    }
    NewWorldSettings(const NewWorldSettings&) = delete;
    NewWorldSettings& operator=(const NewWorldSettings&) = delete;

private:
    AsteroidFieldSettings m_Field;
    int m_iStarFields, m_iStars;
};

class NewWorldScenario : public LabScenario {
public:
    // Declared first: the settings, then the shared objects (the stars are
    // drawn from the game stream: every run starts it alike) load before
    // the world is made and go after it.
    NewWorldSettings settings;
    LabGameObjects data{kNewWorldSeed};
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
        vTakeCatalogue();
    }
    ~NewWorldScenario() override { Lab_vClearWorldAndFields(world); }

    // The models and unit types the new world's bodies were made with, as
    // made: a saved world names them, and its reload finds them here.
    std::vector<std::shared_ptr<cssBodyModel>> catalogueModels;
    SavedWorldCatalogue catalogue;
    void vTakeCatalogue() {
        for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
            if (const auto* body = dynamic_cast<const cssBody*>(b)) {
                if (!World_pFindCatalogueModel(catalogue, body->model.name.c_str())) {
                    catalogueModels.push_back(std::make_shared<cssBodyModel>(body->model));
                    catalogue.models.push_back(catalogueModels.back().get());
                }
            }
            if (b->pUnitType && std::find(catalogue.unitTypes.begin(), catalogue.unitTypes.end(), b->pUnitType) ==
                                    catalogue.unitTypes.end())
                catalogue.unitTypes.push_back(b->pUnitType);
        }
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, catalogue)) return false;
        s << " fPlanetTravel: " << fPlanetTravel << " fRockTravel: " << fRockTravel << " fOrbitDrift: " << fOrbitDrift
          << "\n";
        s << " nbPlanets: " << int32_t(planetStart.size());
        for (const D3DVECTOR& v : planetStart) s << " " << v.x << " " << v.y << " " << v.z;
        s << "\n nbRocks: " << int32_t(rockStart.size());
        for (size_t i = 0; i < rockStart.size(); ++i)
            s << " " << rockStart[i].x << " " << rockStart[i].y << " " << rockStart[i].z << " " << rockRadius[i];
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        Lab_vClearWorldAndFields(world);
        if (!Lab_bLoadWorld(s, world, catalogue)) return false;
        // What was observed: the new world's planets and rocks are those this
        // one was built with, so the counts must be its own.
        int32_t planets = 0, rocks = 0;
        s >> fPlanetTravel >> fRockTravel >> fOrbitDrift >> planets;
        if (!s.bFailed() && planets != int32_t(planetStart.size()))
            s.vFail("the count of planets %d is not the new world's %zu", planets, planetStart.size());
        for (D3DVECTOR& v : planetStart) s >> v.x >> v.y >> v.z;
        s >> rocks;
        if (!s.bFailed() && rocks != int32_t(rockStart.size()))
            s.vFail("the count of rocks %d is not the new world's %zu", rocks, rockStart.size());
        for (size_t i = 0; i < rockStart.size() && !s.bFailed(); ++i)
            s >> rockStart[i].x >> rockStart[i].y >> rockStart[i].z >> rockRadius[i];
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return pField() != nullptr;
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
        if (!data.sProblem().empty()) return data.sProblem();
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
