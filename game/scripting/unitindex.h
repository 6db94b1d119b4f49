// What the scripts of one runner pass find among the world's bodies, kept
// for the rest of the pass: the bodies that bear a name (a specifier that
// names one unit), and the bodies docked in a carrier. Three hundred
// triggers may each walk the two thousand bodies of the world for a name
// that one body bears or none; with the index the first walk for a name is
// the only one.
//
// What it holds is answered only inside a runner pass, only while the world
// counts the changes of its body list (RunnerServices::uWorldBodiesStamp is
// not 0), and only while nothing it rests on changed since it was found: a
// body put into the list or taken out of it, a body named by a script, a
// body docked or undocked. Any of those and it looks again. Destroyed
// bodies are kept in what it found, so a walk over an answer still asks
// each body whether it matches (and a walk that destroys bodies as it goes
// sees them destroyed, as it would walking the whole list).
//
// Every body of a player's lists and of the kind lists (ships, satellites)
// is one of the world's list, so a name the world's bodies do not bear
// names none of theirs either.
#pragma once

#include <vector>

#include "game/scripting/unitmatch.h"

class cssBodyTransform;

// The world's bodies that bear the name the specifier gives (their own
// name, or a planet's special name), destroyed ones too, in the order of
// the world's list. Null when nothing is kept (outside a pass, no count of
// the list, or a specifier that is not one unit's name).
const std::vector<cssBodyTransform*>* UnitIndex_pNamed(const char* text, const stcUnitSpecifier& parsed);

// The world's bodies docked in a carrier (their bays link set), in the
// order of the world's list. Null when nothing is kept.
const std::vector<cssBodyTransform*>* UnitIndex_pDocked();

// A script gave a body a name: what was found by name goes.
void UnitIndex_vNoteRenamed();

// Switches the index on or off (on at start); off, every walk looks at the
// whole list, the reference the index answers as. Tests and benchmarks.
void UnitIndex_vSetEnabled(bool enabled);

// A runner pass begins or ends (passes may nest): the index starts empty
// and is emptied again at the end.
void UnitIndex_vBeginPass();
void UnitIndex_vEndPass();
