#include "game/world/testing/worldharness.h"

#include "game/world/testing/harnesstriggers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "game/behaviour/registry.h"
#include "game/bodies/bodies.h"
#include "game/bodies/defences.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/weapons.h"
#include "game/foundation/random.h"
#include "game/foundation/reference.h"
#include "game/players/playertable.h"
#include "game/shell/audio/hum.h"
#include "game/world/world.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcreate.h"
#include "game/world/worldplayers.h"
#include "game/world/worldscenery.h"
#include "game/world/worldtick.h"
#include "platform/math/detm.h"

// --- Effects ---------------------------------------------------------------------------------

namespace {
int iIdOf(const cssBodyTransform* b) {
    const auto* body = dynamic_cast<const cssBody*>(b);
    return body ? body->BodyId : -1;
}
}  // namespace

bool RecordingEffects::bCreateParticleScript(int index, cssBody* body, bool runOnce, float scale) {
    calls.push_back({Call::SCRIPT, index, iIdOf(body)});
    return pGame ? pGame->bCreateParticleScript(index, body, runOnce, scale) : true;
}
void RecordingEffects::vSpawnExplosion(int definition, float size, cssBodyTransform* body) {
    calls.push_back({Call::EXPLOSION, definition, iIdOf(body)});
    if (pGame) pGame->vSpawnExplosion(definition, size, body);
}
void RecordingEffects::vSpawnDebris(cssBody* body, int mesh) {
    calls.push_back({Call::DEBRIS, mesh, iIdOf(body)});
    if (pGame) pGame->vSpawnDebris(body, mesh);
}
void RecordingEffects::vAddFadeBody(cssBody* body) {
    calls.push_back({Call::FADE, 0, iIdOf(body)});
    if (pGame) pGame->vAddFadeBody(body);
}
void RecordingEffects::vOnBodyTransfer(cssBodyTransform* body, cssBodyTransform* attacker) {
    calls.push_back({Call::TRANSFER, 0, iIdOf(body)});
    if (pGame) pGame->vOnBodyTransfer(body, attacker);
}

const cssBodyModel* RecordingEffects::pGetModel(int table, int index) {
    if (pGame) return pGame->pGetModel(table, index);
    return pModels ? pModels->pGet(table, index) : nullptr;
}

std::vector<const cssBodyModel*> RecordingEffects::GameModels() const {
    std::vector<const cssBodyModel*> out;
    if (!pGame) return out;
    // Past the largest definition table (the explosions' 64 entries).
    constexpr int kEntries = 65;
    for (int table = MODEL_SHIELD; table <= MODEL_MINE; ++table)
        for (int i = 0; i < kEntries; ++i)
            if (const cssBodyModel* m = pGame->pGetModel(table, i);
                m && std::find(out.begin(), out.end(), m) == out.end())
                out.push_back(m);
    return out;
}

// The other requests: the game's answers, else the defaults.
void RecordingEffects::vAddPortalSlot(cssBodyTransform* body, cssBodyTransform* portal) {
    if (pGame) pGame->vAddPortalSlot(body, portal);
}
void RecordingEffects::vRemovePortalSlot(cssBodyTransform* body) {
    if (pGame) pGame->vRemovePortalSlot(body);
}
bool RecordingEffects::bSelectBody(cssBodyTransform* body) { return pGame && pGame->bSelectBody(body); }
bool RecordingEffects::bSelectionHolds(const cssBodyTransform* body) {
    return pGame && pGame->bSelectionHolds(body);
}
int RecordingEffects::iGetAsteroidStatus(const cssBodyTransform* asteroid) {
    return pGame ? pGame->iGetAsteroidStatus(asteroid) : 0;
}
void RecordingEffects::vRegisterTrail(cssBody* missile, int kind) {
    if (pGame) pGame->vRegisterTrail(missile, kind);
}
void RecordingEffects::vBuildTrail(cssBody* body) {
    if (pGame) pGame->vBuildTrail(body);
}
const cssBodyTransform* RecordingEffects::pDebrisSource(const cssBodyTransform* debris) {
    return pGame ? pGame->pDebrisSource(debris) : nullptr;
}
bool RecordingEffects::bGetDebrisArtifact(const cssBodyTransform* debris, int32_t* techSize, int32_t* techType) {
    return pGame && pGame->bGetDebrisArtifact(debris, techSize, techType);
}
void RecordingEffects::vSetDebrisArtifact(cssBodyTransform* debris, int32_t techSize, int32_t techType) {
    if (pGame) pGame->vSetDebrisArtifact(debris, techSize, techType);
}
bool RecordingEffects::bGetDebrisMaterial(const cssBodyTransform* debris, float* material) {
    return pGame && pGame->bGetDebrisMaterial(debris, material);
}
void RecordingEffects::vShowBoardingMarker(cssBodyTransform* body, bool on) {
    if (pGame) pGame->vShowBoardingMarker(body, on);
}
void RecordingEffects::vReleaseParticleSystems(cssBodyTransform* body) {
    if (pGame) pGame->vReleaseParticleSystems(body);
}
cssBodyTransform* RecordingEffects::prCreateTractor(int index, int owner, cssBodyTransform* source,
                                                    cssBodyTransform* target) {
    return pGame ? pGame->prCreateTractor(index, owner, source, target) : nullptr;
}
cssBodyTransform* RecordingEffects::prCreateRepairBeam(int owner, cssBodyTransform* source, const D3DVECTOR& nozzle,
                                                       cssBodyTransform* target) {
    return pGame ? pGame->prCreateRepairBeam(owner, source, nozzle, target) : nullptr;
}
void RecordingEffects::vEndRepairBeam(cssBodyTransform* beam) {
    if (pGame) pGame->vEndRepairBeam(beam);
}

// --- Collisions ------------------------------------------------------------------------------

namespace {
// The walks over the body list touch each body once, most of them briefly:
// the memory of the bodies a little further on is asked for ahead, so that
// it comes in while this one is worked on (the object first, then the
// fields the walks read).
constexpr size_t kBodyFetchAhead = 12;
template <class Body>
inline void vFetchBodiesAhead(const std::vector<Body*>& list, size_t i) {
    if (i + 2 * kBodyFetchAhead < list.size()) __builtin_prefetch(list[i + 2 * kBodyFetchAhead]);
    if (i + kBodyFetchAhead < list.size()) {
        const cssBodyTransform* b = list[i + kBodyFetchAhead];
        __builtin_prefetch(&b->bDestroyed);
        __builtin_prefetch(&b->iTransformType);
        __builtin_prefetch(&b->TranslationVector);
    }
}
// The collision fields a body's lists are written into.
inline void vFetchListsAhead(const std::vector<cssBodyTransform*>& list, size_t i) {
    if (i + kBodyFetchAhead < list.size()) {
        cssBodyTransform* b = list[i + kBodyFetchAhead];
        __builtin_prefetch(&b->pContacts, 1);
        __builtin_prefetch(&b->pPassMaker, 1);
        __builtin_prefetch(&b->fStrongestDist2, 1);
    }
}
}  // namespace

namespace {
// A body's contact lists emptied (nothing points into the records after).
inline void vClearContactLists(cssBodyTransform* b) {
    b->pContacts = nullptr;
    b->vClearProximities();
    b->pStrongestContact = nullptr;
    b->prStrongestOther = nullptr;
    b->iContactCount = 0;
}
}  // namespace

void HarnessCollisions::vUpdate(const std::vector<cssBodyTransform*>& bodies) {
    cssCollisionManager& manager = World_rCollisions();
    if (manager.bCollectBodies(bodies, true)) manager.vAddZones();
    manager.vFindPairs();
}

void HarnessCollisions::vClear(const std::vector<cssBodyTransform*>& bodies) {
    for (size_t i = 0; i < bodies.size(); ++i) {
        vFetchBodiesAhead(bodies, i);
        vClearContactLists(bodies[i]);
    }
}

int HarnessCollisions::iPairsTested() const { return World_rCollisions().iPairsExamined(); }

// --- Players ---------------------------------------------------------------------------------

HarnessPlayers::HarnessPlayers() : m_Services(this) {}

int HarnessPlayers::iCount() const { return iNumPlayers; }

cssPlayer& HarnessPlayers::operator[](int p) const { return *aprPlayers[p]; }

std::vector<cssBodyTransform*> HarnessPlayers::Bodies(int p) const {
    std::vector<cssBodyTransform*> out;
    const cssPlayer* r = p >= 0 && p < kMaxPlayers ? aprPlayers[p] : nullptr;
    if (!r) return out;
    for (auto h = r->prBodyTransforms.rbegin(); h != r->prBodyTransforms.rend(); ++h)
        if (cssBodyTransform* b = h->pGet()) out.push_back(b);
    return out;
}

void HarnessPlayers::vForgetBodies(int p) {
    cssPlayer& r = (*this)[p];
    r.prBodyTransforms.clear();
    r.prShips.vClear();
    r.prSatellites.vClear();
    r.prBases.vClear();
    r.prHeroShips.vClear();
    r.prFormations.vClear();
}

void HarnessPlayers::vSetFreeSupportUnits(int p, int n) {
    cssPlayer& r = (*this)[p];
    r.iSupportUnits += n - r.iGetFreeSupportUnits();
}

std::vector<int> HarnessPlayers::EventsOf(int player) const {
    std::vector<int> out;
    for (const PostedEvent& e : events)
        if (e.iPlayer == player) out.push_back(e.iEvent);
    return out;
}

void HarnessPlayers::vPostEvent(int event, int player, cssBodyTransform* body) {
    const auto* b = dynamic_cast<cssBody*>(body);
    events.push_back({event, player, body, b ? b->BodyId : -1});
    Players_rRoles().vPostEvent(event, player, body);
}

int HarnessPlayers::EventsHost::iPlayerCount() { return Players_Table().iPlayerCount(); }

int HarnessPlayers::EventsHost::iPlayerRace(int player) { return Players_Table().iRace(player); }

void HarnessPlayers::EventsHost::vAttachSound(int sound, cssBodyTransform* body, const D3DVECTOR& position,
                                              float range) {
    Sound_vAttachSound(sound, &body->soundView, position, range);
}

void HarnessPlayers::EventsHost::vDetachSound(int sound, cssBodyTransform* body) {
    Sound_vDetachSound(sound, &body->soundView);
}

namespace {
constexpr int kHarnessSupportUnits = 1000;

// A player of the harness's world: no personality, no doctrine defaults
// (the computers keep their own), team = index, a thousand support units.
void vNeutralPlayer(cssPlayer& r, int p) {
    r.iTeamId = p;
    r.iRaceId = p % 2;
    r.iLogo = p;
    r.bIsAI = 0;
    r.iFighterDoctrine = r.iCapitalDoctrine = r.iSupportDoctrine = -1;
    for (int d = 0; d < kPlayerDoctrineSlots; ++d) {
        r.aiSubDoctrine[d] = -1;
        r.afGroupAttackValue[d] = 0.0f;
        r.aiDefaultFormation[d] = 0;
        r.afRetreatAtDamage[d] = 0.0f;
        r.aiRefit[d] = 0;
        r.aiRepairRange[d] = 0;
    }
    r.iSetSupportUnits(kHarnessSupportUnits);
    r.iResearchUnits = 0;
    r.iSpyUnits = 0;
    r.iCapitalSupport = r.iFighterSupport = r.iAuxSupport = r.iProbeSupport = kHarnessSupportUnits;
}
}  // namespace

// --- The players' services ---------------------------------------------------------------------

void HarnessPlayers::Services::vGetWorldBodies(std::vector<cssBodyTransform*>& out) {
    World_rPlayerServices().vGetWorldBodies(out);
}
void HarnessPlayers::Services::vGetWorldSatellites(std::vector<cssBodyTransform*>& out) {
    World_rPlayerServices().vGetWorldSatellites(out);
}
void HarnessPlayers::Services::vGetWorldPlanets(std::vector<cssBodyTransform*>& out) {
    World_rPlayerServices().vGetWorldPlanets(out);
}
void HarnessPlayers::Services::vGetWorldBox(D3DVECTOR& min, D3DVECTOR& max) {
    World_rPlayerServices().vGetWorldBox(min, max);
}
int HarnessPlayers::Services::iScenarioGameType() { return World_rPlayerServices().iScenarioGameType(); }

// --- World -------------------------------------------------------------------------------------

namespace {
// A test world stands for a world read from a scenario file, which gets no
// default scenery. The harness has no scenery classes, so what a new world's
// default scenery leaves in it is the empty "Default" asteroid field: it
// goes again, and the next field takes the id it would have taken.
void vCreateWorldWithoutScenery() {
    const std::vector<OrbitGroup*> before = OrbitGroup::List();
    const int32_t counter = OrbitGroup::s_iCounter;
    bCreateWorld(nullptr);
    const std::vector<OrbitGroup*> after = OrbitGroup::List();
    for (OrbitGroup* group : after) {
        if (std::find(before.begin(), before.end(), group) != before.end()) continue;
        group->vClear();
        delete group;
    }
    OrbitGroup::s_iCounter = counter;
}
}  // namespace

WorldHarness::WorldHarness(int playerCount, int32_t seed)
    : WorldHarness(playerCount, seed, s_iScenarioWorldScopes > 0 ? Start::SCENARIO : Start::BARE, nullptr) {}

WorldHarness::WorldHarness(int playerCount, int32_t seed, NewGameWorld)
    : WorldHarness(playerCount, seed, Start::NEW_GAME, nullptr) {}

WorldHarness::WorldHarness(int playerCount, int32_t seed, ScenarioWorld scenario)
    : WorldHarness(playerCount, seed, Start::SCENARIO, scenario.pcScenario) {}

WorldHarness::WorldHarness(int playerCount, int32_t seed, Start start, const char* scenario)
    : m_KeptSettings{g_Settings.Debug.flag_collisions,
                     g_Settings.Scenario.flag_triggers,
                     g_Settings.Scenario.flag_system_triggers,
                     g_Settings.Scenario.autosave,
                     g_Settings.Debug.fast_update_list,
                     g_Settings.bScenarioEditorPause,
                     g_Settings.bPause,
                     bWorldFrozen,
                     fTimeFactor},
      m_PlayersScope(&players),
      m_EffectsScope(&effects),
      m_PlannerScope(&Behaviour_Planner()),
      m_QueueScope(&Bodies_QueueServices()) {
    // The behaviour's classes load and answer the bodies as in the program.
    Behaviour_vInstallRegistry();
    effects.pModels = &SharedEffectModels();
    // The world of a scenario file or a new game stands on the program's
    // shared objects: its effect bodies are the game's, made from the loaded
    // effect and weapon definitions, when the program installed its effects.
    if (start != Start::BARE) effects.pGame = m_pGameEffects;
    cssBodyTransform::vResetSerialCounter();
    cssShip::iShipCounter = 0;
    vResetAIIdentities();
    // The world's steps as a headless test world runs them: contacts found,
    // no triggers until asked for, no autosave, not paused, one step a tick
    // (the editor's mode stays as the owner set it).
    g_Settings.Debug.flag_collisions = 1;
    g_Settings.Scenario.flag_triggers = 0;
    g_Settings.Scenario.autosave = 0;
    g_Settings.Debug.fast_update_list = 0;
    g_Settings.bScenarioEditorPause = 0;
    g_Settings.bPause = 0;
    bWorldFrozen = 0;
    fTimeFactor = 1.0f;
    // The body servers stand before the world is made, as at a scene start:
    // making them starts the bodies' class counters again, which must not
    // renumber what the world's creation made (its sky's star fields and
    // fogs; the newest star field plays the lightning).
    vCreateBodyServers();
    // The players first: their heroes draw from the game stream, which the
    // world then seeds afresh.
    bSetNumPlayers(std::clamp(playerCount, 1, kMaxPlayers), "the test world");
    // The simulation inputs stay as the owner set them (tests and the lab
    // set them directly, not through the settings a new world reads).
    const SimulationSettings simulation = g_Simulation;
    if (start == Start::NEW_GAME) {
        // The fields of a new game's world are numbered as in a program that
        // makes it first: from 0, once no field of another world is left
        // (the counter goes on across the worlds of one process).
        if (OrbitGroup::List().empty()) OrbitGroup::s_iCounter = 0;
        bCreateWorld(nullptr);
    } else if (start == Start::SCENARIO) {
        // The world's own bodies (its sky) are numbered as in a program that
        // makes this world first, whatever worlds the process made before.
        cssBody::iBodyIdCounter = 0;
        bCreateWorld(scenario && *scenario ? scenario : "lab.scn");
        // The sky a scenario carries: the star fields drawn with the world's
        // seed, and the fogs of the world definition's fog classes.
        vCreateStarfield(seed);
        vAddFog(D3DVECTOR(0, 0, 0), 1);
        vTakeWorldCatalogue();
    } else
        vCreateWorldWithoutScenery();
    g_Simulation = simulation;
    prViewingPlayer = nullptr;  // a headless world has no viewer
    for (int p = 0; p < iNumPlayers; ++p)
        if (aprPlayers[p]) vNeutralPlayer(*aprPlayers[p], p);
    vSetRandomSeed(seed);
    vRandomNewFrame();
    m_pPreviousSoundList = &qel::Installed<SoundBodies>::get();
    g_PlayArea = PlayAreaRecord{};
    World_rWorld().PlayBox = WorldPlayBox{};
}

WorldHarness::~WorldHarness() {
    m_pTriggers.reset();
    vClear();
    bDestroyWorld();
    vFreeBodyServers();
    qel::Installed<SoundBodies>::install(m_pPreviousSoundList);
    g_PlayArea = PlayAreaRecord{};
    World_rWorld().PlayBox = WorldPlayBox{};
    const KeptSettings& k = m_KeptSettings;
    g_Settings.Debug.flag_collisions = k.iCollisions;
    g_Settings.Scenario.flag_triggers = k.iTriggers;
    g_Settings.Scenario.flag_system_triggers = k.iSystemTriggers;
    g_Settings.Scenario.autosave = k.iAutosave;
    g_Settings.Debug.fast_update_list = k.iFastList;
    g_Settings.bScenarioEditorPause = k.iEditorPause;
    g_Settings.bPause = k.iPause;
    bWorldFrozen = k.iFrozen;
    fTimeFactor = k.fTimeFactor;
    UpdateCounter = 0;
    g_iBodyUpdateTick = 0;
}

void WorldHarness::vTakeWorldCatalogue() {
    for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (const auto* body = dynamic_cast<const cssBody*>(b)) {
            if (!World_pFindCatalogueModel(m_WorldCatalogue, body->model.name.c_str())) {
                m_WorldModels.push_back(std::make_shared<cssBodyModel>(body->model));
                m_WorldCatalogue.models.push_back(m_WorldModels.back().get());
            }
        }
        if (b->pUnitType && std::find(m_WorldCatalogue.unitTypes.begin(), m_WorldCatalogue.unitTypes.end(),
                                      b->pUnitType) == m_WorldCatalogue.unitTypes.end())
            m_WorldCatalogue.unitTypes.push_back(b->pUnitType);
    }
}

void WorldHarness::vSetBounds(const D3DVECTOR& min, const D3DVECTOR& max) {
    g_PlayArea.bActive = true;
    g_PlayArea.rMin = min;
    g_PlayArea.rMax = max;
    // The same box as the world's, which the players measure.
    WorldPlayBox& box = World_rWorld().PlayBox;
    box.fMinX = min.x, box.fMinY = min.y, box.fMinZ = min.z;
    box.fMaxX = max.x, box.fMaxY = max.y, box.fMaxZ = max.z;
}

cssShip* WorldHarness::pAddShip(const cssBodyModel* model, cssUnitType* type, int owner, const D3DVECTOR& at,
                                const D3DVECTOR& facing) {
    cssShip* ship = pMakeShip(model, type, owner, at, facing);
    if (owner >= 0 && owner < kMaxPlayers && aprPlayers[owner]) aprPlayers[owner]->vAddBodyTransform(ship);
    return ship;
}

cssShip* WorldHarness::pMakeShip(const cssBodyModel* model, cssUnitType* type, int owner, const D3DVECTOR& at,
                                 const D3DVECTOR& facing) {
    return new cssShip(model, type, owner, at, facing, 1, 1);
}

cssBody* WorldHarness::pAddMarker(int kind, float radius, const D3DVECTOR& at) {
    cssBodyModel m;
    m.name = "marker";
    m.fRadius = radius;
    auto* body = new cssBody(&m, nullptr, -1, 1, at, at);
    body->iTransformType = kind;
    body->IsCollidable = 0;
    return body;
}

HarnessTriggers& WorldHarness::rRunTriggers(bool systemTriggers, int viewing) {
    m_pTriggers.reset();
    m_pTriggers = std::make_unique<HarnessTriggers>(*this, systemTriggers, viewing);
    return *m_pTriggers;
}

void WorldHarness::vListBodies(std::vector<cssBodyTransform*>& out) {
    out.clear();
    if (!g_pBodyList) {
        out = cssBodyTransform::AllBodyTransforms();
        return;
    }
    g_pBodyList->vCollectLive(out);
}

void WorldHarness::vTick() {
    vWorldUpdate(1);
    // The contact records are cleared on the bodies still there (the
    // servers' trim may have deleted pooled ones).
    vListBodies(m_TickBodies);
    for (size_t i = 0; i < m_TickBodies.size(); ++i) {
        vFetchBodiesAhead(m_TickBodies, i);
        vFetchListsAhead(m_TickBodies, i);
        vClearContactLists(m_TickBodies[i]);
    }
    m_bChecksumDue = true;
    if (bFeedSound) Bodies_vFeedSound();
}

uint64_t WorldHarness::uChecksum() const {
    if (m_bChecksumDue) {
        m_uChecksum = ComputeChecksum();
        m_bChecksumDue = false;
    }
    return m_uChecksum;
}

uint64_t WorldHarness::ComputeChecksum() {
    BodyHash h;
    static std::vector<cssBodyTransform*> all;
    vListBodies(all);
    for (size_t i = 0; i < all.size(); ++i) {
        vFetchBodiesAhead(all, i);
        cssBodyTransform* b = all[i];
        if (!b->bDestroyed) b->vHashState(h);
    }
    h.vInt(iGetRandomSeed());
    h.vInt(iGetRandomCallCount());
    h.vInt(UpdateCounter);
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p)
        if (aprPlayers[p]) h.vFloat(aprPlayers[p]->fGetResources());
    return h.h;
}

void WorldHarness::vClear() {
    // The teardown: pooled bodies go first, and nothing is pooled while it runs.
    vPurgeBodyServers();
    g_bDestroyingBodies = 1;
    const std::vector<cssBodyTransform*> list = cssBodyTransform::AllBodyTransforms();
    collisions.vClear(list);
    for (cssBodyTransform* t : list) {
        t->vClearMissions(true);  // drops the counted references of commands
        t->bDestroy(true);
        // A body a load brought back destroyed and unheld (it died in the
        // tick of the save) was never queued: it goes with the rest.
        if (t->bDestroyed && t->iRefCount == 0 && !t->bIsQueuedForDeletion()) bQueueForDeletion(t);
    }
    iFlushDeferredDeletes();
    g_bDestroyingBodies = 0;
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p)
        if (aprPlayers[p]) players.vForgetBodies(p);
    Bodies_vStopFeedingSound();
    qel::Installed<SoundBodies>::install(m_pPreviousSoundList);
}

TestUnitType::TestUnitType(int unitClass, int unitTypeId, float hull, float armour, float speed, float thrust,
                           float weight) {
    frame.iType = unitClass;
    frame.iSpecType = unitTypeId;
    frame.Hull = hull;
    frame.fArmor = armour;
    frame.fWeight = weight;
    frame.fAutoRepairThreshold = 0.0f;
    engine.fSpeed = speed;
    engine.fThrust = thrust;
    engine.fRotSpeed = 90.0f;
    engine.fRotThrust = 90.0f;
    engine.fEnergy = 1.0f;
    engine.iAfterBurner = 100;
    engine.iAfterBurnerRecharge = 1000;
    engine.fAfterBurnerFactor = 1.0f;
    plant.fGeneratorCharge = 100.0f;
    plant.fRegenRate = 1.0f;
    type.pFrame = &frame;
    type.pEngine = &engine;
    type.pPowerPlant = &plant;
    std::strcpy(type.acName, "test unit");
}

TestUnitType::~TestUnitType() {
    // Bodies that still use the type give up their components with it, as a
    // table reload does for a type that is gone, so no body reads it later.
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (t->pUnitType == &type) t->vFreeComponents();
}
