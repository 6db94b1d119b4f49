// A headless world for tests, tools and benchmarks: the body lists, the
// update tick in the world's order, the update counter, the pause word, the
// world bounds, a collision and proximity stand-in, the per-tick world
// checksum and the sound world's view of the bodies (fed every tick). The world subsystem
// takes these over when it lands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/planner.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/players/players_standin.h"
#include "game/shell/audio/sound_world.h"

// What a save stream holds: every byte of the compact form, the text form
// without its terminator.
inline std::string sStreamWritten(const cssStream& s) {
    std::string t(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
    if (!s.bIsCompact())
        while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

struct EffectModels;

// The effects the bodies asked for, in order (nothing is drawn headless).
class RecordingEffects : public BodyEffects {
public:
    struct Call {
        enum Kind { SCRIPT, EXPLOSION, DEBRIS, FADE, TRANSFER } kind;
        int iValue;
        int iBodyId;
    };
    std::vector<Call> calls;
    bool bCreateParticleScript(int index, cssBody* body, bool, float) override;
    void vSpawnExplosion(int definition, float size, cssBodyTransform* body) override;
    void vSpawnDebris(cssBody* body, int mesh) override;
    void vAddFadeBody(cssBody* body) override;
    void vOnBodyTransfer(cssBodyTransform* body, cssBodyTransform* attacker) override;
    // The effect models built in code (testing/effectmodels.h); null turns them off.
    const EffectModels* pModels = nullptr;
    const cssBodyModel* pGetModel(int table, int index) override;
};

// The collision manager's stand-in: sphere tests over the body list, pairs
// found through a uniform grid and visited in list order (never by address).
// Contact level 4 is recorded when the bounding spheres overlap; level 1
// (spheres only near) is not recorded. Proximity lists hold the bodies within
// the proximity range with their squared distance.
class CollisionStandin {
public:
    float fProximityRange = 500.0f;
    CollisionStandin();
    ~CollisionStandin();
    CollisionStandin(const CollisionStandin&) = delete;
    CollisionStandin& operator=(const CollisionStandin&) = delete;
    void vUpdate(const std::vector<cssBodyTransform*>& bodies);
    void vClear(const std::vector<cssBodyTransform*>& bodies);
    int iPairsTested() const { return m_iPairs; }

private:
    // The records the bodies' lists point into, kept at their size from
    // tick to tick (nothing points into them after a clear).
    std::vector<stcContact> m_Contacts;
    std::vector<stcProximity> m_Proximities;
    // The working lists of an update, kept so that a tick allocates nothing.
    struct Work;
    std::unique_ptr<Work> m_pWork;
    int m_iPairs = 0;
};

// Every role of the players answered by one object while the scope lives.
class PlayerRolesScope {
public:
    explicit PlayerRolesScope(PlayersStandin* players)
        : m_Table(players), m_View(players), m_Doctrines(players), m_Searches(players), m_Units(players),
          m_Resources(players), m_Research(players), m_Statistics(players), m_Events(players) {}

private:
    qel::Installed<PlayerTable>::Scope m_Table;
    qel::Installed<PlayerView>::Scope m_View;
    qel::Installed<PlayerDoctrines>::Scope m_Doctrines;
    qel::Installed<PlayerSearches>::Scope m_Searches;
    qel::Installed<PlayerUnits>::Scope m_Units;
    qel::Installed<PlayerResources>::Scope m_Resources;
    qel::Installed<PlayerResearch>::Scope m_Research;
    qel::Installed<PlayerStatistics>::Scope m_Statistics;
    qel::Installed<PlayerEvents>::Scope m_Events;
};

class WorldHarness {
public:
    PlayersStandin players;
    RecordingEffects effects;
    CollisionStandin collisions;
    int32_t iUpdateCounter = 0;
    int32_t iPauseWord = 0;
    bool bFeedSound = true;

    // A world: counters reset, the given number of players (team = index
    // unless set later), the game stream seeded.
    explicit WorldHarness(int playerCount = 2, int32_t seed = 1);
    ~WorldHarness();
    WorldHarness(const WorldHarness&) = delete;
    WorldHarness& operator=(const WorldHarness&) = delete;

    // The world bounds: bodies outside the box are pushed back in.
    void vSetBounds(const D3DVECTOR& min, const D3DVECTOR& max);

    // A ship of the owner at a position, facing a point; added to its player.
    cssShip* pAddShip(const cssBodyModel* model, cssUnitType* type, int owner, const D3DVECTOR& at,
                      const D3DVECTOR& facing);
    // A plain body (a nav point, a rock): kind, radius, position, no owner.
    cssBody* pAddMarker(int kind, float radius, const D3DVECTOR& at);

    // One update tick in the world's order: deferred deletions, collisions,
    // motion and missions of the non-effect bodies, aliases and systems,
    // motion of the effect bodies, the body servers, the aura pass, the
    // update counter; then the checksum.
    void vTick();
    uint64_t uChecksum() const { return m_uChecksum; }
    // Takes the checksum of the world as it stands (a world just loaded,
    // before its first tick).
    void vRecomputeChecksum() { m_uChecksum = ComputeChecksum(); }
    // The checksum of the world now: every body in play in list order adds
    // its state (cssBodyTransform::vHashState: place, turn, speeds, scale,
    // hull, shield, charges, power, missile stock, computer, and each effect
    // body's own), then the game random state and its draw count.
    static uint64_t ComputeChecksum();

    // Destroys every body and drains the deletions.
    void vClear();

private:
    // The checksum's walk; each body is first handed to vBeforeHash.
    template <class EachBody>
    static uint64_t uHashWorld(EachBody&& vBeforeHash);

    PlayerRolesScope m_PlayersScope;
    qel::Installed<BodyEffects>::Scope m_EffectsScope;
    qel::Installed<MissionPlanner>::Scope m_PlannerScope;
    qel::Installed<QueueBodyServices>::Scope m_QueueScope;
    uint64_t m_uChecksum = 0;
    SoundBodies* m_pPreviousSoundList = nullptr;
    // Working lists of a tick, kept so that a tick allocates little.
    std::vector<const cssBodyTransform*> m_Present;
    // The snapshot's cssBody bodies and its effect bodies, in list order.
    std::vector<cssBody*> m_TickBodies;
    std::vector<cssBodyTransform*> m_TickEffects;
    std::vector<std::vector<cssBodyTransform*>> m_PlayerBodies;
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
