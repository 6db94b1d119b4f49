// ai-battle: eight computer players in four teams, 250 ships each, with the
// three sample personalities (aggressive, defensive, expansionist) in turn.
// Each planning adopts its idle fighters and destroyers into its main
// force; fighters that attack found attack groups of the personality's
// size; patrols wander about home within the player's patrol range; the
// cargo ships harvest up to the player's quota and the rest retire; each
// carrier, far out, calls its wing in before it jumps and jumps once
// nothing is left to dock; the home guard stands on doctrines 0 to 5 and
// reacts as each says when the enemy comes. The observer counts each of
// these, the formations made in every 100 ticks and the ships lost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/playersearches.h"
#include "game/players/aitick.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/transformai_names.h"
#include "tools/qel-lab/lab/aiworld.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr int kBattlePlayers = 8;
constexpr int kBattleWindow = 100;
// Formations made in any 100 ticks at most: groups are founded and merged
// as the fleets meet, never without end.
constexpr int kBattleMostFormationsPerWindow = 600;
// By this tick every player's groups, patrols, cargo ships and carrier are at work.
constexpr int kBattleSettled = 40;
// By this tick every carrier's wing is aboard and the carrier has jumped.
constexpr int kBattleCarriersAboard = 100;
// A patrol that wanders goes farther from its centre than the rally radius.
constexpr int32_t kBattleRallyRadius = 5000;
constexpr float kShotHeight = 700.0f, kShotBack = 1300.0f, kShotPitch = 0.5f;

// What a home guard ship of each doctrine was seen doing: bits.
enum : int32_t {
    BATTLE_DOCTRINE_ENGAGED = 1,   // its doctrine request set (a hostile in reach)
    BATTLE_DOCTRINE_ATTACKED = 2,  // an attack (or kamikaze) its reaction gave
    BATTLE_DOCTRINE_OTHER = 4,     // another mission its reaction gave
};
// What each player's carrier was seen doing: bits.
enum : int32_t {
    BATTLE_CARRIER_CALLED = 1,  // bodies called in to dock (iToDock above 0)
    BATTLE_CARRIER_JUMP = 2,    // its jump queued with nothing left to dock
    BATTLE_CARRIER_EARLY = 4,   // a jump queued while bodies were still to dock
};

class AIBattleScenario : public LabAIWorld {
public:
    AIBattleLayout layout;
    AIBattleTypes battle{types};
    // What the run saw.
    int32_t iFormationsAtWindow = 0, iMostFormationsPerWindow = 0;
    int32_t iMostAttackGroups = 0, iLargestAttackGroup = 0, iAttackGroupsTooLarge = 0;
    int32_t iPatrolTicksOut = 0, iPatrolStrays = 0, iPatrolFarthest = 0;
    // The largest attack group (members and joiners) of each personality.
    int32_t aiLargestGroupOf[3] = {};
    int32_t aiMostHarvesting[kBattlePlayers] = {}, aiMostRetiring[kBattlePlayers] = {};
    int32_t aiOverQuota[kBattlePlayers] = {};
    int32_t aiCarrier[kBattlePlayers] = {};
    int32_t aiDoctrine[6] = {};
    int32_t iFewestShips = 0;
    // Why the shipped personalities could not be read ("" when they were).
    std::string sPersonalityProblem;
    // When the report's last window closed, by the wall clock and by the
    // processor time of this process (the report gives each window's mean
    // times of a tick; nothing of the world reads them).
    std::chrono::steady_clock::time_point windowStart = std::chrono::steady_clock::now();
    std::clock_t windowStartCpu = std::clock();

    AIBattleScenario() : LabAIWorld(kBattlePlayers, 71, 2) {
        vCreateFormationDefinitions();
        cssFormation::iFormationCounter = 0;
        Lab_bShippedPersonalities(tempers, sPersonalityProblem);
        // The carriers jump through portals.
        extraModels = battle.Models();
        extraModels.push_back(&SharedEffectModels().portal);
        extraUnitTypes = battle.UnitTypes();
        world.vSetBounds(D3DVECTOR(-80000, -5000, -80000), D3DVECTOR(80000, 5000, 80000));
        AIBattle_vBuild(world, types, battle, layout, tempers);
        iFewestShips = iShips();
    }

    int32_t iShips() const {
        int32_t n = 0;
        for (const cssShip* s : cssShip::AllShips())
            if (s && !s->bDestroyed) ++n;
        return n;
    }

    // The first mission a reaction gave (origin 1); null when none.
    static const cssMission* pReaction(const cssBodyTransform* b) {
        for (int i = 0; i < b->iMissionCount(); ++i)
            if (const cssMission* m = b->pGetMission(i); m->iMissionSource == 1) return m;
        return nullptr;
    }

    void vObserve(int ticks) override {
        if (ticks % kBattleWindow == 0) {
            iMostFormationsPerWindow =
                std::max(iMostFormationsPerWindow, cssFormation::iFormationCounter - iFormationsAtWindow);
            if (std::getenv("QEL_LAB_BATTLE_REPORT")) {
                const auto now = std::chrono::steady_clock::now();
                const std::clock_t cpu = std::clock();
                const double ms = std::chrono::duration<double, std::milli>(now - windowStart).count() / kBattleWindow;
                const double cpuMs = 1000.0 * static_cast<double>(cpu - windowStartCpu) / CLOCKS_PER_SEC / kBattleWindow;
                windowStart = now;
                windowStartCpu = cpu;
                std::printf("tick %d formations %d ships %d ms/tick %.1f (processor %.1f)\n", ticks,
                            cssFormation::iFormationCounter - iFormationsAtWindow, iShips(), ms, cpuMs);
                std::fflush(stdout);
            }
            iFormationsAtWindow = cssFormation::iFormationCounter;
        }
        iFewestShips = std::min(iFewestShips, iShips());
        // The ships on their way into each group (not yet its members).
        std::unordered_map<const cssBodyTransform*, int> joining;
        for (cssShip* s : cssShip::AllShips()) {
            if (!s || s->bDestroyed || !s->prFindMission(MISSION_JOINFORMATION)) continue;
            const auto* to = dynamic_cast<const cssFormation*>(s->prGetParent(0));
            if (to && to->iGetMemberIndex(s) < 0) ++joining[to];
        }
        int32_t groups = 0;
        for (cssFormation* f : cssFormation::AllFormations()) {
            if (!f || f->bDestroyed || f->iOwner < 0 || !f->pComputer || !f->pComputer->pAIOrder) continue;
            const stcAIOrder& o = *f->pComputer->pAIOrder;
            if (o.iTypeBuilt != kRoleAttack || o.iAction != kAIMainForce) continue;
            ++groups;
            const AIPersonality* temper = world.players[f->iOwner].prPersonality;
            // Its members and the ships on their way in.
            const auto in = joining.find(f);
            int members = in == joining.end() ? 0 : in->second;
            for (int i = 0; f->pGetMemberAt(i); ++i) ++members;
            iLargestAttackGroup = std::max(iLargestAttackGroup, static_cast<int32_t>(members));
            int32_t& largestOf = aiLargestGroupOf[f->iOwner % 3];
            largestOf = std::max(largestOf, static_cast<int32_t>(members));
            if (temper && members > temper->iMainForceMax) ++iAttackGroupsTooLarge;
        }
        iMostAttackGroups = std::max(iMostAttackGroups, groups);
        for (int p = 0; p < kBattlePlayers; ++p) {
            int32_t harvesting = 0, retiring = 0;
            const float range = Players_Searches().fPatrolRange(p);
            for (const cssBodyTransform* b : world.players.Bodies(p)) {
                if (!bLivingBody(b) || !b->pComputer) continue;
                const stcAIOrder* o = b->pComputer->pAIOrder.get();
                if (AIBattle_bIsCargo(b, battle)) {
                    harvesting += b->prFindMission(MISSION_HARVEST) != nullptr;
                    retiring += b->prFindMission(MISSION_RETIRE) != nullptr;
                } else if (AIBattle_bIsCarrier(b, battle) && o) {
                    if (o->iToDock > 0) aiCarrier[p] |= BATTLE_CARRIER_CALLED;
                    if (b->prFindMission(MISSION_JUMP)) {
                        if (!(aiCarrier[p] & BATTLE_CARRIER_JUMP) && std::getenv("QEL_LAB_BATTLE_REPORT"))
                            std::printf("tick %d: player %d's carrier jumps\n", ticks, p);
                        aiCarrier[p] |= o->iToDock == 0 ? BATTLE_CARRIER_JUMP : BATTLE_CARRIER_EARLY;
                    }
                } else if (o && o->iTypeBuilt == kRolePatrol && o->iAction == kAIPatrol) {
                    // A patrol ship, or the patrol group the patrols band into.
                    const cssCommand* reach = b->prFindCommand(COMMAND_REACH_NAVPOINT);
                    const cssWorldTransform* to = reach ? pCommandTarget(*reach) : nullptr;
                    if (!to || range <= 0.0f) continue;
                    ++iPatrolTicksOut;
                    const D3DVECTOR d = to->TranslationVector - o->rOrigin;
                    const float out = std::max({d.x, -d.x, d.z, -d.z});
                    if (out > range + 1.0f) ++iPatrolStrays;
                    iPatrolFarthest = std::max(iPatrolFarthest, static_cast<int32_t>(out));
                } else if (o && o->iTypeBuilt == kAIBattleStandingRole && b->iTransformType == TRANSFORMTYPE_SHIP) {
                    const int d = b->pComputer->iDoctrine;
                    if (d < 0 || d > 5) continue;
                    if (b->pComputer->bDoctrineRequest) aiDoctrine[d] |= BATTLE_DOCTRINE_ENGAGED;
                    const cssMission* reaction = pReaction(b);
                    if (!reaction) continue;
                    const int kind = reaction->iType;
                    aiDoctrine[d] |= kind == MISSION_ATTACK || kind == MISSION_KAMIKAZE ? BATTLE_DOCTRINE_ATTACKED
                                                                                        : BATTLE_DOCTRINE_OTHER;
                }
            }
            aiMostHarvesting[p] = std::max(aiMostHarvesting[p], harvesting);
            aiMostRetiring[p] = std::max(aiMostRetiring[p], retiring);
            // The quota as the ships left it this tick (each retiring ship
            // gives its place back).
            if (const int* counters = Players_Computer().piShipCounters(p);
                counters && harvesting > std::max(counters[kCounterCargoQuota], 0))
                ++aiOverQuota[p];
        }
    }

    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (!sPersonalityProblem.empty()) return "the shipped personalities were not read: " + sPersonalityProblem;
        if (ticks < 1) return {};
        // The windows closed so far and the one still open.
        const int32_t formations =
            std::max(iMostFormationsPerWindow, cssFormation::iFormationCounter - iFormationsAtWindow);
        if (formations > kBattleMostFormationsPerWindow)
            return LabFormat("%.0f formations were made in 100 ticks, more than %.0f", formations,
                             kBattleMostFormationsPerWindow);
        if (iAttackGroupsTooLarge > 0)
            return LabFormat("an attack group grew to %.0f members, above its personality's largest",
                             iLargestAttackGroup);
        if (iPatrolStrays > 0)
            return LabFormat("patrols were sent %.0f times beyond their player's patrol range", iPatrolStrays);
        int called = 0, jumped = 0;
        for (int p = 0; p < kBattlePlayers; ++p) {
            if (aiOverQuota[p] > 0)
                return LabFormat("player %.0f had more cargo ships harvesting than its quota on %.0f ticks", p,
                                 aiOverQuota[p]);
            if (aiCarrier[p] & BATTLE_CARRIER_EARLY)
                return LabFormat("player %.0f's carrier jumped with bodies still to dock", p);
            called += (aiCarrier[p] & BATTLE_CARRIER_CALLED) != 0;
            jumped += (aiCarrier[p] & BATTLE_CARRIER_JUMP) != 0;
        }
        // The evasive never attack; nor do the neutral, whose hold value
        // nothing raises.
        if (aiDoctrine[5] & BATTLE_DOCTRINE_ATTACKED) return "a ship of the evasive doctrine 5 attacked";
        if (aiDoctrine[2] & BATTLE_DOCTRINE_ATTACKED) return "a ship of the neutral doctrine 2 attacked";
        if (ticks < kBattleSettled) return {};
        // By now every player has banded fighters into attack groups, sent
        // patrols out, set its cargo ships to work and its carrier going.
        if (iLargestAttackGroup < 2) return "no attack group of two or more fighters formed";
        if (iMostAttackGroups < kBattlePlayers)
            return LabFormat("at most %.0f attack groups stood at once, fewer than one per player", iMostAttackGroups);
        // Each personality's fighters gathered as many as it founds a group with.
        for (int k = 0; k < 3; ++k)
            if (aiLargestGroupOf[k] < tempers[k].iMainForceMin)
                return LabFormat("personality %.0f's largest attack group held %.0f, below its least %.0f", k,
                                 aiLargestGroupOf[k], tempers[k].iMainForceMin);
        if (iPatrolTicksOut == 0) return "no patrol was sent out";
        if (iPatrolFarthest < kBattleRallyRadius)
            return LabFormat("no patrol was sent farther than %.0f from its centre", iPatrolFarthest);
        for (int p = 0; p < kBattlePlayers; ++p) {
            if (aiMostHarvesting[p] == 0) return LabFormat("no cargo ship of player %.0f harvested", p);
            if (aiMostHarvesting[p] + aiMostRetiring[p] < AIBattleLayout::kCargo)
                return LabFormat("%.0f of player %.0f's cargo ships neither harvested nor retired",
                                 AIBattleLayout::kCargo - aiMostHarvesting[p] - aiMostRetiring[p], p);
            if (!(aiCarrier[p] & BATTLE_CARRIER_CALLED)) return LabFormat("player %.0f's carrier never called its wing in", p);
            if (ticks >= kBattleCarriersAboard && !(aiCarrier[p] & BATTLE_CARRIER_JUMP))
                return LabFormat("player %.0f's carrier never jumped once its wing was aboard", p);
        }
        bool retired = false;
        for (int p = 0; p < kBattlePlayers; ++p) retired = retired || aiMostRetiring[p] > 0;
        if (!retired) return "no cargo ship beyond its player's quota retired";
        // The home guard saw the enemy: every doctrine took it up, the
        // aggressive and the always-attacking ones attacked.
        for (int d = 0; d < 6; ++d)
            if (!(aiDoctrine[d] & BATTLE_DOCTRINE_ENGAGED)) return LabFormat("doctrine %.0f never took up a hostile", d);
        for (int d : {0, 1})
            if (!(aiDoctrine[d] & BATTLE_DOCTRINE_ATTACKED)) return LabFormat("doctrine %.0f never attacked", d);
        return {};
    }

    // Behind and above player 0's ship nearest to player 2's (who meet on
    // the first battlefield), far enough back to hold the ships about it,
    // looking down at the front: the fight between them once they have met.
    bool bFrameShot(LabShotFrame* frame) const override {
        // The fiercest fight; before the fleets meet, player 0's ship
        // nearest an enemy.
        if (Lab_bFrameFight(world, kBattlePlayers, kShotPitch, frame)) return true;
        D3DVECTOR at = AIBattle_rRingHome(0, 4, layout.fFieldRing);
        float best = 1e30f;
        for (const cssBodyTransform* a : world.players.Bodies(0)) {
            if (!bLivingBody(a) || a->iTransformType != TRANSFORMTYPE_SHIP) continue;
            for (const cssBodyTransform* b : world.players.Bodies(2)) {
                if (!bLivingBody(b) || b->iTransformType != TRANSFORMTYPE_SHIP) continue;
                const float d = SquareMagnitude(a->TranslationVector - b->TranslationVector);
                if (d < best) {
                    best = d;
                    at = a->TranslationVector;
                }
            }
        }
        frame->eye = at + D3DVECTOR(0.0f, kShotHeight, -kShotBack);
        frame->angles = D3DVECTOR(kShotPitch, 0.0f, 0.0f);
        return true;
    }

    void vReport() const {
        std::printf("ai-battle: formations/100 %d, attack groups %d (largest %d; by personality %d %d %d), patrol "
                    "ticks %d strays %d farthest %d, fewest ships %d\n",
                    iMostFormationsPerWindow, iMostAttackGroups, iLargestAttackGroup, aiLargestGroupOf[0],
                    aiLargestGroupOf[1], aiLargestGroupOf[2], iPatrolTicksOut, iPatrolStrays, iPatrolFarthest,
                    iFewestShips);
        for (int p = 0; p < kBattlePlayers; ++p)
            std::printf("  player %d: harvesting %d retiring %d carrier %d\n", p, aiMostHarvesting[p],
                        aiMostRetiring[p], aiCarrier[p]);
        for (int d = 0; d < 6; ++d) std::printf("  doctrine %d: %d\n", d, aiDoctrine[d]);
    }

    bool bSave(cssStream& s) const override {
        if (!bSaveAIWorld(s)) return false;
        s << " seen: " << iFormationsAtWindow << " " << iMostFormationsPerWindow << " " << iMostAttackGroups << " "
          << iLargestAttackGroup << " " << iAttackGroupsTooLarge << " " << iPatrolTicksOut << " " << iPatrolStrays
          << " " << iPatrolFarthest << " " << iFewestShips << " " << aiLargestGroupOf[0] << " " << aiLargestGroupOf[1]
          << " " << aiLargestGroupOf[2] << "\n";
        for (int p = 0; p < kBattlePlayers; ++p)
            s << " player: " << aiMostHarvesting[p] << " " << aiMostRetiring[p] << " " << aiOverQuota[p] << " "
              << aiCarrier[p] << "\n";
        for (int32_t d : aiDoctrine) s << " " << d;
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!bLoadAIWorld(s)) return false;
        s >> iFormationsAtWindow >> iMostFormationsPerWindow >> iMostAttackGroups >> iLargestAttackGroup >>
            iAttackGroupsTooLarge >> iPatrolTicksOut >> iPatrolStrays >> iPatrolFarthest >> iFewestShips >>
            aiLargestGroupOf[0] >> aiLargestGroupOf[1] >> aiLargestGroupOf[2];
        for (int p = 0; p < kBattlePlayers; ++p)
            s >> aiMostHarvesting[p] >> aiMostRetiring[p] >> aiOverQuota[p] >> aiCarrier[p];
        for (int32_t& d : aiDoctrine) s >> d;
        if (s.bFailed()) {
            s.vNoteFailure("what the AI battle saw");
            return false;
        }
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    ~AIBattleScenario() override {
        if (std::getenv("QEL_LAB_BATTLE_REPORT")) vReport();
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeAIBattle() { return std::make_unique<AIBattleScenario>(); }
