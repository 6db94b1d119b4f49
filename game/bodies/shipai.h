// What the ship's per-tick AI shares between its routines (shipai.cpp,
// shipcombatai.cpp): the rally radius, the mark of a reach the ship gave
// itself, and the navigation points it makes.
#pragma once

#include <cstdint>

#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssCommand;
class cssMission;

// The profiler's sections of the bodies' per-tick AI ("AI" and its
// children) and of the doctrine upkeep ("Doctrine" and its children).
enum eAIProfileSection : int {
    kProfileAIFormation = 68,
    kProfileAIShip = 70,
    kProfileAICargo = 71,
    kProfileAIScience = 72,
    kProfileAITroopTransport = 73,
    kProfileAIBuilder = 74,
    kProfileDoctrineShip = 78,
    kProfileDoctrineFormation = 79,
};

// The rally radius R of the computer players' ships.
constexpr float kShipAIRallyRadius = 5000.0f;
// The flow bit of a reach command that the ship gave itself (its escort or
// scout reach); kept in the command's flow word, so it is saved with it.
constexpr int32_t kFlowShipAIReach = 0x100;

// A navigation point of the owner at the point (moved inside the world's
// bounds first when asked); null when none was made.
cssBodyTransform* ShipAI_prNavPoint(int owner, D3DVECTOR at, bool clamp);
bool ShipAI_bIsOwnReach(const cssCommand* c);
// Whether the body is among the members of the formation above it (a body
// on its way into a formation has it above already, but is no member yet).
bool ShipAI_bIsGroupMember(cssBodyTransform* body);
// Whether the ship is a computer player's that waits for its player to
// give it a group: its order stands at the start step.
bool ShipAI_bWaitsForGroup(const cssBodyTransform* ship);
// The first command of the first order of the reach the ship was given gets
// the mark (an armed ship's defence stays at the head of its queue, so the
// given mission stands for the head).
void ShipAI_vMarkReach(cssMission* given);
// The role table: the step and doctrine a computer player's ship of the
// role (1..7) takes when its order starts (step 0) or, afterHunt, when a
// hunt finds nothing; false when the role takes none then.
bool ShipAI_bRoleAction(int typeBuilt, bool afterHunt, int32_t& action, int32_t& doctrine);

// Who a jumping carrier calls in before it jumps: the owner's ships (else
// every body of the owner's), armed ones only (else any).
struct JumpCall {
    bool bShipList;
    bool bArmedOnly;
};
// The jump towards the navigation point: a carrier without bays, or one
// whose called bodies are all aboard, jumps; one that has called nobody
// yet calls in the bodies near it (up to "maximum_dock" support units)
// and jumps once they have docked.
void ShipAI_vPrepareJump(cssBodyTransform* carrier, cssBodyTransform* nav, JumpCall call);

// The rock a sabotage run heads for from the aim point: the point is first
// moved out of every big solid body (radius 1000 or more) it lies in, then
// the nearest solid asteroid to it is taken; null when there is none.
cssBodyTransform* ShipAI_prRockNear(D3DVECTOR aim);
// The same from a point a quarter of the way from `from` towards `rock`
// (from `from` itself without one): the aim of a saboteur group and of a
// capital ship's attack run.
cssBodyTransform* ShipAI_prRockTowards(const D3DVECTOR& from, const cssBodyTransform* rock);
