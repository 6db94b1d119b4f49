// The timer and switch arrays and the classes that set and test them, with
// the chance condition and the condition on the missions units carry: time
// from the world's update tick counter, chance from the game random stream
// (one draw per execution or test).
#include "game/scripting/timers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/bodies/body.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"

// The ends are stored signed but calculated and compared as uint32_t, so a stored -2 means tick
// 4294967294. The four timer arrays share one index.
int32_t lTimer[kScriptTimers];
int32_t flag_start_timer[kScriptTimers];
int32_t flag_pause_timer[kScriptTimers];
int32_t bShowTimer[kScriptTimers];
int32_t Switch[kScriptSwitches];
int32_t CampaignSwitch[kCampaignSwitches];

void Timers_vReset() {
    std::memset(lTimer, 0, sizeof lTimer);
    std::memset(flag_start_timer, 0, sizeof flag_start_timer);
    std::memset(flag_pause_timer, 0, sizeof flag_pause_timer);
    std::memset(bShowTimer, 0, sizeof bShowTimer);
    std::memset(Switch, 0, sizeof Switch);
    // This clears the campaign switches too, so levels carried over from an earlier scenario have
    // to be written after this call.
    std::memset(CampaignSwitch, 0, sizeof CampaignSwitch);
}

// The end tick stays in lTimer. It no longer counts, because the condition asks for the armed flag
// first and the next SET TIMER finds the timer unarmed and starts it afresh.
void Timers_vDisarm(int timer) {
    if (timer < 0 || timer >= kScriptTimers) return;
    flag_start_timer[timer] = 0;
    flag_pause_timer[timer] = 0;
    bShowTimer[timer] = 0;
}

namespace {

// One note per class and run for a timer or switch number outside its array.
constexpr int kMostTypes = int(ACTION_TOTAL) > int(CONDITION_TOTAL) ? int(ACTION_TOTAL) : int(CONDITION_TOTAL);
// The first index is 0 for actions and 1 for conditions. Both rows are as long as the larger of
// the two enums, so either kind of type number fits.
bool abRangeNoted[2][kMostTypes];
int iRangeNotes = 0;

// Whether `index` lies in 0..count-1; else notes it once for the class.
bool bInRange(int index, int count, bool action, int type, const char* what) {
    if (index >= 0 && index < count) return true;
    bool& noted = abRangeNoted[action ? 0 : 1][type];
    // The flag belongs to the class, not to the number: after a note for timer 100, a SET TIMER
    // with timer -1 stays silent until Timers_vResetRangeNotes.
    if (!noted) {
        noted = true;
        ++iRangeNotes;
        const stcTriggerTypeInfo* info = action ? pActionTypeInfo(type) : pConditionTypeInfo(type);
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "%s: %s %d is outside 0..%d; %s", info ? info->pcName : "?",
                       what, index, count - 1, action ? "the action does nothing" : "the condition does not hold");
    }
    return false;
}

// Unsigned, so that sums with a tick wrap in a defined way and compare directly with the stored
// ends.
uint32_t uNow() { return static_cast<uint32_t>(Scripting_World().iUpdateTick()); }


// Indexed by eTimerFunction, so the order has to follow that enum; the describe text checks the
// number against TIMER_UNPAUSE, the last entry.
const char* const kTimerFunctionNames[] = {"SET", "ADD", "SUBTRACT", "MULTIPLY", "DIVIDE", "PAUSE", "UNPAUSE"};

const char* pcDescribed(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text lies in one shared buffer, cut to its size. The next describe call overwrites it, so a
// caller has to use or copy it before then.
const char* pcDescribed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(acDescribeBuffer, sizeof acDescribeBuffer, format, args);
    va_end(args);
    return acDescribeBuffer;
}

// The switch conditions: with `bCond` the level must match, without it differ.
bool bSwitchHolds(int32_t value, int32_t level, int32_t cond) { return cond ? value == level : value != level; }

}  // namespace

void Timers_vResetRangeNotes() {
    std::memset(abRangeNoted, 0, sizeof abRangeNoted);
    iRangeNotes = 0;
}
int Timers_iRangeNotes() { return iRangeNotes; }

// --- SET TIMER
// --------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetTimerAction>::bExecute(const int*) {
    const auto& a = static_cast<const cssSetTimerAction&>(*this);
    // One draw on every execution, whatever the function or the timer.
    const uint32_t d = static_cast<uint32_t>(iGetRandomInt(a.SecondsStart, a.SecondsEnd));
    // The check comes after the draw, so a number outside the array still moves the random stream
    // on by one. The action reports true all the same.
    if (!bInRange(a.iTimer, kScriptTimers, true, ACTION_SET_COUNTDOWN_TIMER, "timer")) return true;
    const int t = a.iTimer;
    const uint32_t now = uNow();
    // Starts from the stored end, so that PAUSE, UNPAUSE and unknown functions write it back
    // unchanged below.
    uint32_t end = static_cast<uint32_t>(lTimer[t]);
    if (!flag_start_timer[t]) {
        // An unarmed timer starts, whatever the function says.
        end = now + d;
        // The pause flag is not touched here: PAUSE on an unarmed timer only starts it, and a
        // second execution is needed to pause it.
        flag_start_timer[t] = 1;
    } else {
        switch (a.Function) {
            case TIMER_SET:
                end = now + d;
                break;
            case TIMER_ADD:
                end += d;
                break;
            case TIMER_SUBTRACT:
                end -= d;
                break;
            // With the end at 1100, now 1000 and d = 2, 1100 + 2 * 100 gives 1300, so 100 ticks
            // left become 300.
            case TIMER_MULTIPLY:
                // The time left becomes (d + 1) times as long.
                end += d * (end - now);
                break;
            case TIMER_DIVIDE: {
                // The time left shrinks by its d-th part; a draw of 0 (or
                // below) and a timer already run out keep the timer.
                const int32_t left = static_cast<int32_t>(end - now);
                // The signed view of the time left shows a timer that has run out: end 900 at tick
                // 1000 gives -100 and stays. With 100 left and d = 4, 25 come off and 1100 becomes
                // 1075. The test of d also keeps out a division by zero.
                if (static_cast<int32_t>(d) > 0 && left >= 0) end -= static_cast<uint32_t>(left) / d;
                break;
            }
            case TIMER_PAUSE:
                // Only the flag changes here. The end is pushed back by the timer condition, each
                // time it tests the paused timer.
                flag_pause_timer[t] = 1;
                break;
            case TIMER_UNPAUSE:
                flag_pause_timer[t] = 0;
                break;
            default:
                break;
        }
    }
    lTimer[t] = static_cast<int32_t>(end);
    // An iShow of 0 leaves the flag as it is rather than hiding the timer; Timers_vDisarm and
    // Timers_vReset clear it.
    if (a.iShow) bShowTimer[t] = 1;
    return true;
}

template <>
const char* cssTableAction<cssSetTimerAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetTimerAction&>(*this);
    // An unknown function number gets an empty name instead of an index past the table.
    const char* function = a.Function >= 0 && a.Function <= TIMER_UNPAUSE ? kTimerFunctionNames[a.Function] : "";
    // The bounds are printed unsigned, so a bound of -1 would read 4294967295.
    return pcDescribed(
        "   -Adjust Timer \"%d\" by Function \"%s\" Between "
        "Updates \"%u\" And Endupdates \"%u\" "
        "(Show \"%s\")",
        a.iTimer, function, static_cast<uint32_t>(a.SecondsStart), static_cast<uint32_t>(a.SecondsEnd),
        Script_pcYesNo(a.iShow));
}

// --- The switch actions
// -------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetSwitchAction>::bExecute(const int*) {
    const auto& a = static_cast<const cssSetSwitchAction&>(*this);
    // `::Switch` is the global array and a.Switch the index into it. The level is stored
    // unchecked, so negative levels are possible.
    if (bInRange(a.Switch, kScriptSwitches, true, ACTION_SET_SWITCH, "switch")) ::Switch[a.Switch] = a.iSwitchLevel;
    return true;
}

template <>
const char* cssTableAction<cssSetSwitchAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetSwitchAction&>(*this);
    return pcDescribed("   -Set Switch \"%d\" To Level \"%d\"", a.Switch, a.iSwitchLevel);
}

template <>
bool cssTableAction<cssSetSwitchCampaignAction>::bExecute(const int*) {
    const auto& a = static_cast<const cssSetSwitchCampaignAction&>(*this);
    if (bInRange(a.Switch, kCampaignSwitches, true, ACTION_SET_SWITCH_CAMPAIGN, "campaign switch"))
        CampaignSwitch[a.Switch] = a.iSwitchLevel;
    return true;
}

template <>
const char* cssTableAction<cssSetSwitchCampaignAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetSwitchCampaignAction&>(*this);
    return pcDescribed("   -Set Campaign Switch \"%d\" To Level \"%d\"", a.Switch, a.iSwitchLevel);
}

template <>
bool cssTableAction<cssSetSwitchRandomAction>::bExecute(const int*) {
    const auto& a = static_cast<const cssSetSwitchRandomAction&>(*this);
    // The draw comes first, whether or not it names a switch.
    const int drawn = iGetRandomInt(a.iSwitch1, a.iSwitch2);
    // Sets level 1 and leaves the other switches of the range alone, so repeated executions can
    // add up to the whole range being set.
    if (bInRange(drawn, kScriptSwitches, true, ACTION_SET_SWITCH_RANDOM, "switch")) ::Switch[drawn] = 1;
    return true;
}

template <>
const char* cssTableAction<cssSetSwitchRandomAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetSwitchRandomAction&>(*this);
    return pcDescribed("   -Set Random Switch from \"%d\" to \"%d\"", a.iSwitch1, a.iSwitch2);
}

// --- The timer and time conditions
// --------------------------------------------------------------------

template <>
bool cssTableCondition<cssTimerCondition>::bEvaluate(const int*) {
    const auto& c = static_cast<const cssTimerCondition&>(*this);
    if (!bInRange(c.iTimer, kScriptTimers, false, CONDITION_COUNTDOWN_TIMER, "timer")) return false;
    const int t = c.iTimer;
    // A paused timer slips one tick for every test.
    if (flag_pause_timer[t]) lTimer[t] = static_cast<int32_t>(static_cast<uint32_t>(lTimer[t]) + 1u);
    // The slip above has to come first: a paused timer ending at 1000 and tested at tick 1000
    // moves to 1001 and does not hold. The armed flag is needed because a cleared timer has end 0,
    // which any tick has reached.
    return flag_start_timer[t] && uNow() >= static_cast<uint32_t>(lTimer[t]);
}

template <>
const char* cssTableCondition<cssTimerCondition>::pcDescribe() {
    return pcDescribed("   -Timer \"%d\" has elapsed", static_cast<const cssTimerCondition&>(*this).iTimer);
}

template <>
bool cssTableCondition<cssElapsedTimeCondition>::bEvaluate(const int*) {
    // Seconds is compared with the tick counter as it stands, without conversion. It is taken as
    // unsigned, so -1 is 4294967295 and does not hold at tick 2000000000.
    return uNow() >= static_cast<uint32_t>(static_cast<const cssElapsedTimeCondition&>(*this).Seconds);
}

template <>
const char* cssTableCondition<cssElapsedTimeCondition>::pcDescribe() {
    return pcDescribed("   -Time \"%d\" has elapsed", static_cast<const cssElapsedTimeCondition&>(*this).Seconds);
}

// --- The switch conditions
// ------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssSwitchCondition>::bEvaluate(const int*) {
    const auto& c = static_cast<const cssSwitchCondition&>(*this);
    // Returns false before bCond is looked at, so a test for a differing level does not hold for a
    // switch outside the array either.
    if (!bInRange(c.Switch, kScriptSwitches, false, CONDITION_SWITCH, "switch")) return false;
    // With level 0 and bCond 0 this holds for any level but 0, for example 3 or -7.
    return bSwitchHolds(::Switch[c.Switch], c.iSwitchLevel, c.bCond);
}

template <>
const char* cssTableCondition<cssSwitchCondition>::pcDescribe() {
    const auto& c = static_cast<const cssSwitchCondition&>(*this);
    return pcDescribed("   -Switch \"%d\" Level \"%d\" Condition \"%s\"", c.Switch, c.iSwitchLevel, Script_pcYesNo(c.bCond));
}

template <>
bool cssTableCondition<cssSwitchCampaignCondition>::bEvaluate(const int*) {
    const auto& c = static_cast<const cssSwitchCampaignCondition&>(*this);
    if (!bInRange(c.Switch, kCampaignSwitches, false, CONDITION_SWITCH_CAMPAIGN, "campaign switch")) return false;
    return bSwitchHolds(CampaignSwitch[c.Switch], c.iSwitchLevel, c.bCond);
}

template <>
const char* cssTableCondition<cssSwitchCampaignCondition>::pcDescribe() {
    const auto& c = static_cast<const cssSwitchCampaignCondition&>(*this);
    return pcDescribed("   -Campaign Switch \"%d\" Level \"%d\" Condition \"%s\"", c.Switch, c.iSwitchLevel,
                       Script_pcYesNo(c.bCond));
}

// --- Chance
// ------------------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssRandomCondition>::bEvaluate(const int*) {
    // Draws anew on every test, so the number of tests shifts all later draws of the game stream.
    // A Factor of 100 holds each time and a negative one does not hold at all.
    return fGetRandomFloat(0.0f, 100.0f) <= static_cast<const cssRandomCondition&>(*this).Factor;
}

template <>
const char* cssTableCondition<cssRandomCondition>::pcDescribe() {
    return pcDescribed("   -Random Factor \"%.7g\"",
                       static_cast<double>(static_cast<const cssRandomCondition&>(*this).Factor));
}

// --- MISSION ----------------------------------------------------------------------------------------

namespace {

// Counts the missions of `type` in the body's queue, from its head to its end
// or its first empty entry, onto `count`; true as soon as `count` reaches
// `total`.
bool bCountMissions(const cssBodyTransform& body, int32_t type, int32_t total, int& count) {
    for (int i = 0; i < body.iMissionCount(); ++i) {
        const cssMission* mission = body.pGetMission(i);
        if (!mission) break;
        // The total is compared only after a match has been counted, so a total of 0 or less still
        // needs one mission of the type.
        if (mission->iType == type && ++count >= total) return true;
    }
    return false;
}

}  // namespace

template <>
bool cssTableCondition<cssMissionCondition>::bEvaluate(const int*) {
    const auto& c = static_cast<const cssMissionCondition&>(*this);
    // A player number outside the table or an empty slot makes the condition false; -1 does not
    // stand for any player.
    cssPlayer* player = c.Player >= 0 && c.Player < kMaxPlayers ? aprPlayers[c.Player] : nullptr;
    if (!player) return false;
    for (cssBodyTransform* ship : Script_vLiving(player->prShips)) {
        if (!bMatchUnitSpecifier(ship, c.Unit, c.UnitParsed)) continue;
        // Counted afresh for each ship, then carried on into its formation below: with a total of
        // 3, one mission on the ship and two on the formation are enough. Two ships do not add up.
        int count = 0;
        if (bCountMissions(*ship, c.iMission, c.iTotal, count)) return true;
        // A ship left free but for its defend mission counts as free.
        const cssMission* head = ship->iMissionCount() > 0 ? ship->pGetMission(0) : nullptr;
        // An empty second entry ends the queue just as in bCountMissions, so a longer count with
        // nothing at index 1 is still a lone mission.
        const bool loneDefend = head && head->iType == MISSION_DEFEND &&
                                (ship->iMissionCount() == 1 || !ship->pGetMission(1));
        // Only for a total of exactly 1, since a lone defend mission can stand for no more than
        // one free entry.
        if (c.iTotal == 1 && c.iMission == MISSION_FREE && loneDefend) return true;
        cssBodyTransform* formation = ship->pGetParent();
        if (bRunnerBigFormation(formation) && bCountMissions(*formation, c.iMission, c.iTotal, count)) return true;
    }
    return false;
}

template <>
const char* cssTableCondition<cssMissionCondition>::pcDescribe() {
    const auto& c = static_cast<const cssMissionCondition&>(*this);
    const cssPlayer* player = c.Player >= 0 && c.Player < kMaxPlayers ? aprPlayers[c.Player] : nullptr;
    const char* mission = pcMissionName(c.iMission);
    // Missing names are replaced because "%s" must not be given a null pointer.
    return pcDescribed("   -Player \"%s\"s Unit \"%s\" has Number \"%d\" of Mission \"%s\"",
                       player ? player->acPlayerName : "NA", c.Unit, c.iTotal, mission ? mission : "");
}

template <>
int cssTableCondition<cssMissionCondition>::iGetPlayer() {
    // Handed out as stored, without a range check, unlike the uses in bEvaluate and pcDescribe.
    return static_cast<const cssMissionCondition&>(*this).Player;
}
