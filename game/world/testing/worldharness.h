// A headless world for tests, tools and benchmarks on the real world: made by
// bCreateWorld (no scenario) and ended by bDestroyWorld, its bodies in the
// world body list, its tick the world's update tick (vWorldUpdate) with the
// harness's pieces plugged into the world's seams (the triggers' world
// requests handed to their owner); its collision step is the world's
// collision manager. The harness keeps what tests need around
// that: the players' recorders, ship and marker makers, the world bounds,
// the per-tick world checksum and the sound world's view of the bodies (fed
// every tick).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/planner.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/ticks.h"
#include "game/players/gameevents.h"
#include "game/players/player.h"
#include "game/players/playerroles.h"
#include "game/players/players.h"
#include "game/players/playerservices.h"
#include "game/shell/audio/sound_world.h"
#include "game/shell/config/settings.h"
#include "game/world/worldbodyrecord.h"
#include "game/world/worldcollisions.h"

// What a save stream holds: every byte of the compact form, the text form
// without its terminator.
inline std::string sStreamWritten(const cssStream& s) {
    std::string t(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
    if (!s.bIsCompact())
        while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

struct EffectModels;
class HarnessTriggers;

// The effects the bodies asked for, in order (nothing is drawn headless).
// With the game's own effects given (`pGame`), every request also goes to
// them and their answers are the bodies': the effect bodies take the models
// of the loaded effect and weapon definitions, as in the game.
class RecordingEffects : public BodyEffects {
public:
    struct Call {
        enum Kind { SCRIPT, EXPLOSION, DEBRIS, FADE, TRANSFER } kind;
        int iValue;
        int iBodyId;
    };
    std::vector<Call> calls;
    bool bCreateParticleScript(int index, cssBody* body, bool runOnce, float scale) override;
    void vSpawnExplosion(int definition, float size, cssBodyTransform* body) override;
    void vSpawnDebris(cssBody* body, int mesh) override;
    void vAddFadeBody(cssBody* body) override;
    void vOnBodyTransfer(cssBodyTransform* body, cssBodyTransform* attacker) override;
    // The effect models built in code (testing/effectmodels.h); null turns
    // them off. Not asked while the game's effects answer.
    const EffectModels* pModels = nullptr;
    const cssBodyModel* pGetModel(int table, int index) override;
    // The game's effects (the program's installed ones); null: the recorder
    // answers alone.
    BodyEffects* pGame = nullptr;
    // Every model the game's effects hand out for the tables' entries, in
    // table order and entry order (none without them): a saved world's
    // effect bodies find theirs by name among them first.
    std::vector<const cssBodyModel*> GameModels() const;

    void vAddPortalSlot(cssBodyTransform* body, cssBodyTransform* portal) override;
    void vRemovePortalSlot(cssBodyTransform* body) override;
    bool bSelectBody(cssBodyTransform* body) override;
    bool bSelectionHolds(const cssBodyTransform* body) override;
    int iGetAsteroidStatus(const cssBodyTransform* asteroid) override;
    void vRegisterTrail(cssBody* missile, int kind) override;
    void vBuildTrail(cssBody* body) override;
    const cssBodyTransform* pDebrisSource(const cssBodyTransform* debris) override;
    bool bGetDebrisArtifact(const cssBodyTransform* debris, int32_t* techSize, int32_t* techType) override;
    void vSetDebrisArtifact(cssBodyTransform* debris, int32_t techSize, int32_t techType) override;
    bool bGetDebrisMaterial(const cssBodyTransform* debris, float* material) override;
    void vShowBoardingMarker(cssBodyTransform* body, bool on) override;
    void vReleaseParticleSystems(cssBodyTransform* body) override;
    cssBodyTransform* prCreateTractor(int index, int owner, cssBodyTransform* source,
                                      cssBodyTransform* target) override;
    cssBodyTransform* prCreateRepairBeam(int owner, cssBodyTransform* source, const D3DVECTOR& nozzle,
                                         cssBodyTransform* target) override;
    void vEndRepairBeam(cssBodyTransform* beam) override;
};

// The world's collision pass run on a chosen set of bodies, for tests that
// look at contact and proximity lists outside the world's tick: the world's
// collision manager collects the scenery and the given bodies, then pairs
// them (worldcollisions.h).
class HarnessCollisions {
public:
    void vUpdate(const std::vector<cssBodyTransform*>& bodies);
    // Empties the bodies' lists (nothing points into the records after).
    void vClear(const std::vector<cssBodyTransform*>& bodies);
    // The pairs the last pass examined.
    int iPairsTested() const;
};

// A game event a body posted: the body for identity only (it may be
// deleted since).
struct PostedEvent {
    int iEvent;
    int iPlayer;
    cssBodyTransform* pBody;
    int iBodyId;
};

// The harness's players: the real records of the table (aprPlayers) as the
// tests reach them, and recorders of what the bodies asked of them. Events
// are recorded, then posted through the real roles; the bodies given
// technology bonuses are recorded, and given them by their players' done
// research as in the game.
class HarnessPlayers : public PlayerEvents {
public:
    std::vector<PostedEvent> events;
    std::vector<cssBodyTransform*> techBonusBodies;

    HarnessPlayers();
    HarnessPlayers(const HarnessPlayers&) = delete;
    HarnessPlayers& operator=(const HarnessPlayers&) = delete;

    // The players of the world (iNumPlayers).
    int iCount() const;
    // The record of player p (0..iCount()-1).
    cssPlayer& operator[](int p) const;
    // The player's bodies that still exist, newest first (prBodyTransforms
    // in reverse).
    std::vector<cssBodyTransform*> Bodies(int p) const;
    // Unfiles every body of the player without touching the bodies.
    void vForgetBodies(int p);
    // Sets the player's support units so that n of them are free.
    void vSetFreeSupportUnits(int p, int n);
    // The events posted to one player, in order.
    std::vector<int> EventsOf(int player) const;

    void vPostEvent(int event, int player, cssBodyTransform* body) override;

    // The services the harness installs for the players, and the events'
    // host: the table's players, no viewer, no interface lines; of the
    // sounds only the bodies' running sounds (attached and detached through
    // the sound world), nothing positional and no voices.
    PlayerServices& rServices() { return m_Services; }
    GameEventsHost& rEventsHost() { return m_EventsHost; }

private:
    class EventsHost : public GameEventsHost {
    public:
        int iPlayerCount() override;
        int iPlayerRace(int player) override;
        void vAttachSound(int sound, cssBodyTransform* body, const D3DVECTOR& position, float range) override;
        void vDetachSound(int sound, cssBodyTransform* body) override;
    };
    EventsHost m_EventsHost;
    // The world's own answers to the players' questions about its bodies,
    // satellites and planets, its box and its kind of game; the bodies
    // given technology bonuses are recorded and given them (a unit built
    // after its owner's research gets the bonus as one saved and reloaded
    // does). The update counter stays 0 for
    // the players (the tests' players keep their clocks still).
    class Services : public PlayerServices {
    public:
        explicit Services(HarnessPlayers* owner) : m_pOwner(owner) {}
        void vApplyTechBonuses(cssPlayer& player, cssBodyTransform* body) override {
            m_pOwner->techBonusBodies.push_back(body);
            PlayerServices::vApplyTechBonuses(player, body);
        }
        void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override;
        void vGetWorldSatellites(std::vector<cssBodyTransform*>& out) override;
        void vGetWorldPlanets(std::vector<cssBodyTransform*>& out) override;
        void vGetWorldBox(D3DVECTOR& min, D3DVECTOR& max) override;
        int iScenarioGameType() override;

    private:
        HarnessPlayers* m_pOwner;
    };
    Services m_Services;
};

// The roles of the players answered by the real players (Players_rRoles())
// while the scope lives; the events go through the harness's recorder and
// host. The computers' services stay as they are installed.
class PlayerRolesScope {
public:
    explicit PlayerRolesScope(HarnessPlayers* players)
        : m_Table(&Players_rRoles()), m_View(&Players_rRoles()), m_Doctrines(&Players_rRoles()),
          m_Searches(&Players_rRoles()), m_Units(&Players_rRoles()), m_Resources(&Players_rRoles()),
          m_Research(&Players_rRoles()), m_Statistics(&Players_rRoles()), m_Computer(&Players_rComputer()),
          m_Events(players),
          m_Services(&players->rServices()), m_EventsHost(&players->rEventsHost()) {}

private:
    qel::Installed<PlayerTable>::Scope m_Table;
    qel::Installed<PlayerView>::Scope m_View;
    qel::Installed<PlayerDoctrines>::Scope m_Doctrines;
    qel::Installed<PlayerSearches>::Scope m_Searches;
    qel::Installed<PlayerUnits>::Scope m_Units;
    qel::Installed<PlayerResources>::Scope m_Resources;
    qel::Installed<PlayerResearch>::Scope m_Research;
    qel::Installed<PlayerStatistics>::Scope m_Statistics;
    qel::Installed<PlayerComputer>::Scope m_Computer;
    qel::Installed<PlayerEvents>::Scope m_Events;
    qel::Installed<PlayerServices>::Scope m_Services;
    qel::Installed<GameEventsHost>::Scope m_EventsHost;
};

class WorldHarness {
public:
    HarnessPlayers players;
    RecordingEffects effects;
    HarnessCollisions collisions;
    // The world's update counter (UpdateCounter) and pause word (the
    // settings' bPause: 1 the player's pause).
    int32_t& iUpdateCounter = UpdateCounter;
    int32_t& iPauseWord = g_Settings.bPause;
    bool bFeedSound = true;

    // A world made by bCreateWorld without a scenario: counters reset, the
    // given number of players allocated in the table (at least players 0
    // and 1 exist; team = index and race = index % 2 unless set later; no
    // viewing player, no default doctrines, a thousand free support units
    // each), the game stream seeded. The world's collision step runs, its
    // triggers do not (rRunTriggers), nothing autosaves.
    explicit WorldHarness(int playerCount = 2, int32_t seed = 1);
    // A new game's world: the same, but the default scenery bCreateWorld
    // builds from the loaded world definition stays, its "Default" asteroid
    // field too (numbered from 0 when no other field is left, so that every
    // run of the world in one process gives its fields the same ids).
    struct NewGameWorld {};
    WorldHarness(int playerCount, int32_t seed, NewGameWorld);
    // The world of a scenario file whose bodies the owner places: made by
    // bCreateWorld with the scenario's name (no default scenery, the players
    // seated without starting satellites, the system triggers made), with
    // the sky every scenario carries made by the world's own scenery from
    // the loaded world definition: the star fields (the star object, drawn
    // with the seed) and one fog per fog class. Without a loaded world
    // definition the world has no sky. The models and unit types of the
    // world's own bodies are in rWorldCatalogue(), for saved worlds.
    struct ScenarioWorld {
        const char* pcScenario = "lab.scn";
    };
    WorldHarness(int playerCount, int32_t seed, ScenarioWorld scenario);
    // While one lives, a world made with the players and seed alone is a
    // scenario world too (for fixtures that make their world that way).
    class ScenarioWorldScope {
    public:
        ScenarioWorldScope() { ++s_iScenarioWorldScopes; }
        ~ScenarioWorldScope() { --s_iScenarioWorldScopes; }
        ScenarioWorldScope(const ScenarioWorldScope&) = delete;
        ScenarioWorldScope& operator=(const ScenarioWorldScope&) = delete;
    };
    // The models and unit types of the bodies the world made itself (the
    // sky of a scenario world), as made; empty for the other worlds.
    const SavedWorldCatalogue& rWorldCatalogue() const { return m_WorldCatalogue; }
    ~WorldHarness();
    WorldHarness(const WorldHarness&) = delete;
    WorldHarness& operator=(const WorldHarness&) = delete;

    // The world bounds: bodies outside the box are pushed back in.
    void vSetBounds(const D3DVECTOR& min, const D3DVECTOR& max);

    // A ship of the owner at a position, facing a point; added to its player.
    cssShip* pAddShip(const cssBodyModel* model, cssUnitType* type, int owner, const D3DVECTOR& at,
                      const D3DVECTOR& facing);
    // The same ship left unfiled (the players' own tests file their units).
    cssShip* pMakeShip(const cssBodyModel* model, cssUnitType* type, int owner, const D3DVECTOR& at,
                       const D3DVECTOR& facing);
    // A plain body (a nav point, a rock): kind, radius, position, no owner.
    cssBody* pAddMarker(int kind, float radius, const D3DVECTOR& at);

    // One update tick of the world (vWorldUpdate(1)): deferred deletions,
    // collisions, triggers, the aura pass, motion of the bodies that are not
    // effects, aliases, motion of the effect bodies, the body servers, the
    // players, the update counter; then the contact lists are cleared.
    void vTick();
    // The checksum of the world as the last tick left it. It is taken when
    // first asked for after the tick (a tick that nobody checks costs no
    // hashing), so it is asked for before the world is changed again.
    uint64_t uChecksum() const;
    // Takes the checksum of the world as it stands (a world just loaded,
    // before its first tick).
    void vRecomputeChecksum() {
        m_uChecksum = ComputeChecksum();
        m_bChecksumDue = false;
    }
    // The checksum of the world now: every body in play in the world body
    // list's order adds its state (cssBodyTransform::vHashState: place,
    // turn, speeds, scale, hull, shield, charges, power, missile stock,
    // computer, and each effect body's own), then the game random state and
    // its draw count, the update counter and every player's resources.
    static uint64_t ComputeChecksum();
    // The bodies of the world body list in its order (destroyed ones that
    // are not deleted yet too); without a list, every body transform.
    static void vListBodies(std::vector<cssBodyTransform*>& out);

    // Destroys every body, drains the deletions and unfiles the players' bodies
    // (the players stay; the harness frees them when it goes).
    void vClear();

    // From now on the world runs the scripts' triggers first in every tick
    // (harnesstriggers.h): the system triggers as given, `viewing` the
    // viewing player. A world that never calls it runs no triggers.
    HarnessTriggers& rRunTriggers(bool systemTriggers, int viewing);
    HarnessTriggers* pTriggers() const { return m_pTriggers.get(); }

private:
    static inline int s_iScenarioWorldScopes = 0;
    enum class Start { BARE, NEW_GAME, SCENARIO };
    WorldHarness(int playerCount, int32_t seed, Start start, const char* scenario);
    void vTakeWorldCatalogue();
    std::vector<std::shared_ptr<cssBodyModel>> m_WorldModels;
    SavedWorldCatalogue m_WorldCatalogue;
    // The settings the harness's world runs with, as they were before.
    struct KeptSettings {
        int iCollisions, iTriggers, iSystemTriggers, iAutosave, iFastList, iEditorPause, iPause;
        int32_t iFrozen;
        float fTimeFactor;
    };
    KeptSettings m_KeptSettings;
    PlayerRolesScope m_PlayersScope;
    std::unique_ptr<HarnessTriggers> m_pTriggers;
    // The program's own effects, when it installed them, before the
    // recorder stands in front of them.
    BodyEffects* m_pGameEffects =
        qel::Installed<BodyEffects>::bInstalled() ? &qel::Installed<BodyEffects>::get() : nullptr;
    qel::Installed<BodyEffects>::Scope m_EffectsScope;
    qel::Installed<MissionPlanner>::Scope m_PlannerScope;
    qel::Installed<QueueBodyServices>::Scope m_QueueScope;
    // The checksum, taken when first asked for after a tick (m_bChecksumDue).
    mutable uint64_t m_uChecksum = 0;
    mutable bool m_bChecksumDue = false;
    SoundBodies* m_pPreviousSoundList = nullptr;
    // The bodies whose contact lists a tick clears, in list order (kept so
    // that a tick allocates little).
    std::vector<cssBodyTransform*> m_TickBodies;
};

// Runs `tick` n times and returns the world's checksum after each.
template <class Tick>
std::vector<uint64_t> CollectChecksums(const WorldHarness& world, int ticks, Tick&& tick) {
    std::vector<uint64_t> sums;
    sums.reserve(static_cast<size_t>(ticks > 0 ? ticks : 0));
    for (int t = 0; t < ticks; ++t) {
        tick();
        sums.push_back(world.uChecksum());
    }
    return sums;
}

// A ship unit type with frame, engine and power plant rows owned by the
// fixture (tests and benchmarks build their tables in code).
struct TestUnitType {
    cssUnitType type;
    cssFrameStats frame;
    cssEngineStats engine;
    cssPowerPlantStats plant;
    // unitClass, unitTypeId, hull, armour, speed, thrust, weight.
    TestUnitType(int unitClass, int unitTypeId, float hull, float armour, float speed, float thrust, float weight);
    // Ships keep a plain pointer to their unit type and read it until they
    // are deleted: a unit type that goes while bodies still use it takes
    // their components with it, so the world's later teardown reads no
    // freed memory whatever order a fixture declares its members in.
    ~TestUnitType();
    TestUnitType(const TestUnitType&) = delete;
    TestUnitType& operator=(const TestUnitType&) = delete;
};
