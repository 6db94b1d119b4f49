/*
 * Runs one small battle of a destroyer against three fighters and checks that real trigger classes
 * decide it at the right tick. The constructor places the ships and switches the triggers on, with
 * either the mission's own set or the system's. On each tick the script may destroy a ship before
 * the world moves, the triggers react within the world's pass, and the observer then notes when a
 * player's game state first left 0. Check compares those notes with the script's figures, so the
 * script, the notes and the checks must count ticks alike.
 */
#include "tools/qel-lab/lab/triggerscenarios.h"

#include <cstdio>
#include <string>

#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/players/objective.h"
#include "game/players/playertable.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/scripting/unitmatch.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// The mission's figures: the countdown (in update ticks), when the script of
// each variant strikes, and how long each variant runs.
constexpr int kCountdownTicks = 600;
constexpr int kPatrolSize = 3;
// Keep these ascending, since Check takes the last entry as the tick of the patrol's end. They are
// compared with the update counter before the pass, so the strike at 70 falls in the 71st tick.
constexpr int kPatrolKills[kPatrolSize] = {40, 55, 70};
// Must stay below the countdown, or the mission would be lost on time before the destroyer is
// struck.
constexpr int kDestroyerKill = 90;

// WON and SYSTEM shoot the patrol, LOST_DESTROYER shoots the destroyer, and LOST_ON_TIME strikes
// nobody and waits for the countdown. SYSTEM has no mission: the system triggers alone must find
// the winner.
enum class Variant { WON, LOST_ON_TIME, LOST_DESTROYER, SYSTEM };

// The campaign the mission belongs to: a profile is active, so SET NEXT
// SCENARIO "-1" ends the campaign, and no mission follows.
class MissionFlow : public ScenarioFlowServices {
public:
    std::string sScenariosFolder() override { return ""; }
    std::string sCampaignsFolder() override { return ""; }
    std::string sWorkingFolder() override { return ""; }
    std::string sSettingsScenarioFolder() override { return ""; }
    bool bProfileActive() override { return true; }
};

// --- Building the mission's triggers from the real classes --------------------------------------

cssSetMissionObjectivesAction* pObjective(int id, const char* summary, const char* description) {
    auto* a = Lab_pAction<cssSetMissionObjectivesAction>(ACTION_SET_MISSION_OBJECTIVES);
    a->Objective.iId = id;
    // Text longer than the action's fixed buffers is cut and still ends in a zero.
    std::snprintf(a->Objective.acSummary, sizeof a->Objective.acSummary, "%s", summary);
    std::snprintf(a->Objective.acDescription, sizeof a->Objective.acDescription, "%s", description);
    return a;
}

// The mission: its orders, text and countdown at once; the patrol gone wins
// (objective 1 done, the campaign ends, VICTORY); the destroyer lost or the
// countdown run out loses (every open objective failed, DEFEAT).
void vBuildMission() {
    auto* text = Lab_pAction<cssDisplayTextAction>(ACTION_DISPLAY_TEXT);
    text->iDuration = 200;
    text->acText.text = "Destroy the patrol before it reports back. Keep the destroyer.";
    auto* countdown = Lab_pAction<cssSetTimerAction>(ACTION_SET_COUNTDOWN_TIMER);
    countdown->Function = TIMER_SET;
    // Both ends of the range carry the same number, because Check expects exactly 600 and would
    // fail on a spread.
    countdown->SecondsStart = countdown->SecondsEnd = kCountdownTicks;
    countdown->iShow = 1;
    countdown->iTimer = 0;
    Lab_vAddTrigger("briefing", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                {pObjective(1, "Destroy the patrol", "Three enemy fighters patrol the sector."),
                 pObjective(2, "Keep the destroyer", "The destroyer must survive."), text, countdown});

    auto* patrolGone = Lab_pCondition<cssCommandLessThanCondition>(CONDITION_COMMAND_LESSTHAN);
    patrolGone->Player = kLabComputer;
    // Fewer than 1 means none left: the kills at 40 and 55 leave two fighters, then one, and 1 is
    // not less than 1. Only the kill at 70 makes the condition true.
    patrolGone->Amount = 1;
    std::snprintf(patrolGone->Unit, sizeof patrolGone->Unit, "%s", "all");
    // The specifier is kept both as text and in parsed form, so a change of the text needs this
    // parse again.
    vParseUnitSpecifier(patrolGone->Unit, patrolGone->UnitParsed);
    auto* done = Lab_pAction<cssCompleteMissionObjectiveAction>(ACTION_COMPLETE_MISSION_OBJECTIVE);
    done->iObjective = 1;
    auto* next = Lab_pAction<cssSetNextScenarioAction>(ACTION_NEXT_SCENARIO);
    std::snprintf(next->prFile, sizeof next->prFile, "%s", "-1");
    next->iMini = 0;
    Lab_vAddTrigger("won", kLabHuman, patrolGone, {done, next, Lab_pAction<cssVictoryAction>(ACTION_VICTORY)});

    auto* lost = Lab_pCondition<cssDeathsCondition>(CONDITION_DEATHS);
    lost->Player = kLabHuman;
    // The destroyer is the human player's only ship, so a single loss can only be that one.
    lost->NumDeaths = 1;
    // Two ways to lose share one body. The first round uses the deaths condition; the null of the
    // second round is replaced by a countdown condition. Each round makes its own pair of actions,
    // so the two triggers share none.
    for (cssTriggerCondition* why : {static_cast<cssTriggerCondition*>(lost),
                                     static_cast<cssTriggerCondition*>(nullptr)}) {
        if (!why) {
            auto* late = Lab_pCondition<cssTimerCondition>(CONDITION_COUNTDOWN_TIMER);
            late->iTimer = 0;
            why = late;
        }
        auto* failed = Lab_pAction<cssFailedMissionObjectiveAction>(ACTION_FAILED_MISSION_OBJECTIVE);
        failed->iObjective = -1;
        Lab_vAddTrigger(why == lost ? "destroyer lost" : "too late", kLabHuman, why,
                    {failed, Lab_pAction<cssDefeatAction>(ACTION_DEFEAT)});
    }
}

// --- The scenario ------------------------------------------------------------------------------

class MissionScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{29};
    // Declared ahead of the world because the ships are made from these models and unit types.
    // Members go in reverse order, so the types outlive the world that uses them.
    ArmedTypes types;
    WorldHarness world{2, 29, WorldHarness::ScenarioWorld{}};
    // Must stand before flowScope, which holds its address: the scope is then destroyed first and
    // never points at a dead object.
    MissionFlow flow;
    qel::Installed<ScenarioFlowServices>::Scope flowScope{&flow};
    cssHandle<cssShip> destroyer;
    cssHandle<cssShip> patrol[kPatrolSize];
    // What the run saw: the first tick after which a player's game state was
    // set (-1: none yet), and the campaign's end handed to the lab.
    int32_t iHumanDecidedAt = -1, iComputerDecidedAt = -1, iCampaignOverAt = -1;

    explicit MissionScenario(Variant variant) : m_Variant(variant) {
        world.vSetBounds(D3DVECTOR(-4000, -2000, -4000), D3DVECTOR(4000, 2000, 4000));
        // The patrol first: the world's body 0 counts as no loss of its
        // owner's, and the destroyer's loss must count.
        for (int i = 0; i < kPatrolSize; ++i)
            patrol[i].vSet(world.pAddShip(&types.fighterModel, &types.fighter.type, kLabComputer,
                                          D3DVECTOR(1500.0f, 0.0f, -150.0f + 150.0f * static_cast<float>(i)),
                                          D3DVECTOR(0, 0, 0)));
        destroyer.vSet(world.pAddShip(&types.destroyerModel, &types.destroyer.type, kLabHuman, D3DVECTOR(-1500, 0, 0),
                                      D3DVECTOR(0, 0, 0)));
        // The system triggers run in the SYSTEM variant only. In the others they could decide the
        // battle themselves, and Check could not tell whose trigger did it.
        HarnessTriggers& triggers = world.rRunTriggers(variant == Variant::SYSTEM, kLabHuman);
        // The campaign's end leaves the world: its triggers stop.
        triggers.onWorldRequest = [this](int result, const stcRunnerWorldRequest&) {
            // Other requests are declined and change nothing. The lambda keeps this scenario's
            // address, so the object must stay where it was built.
            if (result != 4) return false;
            world.pTriggers()->bOn = false;
            // This is the counter during the pass, which is one less than the tick count vObserve
            // notes for the same pass.
            iCampaignOverAt = world.iUpdateCounter;
            return true;
        };
        if (variant != Variant::SYSTEM) vBuildMission();
    }
    ~MissionScenario() override {
        // The handles let go of their ships before the world is cleared; bLoad keeps the same
        // order.
        destroyer.vSet(nullptr);
        for (auto& p : patrol) p.vSet(nullptr);
        world.vClear();
    }

    WorldHarness& World() override { return world; }

    void vTick() override {
        // Read before the world's tick, so the victim is already struck when this pass runs its
        // triggers.
        const int now = world.iUpdateCounter;
        if (m_Variant == Variant::WON || m_Variant == Variant::SYSTEM)
            for (int i = 0; i < kPatrolSize; ++i)
                if (now == kPatrolKills[i]) vKill(patrol[i].pGet(), destroyer.pGet());
        if (m_Variant == Variant::LOST_DESTROYER && now == kDestroyerKill) vKill(destroyer.pGet(), patrol[0].pGet());
        world.vTick();
    }

    void vObserve(int ticks) override {
        // Only the first change is kept. The count includes the pass just run: a decision made
        // while the counter was 70 is noted as 71.
        if (iHumanDecidedAt < 0 && world.players[kLabHuman].iVictoryState != 0) iHumanDecidedAt = ticks;
        if (iComputerDecidedAt < 0 && world.players[kLabComputer].iVictoryState != 0) iComputerDecidedAt = ticks;
    }

    std::string Check(int ticks) const override;

    SavedWorldCatalogue Catalogue() const { return Lab_ArmedCatalogue(types); }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        // bLoad reads the values back in exactly this order, so change both together. The variant
        // is not written, so a save must be loaded into a scenario made with the same one.
        s << " destroyer: " << Lab_iBodyIndex(destroyer.pGet()) << " patrol:";
        for (const auto& p : patrol) s << " " << Lab_iBodyIndex(p.pGet());
        s << "\n iHumanDecidedAt: " << iHumanDecidedAt << " iComputerDecidedAt: " << iComputerDecidedAt
          << " iCampaignOverAt: " << iCampaignOverAt << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        destroyer.vSet(nullptr);
        for (auto& p : patrol) p.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t index = -1;
        s >> index;
        // A body that is not a ship casts to null and leaves the handle empty. That is no failure
        // here, as ships shot before the save are expected to be missing.
        destroyer.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        for (auto& p : patrol) {
            s >> index;
            p.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        }
        s >> iHumanDecidedAt >> iComputerDecidedAt >> iCampaignOverAt;
        if (s.bFailed()) {
            s.vNoteFailure("the mission's ships and what it saw");
            return false;
        }
        Lab_vQueueUnheldDestroyed();
        return true;
    }

private:
    Variant m_Variant;

    // The script's strike: the ship is shot to pieces at once.
    static void vKill(cssShip* victim, cssShip* attacker) {
        // A ship that is gone or already marked destroyed is skipped, so no loss is struck twice.
        if (victim && !victim->bDestroyed) victim->bTakeDamage(1.0e6f, attacker, 0, 1);
    }
};

// Player p's objective with the id, or null.
const stcMissionObjective* pObjectiveOf(int p, int id) {
    // Empty entries are passed over and the first match wins. The pointer is borrowed from the
    // player's list, so use it only while the player keeps that objective.
    for (const auto& o : aprPlayers[p]->prObjectives)
        if (o && o->iId == id) return o.get();
    return nullptr;
}

// Gives the first mismatch found, or an empty string. It can be asked early in a run, so what must
// hold from the start is tested before the returns that wait for the outcome.
std::string MissionScenario::Check(int ticks) const {
    if (!objects.sProblem().empty()) return objects.sProblem();
    const cssPlayer& human = world.players[kLabHuman];
    const cssPlayer& computer = world.players[kLabComputer];
    if (m_Variant == Variant::SYSTEM) {
        const int lastKill = kPatrolKills[kPatrolSize - 1];
        // A decision noted at 70 would belong to the pass before the last strike; 71 is the
        // earliest that can be right.
        if (iComputerDecidedAt >= 0 && iComputerDecidedAt <= lastKill)
            return LabFormat("player 1 lost at tick %.0f, before its last ship went at %.0f", iComputerDecidedAt,
                             lastKill);
        if (ticks < 200) return {};
        if (computer.iVictoryState != -1 || human.iVictoryState != 1)
            return LabFormat("the game states are %.0f and %.0f, not 1 and -1", human.iVictoryState,
                             computer.iVictoryState);
        // The loser is decided first and the winner follows: if DEFEAT is noted at 75, VICTORY
        // must be noted at 76.
        if (iHumanDecidedAt != iComputerDecidedAt + 1)
            return LabFormat("DEFEAT came after tick %.0f and VICTORY after %.0f, not one pass later",
                             iComputerDecidedAt, iHumanDecidedAt);
        if (iGameResult != 1) return LabFormat("the viewing player's result is %.0f, not won", iGameResult);
        if (!human.prObjectives.empty()) return "a player holds objectives without a mission";
        return {};
    }
    // The mission's orders are given in the first pass.
    if (ticks >= 1) {
        const stcMissionObjective* patrolOrder = pObjectiveOf(kLabHuman, 1);
        const stcMissionObjective* keepOrder = pObjectiveOf(kLabHuman, 2);
        // Past this return both pointers are known to be set, and the checks below use them
        // without asking again.
        if (!patrolOrder || !keepOrder || human.prObjectives.size() != 2)
            return LabFormat("the human player holds %.0f objectives, not #1 and #2", human.prObjectives.size());
        if (!computer.prObjectives.empty()) return "the computer player was given objectives";
        // Armed in the first pass, on tick 0 (until a lost mission disarms it).
        const bool countdownSet = flag_start_timer[0] && lTimer[0] == kCountdownTicks;
        // The timer holds the tick it runs out at, not the ticks left, so it must read 600 for as
        // long as the mission is open.
        if (human.iVictoryState == 0 && !countdownSet)
            return LabFormat("the countdown is armed %.0f to run out at %.0f, not at %.0f", flag_start_timer[0],
                             lTimer[0], kCountdownTicks);
        const bool won = m_Variant == Variant::WON;
        // The counter value of the pass that can first settle the mission. A new variant falls
        // through to the countdown's figure unless it is named here.
        const int decides = m_Variant == Variant::WON            ? kPatrolKills[kPatrolSize - 1]
                            : m_Variant == Variant::LOST_DESTROYER ? kDestroyerKill
                                                                   : kCountdownTicks;
        if (iHumanDecidedAt >= 0 && iHumanDecidedAt <= decides)
            return LabFormat("the mission was decided after tick %.0f, before tick %.0f", iHumanDecidedAt, decides);
        // The countdown has no leeway: it runs out in the pass with counter 600, noted as 601. The
        // other variants only get a lower bound here.
        if (m_Variant == Variant::LOST_ON_TIME && iHumanDecidedAt >= 0 && iHumanDecidedAt != kCountdownTicks + 1)
            return LabFormat("the countdown of %.0f ticks lost the mission after tick %.0f, not %.0f",
                             kCountdownTicks, iHumanDecidedAt, kCountdownTicks + 1);
        // The outcome gets 60 ticks to settle, so the final state is judged from tick 130 when
        // won, 150 when the destroyer is lost and 660 when time runs out.
        if (ticks < decides + 60) return {};
        if (won) {
            if (human.iVictoryState != 1 || computer.iVictoryState != -1)
                return LabFormat("the game states are %.0f and %.0f, not 1 and -1", human.iVictoryState,
                                 computer.iVictoryState);
            // Winning completes only the order that was met; the order to keep the destroyer stays
            // open, neither done nor failed.
            if (!patrolOrder->bComplete || patrolOrder->bFailed || keepOrder->bComplete || keepOrder->bFailed)
                return "objective 1 is not done alone, or one failed";
            if (iGameResult != 1 || !bCampaignOver || iCampaignOverAt < 0 || world.pTriggers()->bOn)
                return LabFormat("won %.0f, campaign over %.0f (handed over at %.0f): the campaign did not end",
                                 iGameResult, bCampaignOver, iCampaignOverAt);
            // Both came from one trigger in one pass, and the two counts differ by one: a campaign
            // ended at counter 72 goes with a win noted at 73.
            if (iCampaignOverAt + 1 != iHumanDecidedAt)
                return LabFormat("the campaign ended at tick %.0f, the mission was won after %.0f", iCampaignOverAt,
                                 iHumanDecidedAt);
            return {};
        }
        // Unlike VICTORY, which also marks the other player as beaten, DEFEAT leaves the computer
        // player undecided at 0.
        if (human.iVictoryState != -1 || computer.iVictoryState != 0)
            return LabFormat("the game states are %.0f and %.0f, not -1 and 0", human.iVictoryState,
                             computer.iVictoryState);
        if (!patrolOrder->bFailed || !keepOrder->bFailed || patrolOrder->bComplete)
            return "the open objectives were not failed";
        // A lost mission does not end the campaign, so no request switched the triggers off.
        if (iGameResult != 0 || bCampaignOver || !world.pTriggers()->bOn)
            return LabFormat("lost: the result %.0f, campaign over %.0f", iGameResult, bCampaignOver);
        // Relies on the destroyer not being the world's body 0, which is why the constructor adds
        // it after the patrol.
        if (m_Variant == Variant::LOST_DESTROYER && human.iShipsDestroyed != 1)
            return LabFormat("the human player counts %.0f ships lost, not 1", human.iShipsDestroyed);
        if (m_Variant == Variant::LOST_ON_TIME && flag_start_timer[0] != 0)
            return "the countdown that lost the mission is still armed";
    }
    return {};
}

}  // namespace

std::unique_ptr<LabScenario> LabMakeMissionWon() { return std::make_unique<MissionScenario>(Variant::WON); }
std::unique_ptr<LabScenario> LabMakeMissionLost() { return std::make_unique<MissionScenario>(Variant::LOST_ON_TIME); }
std::unique_ptr<LabScenario> LabMakeMissionLostDestroyer() {
    return std::make_unique<MissionScenario>(Variant::LOST_DESTROYER);
}
std::unique_ptr<LabScenario> LabMakeSystemVictory() { return std::make_unique<MissionScenario>(Variant::SYSTEM); }
