// What the ship's per-tick AI shares between its routines (shipai.cpp,
// shipcombatai.cpp): the rally radius, the mark of a reach the ship gave
// itself, and the navigation points it makes.
#pragma once

#include <cstdint>

#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssCommand;
class cssMission;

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
// The first command of the first order of the reach the ship was given gets
// the mark (an armed ship's defence stays at the head of its queue, so the
// given mission stands for the head).
void ShipAI_vMarkReach(cssMission* given);
// The role table: the step and doctrine a computer player's ship of the
// role (1..7) takes when its order starts (step 0) or, afterHunt, when a
// hunt finds nothing; false when the role takes none then.
bool ShipAI_bRoleAction(int typeBuilt, bool afterHunt, int32_t& action, int32_t& doctrine);
