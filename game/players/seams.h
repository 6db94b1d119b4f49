// Where the world, the frame, the interface and the editors call into the
// players, and the names those callers use for the players' and the
// scripting's parts where their own designs named them otherwise.
//
// The rule for every name below: the part that owns a thing names it, and
// its callers take that name. Each entry says what the callers' other name
// becomes. The players define here what exists now (seams.cpp); what is not
// built yet is declared and is not called until it is.
//
// Nothing here reaches above the players: the world, the interface and the
// editors include this header, never the other way round.
#pragma once

#include <vector>

class cssBodyTransform;
class cssPlayer;

// --- The world's update tick ------------------------------------------------------------

// One tick, as far as the players and the scripts go, runs in this order:
//   1. the trigger runner over the script triggers while a movie script
//      plays, else over the scenario triggers, then the system triggers
//      (scripting; its requests restart or leave the tick loop);
//   2. the movie script steps one frame (scripting);
//   3. Players_vRunAITicks: every player's computer planning, in table order;
//   4. Players_vRunUpdates: every player's own update, in table order.
// Steps 3 and 4 are two walks: every player plans before any player updates.
//
// Settled: the player's own update is cssPlayer::vUpdate, with no argument.
// The world's "vBalanceSupportUnits (time factor)" is this call: the
// support-unit balance is its first step, and the players read the world's
// update counter (PlayerServices::iUpdateTick) instead of a time factor.
// Whether the players' steps run in paused ticks stays the world's choice.

// Step 3: cssPlayer::vAITick of players 0..iNumPlayers-1, in table order,
// skipping empty slots (the slot and the count read again before each).
void Players_vRunAITicks();
// Step 4: cssPlayer::vUpdate of players 0..iNumPlayers-1, in table order,
// skipping empty slots. The slot and the count are read again before each
// player, so a table that shrinks during the walk is never read past its end.
void Players_vRunUpdates();

// What watches the planning (the benchmarks): told as each player's
// planning begins and ends (cssPlayer::bAIPlan, the units' own behaviour
// left out) and around the walk of step 4. Nothing installed: nobody is
// told.
class PlanningWatch {
public:
    virtual ~PlanningWatch() = default;
    virtual void vBegin() {}
    virtual void vEnd() {}
};

// --- The frame ----------------------------------------------------------------------------

// Settled: cssPlayer::vRender3D takes one argument, the alias-pass flag. The
// frame's and the interface's "vRender3D (camera script index -1, 0)" is
// Players_vRender3D(false): the camera script index is not read by the
// player's view, and the 0 is the alias-pass flag. The viewing player's
// view; nothing between worlds.
void Players_vRender3D(bool bAliasPass);

// --- The world's attack handling ----------------------------------------------------------

// Settled: the group attack is cssPlayer::vDistributeGroupAttack (attackers,
// targets, mission flag) of the attackers' owner. The world's and the
// formations' "vSplitMixedFormations (player, bodies, targets, value)" is
// this call: the player is the owner, the value the mission flag stored in
// every mission given (the mission source of the re-planned body, the
// engagement state of a splitting formation).
// An owner that names no player of the table sends with a doctrine table of
// zeros (every group one unit), as the program's players do today.
void Players_vDistributeGroupAttack(int owner, const std::vector<cssBodyTransform*>& attackers,
                                    const std::vector<cssBodyTransform*>& targets, int missionFlag);

// --- The editors and the tools ------------------------------------------------------------

// Settled: the table is aprPlayers with iNumPlayers players and the viewing
// player prViewingPlayer (playertable.h); the editors' "PlayerTable",
// "iPlayerCount" and "pViewingPlayer" are these. The editors change the
// viewing player with vSetViewingPlayer and vCycleViewingPlayer
// (playertable.h), the current body with cssPlayer::vSetCurrentBody, and
// re-stamp a changed player's bodies with cssPlayer::vStampOwnership.
// Settled: the key body is the last matching satellite of the world's list
// (vAssignKeyBodies), not the interface's "first body of unit type 32".

// Player i of the table for an index from a dialog or a script; null outside
// 0..iNumPlayers-1 or for an empty slot.
cssPlayer* Players_prPlayer(int index);

// The editor's player dialog: the personality type (0 aggressive,
// 1 defensive, 2 expansionist) sets iPlayerDoctrine and prPersonality
// together. False, and nothing changed, for a player or type out of range.
// The two personality prints the dialog then asks for are not built yet.
bool Players_bSetPersonality(int player, int type);

// --- Names settled for the scripting and the effects --------------------------------------

// These belong to the scripting and the effects, which sit above the
// players; they are settled here so that the world, the interface and the
// editors are written against one set of names.
//
// - The scenario's trigger list is TriggerList, as the trigger model names
//   it. The editors' "ScenarioTriggerList" is the same list under a second
//   name, never a second list; the script list is ScriptTriggerList and the
//   system list SystemTriggerList in both.
// - stcTrigger carries three ints for the trigger editor, after its action
//   chain: iTextLines and iListRow (display only) and iEditorKept (kept by
//   the copy). They start at 0, are not saved (the trigger record's saved
//   form stays as the trigger model gives it) and stcTrigger::pClone copies
//   all three.
// - The screen static switch of the fade module is vSetScreenStatic (flag),
//   as the effects name it. The holographic-mode action's modes 4 and 5
//   ("vSetFadeFlag (1)" and "(0)" in the scripting's own text) call
//   vSetScreenStatic (1) and (0).
