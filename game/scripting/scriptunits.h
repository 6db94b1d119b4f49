// What the script actions and conditions on units, players and research
// share: the player a parameter names, the describe pieces, the body that
// moves for a unit (its group, when it flies in one), the unit types a
// script names by race, and the bounds on what one execution makes.
#pragma once

#include <string>
#include <vector>

#include "game/scripting/scriptbodies.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssPlayer;
class cssUnitType;
class PlayerBodyList;

// The most units one execution of an action launches (BUILD UNIT's amount,
// SEND RECOVERY's escorts): a larger number from a trigger file is cut.
inline constexpr int kScriptMaxLaunches = 1000;
// The most candidates the move actions take in one execution.
inline constexpr int kScriptMaxMoveCandidates = 256;

// "   -Player " and the player's name in double quotes, as most texts begin.
std::string Script_sPlayerHead(int index);

// The bodies of a player's list that still exist, in list order.
std::vector<cssBodyTransform*> Script_vLiving(const PlayerBodyList& list);

// The body that moves for a unit: the first formation it belongs to when
// that formation is of kind 3 or more; else, with `joinTarget`, the
// formation its join command heads for when that one is of kind 3 or more;
// else the unit itself.
cssBodyTransform* Script_pMover(cssBodyTransform* unit, bool joinTarget);

// A unit type named as a race name, " - " and a type name: the race is
// recognised by the beginning of the text (no letter case) against the
// settings' race names in the order race 1, race 0, race 2, 3, 4; the type
// is looked up in that race's list by the text after the first "-" and one
// more character. Null when either is not found.
cssUnitType* Script_pRaceUnitType(const char* text);
// The number of a unit type (its frame's type id); -1 without one.
int Script_iUnitTypeId(const cssUnitType* type);

// The name of a doctrine number (0 "AGGRESSIVE" .. 9 "NO DOCTRINE"); "" for
// any other number.
const char* Script_pcDoctrineName(int doctrine);

