// What the scripts of one runner pass find among the world's bodies, kept
// for the rest of the pass: the bodies that bear a name (a specifier that
// names one unit), the bodies docked in a carrier, and the bodies whose
// position lies inside a zone (the zone actions' walks). Three hundred
// triggers may each walk the two thousand bodies of the world for a name
// that one body bears or none; with the index the first walk for a name is
// the only one.
//
// What it holds is answered only inside a runner pass, only while the world
// counts the changes of its body list (RunnerServices::uWorldBodiesStamp is
// not 0), and only while nothing it rests on changed since it was found: a
// body put into the list or taken out of it, a body named by a script, a
// body docked or undocked, and for a zone a body moved (the move journal
// lists it) or the zone moved, turned or resized. Any of those and it looks
// again. Destroyed
// bodies are kept in what it found, so a walk over an answer still asks
// each body whether it matches (and a walk that destroys bodies as it goes
// sees them destroyed, as it would walking the whole list).
//
// Every body of a player's lists and of the kind lists (ships, satellites)
// is one of the world's list, so a name the world's bodies do not bear
// names none of theirs either.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/scripting/unitmatch.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssZone;
class PlayerBodyList;

// The world's bodies that bear the name the specifier gives (their own
// name, or a planet's special name), destroyed ones too, in the order of
// the world's list. Null when nothing is kept (outside a pass, no count of
// the list, or a specifier that is not one unit's name).
const std::vector<cssBodyTransform*>* UnitIndex_pNamed(const char* text, const stcUnitSpecifier& parsed);

// The world's bodies docked in a carrier (their bays link set), in the
// order of the world's list. Null when nothing is kept.
const std::vector<cssBodyTransform*>* UnitIndex_pDocked();

// The bodies of a player's list that still exist, in list order: what
// PlayerBodyList::Snapshot gives. Taken once in a pass and kept while the
// list is as it was (nothing pushed, removed or cleared since) and no
// object has gone (a body deleted since would read as none in the list).
// Null when nothing is kept (outside a pass, or the index switched off).
const std::vector<cssBodyTransform*>* UnitIndex_pListSnapshot(const PlayerBodyList& list);
// The same bodies into `out` (its old contents go): copied from the kept
// list when there is one, else taken from the list as it stands.
void UnitIndex_vTakeList(const PlayerBodyList& list, std::vector<cssBodyTransform*>& out);

// What a zone's test rests on besides the body: its rotation, centre and
// radii.
struct stcZoneShape {
    D3DMATRIX rotation;
    D3DVECTOR centre, radii;
    static stcZoneShape Of(const cssZone& zone);
    bool bSame(const stcZoneShape& o) const;
    // The same as bSame(Of(zone)), read in place.
    bool bSameAs(const cssZone& zone) const;
};

// The world's list as the index took it (in `world`) and the places in it
// of the bodies whose position lies inside the zone (bPointInZone), in list
// order (in `places`): with those that can be in a zone at all
// (bCanBeInZone), the bodies of the list inside the zone, while no body
// enters or leaves the list and none moves. False when nothing is kept (as
// for names, and also while the world does not say that every move is
// journalled, so that a move could go unseen). The two are shared, not
// copied, and never change: what the index finds later goes into new ones,
// so a walk holding them keeps its snapshot whatever its visits do.
using UnitIndexBodies = std::shared_ptr<const std::vector<cssBodyTransform*>>;
using UnitIndexPlaces = std::shared_ptr<const std::vector<uint32_t>>;
bool UnitIndex_bInZone(const cssZone& zone, UnitIndexBodies& world, UnitIndexPlaces& places);

// The world's list as the index took it: the list as it stands, shared,
// not copied, and never changed (a list taken later goes into a new one), so
// a walk holding it keeps its snapshot whatever its visits do. Null when
// nothing is kept (as for names).
UnitIndexBodies UnitIndex_World();

// What the answers rest on now: the world list's count and the count of
// moves the journal noted ever. Equal marks: no body entered or left the
// list, and none was moved, between the two (a new round of the journal
// with nothing moved changes nothing).
struct stcUnitIndexMark {
    uint64_t uList = 0;
    uint64_t uMovesEver = 0;
    bool operator==(const stcUnitIndexMark&) const = default;
};
stcUnitIndexMark UnitIndex_Mark();

// A script gave a body a name: what was found by name goes.
void UnitIndex_vNoteRenamed();

// Switches the index on or off (on at start); off, every walk looks at the
// whole list, the reference the index answers as. Tests and benchmarks.
void UnitIndex_vSetEnabled(bool enabled);

// A runner pass begins or ends (passes may nest): the index starts empty
// and is emptied again at the end.
void UnitIndex_vBeginPass();
void UnitIndex_vEndPass();
