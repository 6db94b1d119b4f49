// The count conditions inside runner passes, where they answer from the pass
// cache, against the plain walk of the lists as they stand, on random worlds
// whose bodies die, change hands, move and come and go between the
// conditions of one pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/bodies/bodykinds.h"
#include "game/bodies/computer.h"
#include "game/bodies/zone.h"
#include "game/foundation/list.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scripting/countcache.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/world/testing/worldharness.h"

// Named: the folder's tests are built as one unit.
namespace countcache_tests {

const int kAllOwners[8] = {1, 1, 1, 1, 1, 1, 1, 1};
constexpr int kPlayers = 4;

enum eListKind { LIST_SHIPS, LIST_SATELLITES, LIST_BASES };

PlayerBodyList& rList(int player, int kind) {
    cssPlayer& p = *aprPlayers[player];
    return kind == LIST_SHIPS ? p.prShips : kind == LIST_SATELLITES ? p.prSatellites : p.prBases;
}

// Where the test filed a body: the list of which player (-1: none).
struct stcFiled {
    cssBodyTransform* pBody = nullptr;
    int iPlayer = -1;
    int iList = LIST_SHIPS;
};

class CountCacheWorld : public ::testing::Test {
protected:
    WorldHarness world{kPlayers};
    TestUnitType capitalType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    TestUnitType satelliteType{SHIP_SATELLITE, GUN_PLATFORM, 500.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType baseType{STRUCTURE, BASE1, 5000.0f, 0.0f, 0.0f, 0.0f, 100.0f};
    cssBodyModel model;
    std::mt19937 rng{1};
    std::vector<stcFiled> filed;
    std::vector<cssZone*> zones;

    CountCacheWorld() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 20.0f;
        vFreeAllTriggers();
        CountCache_vSetEnabled(true);
    }
    ~CountCacheWorld() override {
        vFreeAllTriggers();
        CountCache_vSetEnabled(true);
        acAttackedShip[0] = acDetectedShip[0] = '\0';
        world.vClear();
    }

    int iRandom(int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng); }
    float fRandom(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    D3DVECTOR Anywhere() { return D3DVECTOR(fRandom(-1500, 1500), fRandom(-1500, 1500), fRandom(-300, 300)); }

    // The zones: a sphere, a turned and stretched ellipsoid, and a flat disc
    // (bodies are put on its plane now and then).
    void vMakeZones() {
        cssZone* gate = new cssZone(&model, nullptr, 900.0f, D3DVECTOR(0, 0, 0), &ZoneList);
        gate->vSetName("Gate");
        cssZone* ring = new cssZone(&model, nullptr, 600.0f, D3DVECTOR(300, -200, 0), &ZoneList);
        ring->vSetName("Ring");
        ring->vSetScaleXYZ(900.0f, 300.0f, 200.0f);
        D3DMATRIX& R = ring->RotationMatrix;
        R = D3DMatrixIdentity();
        R._11 = 0.8f, R._12 = 0.6f, R._21 = -0.6f, R._22 = 0.8f;
        cssZone* disc = new cssZone(&model, nullptr, 700.0f, D3DVECTOR(0, 0, 0), &ZoneList);
        disc->vSetName("Disc");
        disc->vSetScaleXYZ(700.0f, 700.0f, 0.0f);
        zones = {gate, ring, disc};
    }

    // A body of a random kind with random traits, filed in a random list of
    // a random player (or in no list); bases sometimes belong to a team mate
    // or to nobody while they stand in the player's list.
    stcFiled Make() {
        static const char* const kNames[] = {"", "", "Alpha", "Beta", "allies", "GUN_PLATFORM"};
        const int list = iRandom(3);
        const int player = iRandom(kPlayers);
        cssBodyTransform* body = nullptr;
        if (iRandom(12) == 0) {
            body = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 5.0f, Anywhere());  // no unit type
            body->iOwner = player;
        } else {
            TestUnitType* types[] = {&capitalType, &fighterType, &satelliteType, &baseType};
            body = world.pMakeShip(&model, &types[iRandom(4)]->type, player, Anywhere(), D3DVECTOR(0, 0, 1));
        }
        body->IsCollidable = iRandom(6) != 0;
        if (iRandom(10) == 0) body->iTransformType = TRANSFORMTYPE_MINE;
        if (iRandom(8) == 0) body->TranslationVector.z = 0.0f;
        std::snprintf(body->acName, sizeof body->acName, "%s", kNames[iRandom(6)]);
        if (iRandom(2)) {
            if (!body->pComputer) body->pComputer = std::make_unique<cssBodyComputer>();
            body->pComputer->bIsDisabled = iRandom(3) == 0;
            body->pComputer->iCapture = iRandom(4);
        } else {
            body->pComputer.reset();
        }
        if (list == LIST_BASES && iRandom(3) == 0) body->iOwner = iRandom(2) ? -1 : (player + 1) % kPlayers;
        stcFiled f{body, player, list};
        rList(player, list).vPush(body);
        return f;
    }

    void vMakeWorld(int bodies) {
        vMakeZones();
        for (int i = 0; i < bodies; ++i) filed.push_back(Make());
        std::snprintf(acAttackedShip, sizeof acAttackedShip, "Alpha");
        std::snprintf(acDetectedShip, sizeof acDetectedShip, "Beta");
    }

public:
    // Changes of the world, as an action (or a tick) may make them.
    void vMutate(int changes) {
        for (int i = 0; i < changes; ++i) vMutateOnce();
    }

protected:
    void vMutateOnce() {
        stcFiled& f = filed[static_cast<size_t>(iRandom(static_cast<int>(filed.size())))];
        cssBodyTransform* body = f.pBody;
        switch (iRandom(10)) {
        case 0:
            body->bDestroy(false);
            break;
        case 1:  // re-owned: into the same list of another player
            if (f.iPlayer >= 0) rList(f.iPlayer, f.iList).bRemove(body);
            f.iPlayer = iRandom(kPlayers);
            body->iOwner = f.iPlayer;
            rList(f.iPlayer, f.iList).vPush(body);
            break;
        case 2:
            body->TranslationVector = Anywhere();
            break;
        case 3:
            body->IsCollidable = !body->IsCollidable;
            break;
        case 4:
            if (!body->pComputer) body->pComputer = std::make_unique<cssBodyComputer>();
            body->pComputer->bIsDisabled = !body->pComputer->bIsDisabled;
            body->pComputer->iCapture = iRandom(4);
            break;
        case 5:
            std::snprintf(body->acName, sizeof body->acName, "%s", iRandom(2) ? "Alpha" : "Beta");
            break;
        case 6:
            filed.push_back(Make());
            break;
        case 7:  // taken out of its list
            if (f.iPlayer >= 0) rList(f.iPlayer, f.iList).bRemove(body);
            f.iPlayer = -1;
            break;
        case 8:  // the owner changes, the list stays
            body->iOwner = iRandom(kPlayers + 1) - 1;
            break;
        default: {
            cssZone* zone = zones[static_cast<size_t>(iRandom(static_cast<int>(zones.size())))];
            zone->TranslationVector = D3DVECTOR(fRandom(-500, 500), fRandom(-500, 500), 0.0f);
            break;
        }
        }
    }
};

// Every count condition with player, unit, zone and amount drawn from small
// sets that reach every rule: players outside the table, "all" and its
// look-alikes, classes, types, names, "attacked ship", "detected ship",
// missing zones, amounts -2 to 6.
std::vector<std::unique_ptr<cssTriggerCondition>> MakeConditions(std::mt19937& rng, int count) {
    static const char* const kUnits[] = {"all",          "allies",        "SHIP_CAPITAL", "SHIP_FIGHTER",
                                         "SHIP_SATELLITE", "STRUCTURE",   "DESTROYER",    "GUN_PLATFORM",
                                         "BASE1",        "Alpha",         "Nobody",       "",
                                         "attacked ship", "detected ship"};
    static const char* const kZones[] = {"Gate", "Ring", "Disc", "Missing"};
    auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng); };
    std::vector<std::unique_ptr<cssTriggerCondition>> out;
    for (int i = 0; i < count; ++i) {
        const int player = pick(10) == 0 ? 6 : pick(kPlayers);
        const char* unit = kUnits[pick(14)];
        const char* zone = kZones[pick(4)];
        const int amount = pick(9) - 2;
        auto fill = [&](auto* c) {
            c->Player = player;
            std::snprintf(c->Unit, sizeof c->Unit, "%s", unit);
            vParseUnitSpecifier(c->Unit, c->UnitParsed);
            if constexpr (requires { c->Zone; }) std::snprintf(c->Zone, sizeof c->Zone, "%s", zone);
            if constexpr (requires { c->Amount; }) c->Amount = amount;
            out.emplace_back(c);
        };
        switch (i % 9) {
        case 0: {
            auto* c = new cssBringCondition;
            c->Bring = amount;
            c->iCapture = pick(6) - 2;
            fill(c);
            break;
        }
        case 1: {
            auto* c = new cssCommandCondition;
            c->iDisabled = pick(3) == 0;
            fill(c);
            break;
        }
        case 2: fill(new cssCommandConditionAt); break;
        case 3: fill(new cssCommandLessThanCondition); break;
        case 4: fill(new cssCommandConditionLessThanAt); break;
        case 5: fill(new cssCommandLeastCondition); break;
        case 6: fill(new cssCommandLeastAtCondition); break;
        case 7: fill(new cssCommandMostCondition); break;
        default: fill(new cssCommandMostAtCondition); break;
        }
    }
    return out;
}

// Evaluates a share of the conditions both ways in the middle of a pass and
// notes every difference; sometimes changes the attacked ship's name between
// two of them, as a UNIT IS ATTACKED condition may. Always holds.
struct stcProbeLog {
    long lEvaluations = 0;
    long lTrue = 0;
    bool bCacheWasOff = false;
    std::vector<std::string> differences;
};

class ProbeCondition : public cssTriggerCondition {
public:
    ProbeCondition(std::vector<std::unique_ptr<cssTriggerCondition>>* conditions, stcProbeLog* log, int seed)
        : pConditions(conditions), pLog(log), rng(static_cast<unsigned>(seed)) {}
    bool bEvaluate(const int*) override {
        if (!CountCache_bOn()) pLog->bCacheWasOff = true;
        for (auto& c : *pConditions) {
            if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) continue;
            if (std::uniform_int_distribution<int>(0, 30)(rng) == 0)
                std::snprintf(acAttackedShip, sizeof acAttackedShip, "%s",
                              std::uniform_int_distribution<int>(0, 1)(rng) ? "Alpha" : "Beta");
            const bool fast = c->bEvaluate(kAllOwners);
            CountCache_vSetEnabled(false);
            const bool plain = c->bEvaluate(kAllOwners);
            CountCache_vSetEnabled(true);
            ++pLog->lEvaluations;
            pLog->lTrue += plain;
            if (fast != plain)
                pLog->differences.push_back(std::string(c->pcDescribe()) + (plain ? ": walk true" : ": walk false"));
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<cssTriggerCondition>>* pConditions;
    stcProbeLog* pLog;
    std::mt19937 rng;
};

// An action that changes the world a few times (its type is none the cache
// knows as harmless).
class MutateAction : public cssTriggerAction {
public:
    MutateAction(CountCacheWorld* world, int changes) : pWorld(world), iChanges(changes) {}
    bool bExecute(const int*) override;

private:
    CountCacheWorld* pWorld;
    int iChanges;
};

bool MutateAction::bExecute(const int*) {
    pWorld->vMutate(iChanges);
    return true;
}

// A trigger at the end of TriggerList owned by player 0, its objects
// registered.
void vAddTrigger(std::vector<cssTriggerCondition*> conditions, std::vector<cssTriggerAction*> actions) {
    pAppendNewTrigger(TriggerList, "", {0}, conditions, actions);
}

TEST_F(CountCacheWorld, EveryCountConditionAnswersAsTheWalkWhileTheWorldChangesWithinAPass) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        vMakeWorld(120);
        std::vector<std::unique_ptr<cssTriggerCondition>> conditions = MakeConditions(rng, 180);
        stcProbeLog log;
        // Triggers that change the world, that keep it (only PRESERVE) and
        // that change it between their own two probes' triggers.
        for (int k = 0; k < 24; ++k) {
            std::vector<cssTriggerAction*> actions;
            if (k % 3 != 2) actions.push_back(new MutateAction(this, 1 + k % 4));
            actions.push_back(new cssPreserveAction);
            vAddTrigger({new ProbeCondition(&conditions, &log, static_cast<int>(seed) * 100 + k)}, actions);
        }
        for (int pass = 0; pass < 6; ++pass) {
            ASSERT_EQ(iRunTriggers(TriggerList), 0);
            vMutate(5);  // the world's tick between passes
        }
        EXPECT_FALSE(log.bCacheWasOff);
        EXPECT_GT(log.lEvaluations, 10000);
        // Both outcomes are common, so the comparison means something.
        EXPECT_GT(log.lTrue, log.lEvaluations / 10);
        EXPECT_LT(log.lTrue, log.lEvaluations * 9 / 10);
        EXPECT_TRUE(log.differences.empty()) << log.differences.size() << " differences, first: "
                                             << (log.differences.empty() ? "" : log.differences.front());
        vFreeAllTriggers();
        ZoneList.vDestroyAll();
        world.vClear();
        filed.clear();
    }
}

// A kept count is not trusted past an action: the second trigger sees the
// ship the first one's action destroyed, and a condition after PRESERVE
// alone still counts it.
class DestroyAction : public cssTriggerAction {
public:
    explicit DestroyAction(cssBodyTransform* body) : pBody(body) {}
    bool bExecute(const int*) override {
        pBody->bDestroy(false);
        return true;
    }

private:
    cssBodyTransform* pBody;
};

class RecordCondition : public cssTriggerCondition {
public:
    RecordCondition(cssTriggerCondition* inner, std::vector<bool>* out) : pInner(inner), pOut(out) {}
    bool bEvaluate(const int* Player) override {
        pOut->push_back(pInner->bEvaluate(Player));
        return true;
    }

private:
    std::unique_ptr<cssTriggerCondition> pInner;
    std::vector<bool>* pOut;
};

TEST_F(CountCacheWorld, AConditionAfterAnActionSeesWhatTheActionChanged) {
    vMakeZones();
    cssBodyTransform* first = world.pAddShip(&model, &capitalType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    world.pAddShip(&model, &capitalType.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(0, 0, 1));
    auto command = [](int amount) {
        auto* c = new cssCommandCondition;
        c->Player = 0;
        c->Amount = amount;
        std::snprintf(c->Unit, sizeof c->Unit, "SHIP_CAPITAL");
        vParseUnitSpecifier(c->Unit, c->UnitParsed);
        return c;
    };
    std::vector<bool> seen;
    vAddTrigger({new RecordCondition(command(2), &seen)}, {new cssPreserveAction});
    vAddTrigger({new RecordCondition(command(2), &seen)}, {new DestroyAction(first)});
    vAddTrigger({new RecordCondition(command(2), &seen)}, {new cssPreserveAction});
    vAddTrigger({new RecordCondition(command(1), &seen)}, {new cssPreserveAction});
    ASSERT_EQ(iRunTriggers(TriggerList), 0);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, true}));
    EXPECT_FALSE(CountCache_bOn());  // the pass is over
}

}  // namespace countcache_tests
