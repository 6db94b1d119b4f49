// The computer players' scenarios. In the fleets two computer players, an
// aggressive and a defensive one on two teams, start with a fleet each
// about their home: their planning adopts the idle ships into the main
// force, measures both fleets, sends the main force's capital ships to
// navigation points the world makes towards the weaker enemy, and the
// battle that follows ends when the system triggers give one side DEFEAT
// and the other VICTORY. In the full skirmish the two players have bases:
// each researches the destroyer and builds fighters and destroyers through
// the build queues of its spaceport and shipyard, and forms its patrol and
// guard groups from the fighters waiting in their hangars; in the expansion
// the second player is an expansionist with a mining plant, whose builds
// hold cargo ships; in the skirmish each side starts with three fighters
// and a cargo ship beside its spaceport and shipyard, nearer the other,
// with resource asteroids between them, and fights until the system
// triggers end the game. The eight-player world
// runs the planning of eight computer players in four teams, of the three
// personalities the game ships.
#include "tools/qel-lab/lab/aiscenarios.h"
#include "tools/qel-lab/lab/aiworld.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/joinformation.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "platform/math/detm.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/players/research.h"
#include "game/shell/config/game_options.h"
#include "game/bodies/simulation.h"
#include "game/tables/research.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/labresearch.h"
#include "tools/qel-lab/lab/researchscenarios.h"
#include "game/tables/combat.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/racedesigns.h"
#include "game/world/testing/savedworld.h"
#include "game/world/worldservices.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qeldatagen/gen_personalities.h"

namespace {

// The three personalities as their files differ: the aggressive one forms
// small groups quickly, the defensive one guards with large groups, the
// expansionist one patrols far with few guards. Each starts from what the
// game's reader gives a file without keys, and sets only where it differs.
enum class LabTemper { AGGRESSIVE, DEFENSIVE, EXPANSIONIST };

void vLabPersonality(AIPersonality& p, LabTemper temper) {
    p.vSetDefaults();
    // A group of two or three regroups only once it is down to one unit:
    // at the files' threshold of two a new group of two would break up as
    // soon as it stood.
    if (temper == LabTemper::AGGRESSIVE) {
        p.iPatrolMin = 2, p.iPatrolMax = 3, p.iPatrolRegroup = 1;
        p.iMainForceMin = 3;
        p.fResearchPadding = 100.0f;
        p.fCombatBuildPadding = 100.0f;
        p.iTauntTime = 500;
        p.fMainForceActivationFactor = 2.0f;
    }
    if (temper != LabTemper::DEFENSIVE) p.iGuardMin = 2, p.iGuardMax = 3, p.iGuardRegroup = 1;
    if (temper == LabTemper::EXPANSIONIST) p.fStartPatrolFactor = 0.5f;
}


bool bHasLivingMember(const cssFormation& group) {
    for (const cssBodyTransform* m : group.pGetMembers())
        if (bLivingBody(m)) return true;
    return false;
}

// Counts the bodies in play by the rule above; `leavingBefore` holds the
// identities seen leaving in the tick before, in ascending order. `heads`
// (what the commands of the living ships and groups act on) is working
// space kept by the caller between ticks.
void vTakeBodyCensus(const std::vector<int32_t>& leavingBefore, std::vector<const cssWorldTransform*>& heads,
                     LabBodyCensus& census) {
    std::vector<int32_t> kept = std::move(census.leaving);  // its room, for this tick's list
    kept.clear();
    census = LabBodyCensus{};
    census.leaving = std::move(kept);
    heads.clear();
    const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    for (const cssBodyTransform* b : all) {
        if (!bLivingBody(b) ||
            (b->iTransformType != TRANSFORMTYPE_SHIP && b->iTransformType != TRANSFORMTYPE_FORMATION))
            continue;
        const size_t first = heads.size();
        for (const cssMission& mission : b->Missions())
            for (const cssOrder& order : mission.orders)
                for (const cssCommand& command : order.commands)
                    if (const cssWorldTransform* target = command.prGetTarget()) heads.push_back(target);
        // The distinct points this body heads for (a mission may name its
        // point in more than one command).
        const auto from = heads.begin() + static_cast<std::ptrdiff_t>(first);
        std::sort(from, heads.end());
        int32_t points = 0;
        for (auto it = from; it != heads.end(); ++it)
            if ((*it)->iTransformType == TRANSFORMTYPE_NAVPOINT && (it == from || *(it - 1) != *it)) ++points;
        census.iMostPointsOneBody = std::max(census.iMostPointsOneBody, points);
    }
    std::sort(heads.begin(), heads.end());
    for (const cssBodyTransform* b : all) {
        if (!bLivingBody(b)) continue;
        ++census.iInPlay;
        bool leaving = false;
        const bool counted = b->iOwner >= 0 && b->iOwner < LabBodyCensus::kOwners;
        if (b->iTransformType == TRANSFORMTYPE_SHIP) {
            ++census.iShips;
            if (counted) ++census.shipsOf[b->iOwner];
        } else if (b->iTransformType == TRANSFORMTYPE_FORMATION) {
            const auto* group = dynamic_cast<const cssFormation*>(b);
            const cssWorldTransform* body = b;
            if ((group && bHasLivingMember(*group)) || std::binary_search(heads.begin(), heads.end(), body)) {
                ++census.iGroups;
                if (counted) ++census.groupsOf[b->iOwner];
            } else {
                leaving = true;
            }
        } else if (b->iTransformType == TRANSFORMTYPE_NAVPOINT) {
            const cssWorldTransform* point = b;
            if (std::binary_search(heads.begin(), heads.end(), point))
                ++census.iPoints;
            else
                leaving = true;
        } else if (b->iTransformType == TRANSFORMTYPE_STARFIELD || b->iTransformType == TRANSFORMTYPE_FOG) {
            ++census.iSky;
        }
        // A body of any other kind is held by nothing: it is counted in
        // play and allowed nowhere.
        if (!leaving) continue;
        census.leaving.push_back(b->iIdentity);
    }
    std::sort(census.leaving.begin(), census.leaving.end());
    for (int32_t id : census.leaving)
        if (std::binary_search(leavingBefore.begin(), leavingBefore.end(), id)) ++census.iLeavingAgain;
}

// What the lab's saved world leaves out of a computer player: its working
// record and its sightings (the game's player record saves only a part of
// the working record, and the lab's world saves none of it), written and
// read beside the world.
void vSaveComputerPlayer(cssStream& s, const cssPlayer& p) {
    const stcAIState* ai = p.prAIState.get();
    s << " ai: " << static_cast<int32_t>(ai ? 1 : 0) << "\n";
    if (ai) {
        s << " aiGroupSize:";
        for (int v : ai->aiGroupSize) s << " " << int32_t{v};
        s << " iEvaluateManpower: " << int32_t{ai->iEvaluateManpower}
          << " iEvaluateFormations: " << int32_t{ai->iEvaluateFormations}
          << " iActiveArtil: " << int32_t{ai->iActiveArtil} << " fPatrolRadius: " << ai->fPatrolRadius
          << " iReevaluateStage: " << int32_t{ai->iReevaluateStage}
          << " iDestructionProbeTime: " << int32_t{ai->iDestructionProbeTime}
          << " prMainForceLeader: " << Lab_iBodyIndex(ai->prMainForceLeader.pGet()) << "\n";
        for (const D3DVECTOR& v : ai->rMainForceLocation) s << " point: " << v;
        s << "\n aiWantedUnits:";
        for (const auto& level : ai->aiWantedUnits)
            for (int v : level) s << " " << int32_t{v};
        s << "\n aiShipCounters:";
        for (int v : ai->aiShipCounters) s << " " << int32_t{v};
        s << "\n";
    }
    for (const auto* list : {&p.prAISightings, &p.prSightings}) {
        s << " sightings: " << static_cast<int32_t>(list->size()) << "\n";
        for (const stcSighting& one : *list)
            s << " " << one.uUpdate << " " << int32_t{one.iFleetValue} << " " << one.rLocation << " "
              << one.fMaxSensorRange << " " << int32_t{one.bLostShips} << "\n";
    }
    s << " iOldMood: " << int32_t{p.iOldMood} << "\n";
}

constexpr int32_t kMaxLabSightings = 10000;

bool bLoadComputerPlayer(cssStream& s, cssPlayer& p) {
    int32_t present = 0;
    s >> present;
    if (s.bFailed()) return false;
    p.prAIState.reset();
    if (present) {
        auto ai = std::make_unique<stcAIState>();
        for (int& v : ai->aiGroupSize) s >> v;
        int32_t leader = -1;
        s >> ai->iEvaluateManpower >> ai->iEvaluateFormations >> ai->iActiveArtil >> ai->fPatrolRadius >>
            ai->iReevaluateStage >> ai->iDestructionProbeTime >> leader;
        for (D3DVECTOR& v : ai->rMainForceLocation) s >> v;
        for (auto& level : ai->aiWantedUnits)
            for (int& v : level) s >> v;
        for (int& v : ai->aiShipCounters) s >> v;
        if (s.bFailed()) return false;
        ai->prMainForceLeader.vSet(Lab_pBodyAt(leader));
        p.prAIState = std::move(ai);
    }
    for (auto* list : {&p.prAISightings, &p.prSightings}) {
        int32_t count = 0;
        s >> count;
        if (!s.bFailed() && (count < 0 || count > kMaxLabSightings))
            s.vFail("the count of sightings %d is out of range (0 to %d)", count, kMaxLabSightings);
        if (s.bFailed()) return false;
        list->assign(static_cast<size_t>(count), stcSighting());
        for (stcSighting& one : *list) s >> one.uUpdate >> one.iFleetValue >> one.rLocation >> one.fMaxSensorRange >>
                                          one.bLostShips;
    }
    s >> p.iOldMood;
    return !s.bFailed();
}


// --- The skirmish ------------------------------------------------------------------------------

class SkirmishScenario : public LabAIWorld {
public:
    static constexpr int kAggressive = 0, kDefensive = 1;
    static constexpr float kHomeZ = 6000.0f;
    static constexpr int kDecidedBy = 8000;
    static constexpr float kShotDistance = 800.0f, kShotHeight = 400.0f, kShotPitch = 0.45f;
    // What the run saw: the first tick a side was sent to a navigation
    // point, the most ships of the attack role a side held at once, the ship
    // ticks spent converging on a sighting, and when each side's game was
    // decided (-1: not yet).
    int32_t iSentAt[2] = {-1, -1};
    int32_t iAdopted[2] = {0, 0};
    int32_t iConverging = 0;
    int32_t iDecidedAt[2] = {-1, -1};

    SkirmishScenario() : LabAIWorld(2, 31, 1) {
        world.vSetBounds(D3DVECTOR(-20000, -4000, -20000), D3DVECTOR(20000, 4000, 20000));
        // The aggressive side: three destroyers and four fighters; the
        // defensive side: two destroyers and three fighters.
        for (int side = 0; side < 2; ++side) {
            const float z = side == kAggressive ? -kHomeZ : kHomeZ;
            const D3DVECTOR facing(0.0f, 0.0f, side == kAggressive ? 1.0f : -1.0f);
            const int destroyers = side == kAggressive ? 3 : 2, fighters = side == kAggressive ? 4 : 3;
            for (int i = 0; i < destroyers; ++i) {
                const D3DVECTOR at(-600.0f + 600.0f * static_cast<float>(i), 0.0f, z);
                pShip(side, true, at, at + facing);
            }
            for (int i = 0; i < fighters; ++i) {
                const D3DVECTOR at(-450.0f + 300.0f * static_cast<float>(i), 200.0f,
                                   z + (side == kAggressive ? -400.0f : 400.0f));
                pShip(side, false, at, at + facing);
            }
        }
        world.rRunTriggers(true, kAggressive);
    }

    void vObserve(int ticks) override {
        for (int side = 0; side < 2; ++side) {
            const cssPlayer& p = world.players[side];
            int32_t attackRole = 0;
            for (const cssBodyTransform* b : world.players.Bodies(side)) {
                if (!b || b->bDestroyed || !b->pComputer || !b->pComputer->pAIOrder) continue;
                // The ships (the groups their fighters found carry the role too).
                if (b->iTransformType == TRANSFORMTYPE_SHIP && b->pComputer->pAIOrder->iTypeBuilt == kRoleAttack)
                    ++attackRole;
                // A ship sent to converge on a sighting goes at once (its
                // own AI turns the order into a hunt from the meeting point).
                const stcAIOrder* o = b->pComputer->pAIOrder.get();
                if (o->iAction == kAIConverge || (o->iAction == kAIAttack && !bIsNullVector(o->rDest))) ++iConverging;
                if (iSentAt[side] < 0 && b->prFindMission(MISSION_REACHNAVPOINT)) iSentAt[side] = ticks;
            }
            iAdopted[side] = std::max(iAdopted[side], attackRole);
            if (iDecidedAt[side] < 0 && p.iVictoryState != 0) iDecidedAt[side] = ticks;
        }
    }
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (ticks < 1) return {};
        // The first tick adopts every idle ship into the main force.
        if (iAdopted[kAggressive] != 7 || iAdopted[kDefensive] != 5)
            return LabFormat("the players adopted %.0f and %.0f ships into the main force, not 7 and 5",
                             iAdopted[kAggressive], iAdopted[kDefensive]);
        if (iSentAt[kAggressive] != 1 || iSentAt[kDefensive] != 1)
            return LabFormat("the main forces were first sent after ticks %.0f and %.0f, not after the first",
                             iSentAt[kAggressive], iSentAt[kDefensive]);
        // Five points the planning makes for the capital ships, and one each
        // for the ships and groups that go to converge on a sighting on
        // their own (five in this run, the last two late in the battle).
        if (iNavPointsMade > 10) return LabFormat("the world made %.0f navigation points, more than 10", iNavPointsMade);
        if (iDecidedAt[kDefensive] >= 0 && iDecidedAt[kDefensive] < 1000)
            return LabFormat("the defensive side lost after tick %.0f, before the fleets met", iDecidedAt[kDefensive]);
        if (ticks < kDecidedBy) return {};
        if (iNavPointsMade != 10) return LabFormat("the world made %.0f navigation points, not 10", iNavPointsMade);
        if (iConverging == 0) return "no ship ever converged for an attack on a sighting";
        const int agg = world.players[kAggressive].iVictoryState, def = world.players[kDefensive].iVictoryState;
        if (agg != 1 || def != -1)
            return LabFormat("the game states are %.0f and %.0f, not VICTORY (1) and DEFEAT (-1)", agg, def);
        if (iDecidedAt[kAggressive] != iDecidedAt[kDefensive] + 1)
            return LabFormat("DEFEAT came after tick %.0f and VICTORY after %.0f, not one pass later",
                             iDecidedAt[kDefensive], iDecidedAt[kAggressive]);
        return {};
    }

    // Above and behind the middle of the living ships, looking down on it.
    bool bFrameShot(LabShotFrame* frame) const override {
        D3DVECTOR centre(0.0f, 0.0f, 0.0f);
        int n = 0;
        for (int side = 0; side < 2; ++side)
            for (const cssBodyTransform* b : world.players.Bodies(side))
                if (b && !b->bDestroyed) {
                    centre += b->TranslationVector;
                    ++n;
                }
        if (n > 0) centre = centre * (1.0f / static_cast<float>(n));
        frame->eye = centre + D3DVECTOR(0.0f, kShotHeight, -kShotDistance);
        frame->angles = D3DVECTOR(kShotPitch, 0.0f, 0.0f);
        return true;
    }

    bool bSave(cssStream& s) const override {
        if (!bSaveAIWorld(s)) return false;
        s << " iSentAt: " << iSentAt[0] << " " << iSentAt[1] << " iAdopted: " << iAdopted[0] << " " << iAdopted[1]
          << " iConverging: " << iConverging << " iDecidedAt: " << iDecidedAt[0] << " " << iDecidedAt[1] << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!bLoadAIWorld(s)) return false;
        s >> iSentAt[0] >> iSentAt[1] >> iAdopted[0] >> iAdopted[1] >> iConverging >> iDecidedAt[0] >> iDecidedAt[1];
        if (s.bFailed()) {
            s.vNoteFailure("what the skirmish saw");
            return false;
        }
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

// --- The full skirmish -----------------------------------------------------------------------------

// The designs of the full skirmish's races, their build table and their
// combat worth against the threat type, entered in the game tables while
// the scope lives: the fighter and the destroyer are the designs the
// players research and build; the spaceport (the key body) builds the
// fighters, the shipyard the destroyers.
class LabFullSkirmishTables {
public:
    LabFullSkirmishTables(ArmedTypes& armed, cssUnitType& spaceport, cssUnitType& yard, cssUnitType* cargo)
        : m_Armed(armed), m_Races(Designs(armed, spaceport, yard, cargo)) {
        armed.fighter.type.iIndex = 1;
        armed.destroyer.type.iIndex = 2;
        spaceport.iIndex = 3;
        yard.iIndex = 4;
        vWorth(armed.fighter.type, 10);
        vWorth(armed.destroyer.type, 50);
        if (cargo) cargo->iIndex = 5;
        for (const cssUnitType* built : {&armed.fighter.type, &armed.destroyer.type, cargo}) {
            if (!built) continue;
            g_abBuildPairTable[uTypePairCell(yard.iCategory, yard.iIndex, built->iCategory, built->iIndex)] = 1;
            g_abBuildPairTable[uTypePairCell(spaceport.iCategory, spaceport.iIndex, built->iCategory,
                                             built->iIndex)] = 1;
        }
    }
    ~LabFullSkirmishTables() {
        std::copy(m_SavedCombat.begin(), m_SavedCombat.end(), g_aiCombatTable);
        std::copy(m_SavedBuild.begin(), m_SavedBuild.end(), g_abBuildPairTable);
    }
    LabFullSkirmishTables(const LabFullSkirmishTables&) = delete;
    LabFullSkirmishTables& operator=(const LabFullSkirmishTables&) = delete;

private:
    ArmedTypes& m_Armed;
    RaceDesignsScope m_Races;
    static std::vector<cssUnitType*> Designs(ArmedTypes& armed, cssUnitType& spaceport, cssUnitType& yard,
                                             cssUnitType* cargo) {
        std::vector<cssUnitType*> d = {&spaceport, &yard, &armed.fighter.type, &armed.destroyer.type};
        if (cargo) d.push_back(cargo);
        return d;
    }
    std::vector<int32_t> m_SavedCombat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};
    std::vector<uint8_t> m_SavedBuild{g_abBuildPairTable, g_abBuildPairTable + kTypePairCells};
    void vWorth(const cssUnitType& t, int value) {
        const cssUnitType& threat = m_Armed.destroyer.type;
        g_aiCombatTable[uTypePairCell(t.iCategory, t.iIndex, threat.iCategory, threat.iIndex)] = value;
    }
};

// The settings the full skirmish changes, put back when it goes.
struct LabFullSkirmishSettings {
    GameOptionsRecord options = g_GameOptions;
    SimulationSettings simulation = g_Simulation;
    ~LabFullSkirmishSettings() {
        g_GameOptions = options;
        g_Simulation = simulation;
    }
};

constexpr int kFullFighterItem = 1, kFullDestroyerItem = 2, kFullArmourItem = 3, kFullCargoItem = 4;

// A player's research tree: the fighter (and, where cargo ships are built,
// the cargo ship) known from the start, the destroyer and a hull bonus
// still to research.
cssNode* pFullSkirmishTree(cssUnitType* fighter, cssUnitType* destroyer, cssUnitType* cargo) {
    std::vector<LabResearchItem> items = {
        {kFullFighterItem, "FIGHTERS", 100.0f, 50.0f, 0, {}, {}, -1, 0.0f, 0, 0, true},
        {kFullDestroyerItem, "DESTROYERS", 300.0f, 150.0f, 0, {}, {}, -1, 0.0f, 0, 1},
        {kFullArmourItem, "ARMOUR", 200.0f, 100.0f, 0, {}, {}, 3, 0.1f}};
    if (cargo) items.push_back({kFullCargoItem, "CARGO", 100.0f, 50.0f, 0, {}, {}, -1, 0.0f, 0, 2});
    return pLabResearchTree(items, {fighter, destroyer, cargo});
}

// The plans of the full skirmish's personalities: at every manpower level
// so many fighters and destroyers and four research units wanted; the
// aggressive side puts half its units into the attack and patrols with the
// rest, the defensive side guards with most of its units, the expansionist
// side wants cargo ships first and patrols with most of its few fighters.
void vLabFullPlans(AIPersonality& p, LabTemper temper) {
    struct Plan {
        int fighters, destroyers, cargo;
        float patrol, guard, attack;
    };
    const Plan plan = temper == LabTemper::AGGRESSIVE  ? Plan{12, 6, 0, 0.3f, 0.2f, 0.5f}
                      : temper == LabTemper::DEFENSIVE ? Plan{14, 5, 0, 0.2f, 0.5f, 0.3f}
                                                       : Plan{8, 2, 6, 0.5f, 0.2f, 0.3f};
    for (auto& level : p.aiManPlan) {
        level[LIGHT_FIGHTER - kManPlanFirstType] = plan.fighters;
        level[DESTROYER - kManPlanFirstType] = plan.destroyers;
        level[CARGO1 - kManPlanFirstType] = plan.cargo;
        level[49] = 4;
    }
    for (int level = 0; level < kManpowerLevels; ++level) {
        p.afRolePlan[kRolePatrol - 1][level] = plan.patrol;
        p.afRolePlan[kRoleGuard - 1][level] = plan.guard;
        p.afRolePlan[kRoleAttack - 1][level] = plan.attack;
    }
    for (auto& row : p.afJobWeights)
        for (float& w : row) w = 1.0f;
}

// Two computer players with a home each: a spaceport (the key body, whose
// hangars take the fighters it builds), a shipyard with hangars of its own,
// and a starting fleet. They research the destroyer, build fighters and
// destroyers through the build queues with their chosen roles, form patrol
// and guard groups from the fighters waiting in the hangars, send their
// main forces out, and fight until the system triggers decide the game.
// The world is a scenario file's, the game's shared objects loaded first.
class FullSkirmishScenario : private LabScenarioGround, public LabScenario {
public:
    static constexpr int kAggressive = 0, kDefensive = 1;
    // The homes lie farther apart than a body's neighbourhood reaches
    // (50000): a fighter waiting in a hangar sees no enemy, and stays for its
    // group, until one comes near.
    // The skirmish's homes are 20500 apart: far beyond the ships' sensors
    // (2500) and the bases' reach at the start, near enough that one picture
    // holds both homes and a fight at one of them (at tick 6000 the
    // defensive side's fighters fight at the aggressive side's home).
    const float kHomeZ;
    static constexpr float kSkirmishHomeZ = 10250.0f;
    static constexpr int kDecidedBy = 12000, kExpandedBy = 6000, kSkirmishBy = 20000;
    // The skirmish's end: the system triggers give the aggressive side
    // DEFEAT in this tick and the defensive side VICTORY in the next.
    static constexpr int kSkirmishDefeatAt = 8218;
    // The skirmish's defensive side forms a patrol from two waiting
    // fighters: with its default of three its few patrol fighters come home
    // to the hangars of both its builders and three never wait in one (no
    // defensive patrol formed with the homes 15000 to 25000 apart).
    static constexpr int kSkirmishDefensivePatrol = 2;
    // The skirmish's purses: the aggressive side starts poorer than the
    // defensive side. With equal purses the game goes the other way (the
    // aggressive side wins, at tick 11206); two thirds of the defensive
    // purse leave the aggressive side fewer and later units, its main force
    // loses the fights between the homes, and its base falls within the run.
    static constexpr float kStartResources = 6000.0f, kSkirmishAggressiveResources = 4000.0f;
    // The skirmish's fighters and destroyers fly and speed up three times as
    // fast as the lab's: at the lab's pace (a destroyer makes 2.5 a tick)
    // the game is not decided within the run.
    static constexpr float kSkirmishPace = 3.0f;
    static constexpr float kShotDistance = 3000.0f, kShotHeight = 1200.0f, kShotPitch = 0.35f;
    static constexpr int kSkirmishShotWidth = 3200, kSkirmishShotHeight = 2400, kSkirmishCloseHeight = 1600;
    static constexpr float kMineResources = 50000.0f;
    static constexpr int kResourceRocks = 4;
    static constexpr float kRockResources = 20000.0f;

    // The second side expands in place of defending: it builds cargo
    // ships, and its home has a mining plant on a rich asteroid.
    const bool bExpansion;
    // The skirmish: each side starts with three fighters and a cargo ship,
    // resource asteroids lie between the homes, and the game is decided.
    const bool bSkirmish;
    LabFullSkirmishSettings settings;
    ArmedTypes types;
    TestUnitType spaceportType{STRUCTURE, SPACEPORT, 3000.0f, 10.0f, 0.0f, 0.0f, 100.0f};
    TestUnitType yardType{SHIP_CAPITAL, SHIPYARD, 2000.0f, 10.0f, 0.0f, 0.0f, 80.0f};
    TestUnitType cargoType{SHIP_CAPITAL, CARGO1, 400.0f, 10.0f, 3.0f, 1.0f, 30.0f};
    TestUnitType mineType{WORLD_OBJECT, MINING_PLANT, 5000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    LabFullSkirmishTables tables{types, spaceportType.type, yardType.type, bExpansion || bSkirmish ? &cargoType.type : nullptr};
    cssBodyModel homeModel = CarrierModel(CarrierSpecOf(1, 0, 1, 2, 4));
    cssBodyModel mineModel;
    // The models of the units the builders finish: those of the starting
    // fleet under their designs' model names. While the skirmish lives they
    // are the world's models by name, from which a new unit takes its
    // design's model (the lab's designs load none of their own).
    cssBodyModel builtFighterModel, builtDestroyerModel, builtCargoModel;
    class BuiltModels final : public BodyModelNames {
    public:
        explicit BuiltModels(const FullSkirmishScenario& s) : m_Scenario(s) {}
        const cssBodyModel* pFindModelByName(const char* name) override {
            for (const cssBodyModel* m :
                 {&m_Scenario.builtFighterModel, &m_Scenario.builtDestroyerModel, &m_Scenario.builtCargoModel})
                if (name && m->name == name) return m;
            return nullptr;
        }

    private:
        const FullSkirmishScenario& m_Scenario;
    } builtModels{*this};
    qel::Installed<BodyModelNames>::Scope builtModelsScope{&builtModels};
    AIPersonality tempers[2];
    WorldHarness world{2, 53};
    WorldReactionServices reactions;
    qel::Installed<AIReactionServices>::Scope reactionsScope{&reactions};

    // What the run saw, per side: the units its builders finished, the
    // destroyers and the cargo ships among them, the research items it completed, the first tick
    // a patrol group and a guard group stood with their missions, the first
    // tick one of its groups was handed an attack on a list of targets, and
    // when its game was decided (-1: not yet).
    int32_t iBuilt[2] = {};
    int32_t iBuiltDestroyers[2] = {};
    int32_t iBuiltCargo[2] = {};
    int32_t iResearched[2] = {};
    int32_t iPatrolAt[2] = {-1, -1};
    int32_t iGuardAt[2] = {-1, -1};
    int32_t iGroupAttackAt[2] = {-1, -1};
    int32_t iDecidedAt[2] = {-1, -1};
    // The units built per role (patrol, guard, attack), the first tick a
    // unit of the side was ordered to retreat, and the first tick an attack
    // unit was on its way to a point.
    int32_t iBuiltRole[2][3] = {};
    int32_t iRetreatAt[2] = {-1, -1};
    int32_t iMainForceAt[2] = {-1, -1};
    // The newest body id of a unit counted as built, per side.
    int32_t iLastBodyId[2] = {};

    FullSkirmishScenario(bool expansion, bool skirmish)
        : LabScenarioGround(53), kHomeZ(skirmish ? kSkirmishHomeZ : 40000.0f), bExpansion(expansion),
          bSkirmish(skirmish) {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-60000, -5000, -60000), D3DVECTOR(60000, 5000, 60000));
        g_Simulation.bQueues = 1;
        g_Simulation.fQueueFactor = 1.0f;
        g_Simulation.bOverrideResearchTree = 0;
        g_Simulation.bOverrideResources = 0;
        g_Simulation.bPauseAiWidescreen = 0;
        // Units leave and enter their carriers by fast docking, as every
        // peer of a network game does.
        g_Simulation.bFastDocking = 1;
        g_GameOptions.fResearchSpeed = 1.0f;
        g_GameOptions.flag_shared_research = 0;
        g_GameOptions.flag_shared_ressources = 0;
        if (bSkirmish)
            for (TestUnitType* t : {&types.fighter, &types.destroyer}) {
                t->engine.fSpeed *= kSkirmishPace;
                t->engine.fThrust *= kSkirmishPace;
            }
        vNameDesign(types.fighter, "LAB_FIGHTER", "built-fighter", 60.0f, 100.0f, 1);
        vNameDesign(types.destroyer, "LAB_DESTROYER", "built-destroyer", 160.0f, 400.0f, 3);
        std::snprintf(spaceportType.type.acName, sizeof spaceportType.type.acName, "%s", "LAB_SPACEPORT");
        std::snprintf(yardType.type.acName, sizeof yardType.type.acName, "%s", "LAB_SHIPYARD");
        builtFighterModel = types.fighterModel;
        builtDestroyerModel = types.destroyerModel;
        builtFighterModel.name = "built-fighter";
        builtDestroyerModel.name = "built-destroyer";
        builtCargoModel.name = "built-cargo";
        builtCargoModel.fRadius = 30.0f;
        mineModel.name = "lab-mine";
        mineModel.fRadius = 400.0f;
        vNameDesign(cargoType, "LAB_CARGO", "built-cargo", 80.0f, 150.0f, 1);
        vLabPersonality(tempers[kAggressive], LabTemper::AGGRESSIVE);
        vLabPersonality(tempers[kDefensive], bExpansion ? LabTemper::EXPANSIONIST : LabTemper::DEFENSIVE);
        vLabFullPlans(tempers[kAggressive], LabTemper::AGGRESSIVE);
        vLabFullPlans(tempers[kDefensive], bExpansion ? LabTemper::EXPANSIONIST : LabTemper::DEFENSIVE);
        if (bSkirmish) tempers[kDefensive].iPatrolMin = kSkirmishDefensivePatrol;
        for (int side = 0; side < 2; ++side) {
            cssPlayer& p = world.players[side];
            p.iRaceId = side;
            p.fResources = bSkirmish && side == kAggressive ? kSkirmishAggressiveResources : kStartResources;
            p.iSupportUnits = 80;
            p.iResearchUnits = 0;
            vSetFullTree(p);
            vHome(side);
        }
        vSetUpPlayers();
        if (bExpansion) vMine(kDefensive);
        if (bSkirmish) vResourceRocks();
        iLastBodyId[0] = iLastBodyId[1] = cssBody::iBodyIdCounter;
        world.rRunTriggers(true, kAggressive);
    }
    ~FullSkirmishScenario() override {
        // QEL_LAB_BUILD_REPORT prints what each side built, by unit type.
        if (std::getenv("QEL_LAB_BUILD_REPORT"))
            for (int side = 0; side < 2; ++side)
                std::printf("side %d (%s) built %d: fighters %d, destroyers %d, cargo ships %d\n", side,
                            side == kAggressive ? "aggressive" : bExpansion ? "expansionist" : "defensive",
                            iBuilt[side], iBuilt[side] - iBuiltDestroyers[side] - iBuiltCargo[side],
                            iBuiltDestroyers[side], iBuiltCargo[side]);
        AIBattle_vClearWorld(world);
    }
    FullSkirmishScenario(const FullSkirmishScenario&) = delete;
    FullSkirmishScenario& operator=(const FullSkirmishScenario&) = delete;

    static void vNameDesign(TestUnitType& t, const char* name, const char* model, float time, float cost, int su) {
        std::snprintf(t.type.acName, sizeof t.type.acName, "%s", name);
        std::snprintf(t.type.acModelName, sizeof t.type.acModelName, "%s", model);
        t.type.fTime = time;
        t.type.fCost = cost;
        t.type.iSU = su;
        t.type.iBeBuilt = 1;
        t.type.bSecondBuild = 1;
        t.type.bAvailable = 1;
    }
    void vSetFullTree(cssPlayer& p) {
        p.prCurrentResearch = nullptr;
        vFreeResearchList(p.prResearchTree);
        p.prResearchTree =
            pFullSkirmishTree(&types.fighter.type, &types.destroyer.type, bExpansion || bSkirmish ? &cargoType.type : nullptr);
        p.iMaxResearch = 2;
        p.vResearchChanged();
    }
    // What a reload does not bring back: each player's personality and
    // threat type (the world's load restores its key body).
    void vSetUpPlayers() {
        for (int side = 0; side < 2; ++side) {
            cssPlayer& p = world.players[side];
            p.vSeedDoctrines(&tempers[kAggressive]);  // a new player's table: the aggressive one is type 0
            p.bIsAI = 1;
            p.bCanBuild = 1;
            p.iTeamId = side;
            p.prPersonality = &tempers[side];
            p.prThreatUnitType = &types.destroyer.type;
            p.aiDefaultFormation[3] = FORMATION_ARROW;
            p.aiDefaultFormation[5] = FORMATION_WEDGE;
        }
    }
    cssShip* pShip(int owner, const cssBodyModel* model, cssUnitType* type, const D3DVECTOR& at,
                   const D3DVECTOR& facing) {
        cssShip* s = world.pAddShip(model, type, owner, at, facing);
        s->iFogowar = 0xFFFFFFFFu;
        s->pComputer->iDoctrine = DOCTRINE_NONE;
        return s;
    }
    // A mining plant of the side on a rich asteroid beside its home.
    void vMine(int side) {
        const float z = side == kAggressive ? -kHomeZ : kHomeZ;
        auto* m = new cssAsteroid(&mineModel, &mineType.type, D3DVECTOR(0.0f, 0.0f, z + (z < 0 ? -4000.0f : 4000.0f)),
                                  D3DVECTOR(0, 0, 0), nullptr, nullptr);
        m->iAsteroidClass = cssAsteroid::MINE;
        m->vSetResources(kMineResources);
        m->iFogowar = 0xFFFFFFFFu;
        m->iOwner = side;
        m->iTeamId = world.players[side].iTeamId;
        world.players[side].vAddBodyTransform(m);
    }
    // Rocks rich in resources, free to mine, on both flanks between the homes.
    void vResourceRocks() {
        for (int i = 0; i < kResourceRocks; ++i) {
            const float x = (i % 2 == 0 ? -1.0f : 1.0f) * 12000.0f, z = (i < 2 ? -1.0f : 1.0f) * 0.4f * kHomeZ;
            auto* rock = new cssAsteroid(&mineModel, nullptr, D3DVECTOR(x, 0.0f, z), D3DVECTOR(0, 0, 0), nullptr,
                                         nullptr);
            rock->iAsteroidClass = cssAsteroid::RESOURCES;
            rock->vSetResources(kRockResources);
            rock->iFogowar = 0xFFFFFFFFu;
        }
    }
    // The home of a side: the spaceport and the shipyard side by side, the
    // starting fleet in front of them.
    void vHome(int side) {
        const float z = side == kAggressive ? -kHomeZ : kHomeZ;
        const D3DVECTOR facing(0.0f, 0.0f, side == kAggressive ? 1.0f : -1.0f);
        const D3DVECTOR port(-1500.0f, 0.0f, z), yard(1500.0f, 0.0f, z);
        cssShip* spaceport = pShip(side, &homeModel, &spaceportType.type, port, port + facing);
        cssShip* shipyard = pShip(side, &homeModel, &yardType.type, yard, yard + facing);
        for (cssShip* b : {spaceport, shipyard}) {
            if (b->pDoor) b->pDoor->vInitBodyDoors(b);
            b->pComputer->fUpgradeProgress = 1.0f;
        }
        world.players[side].prKeyBody.vSet(spaceport);
        const int destroyers = bSkirmish ? 0 : side == kAggressive ? 3 : 2;
        const int fighters = bSkirmish ? 3 : side == kAggressive ? 4 : 3;
        const float ahead = side == kAggressive ? 1200.0f : -1200.0f;
        if (bSkirmish) {
            const D3DVECTOR at(0.0f, 0.0f, z + ahead);
            pShip(side, &builtCargoModel, &cargoType.type, at, at + facing);
        }
        for (int i = 0; i < destroyers; ++i) {
            const D3DVECTOR at(-600.0f + 600.0f * static_cast<float>(i), 0.0f, z + ahead);
            pShip(side, &types.destroyerModel, &types.destroyer.type, at, at + facing);
        }
        for (int i = 0; i < fighters; ++i) {
            const D3DVECTOR at(-450.0f + 300.0f * static_cast<float>(i), 200.0f, z + 1.5f * ahead);
            pShip(side, &types.fighterModel, &types.fighter.type, at, at + facing);
        }
    }

    WorldHarness& World() override { return world; }
    // Both sides know every body: the bodies built since the last tick are
    // made known before the tick.
    void vTick() override {
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (b && !b->bDestroyed && b->iOwner >= 0) b->iFogowar = 0xFFFFFFFFu;
        world.vTick();
    }

    void vObserve(int ticks) override {
        for (int side = 0; side < 2; ++side) {
            cssPlayer& p = world.players[side];
            int32_t newest = iLastBodyId[side];
            for (const cssBodyTransform* b : world.players.Bodies(side)) {
                const cssBody* body = b && !b->bDestroyed ? b->pBodyOrNull() : nullptr;
                if (!body || body->BodyId <= iLastBodyId[side]) continue;
                if (b->pUnitType != &types.fighter.type && b->pUnitType != &types.destroyer.type &&
                    b->pUnitType != &cargoType.type)
                    continue;
                ++iBuilt[side];
                if (const stcAIOrder* o = b->pComputer ? b->pComputer->pAIOrder.get() : nullptr;
                    o && o->iTypeBuilt >= kRolePatrol && o->iTypeBuilt <= kRoleAttack)
                    ++iBuiltRole[side][o->iTypeBuilt - kRolePatrol];
                if (b->pUnitType == &types.destroyer.type) ++iBuiltDestroyers[side];
                if (b->pUnitType == &cargoType.type) ++iBuiltCargo[side];
                newest = std::max(newest, body->BodyId);
            }
            iLastBodyId[side] = newest;
            int32_t done = 0;
            for (int id : {kFullDestroyerItem, kFullArmourItem})
                if (const cssResearchNode* item = p.prFindResearch(id); item && item->bResearched) ++done;
            iResearched[side] = done;
            for (cssBodyTransform* f : p.prFormations.Snapshot()) {
                if (!bLivingBody(f) || !f->pComputer || !f->pComputer->pAIOrder) continue;
                const stcAIOrder& o = *f->pComputer->pAIOrder;
                const bool sent = f->iMissionCount() > 0;
                if (iPatrolAt[side] < 0 && o.iTypeBuilt == kRolePatrol && o.iAction == kAIPatrol && sent)
                    iPatrolAt[side] = ticks;
                if (iGuardAt[side] < 0 && o.iTypeBuilt == kRoleGuard && o.iAction == kAIGuard && sent)
                    iGuardAt[side] = ticks;
                const auto* group = dynamic_cast<const cssFormation*>(f);
                if (iGroupAttackAt[side] < 0 && group && group->bGroupAttack) iGroupAttackAt[side] = ticks;
            }
            // A retreat ordered from a sighting, and the main force's first
            // move out towards its goal.
            for (const cssBodyTransform* b : world.players.Bodies(side)) {
                const stcAIOrder* o = bLivingBody(b) && b->pComputer ? b->pComputer->pAIOrder.get() : nullptr;
                if (!o) continue;
                if (iRetreatAt[side] < 0 && o->iAction == kAIRetreat) iRetreatAt[side] = ticks;
                if (iMainForceAt[side] < 0 && o->iTypeBuilt == kRoleAttack && b->prFindMission(MISSION_REACHNAVPOINT))
                    iMainForceAt[side] = ticks;
            }
            if (iDecidedAt[side] < 0 && p.iVictoryState != 0) iDecidedAt[side] = ticks;
        }
    }
    // The skirmish holds every step of the planning by the end of its run:
    // both sides research, build units of the patrol, guard and attack
    // roles, form patrol and guard groups, send their main forces out and
    // order retreats from sightings stronger than their fleets; and the
    // system triggers end the game: the aggressive side loses its last
    // armed ship and its spaceport first, and is defeated.
    std::string CheckSkirmish(int ticks) const {
        if (ticks < kSkirmishBy) return {};
        for (int side = 0; side < 2; ++side) {
            if (iResearched[side] != 2)
                return LabFormat("side %.0f completed %.0f research items, not 2", side, iResearched[side]);
            for (int r = 0; r < 3; ++r)
                if (iBuiltRole[side][r] == 0)
                    return LabFormat("side %.0f built no unit of role %.0f (1 patrol, 2 guard, 3 attack)", side, r + 1);
            if (iPatrolAt[side] < 0) return LabFormat("side %.0f never formed a patrol group", side);
            if (iGuardAt[side] < 0) return LabFormat("side %.0f never formed a guard group", side);
            if (iMainForceAt[side] < 0) return LabFormat("side %.0f never sent its main force out", side);
            if (iRetreatAt[side] < 0) return LabFormat("side %.0f never retreated from a sighting", side);
        }
        const int agg = world.players[kAggressive].iVictoryState, def = world.players[kDefensive].iVictoryState;
        if (agg != -1 || def != 1)
            return LabFormat("the game states are %.0f and %.0f, not DEFEAT (-1) and VICTORY (1)", agg, def);
        if (iDecidedAt[kAggressive] != kSkirmishDefeatAt || iDecidedAt[kDefensive] != kSkirmishDefeatAt + 1)
            return LabFormat("DEFEAT came after tick %.0f and VICTORY after %.0f, not %.0f and one pass later",
                             iDecidedAt[kAggressive], iDecidedAt[kDefensive], kSkirmishDefeatAt);
        return {};
    }
    // The planning runs on real bases: both sides finish builds from their
    // queues, research the destroyer and build destroyers with it. The
    // fighters they launch glide out into their builders' hangars and wait
    // there, idle, until a patrol or a guard group takes them; groups of
    // both sides are handed attacks on lists of targets. The end of the
    // game is kept and saved, but not demanded: the bases are never
    // attacked to the last ship within the run. Against the expansionist
    // side, only the mixes are demanded: its builds hold cargo ships (for
    // its mining plant), the aggressive side's none.
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (bSkirmish) return CheckSkirmish(ticks);
        if (ticks < (bExpansion ? kExpandedBy : kDecidedBy)) return {};
        for (int side = 0; side < 2; ++side) {
            if (iBuilt[side] < 8) return LabFormat("side %.0f finished %.0f builds, not 8 or more", side, iBuilt[side]);
            if (iPatrolAt[side] < 0)
                return LabFormat("side %.0f never formed a patrol group from its waiting units", side);
            if (bExpansion) continue;
            if (iResearched[side] != 2)
                return LabFormat("side %.0f completed %.0f research items, not 2", side, iResearched[side]);
            if (iBuiltDestroyers[side] == 0) return LabFormat("side %.0f built no destroyer", side);
            if (iGuardAt[side] < 0) return LabFormat("side %.0f never formed a guard group", side);
            if (iGroupAttackAt[side] < 0) return LabFormat("no group of side %.0f was handed an attack", side);
        }
        if (bExpansion && (iBuiltCargo[kAggressive] != 0 || iBuiltCargo[kDefensive] < 3))
            return LabFormat("the sides built %.0f and %.0f cargo ships, not none and 3 or more",
                             iBuiltCargo[kAggressive], iBuiltCargo[kDefensive]);
        return {};
    }

    // The standing spaceports and shipyards of both sides; true while each
    // side still has both.
    bool bHomesStanding(std::vector<const cssBodyTransform*>* homes = nullptr) const {
        int standing[2] = {0, 0};
        for (int side = 0; side < 2; ++side)
            for (const cssBodyTransform* b : world.players.Bodies(side))
                if (bLivingBody(b) && (b->pUnitType == &spaceportType.type || b->pUnitType == &yardType.type)) {
                    if (homes) homes->push_back(b);
                    ++standing[side];
                }
        return standing[kAggressive] >= 2 && standing[kDefensive] >= 2;
    }
    // In front of the defensive side's home, looking at its spaceport and
    // shipyard from the side the aggressive main force comes from. In the
    // skirmish, while ships fight and both homes stand whole, from within
    // the fight, through it at the far home, the home fought at looming in
    // front; once a home has lost one of its bodies, the fight that breaks
    // it, close up; between fights the picture frames the densest group of
    // ships.
    bool bFrameShot(LabShotFrame* frame) const override {
        if (bSkirmish) {
            std::vector<const cssBodyTransform*> homes;
            if (!bHomesStanding(&homes)) return Lab_bFrameFight(world, 2, kShotPitch, frame);
            return Lab_bFrameFightAndHomes(world, 2, homes, frame);
        }
        frame->eye = D3DVECTOR(0.0f, kShotHeight, kHomeZ - kShotDistance);
        frame->angles = D3DVECTOR(kShotPitch, 0.0f, 0.0f);
        return true;
    }
    // The skirmish's homes stand 20,500 apart: a wide picture, so that the
    // far home shows as a station, not a speck; while both homes stand, a
    // taller one, so that the fight and the home fought at below it fit
    // with the eye close to the fighters.
    void vShotSize(int* width, int* height) const override {
        if (!bSkirmish) return;
        *width = kSkirmishShotWidth;
        *height = bHomesStanding() ? kSkirmishShotHeight : kSkirmishCloseHeight;
    }
    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, &homeModel, &builtFighterModel, &builtDestroyerModel,
                    NavPoint_pSharedModel(), &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type),
                       const_cast<cssUnitType*>(&spaceportType.type), const_cast<cssUnitType*>(&yardType.type)};
        if (bExpansion || bSkirmish) {
            c.models.push_back(&builtCargoModel);
            c.models.push_back(&mineModel);
            c.unitTypes.push_back(const_cast<cssUnitType*>(&cargoType.type));
            c.unitTypes.push_back(const_cast<cssUnitType*>(&mineType.type));
        }
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue()) || !Lab_bSavePlayers(s, 2)) return false;
        for (int p = 0; p < 2; ++p) vSaveComputerPlayer(s, world.players[p]);
        for (int side = 0; side < 2; ++side)
            s << " side: " << iBuilt[side] << " " << iBuiltDestroyers[side] << " " << iBuiltCargo[side] << " "
              << iResearched[side] << " "
              << iPatrolAt[side] << " " << iGuardAt[side] << " " << iGroupAttackAt[side] << " " << iDecidedAt[side]
              << " " << iLastBodyId[side] << " " << iBuiltRole[side][0] << " " << iBuiltRole[side][1] << " "
              << iBuiltRole[side][2] << " " << iRetreatAt[side] << " " << iMainForceAt[side] << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue()) || !Lab_bLoadPlayers(s, 2)) return false;
        for (int p = 0; p < 2; ++p)
            if (!bLoadComputerPlayer(s, world.players[p])) {
                s.vNoteFailure("computer player %d", p);
                return false;
            }
        for (int side = 0; side < 2; ++side)
            s >> iBuilt[side] >> iBuiltDestroyers[side] >> iBuiltCargo[side] >> iResearched[side] >> iPatrolAt[side] >> iGuardAt[side] >>
                iGroupAttackAt[side] >> iDecidedAt[side] >> iLastBodyId[side] >> iBuiltRole[side][0] >>
                iBuiltRole[side][1] >> iBuiltRole[side][2] >> iRetreatAt[side] >> iMainForceAt[side];
        if (s.bFailed()) {
            s.vNoteFailure("what the full skirmish saw");
            return false;
        }
        vSetUpPlayers();
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

// --- Eight computer players ---------------------------------------------------------------------

class AIEightScenario : public LabAIWorld {
public:
    static constexpr int kPlayers = 8, kDestroyers = 10, kFighters = 240;
    static constexpr int kUnits = kDestroyers + kFighters;
    // The homes on a ring wide enough that no two lie within each other's
    // proximity lists; teammates are neighbours.
    static constexpr float kRing = 90000.0f;
    static constexpr float kSpacing = 60.0f;
    static constexpr float kShotHeight = 1500.0f, kShotBack = 2000.0f, kShotPitch = 0.55f;
    // The main force's first pass: each player sends its capital ships from
    // home once; later passes step them on from where they stand.
    static constexpr int kFirstPass = 100;
    // A saved record's bound on the bodies its list tells of.
    static constexpr int32_t kMaxListed = 1 << 22;
    // The longest a group may be on its way into another group. A join flies
    // to the group it joins and waits there for its turn to bind (the group
    // takes its joiners in their order, and may itself be on its way into a
    // third group), then homes on its place for at most
    // cssCommandJoinFormation::kMostGroupHomingTicks. Over 4,000 ticks the
    // longest join took 1,471 ticks: about 870 to bind, then its whole
    // homing bound behind a group that drifted off; none was left under way
    // after tick 2,400. The homing bound and twice it again for the way
    // there and the wait.
    static constexpr int32_t kMostJoinTicks = 3 * cssCommandJoinFormation::kMostGroupHomingTicks;
    // What the run saw: the most units of the attack role a player held at
    // once, the tick each player first sent a capital ship to a point, the
    // points made in the first pass, the most bodies in play at once (and
    // the tick), the worst excess of the bodies in play over what the
    // living ships and groups hold (with its tick and the bodies in play
    // then), the bodies seen leaving in the last tick, and the first tick
    // after which the bodies held went past the rules' bound (-1: none) with
    // what went past it.
    int32_t iAdopted[kPlayers] = {};
    int32_t iSentAt[kPlayers] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t iFirstPassPoints = -1;
    int32_t iMostBodies = 0;
    int32_t iMostBodiesAt = 0;
    int32_t iWorstExcess = 0;
    int32_t iWorstExcessAt = 0;
    int32_t iWorstExcessInPlay = 0;
    std::vector<int32_t> leaving;
    int32_t iBeyondAt = -1;
    LabHeldBeyond beyond;
    LabJoinWatch joinWatch;

    // Why the shipped personalities could not be read ("" when they were).
    std::string sPersonalityProblem;

    AIEightScenario() : LabAIWorld(kPlayers, 37, 2) {
        // The players run the three personalities the game ships.
        Lab_bShippedPersonalities(tempers, sPersonalityProblem);
        vSetUpPlayers();
        world.vSetBounds(D3DVECTOR(-120000, -4000, -120000), D3DVECTOR(120000, 4000, 120000));
        for (int p = 0; p < kPlayers; ++p) {
            const D3DVECTOR home = AIBattle_rRingHome(p, kPlayers, kRing);
            // The gather points where a builder at home would have put them
            // (this world has no builder to compute them around).
            cssPlayer& owner = world.players[p];
            owner.prAIState = std::make_unique<stcAIState>();
            for (int g : {3, 5, 6}) owner.prAIState->rMainForceLocation[g] = home;
            for (int k = 0; k < kUnits; ++k) {
                const bool capital = k < kDestroyers;
                const D3DVECTOR at = AIBattle_rFleetSlot(home, k, capital, kSpacing);
                pShip(p, capital, at, at - home);
            }
        }
    }

    void vObserve(int ticks) override {
        joinWatch.vObserve(ticks);
        vTakeBodyCensus(leaving, m_Heads, m_Census);
        if (m_Census.iInPlay > iMostBodies) iMostBodies = m_Census.iInPlay, iMostBodiesAt = ticks;
        const int32_t excess = m_Census.iInPlay - m_Census.iAllowed();
        if (excess > iWorstExcess || iWorstExcessAt == 0)
            iWorstExcess = excess, iWorstExcessAt = ticks, iWorstExcessInPlay = m_Census.iInPlay;
        leaving.swap(m_Census.leaving);
        if (iBeyondAt < 0) {
            const LabHeldBeyond now = Lab_HeldBeyondBound(m_Census, kPlayers * kUnits);
            if (now.iKind != LabHeldBeyond::NONE) iBeyondAt = ticks, beyond = now;
        }
        if (ticks == kFirstPass) iFirstPassPoints = iNavPointsMade;
        for (int p = 0; p < kPlayers; ++p) {
            int32_t attackRole = 0;
            for (const cssBodyTransform* b : world.players.Bodies(p)) {
                if (!b || b->bDestroyed || !b->pComputer || !b->pComputer->pAIOrder) continue;
                // Units, not the groups they band into.
                if (b->pComputer->pAIOrder->iTypeBuilt == kRoleAttack && b->iTransformType != TRANSFORMTYPE_FORMATION)
                    ++attackRole;
                if (iSentAt[p] < 0 && b->prFindMission(MISSION_REACHNAVPOINT)) iSentAt[p] = ticks;
            }
            iAdopted[p] = std::max(iAdopted[p], attackRole);
        }
    }
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (!sPersonalityProblem.empty()) return "the shipped personalities were not read: " + sPersonalityProblem;
        if (ticks < 1) return {};
        for (int p = 0; p < kPlayers; ++p) {
            if (iAdopted[p] != kUnits)
                return LabFormat("player %.0f adopted %.0f units into its main force, not %.0f", p, iAdopted[p], kUnits);
            if (iSentAt[p] != 1)
                return LabFormat("player %.0f first sent its main force after tick %.0f, not the first", p, iSentAt[p]);
        }
        // In the first pass each player sends its capital ships once, from
        // home: one point each.
        const int32_t firstPass = ticks <= kFirstPass ? iNavPointsMade : iFirstPassPoints;
        if (firstPass != kPlayers * kDestroyers)
            return LabFormat("the world made %.0f navigation points in the main force's first pass, not %.0f",
                             firstPass, kPlayers * kDestroyers);
        // However long the run, every body in play is held by a living ship
        // or group, or leaves on its next update.
        if (iWorstExcess > 0) {
            char text[240];
            std::snprintf(text, sizeof text,
                          "after tick %d, %d of the %d bodies in play were held by no ship or group and not leaving",
                          static_cast<int>(iWorstExcessAt), static_cast<int>(iWorstExcess),
                          static_cast<int>(iWorstExcessInPlay));
            return text;
        }
        // And the bodies held, which change as the players play, stay
        // within what their units can hold.
        if (iBeyondAt >= 0) return Lab_sHeldBeyond(beyond, iBeyondAt);
        // Every group sent into another group gets there.
        return joinWatch.Check(kMostJoinTicks);
    }

    // Above and behind player 0's home, looking down on its fleet (the
    // ring is far too wide for ships to show in one picture).
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(0.0f, kShotHeight, kRing - kShotBack);
        frame->angles = D3DVECTOR(kShotPitch, 0.0f, 0.0f);
        return true;
    }

    bool bSave(cssStream& s) const override {
        if (!bSaveAIWorld(s)) return false;
        for (int p = 0; p < kPlayers; ++p) s << " player: " << iAdopted[p] << " " << iSentAt[p] << "\n";
        s << " iFirstPassPoints: " << iFirstPassPoints << " iMostBodies: " << iMostBodies
          << " iMostBodiesAt: " << iMostBodiesAt << " iWorstExcess: " << iWorstExcess
          << " iWorstExcessAt: " << iWorstExcessAt << " iWorstExcessInPlay: " << iWorstExcessInPlay << "\n";
        s << " iBeyondAt: " << iBeyondAt << " beyond: " << beyond.iKind << " " << beyond.iOwner << " "
          << beyond.iCount << " " << beyond.iBound << "\n";
        vSaveCounts(s, " leaving:", leaving);
        joinWatch.vSave(s);
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!bLoadAIWorld(s)) return false;
        // The whole record is read before any of it is taken.
        int32_t adopted[kPlayers] = {}, sentAt[kPlayers] = {};
        for (int p = 0; p < kPlayers; ++p) s >> adopted[p] >> sentAt[p];
        int32_t firstPass = 0, most = 0, mostAt = 0, worst = 0, worstAt = 0, worstInPlay = 0;
        s >> firstPass >> most >> mostAt >> worst >> worstAt >> worstInPlay;
        int32_t beyondAt = -1;
        LabHeldBeyond beyondRead;
        LabJoinWatch joins;
        s >> beyondAt >> beyondRead.iKind >> beyondRead.iOwner >> beyondRead.iCount >> beyondRead.iBound;
        std::vector<int32_t> leavingRead;
        if (s.bFailed() || beyondRead.iKind < LabHeldBeyond::NONE || beyondRead.iKind > LabHeldBeyond::POINTS ||
            !bLoadCounts(s, leavingRead) || !std::is_sorted(leavingRead.begin(), leavingRead.end()) ||
            !joins.bLoad(s)) {
            s.vNoteFailure("what the eight players' world saw");
            return false;
        }
        std::copy(adopted, adopted + kPlayers, iAdopted);
        std::copy(sentAt, sentAt + kPlayers, iSentAt);
        iFirstPassPoints = firstPass, iMostBodies = most, iMostBodiesAt = mostAt;
        iWorstExcess = worst, iWorstExcessAt = worstAt, iWorstExcessInPlay = worstInPlay;
        iBeyondAt = beyondAt, beyond = beyondRead;
        leaving.swap(leavingRead);
        joinWatch = joins;
        Lab_vQueueUnheldDestroyed();
        return true;
    }

private:
    LabBodyCensus m_Census;
    std::vector<const cssWorldTransform*> m_Heads;

    static void vSaveCounts(cssStream& s, const char* label, const std::vector<int32_t>& values) {
        s << label << " " << static_cast<int32_t>(values.size());
        for (int32_t v : values) s << " " << v;
        s << "\n";
    }
    // A count beyond the bound fails the load before anything is read for it.
    static bool bLoadCounts(cssStream& s, std::vector<int32_t>& values) {
        int32_t count = -1;
        s >> count;
        if (s.bFailed() || count < 0 || count > kMaxListed) return false;
        values.resize(static_cast<size_t>(count));
        for (int32_t& v : values) s >> v;
        return !s.bFailed();
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeAIEight() { return std::make_unique<AIEightScenario>(); }

namespace {
// The group a living group is on its way into (null when none).
const cssFormation* pJoiningInto(const cssFormation& group) {
    for (const cssMission& m : group.Missions()) {
        if (m.iType != MISSION_JOINFORMATION) continue;
        for (const cssOrder& o : m.orders)
            if (const auto* join = dynamic_cast<const cssOrderJoinFormation*>(&o))
                if (const cssFormation* into = join->prJoinForm.pGet(); into && !into->bDestroyed) return into;
    }
    return nullptr;
}
}  // namespace

void LabJoinWatch::vObserve(int32_t ticks) {
    std::vector<Join> now;
    for (const cssFormation* f : cssFormation::AllFormations())
        if (f && !f->bDestroyed && pJoiningInto(*f)) now.push_back({f->iBodyTransformId, ticks});
    std::sort(now.begin(), now.end(), [](const Join& a, const Join& b) { return a.iGroup < b.iGroup; });
    // A join seen before keeps the tick it was first seen.
    auto before = joins.begin();
    for (Join& j : now) {
        while (before != joins.end() && before->iGroup < j.iGroup) ++before;
        if (before != joins.end() && before->iGroup == j.iGroup) j.iSince = before->iSince;
        if (ticks - j.iSince > iLongest) iLongest = ticks - j.iSince, iLongestGroup = j.iGroup, iLongestAt = ticks;
    }
    joins.swap(now);
    // QEL_LAB_JOINS=N prints the joins under way every N ticks (stderr).
    static const int every = [] {
        const char* v = std::getenv("QEL_LAB_JOINS");
        return v ? std::atoi(v) : 0;
    }();
    if (every > 0 && ticks % every == 0) {
        std::fprintf(stderr, "joins after tick %d: %d under way, the oldest for %d ticks; longest so far %d\n",
                     static_cast<int>(ticks), static_cast<int>(iPending()), static_cast<int>(iOldestWait(ticks)),
                     static_cast<int>(iLongest));
        vPrintOldest(ticks);
    }
}

// Where the oldest join under way stands: the two groups, whether the
// joining one has bound and how long it has homed, how far apart they are,
// and what the group joined waits on itself.
void LabJoinWatch::vPrintOldest(int32_t ticks) const {
    const Join* oldest = nullptr;
    for (const Join& j : joins)
        if (!oldest || j.iSince < oldest->iSince) oldest = &j;
    if (!oldest) return;
    for (const cssFormation* f : cssFormation::AllFormations()) {
        if (!f || f->bDestroyed || f->iBodyTransformId != oldest->iGroup) continue;
        const cssFormation* into = pJoiningInto(*f);
        if (!into) return;
        const auto* join = dynamic_cast<const cssCommandJoinFormation*>(f->prFindCommand(COMMAND_JOINFORMATION));
        const cssFormation* next = pJoiningInto(*into);
        char nextText[48] = "";
        if (next) std::snprintf(nextText, sizeof nextText, ", itself joining group %d", static_cast<int>(next->iBodyTransformId));
        std::fprintf(stderr,
                     "  the oldest: group %d (%d members, %d joining it) into group %d (%d members, %d joining it%s) "
                     "for %d ticks, %s, homing %d ticks, %.0f apart\n",
                     static_cast<int>(f->iBodyTransformId), f->iMemberCount(), static_cast<int>(f->iJoiningCount),
                     static_cast<int>(into->iBodyTransformId), into->iMemberCount(),
                     static_cast<int>(into->iJoiningCount), nextText, static_cast<int>(ticks - oldest->iSince),
                     join && join->bReachingDone ? "bound" : "not bound", join ? static_cast<int>(join->iHomingTicks) : -1,
                     static_cast<double>(Magnitude(into->TranslationVector - f->TranslationVector)));
        return;
    }
}

int32_t LabJoinWatch::iOldestWait(int32_t ticks) const {
    int32_t oldest = 0;
    for (const Join& j : joins) oldest = std::max(oldest, ticks - j.iSince);
    return oldest;
}

std::string LabJoinWatch::Check(int32_t bound) const {
    if (iLongest <= bound) return {};
    char text[200];
    std::snprintf(text, sizeof text, "after tick %d, group %d had been on its way into another group for %d ticks, more than %d",
                  static_cast<int>(iLongestAt), static_cast<int>(iLongestGroup), static_cast<int>(iLongest),
                  static_cast<int>(bound));
    return text;
}

void LabJoinWatch::vSave(cssStream& s) const {
    s << " joins: " << static_cast<int32_t>(joins.size());
    for (const Join& j : joins) s << " " << j.iGroup << " " << j.iSince;
    s << " iLongest: " << iLongest << " " << iLongestGroup << " " << iLongestAt << "\n";
}

bool LabJoinWatch::bLoad(cssStream& s) {
    // The whole record is read before any of it is taken; a count past the
    // groups a world can hold fails it.
    constexpr int32_t kMostJoins = 1 << 16;
    int32_t count = -1;
    s >> count;
    if (s.bFailed() || count < 0 || count > kMostJoins) return false;
    std::vector<Join> read(static_cast<size_t>(count));
    for (Join& j : read) s >> j.iGroup >> j.iSince;
    int32_t longest = 0, group = -1, at = 0;
    s >> longest >> group >> at;
    if (s.bFailed() || longest < 0) return false;
    if (!std::is_sorted(read.begin(), read.end(), [](const Join& a, const Join& b) { return a.iGroup < b.iGroup; }))
        return false;
    joins.swap(read);
    iLongest = longest, iLongestGroup = group, iLongestAt = at;
    return true;
}

LabHeldBeyond Lab_HeldBeyondBound(const LabBodyCensus& census, int32_t shipsAtStart) {
    LabHeldBeyond b;
    if (census.iShips > shipsAtStart) {
        b.iKind = LabHeldBeyond::SHIPS, b.iCount = census.iShips, b.iBound = shipsAtStart;
        return b;
    }
    for (int p = 0; p < LabBodyCensus::kOwners; ++p)
        if (census.groupsOf[p] > census.shipsOf[p]) {
            b.iKind = LabHeldBeyond::GROUPS, b.iOwner = p, b.iCount = census.groupsOf[p], b.iBound = census.shipsOf[p];
            return b;
        }
    if (census.iMostPointsOneBody > kLabPointsOneBody)
        b.iKind = LabHeldBeyond::POINTS, b.iCount = census.iMostPointsOneBody, b.iBound = kLabPointsOneBody;
    return b;
}

std::string Lab_sHeldBeyond(const LabHeldBeyond& beyond, int32_t tick) {
    const int t = static_cast<int>(tick), count = static_cast<int>(beyond.iCount), bound = static_cast<int>(beyond.iBound);
    char text[200];
    switch (beyond.iKind) {
        case LabHeldBeyond::SHIPS:
            std::snprintf(text, sizeof text, "after tick %d, %d ships were in play, more than the %d the world began with",
                          t, count, bound);
            return text;
        case LabHeldBeyond::GROUPS:
            std::snprintf(text, sizeof text, "after tick %d, player %d held %d groups, more than its %d ships", t,
                          static_cast<int>(beyond.iOwner), count, bound);
            return text;
        case LabHeldBeyond::POINTS:
            std::snprintf(text, sizeof text,
                          "after tick %d, a ship or group headed for %d navigation points at once, more than %d", t,
                          count, bound);
            return text;
        default:
            return {};
    }
}
std::unique_ptr<LabScenario> LabMakeAIFleets() { return std::make_unique<SkirmishScenario>(); }
std::unique_ptr<LabScenario> LabMakeAISkirmishFull() { return std::make_unique<FullSkirmishScenario>(false, false); }
std::unique_ptr<LabScenario> LabMakeAIExpansion() { return std::make_unique<FullSkirmishScenario>(true, false); }
std::unique_ptr<LabScenario> LabMakeAISkirmish() { return std::make_unique<FullSkirmishScenario>(false, true); }

void Lab_vAIPersonality(AIPersonality& p, bool aggressive) {
    vLabPersonality(p, aggressive ? LabTemper::AGGRESSIVE : LabTemper::DEFENSIVE);
}
void Lab_vSaveComputerPlayer(cssStream& s, const cssPlayer& p) { vSaveComputerPlayer(s, p); }
bool Lab_bLoadComputerPlayer(cssStream& s, cssPlayer& p) { return bLoadComputerPlayer(s, p); }
namespace {

// The fiercest fight among the first `players` players: the ship with the
// most ships of other teams within a weapon's reach of its hull (the first
// such in player and list order), those ships, and the middle of them all.
struct LabFight {
    const cssBodyTransform* hub = nullptr;
    std::vector<const cssBodyTransform*> knot;
    D3DVECTOR middle{0.0f, 0.0f, 0.0f};
};

bool bLabFindFight(const WorldHarness& world, int players, LabFight& fight) {
    constexpr float kFightReach = 1500.0f;
    auto ship = [](const cssBodyTransform* b) { return bLivingBody(b) && b->iTransformType == TRANSFORMTYPE_SHIP; };
    // Weapons reach from a hull: a fighter at a station's side is in reach
    // of it however far its middle lies.
    auto fHullGap = [](const cssBodyTransform* a, const cssBodyTransform* d) {
        return Magnitude(a->TranslationVector - d->TranslationVector) - a->fRadiusMax - d->fRadiusMax;
    };
    std::vector<std::vector<cssBodyTransform*>> fleets(static_cast<size_t>(players));
    for (int p = 0; p < players; ++p) fleets[static_cast<size_t>(p)] = world.players.Bodies(p);
    const cssBodyTransform* hub = nullptr;
    int most = 0;
    D3DVECTOR middle(0, 0, 0);
    for (int side = 0; side < players; ++side)
        for (const cssBodyTransform* a : fleets[static_cast<size_t>(side)]) {
            if (!ship(a)) continue;
            int n = 0;
            D3DVECTOR sum = a->TranslationVector;
            for (int other = 0; other < players; ++other) {
                if (world.players[other].iTeamId == world.players[side].iTeamId) continue;
                for (const cssBodyTransform* d : fleets[static_cast<size_t>(other)])
                    if (ship(d) && fHullGap(a, d) < kFightReach) {
                        ++n;
                        sum += d->TranslationVector;
                    }
            }
            if (n > most) {
                most = n;
                hub = a;
                middle = sum * (1.0f / static_cast<float>(n + 1));
            }
        }
    if (!hub) return false;
    fight.hub = hub;
    fight.middle = middle;
    fight.knot.assign(1, hub);
    for (int other = 0; other < players; ++other) {
        if (world.players[other].iTeamId == world.players[hub->iOwner].iTeamId) continue;
        for (const cssBodyTransform* d : fleets[static_cast<size_t>(other)])
            if (ship(d) && fHullGap(hub, d) < kFightReach) fight.knot.push_back(d);
    }
    return true;
}

}  // namespace

bool Lab_bFrameFight(const WorldHarness& world, int players, float pitch, LabShotFrame* frame) {
    constexpr float kFightShotDistance = 700.0f, kFightShotHeight = 280.0f;
    LabFight fight;
    if (!bLabFindFight(world, players, fight)) return false;
    const cssBodyTransform* hub = fight.hub;
    const D3DVECTOR middle = fight.middle;
    // A station or a carrier in the fight (a body far larger than the
    // smallest one in it): the eye stands beyond the smaller ships, on their
    // side, looking past them at the large body, so it shows the ships and
    // the body they fight at (an eye at the middle would stand inside it).
    const std::vector<const cssBodyTransform*>& knot = fight.knot;
    float smallest = hub->fRadiusMax;
    const cssBodyTransform* large = nullptr;
    for (const cssBodyTransform* b : knot) smallest = std::min(smallest, b->fRadiusMax);
    for (const cssBodyTransform* b : knot)
        if (b->fRadiusMax > 4.0f * smallest && (!large || b->fRadiusMax > large->fRadiusMax)) large = b;
    if (!large) {
        frame->eye = middle + D3DVECTOR(0.0f, kFightShotHeight, -kFightShotDistance);
        frame->angles = D3DVECTOR(pitch, 0.0f, 0.0f);
        return true;
    }
    D3DVECTOR ships(0, 0, 0);
    int count = 0;
    for (const cssBodyTransform* b : knot)
        if (b->fRadiusMax <= 4.0f * smallest) ships += b->TranslationVector, ++count;
    ships = ships * (1.0f / static_cast<float>(count));
    D3DVECTOR away(ships.x - large->TranslationVector.x, 0.0f, ships.z - large->TranslationVector.z);
    const float apart = Magnitude(away);
    away = apart > 1.0f ? away * (1.0f / apart) : D3DVECTOR(0.0f, 0.0f, -1.0f);
    const float standoff = kFightShotDistance + 1.5f * large->fRadiusMax;
    frame->eye = ships + away * standoff + D3DVECTOR(0.0f, standoff * (kFightShotHeight / kFightShotDistance), 0.0f);
    frame->target = (ships + large->TranslationVector) * 0.5f;
    frame->bLookAt = true;
    return true;
}

bool Lab_bFrameFightAndHomes(const WorldHarness& world, int players,
                             const std::vector<const cssBodyTransform*>& homes, LabShotFrame* frame) {
    LabFight fight;
    if (!bLabFindFight(world, players, fight)) return false;
    // The fight's ships: the knot without its stations and carriers (a body
    // far larger than its smallest one), and their middle.
    float smallest = fight.hub->fRadiusMax;
    for (const cssBodyTransform* b : fight.knot) smallest = std::min(smallest, b->fRadiusMax);
    // What the picture holds: each body whole, or of a large one in the
    // fight (a station the ships fight at) and of the home nearest the
    // fight, its middle: the rest of it may run out of the picture.
    struct Held {
        D3DVECTOR at;
        float radius;
        bool whole;
    };
    std::vector<Held> held;
    D3DVECTOR ships(0.0f, 0.0f, 0.0f);
    int shipCount = 0;
    for (const cssBodyTransform* b : fight.knot) {
        const bool large = b->fRadiusMax > 4.0f * smallest;
        held.push_back({b->TranslationVector, b->fRadiusMax, !large});
        if (!large) ships += b->TranslationVector, ++shipCount;
    }
    ships = ships * (1.0f / static_cast<float>(shipCount));
    // Each owner's standing homes and their middle; the far home is the
    // owner's whose middle lies farthest from the fight, the near body the
    // other owners' body nearest it.
    struct Home {
        int32_t owner;
        D3DVECTOR sum;
        int count;
    };
    std::vector<Home> owners;
    for (const cssBodyTransform* h : homes) {
        if (!bLivingBody(h)) continue;
        auto same = std::find_if(owners.begin(), owners.end(), [&](const Home& o) { return o.owner == h->iOwner; });
        if (same == owners.end())
            owners.push_back({h->iOwner, h->TranslationVector, 1});
        else
            same->sum += h->TranslationVector, ++same->count;
    }
    if (owners.empty()) return false;
    auto middleOf = [](const Home& o) { return o.sum * (1.0f / static_cast<float>(o.count)); };
    auto fLevelApart = [&](const D3DVECTOR& at) {
        return Magnitude(D3DVECTOR(at.x - ships.x, 0.0f, at.z - ships.z));
    };
    const Home* far = &owners[0];
    for (const Home& o : owners)
        if (fLevelApart(middleOf(o)) > fLevelApart(middleOf(*far))) far = &o;
    const cssBodyTransform* near = nullptr;
    for (const cssBodyTransform* h : homes) {
        if (!bLivingBody(h)) continue;
        if (h->iOwner == far->owner) {
            held.push_back({h->TranslationVector, h->fRadiusMax, true});
        } else if (!near || fLevelApart(h->TranslationVector) < fLevelApart(near->TranslationVector)) {
            near = h;
        }
    }
    if (near && std::find(fight.knot.begin(), fight.knot.end(), near) == fight.knot.end())
        held.push_back({near->TranslationVector, near->fRadiusMax, false});
    // The eye stands in the fight: a short way behind its ships on the side
    // away from the far home, a little above them, looking through the
    // fight at the far home. The fighters show large, the home they fight
    // at looms in front, and the far home stands small beyond them.
    const D3DVECTOR farMiddle = middleOf(*far);
    D3DVECTOR ahead(farMiddle.x - ships.x, 0.0f, farMiddle.z - ships.z);
    if (fNormalize(ahead) < 1.0f) ahead = D3DVECTOR(0.0f, 0.0f, 1.0f);
    const D3DVECTOR up(0.0f, 1.0f, 0.0f);
    D3DVECTOR right, lift;
    rCrossProduct(right, up, ahead);
    fNormalize(right);
    rCrossProduct(lift, ahead, right);
    // Nearest first: the eye steps back until every held body lies ahead of
    // it and their box of angles about the look (each body widened by the
    // angle its radius takes) fits the picture, then looks at the middle of
    // that box.
    const float tanHeight = frame->fTanHalfHeight > 0.0f ? frame->fTanHalfHeight : 0.4f;
    const float tanWidth = frame->fTanHalfWidth > 0.0f ? frame->fTanHalfWidth : 0.5f;
    constexpr float kFirstBack = 1000.0f, kRise = 0.3f, kStep = 1.05f, kMargin = 0.9f;
    constexpr int kTries = 120;
    float back = kFirstBack;
    for (int tries = 0; tries < kTries; ++tries, back *= kStep) {
        const D3DVECTOR eye = ships - ahead * back + up * (kRise * back);
        float yawLow = 10.0f, yawHigh = -10.0f, pitchLow = 10.0f, pitchHigh = -10.0f;
        bool behind = false;
        for (const Held& h : held) {
            const D3DVECTOR v = h.at - eye;
            const float z = fDotProduct(v, ahead), x = fDotProduct(v, right), y = fDotProduct(v, lift);
            behind = behind || z <= h.radius;
            const float distance = std::max(Magnitude(v), 1.0f);
            const float angle = std::asin(std::min(1.0f, h.radius / distance));
            const float spread = h.whole ? angle : 0.0f;
            const float yaw = std::atan2(x, z), pitch = std::atan2(y, std::sqrt(x * x + z * z));
            yawLow = std::min(yawLow, yaw - spread), yawHigh = std::max(yawHigh, yaw + spread);
            pitchLow = std::min(pitchLow, pitch - spread), pitchHigh = std::max(pitchHigh, pitch + spread);
        }
        const bool fits = !behind && std::tan(0.5f * (yawHigh - yawLow)) <= kMargin * tanWidth &&
                          std::tan(0.5f * (pitchHigh - pitchLow)) <= kMargin * tanHeight;
        if (!fits) continue;
        const float yaw = 0.5f * (yawLow + yawHigh), pitch = 0.5f * (pitchLow + pitchHigh);
        const D3DVECTOR look = ahead * (std::cos(yaw) * std::cos(pitch)) + right * (std::sin(yaw) * std::cos(pitch)) +
                               lift * std::sin(pitch);
        frame->eye = eye;
        frame->target = eye + look * back;
        frame->bLookAt = true;
        return true;
    }
    return false;
}

void Lab_vAITempers(AIPersonality (&tempers)[3]) {
    vLabPersonality(tempers[0], LabTemper::AGGRESSIVE);
    vLabPersonality(tempers[1], LabTemper::DEFENSIVE);
    vLabPersonality(tempers[2], LabTemper::EXPANSIONIST);
}

bool Lab_bShippedPersonalities(AIPersonality (&tempers)[3], std::string& problem) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "qel-lab-personalities-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
        problem = "no scratch folder for the personality files";
        return false;
    }
    const std::filesystem::path folder(pattern);
    bool read = GenPersonalities(folder.string());
    if (!read) problem = "the personality files cannot be written";
    for (int type = 0; read && type < kPersonalityTypes; ++type) {
        AIPersonality& p = tempers[type];
        p = AIPersonality();
        p.bLoad(type, folder.string());
        if (!p.asProblems.empty()) {
            problem = p.asProblems.front();
            read = false;
        }
    }
    vClearDataWarnings();
    std::filesystem::remove_all(folder, ec);
    return read;
}
