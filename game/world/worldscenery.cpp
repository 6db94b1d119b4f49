/*
 * Fills a game world with its default scenery: sun, starfields, fog, dust, an asteroid field with
 * an optional mist ring, two planets and the players' starting satellites. Builders look up a
 * class object in the shared world tables, turn it into a body model plus unit type, and construct
 * a body from it; a missing class is skipped rather than treated as an error. The sun has to come
 * first, since the default field and the planets take the first live sun as their centre. A single
 * handle remembers the current starfield, and the removal functions destroy bodies kind by kind.
 * Two converters translate sky layers between the world record and the star generator's type.
 */
#include "game/world/worldscenery.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "game/bodies/bodymodel.h"
#include "game/bodies/doors.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/orbitparams.h"
#include "game/bodies/planets.h"
#include "game/bodies/satellite.h"
#include "game/bodies/starfield.h"
#include "game/foundation/list.h"
#include "game/foundation/random.h"
#include "game/foundation/reference.h"
#include "game/models/model.h"
#include "game/models/generate.h"
#include "game/models/object.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scene/presets.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "game/world/asteroidgen.h"
#include "game/world/world.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcreate.h"
#include "game/world/worlddefinition.h"
#include "platform/base/strings.h"
#include "platform/math/detm.h"

namespace {

// The type number of a space port, the starting satellites' unit type.
constexpr int kStartingSatelliteType = 32;
constexpr float kDefaultPlanetDistance = 100000.0f;
constexpr float kStartingSatelliteDistance = 18000.0f;
// The default field's mist ring is a grey glow.
constexpr float kMistGrey = 0.45f;

// A scenery class made ready for a body: the body's model (bodies copy it)
// and the world-object unit type of the class's model.
struct SceneryModel {
    std::shared_ptr<cssBodyModel> model;
    cssUnitType* type = nullptr;
    explicit operator bool() const { return model != nullptr; }
};

// A null object gives an empty result, which tests false, so callers can pass a failed class
// lookup straight in and check once. With withType false the type stays null; the mist ring uses
// this because it is built without a unit type.
SceneryModel SceneryModelOf(cssObject* object, bool withType = true) {
    SceneryModel out;
    if (!object) return out;
    out.model = cssBodyModel::FromObject(*object);
    if (withType) out.type = pGetUnitTypeByModel(object->pGetModel(0), kWorldObjectCategory);
    return out;
}

// Class k of a section's table; null past its count.
cssObject* pClassObject(int section, int k) {
    const WorldClassTable& table = g_WorldObjectClasses.aTables[section];
    // Both the stated count and the real vector size are checked, because the count alone does not
    // prove that the slot exists. The section itself is not checked and must be a valid table
    // index.
    if (k < 0 || k >= table.iCount || size_t(k) >= table.apr.size()) return nullptr;
    return table.apr[size_t(k)];
}

// A function-local static, so the handle is constructed on first use rather than at program start.
cssHandle<cssStarField3D>& CurrentStarfield() {
    static cssHandle<cssStarField3D> handle;
    return handle;
}

template <class T>
void vRemoveKind(const std::vector<T*>& list, const char* name) {
    // Works on a copy, so destroying bodies cannot disturb the sequence being walked if their
    // class list changes. The copy also converts the pointers to the base type that
    // vDestroyBodyList is given. The flush follows at once, so callers do not have to do it
    // themselves.
    const std::vector<cssBodyTransform*> snapshot(list.begin(), list.end());
    vDestroyBodyList(snapshot, name);
    vFlushDestroyedObjects();
}

// A fresh default field of the settings' block around the live sun.
void vBuildDefaultField() {
    auto* group = new OrbitGroup();
    qel::copyText(group->Name, sizeof group->Name, "Default");
    group->Params = std::make_unique<OrbitParams>(OrbitParams_FromSettings(*g_Settings.Bodies.pDefaultAsteroidField));
    OrbitParams& block = *group->Params;
    // With no live sun this sets a null centre; the group is still generated, but
    // vCreateDefaultPlanets then adds nothing.
    group->prCentre.vSet(prGetFirstLiveSun());
    // The orbit target code: 0, the sun.
    block.iSpare = 0;
    group->iIsOrbiting = 1;
    vGenerateAsteroidGroup(true, &block, group);
    vCreateDefaultPlanets(true, true);
    vCreateSystemTriggers();
    // A negative ast_mist means no mist, while 0 is a valid class index. Leaving here drops just
    // the ring: the asteroids, planets and triggers already exist.
    if (block.ast_mist < 0 || !block.ast_orbit) return;
    const SceneryModel mist = SceneryModelOf(pClassObject(WORLD_MIST, block.ast_mist), false);
    if (!mist) return;
    auto* ring = new cssMist(mist.model.get(), nullptr, 0, 0, 0, 0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    group->prMist.vSet(ring);
    // Sizes the ring from the group's outermost orbit, with a margin. For fMaxOrbit = 1000 this is
    // 1000 / 0.707 * 1.2, about 1697. The third axis keeps a scale of 1.
    const float s = group->fMaxOrbit / 0.707f * 1.2f;
    ring->vSetScaleXYZ(s, s, 1.0f);
    // A quarter turn about the X axis. The vector is written directly, so the rotation matrix must
    // be rebuilt from it, and then the world matrix, for the turn to take effect.
    ring->RotationVector = D3DVECTOR(detm::kPi / 2.0f, 0.0f, 0.0f);
    ring->vUpdRotationMatrix();
    ring->vUpdWorldMatrix();
    ring->vSetTranslucentColour(D3DVECTOR(kMistGrey, kMistGrey, kMistGrey));
}

// One starting satellite of the player at its default body.
void vPlaceStartingSatellite(int player, int race, float orbitAngleY, int spaceportId) {
    // A player number at or past iNumPlayers yields null and nothing is placed. There is no lower
    // bound check, so the number must not be negative.
    cssPlayer* owner = player < iNumPlayers ? aprPlayers[player] : nullptr;
    if (!owner) return;
    cssUnitType* type = nullptr;
    // Takes the first unit type in the race's list that matches; the !type condition ends the walk
    // there, so list order decides between several candidates.
    for (cssNode* n = pGetUnitTypeList(race); n && !type; n = n->pNext) {
        auto* candidate = static_cast<cssUnitType*>(n->pData);
        if (candidate && candidate->pFrame && candidate->pFrame->iSpecType == kStartingSatelliteType &&
            candidate->fSpecial[0] == 0.0f)
            type = candidate;
    }
    cssBodyTransform* home = owner->prGetDefaultBody();
    if (!type || !type->pModel || !home) return;
    const std::shared_ptr<cssBodyModel> model = cssBodyModel::FromModel(*type->pModel, type->acModelName);
    const D3DVECTOR one(1.0f, 1.0f, 1.0f);
    cssBodyTransform* satellite =
        owner->prPlaceOrbitingSatellite(model.get(), type, home, D3DVECTOR(0.0f, orbitAngleY, 0.0f),
                                        kStartingSatelliteDistance, D3DVECTOR(0, 0, 0),
                                        D3DVECTOR(0.0f, detm::kPi / 2.0f, 0.0f), &one);
    if (!satellite) return;
    // It leaves the player's lists while it is still the player's: it counts
    // as none of its units.
    owner->vRemoveBodyTransform(satellite, 1, 1);
    // Repeats until the call reports nothing removed, so duplicate entries go too.
    while (owner->bRemoveFromBodyTransforms(satellite)) {
    }
    satellite->iOwner = -1;
    // Its docking and parking formations took the player as their owner
    // when it was made: they are no player's either (as a saved game makes
    // them again with their space port).
    if (auto* port = dynamic_cast<cssBody*>(satellite); port && port->pDoor) {
        const cssBodyDoor& door = *port->pDoor;
        // Gathers the docking and plot formations into one list so that both kinds get the same
        // release below. Null entries, and formations that belong to someone else, are left alone.
        std::vector<cssFormation*> formations;
        for (int i = 0; i < door.iDockFormationCount(); ++i) formations.push_back(door.pGetDockFormation(i));
        for (int i = 0; i < door.iInteriorCount(); ++i)
            for (int k = 0; k < door.iPlotCount(i); ++k) formations.push_back(door.pGetPlotFormation(i, k));
        for (cssFormation* f : formations) {
            if (!f || f->iOwner != player) continue;
            while (owner->bRemoveFromBodyTransforms(f)) {
            }
            f->iOwner = -1;
        }
    }
    if (auto* s = dynamic_cast<cssSatellite*>(satellite)) s->iSpaceportId = spaceportId;
    // The satellite becomes the player's current body even though it no longer belongs to that
    // player.
    owner->vSetCurrentBody(satellite);
}

}  // namespace

cssSun* prGetFirstLiveSun() {
    // Destroyed suns can still be in the list until they are flushed, hence the flag test. The
    // result is null when no live sun remains.
    for (cssSun* sun : cssSun::SunList())
        if (sun && !sun->bDestroyed) return sun;
    return nullptr;
}

// Same search over a caller's node list. The cast is unchecked and happens before the type test,
// so each node's data must be null or point to a cssBody.
cssBody* prGetFirstLiveSun(cssNode* bodies) {
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (body && body->iTransformType == TRANSFORMTYPE_SUN && !body->bDestroyed) return body;
    }
    return nullptr;
}

cssPlanet* prFindMoon(int planetKey, int moonIndex) {
    for (cssPlanet* p : cssPlanet::PlanetList())
        if (p && !p->bDestroyed && p->iRaceId == planetKey && p->iMoonId == moonIndex) return p;
    return nullptr;
}

cssStarField3D* World_pCurrentStarfield() { return CurrentStarfield().pGet(); }

// Lets go of the handle without destroying the field; vRemoveStarfields does both.
void World_vClearSceneryPlacements() { CurrentStarfield().vSet(nullptr); }

// Field names differ between the two types: fFactor becomes the size, fDistance the weight and
// fMaxYaw the lightning azimuth. World_StarfieldLayerOf is the exact reverse, so a field added or
// remapped here must change there as well.
StarType World_StarTypeOf(const WorldStarfieldRecord& layer) {
    StarType t;
    qel::copyText(t.acTexture, sizeof t.acTexture, layer.sTexture.c_str());
    t.fSize = layer.fFactor;
    t.fWeight = layer.fDistance;
    t.fAzimuth = layer.fYaw;
    t.fElevation = layer.fPitch;
    t.fLightningElevationMin = layer.fMinPitch;
    t.fLightningElevationMax = layer.fMaxPitch;
    t.fLightningAzimuth = layer.fMaxYaw;
    t.iFrames = layer.iFrames;
    t.iRows = layer.iRows;
    t.bLightning = layer.iLightning;
    t.bRandomStart = layer.iRandomStart;
    t.fFrameRate = layer.fSpeed;
    t.fRateRange[0][0] = layer.fMinRun;
    t.fRateRange[0][1] = layer.fMaxRun;
    t.fRateRange[1][0] = layer.fMinNoRun;
    t.fRateRange[1][1] = layer.fMaxNoRun;
    return t;
}

WorldStarfieldRecord World_StarfieldLayerOf(const StarType& type) {
    WorldStarfieldRecord r;
    r.sTexture = type.acTexture;
    r.fFactor = type.fSize;
    r.fDistance = type.fWeight;
    r.fYaw = type.fAzimuth;
    r.fPitch = type.fElevation;
    r.fMinPitch = type.fLightningElevationMin;
    r.fMaxPitch = type.fLightningElevationMax;
    r.fMaxYaw = type.fLightningAzimuth;
    r.iFrames = type.iFrames;
    r.iRows = type.iRows;
    r.iLightning = type.bLightning;
    r.iRandomStart = type.bRandomStart;
    r.fSpeed = type.fFrameRate;
    r.fMinRun = type.fRateRange[0][0];
    r.fMaxRun = type.fRateRange[0][1];
    r.fMinNoRun = type.fRateRange[1][0];
    r.fMaxNoRun = type.fRateRange[1][1];
    return r;
}

cssObject* World_pBuildStarObject(const std::vector<WorldStarfieldRecord>& layers) {
    if (layers.empty()) return nullptr;
    StarFieldDescription sky;
    qel::copyText(sky.acName, sizeof sky.acName, "STAR");
    // Fills every star type slot: layers beyond kStarTypeCount are ignored, and slots without a
    // layer get a default StarType. With two layers, slots 0 and 1 are converted and the rest are
    // defaults.
    for (int t = 0; t < kStarTypeCount; ++t)
        sky.types[t] = size_t(t) < layers.size() ? World_StarTypeOf(layers[size_t(t)]) : StarType{};
    sky.iStars = std::clamp(g_Settings.Bodies.iStarNum, 1, kMaxStars);
    sky.pPresets = Presets_pFind("StatesStar");
    // Must run before the copy below, because building the object is what puts the drawn
    // directions into sky.types.
    auto* star = new cssObject(sky);
    // The sky's lightning reads the same types, with the directions the
    // generator drew for the big stars.
    std::copy(std::begin(sky.types), std::end(sky.types), cssStarField3D::StarTypes());
    return star;
}

cssSun* prAddSun(const D3DVECTOR& position) {
    // The counter restarts even if no sun class is found and null is returned.
    cssSun::iSunCounter = 0;
    const SceneryModel sun = SceneryModelOf(pClassObject(WORLD_SUN, 0));
    if (!sun) return nullptr;
    return new cssSun(sun.model.get(), sun.type, position, D3DVECTOR(0, 0, 1));
}

void vCreateStarfield(int seed) {
    const int fields = g_Settings.Bodies.iStarFieldNum, stars = g_Settings.Bodies.iStarNum;
    if (fields <= 0 || stars <= 0) return;
    cssStarField3D::iStarFieldCounter = 0;
    if (seed == -1) seed = iRandom();
    const bool network = qel::Installed<WorldGameState>::get().bNetworkGame();
    const int hostSeed = qel::Installed<RandomSwitches>::get().iNetGlobalRandomSeed();
    // In a network game a nonzero host seed replaces the local one, so machines seed alike. With
    // seed 7 and host seed 42 the generator gets 42; with host seed 0, or outside a network game,
    // it gets 7. This happens before the star class lookup, so the generator is reseeded even when
    // no field follows.
    vSetRandomSeed(network && hostSeed != 0 ? hostSeed : seed);
    const SceneryModel star = SceneryModelOf(g_WorldObjectClasses.pStar);
    if (!star) return;
    // The number of fields is capped by kMaxStarFields and the stars in each by kMaxStars. The
    // first field alone becomes the current one.
    for (int k = 0; k < fields && k < kMaxStarFields; ++k) {
        auto* field = new cssStarField3D(star.model.get(), star.type, kSceneStarTypes, std::min(stars, kMaxStars));
        field->iRand = seed;
        if (k == 0) CurrentStarfield().vSet(field);
    }
}

void vAddFog(const D3DVECTOR& orientation, int cameraAround) {
    cssFog::iFogCounter = 0;
    const int count = g_WorldObjectClasses.aTables[WORLD_FOG].iCount;
    for (int k = 0; k < count; ++k)
        if (const SceneryModel fog = SceneryModelOf(pClassObject(WORLD_FOG, k)))
            new cssFog(fog.model.get(), fog.type, D3DVECTOR(0, 0, 0), orientation, cameraAround);
}

void vAddDust(bool dust1, bool dust2, bool dust3, int orbitCentre, float angleX, float angleY, float angleZ) {
    cssDust::iDustCounter = 0;
    // Flag k selects dust class k, and the same index is handed to the body as a float. Unwanted
    // or missing classes leave the others' indices unchanged.
    const bool wanted[3] = {dust1, dust2, dust3};
    for (int k = 0; k < 3; ++k) {
        if (!wanted[k]) continue;
        if (const SceneryModel dust = SceneryModelOf(pClassObject(WORLD_DUST, k)))
            new cssDust(dust.model.get(), dust.type, orbitCentre, angleX, angleY, angleZ, float(k), D3DVECTOR(0, 0, 0),
                        D3DVECTOR(0, 0, 1));
    }
}

void vCreateDefaultPlanets(bool first, bool second) {
    cssSun* sun = prGetFirstLiveSun();
    if (!sun) return;
    cssPlanet::iPlanetCounter = 0;
    const D3DVECTOR zero(0, 0, 0);
    const bool wanted[2] = {first, second};
    // 270 and 90 degrees: half a turn apart, so the two planets stand on opposite sides of the
    // sun.
    const float angleY[2] = {3.0f * detm::kPi / 2.0f, detm::kPi / 2.0f};
    for (int k = 0; k < 2; ++k) {
        if (!wanted[k]) continue;
        if (const SceneryModel planet = SceneryModelOf(pClassObject(WORLD_PLANET, k)))
            new cssPlanet(planet.model.get(), planet.type, k, sun, D3DVECTOR(0.0f, angleY[k], 0.0f),
                          kDefaultPlanetDistance, zero, zero);
    }
}

// The index serves as player number, race and space port id alike. Each player's default body must
// already exist, or that player gets no satellite. The orbit angles, 90 and 270 degrees, are the
// reverse of the default planets' angles.
void vPlaceStartingSatellites(bool player1, bool player2) {
    if (player1) vPlaceStartingSatellite(0, 0, detm::kPi / 2.0f, 0);
    if (player2) vPlaceStartingSatellite(1, 1, 3.0f * detm::kPi / 2.0f, 1);
}

// Clears the handle after the fields are gone, so World_pCurrentStarfield returns null until a new
// field is created.
void vRemoveStarfields() {
    vRemoveKind(cssStarField3D::StarFieldList(), "Starfield");
    CurrentStarfield().vSet(nullptr);
}
void vRemoveFogs() { vRemoveKind(cssFog::FogList(), "Fog"); }
void vRemoveDust() { vRemoveKind(cssDust::DustList(), "Dust"); }
void vRemoveSuns() { vRemoveKind(cssSun::SunList(), "Sun"); }

void vBuildScenery() {
    // In scenario edit mode nothing is built, not even the sun.
    if (g_Settings.Scenario.flag_scenario_edit_mode) return;
    prAddSun(D3DVECTOR(0, 0, 0));
    vCreateStarfield(-1);
    vAddFog(D3DVECTOR(0, 0, 0), 1);
    vBuildDefaultField();
}
