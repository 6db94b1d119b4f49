// What the unit, state, stage and detection scripts share: the player a
// parameter names, the world's lists walked as snapshots, the zone a name
// finds, and the three ways a script takes a body out of play (removed
// without a loss, destroyed with or without debris, refunded).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/scripting/unitindex.h"
#include "game/scripting/unitmatch.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssMoveJournal;
class cssPlayer;
class cssZone;
class RunnerServices;
struct stcUnitSpecifier;

// The player of the index; null outside 0..iNumPlayers - 1 (a script's
// player parameter is never trusted to lie inside the table: the action then
// does nothing, the condition does not hold).
cssPlayer* Script_pPlayer(int index);
// The player's name for a describe text; `none` when the index names no
// player (the unit-order and standing texts show "NA").
const char* Script_pcPlayerName(int index, const char* none = "");
// Whether the index names a player of the table (0 .. number of players - 1).
bool Script_bPlayerIndex(int index);

// A snapshot of bodies that no visit of a walk over it can change: either
// a list shared with the pass index, which never changes once handed out,
// or a copy of its own.
class ScriptBodies {
public:
    using List = std::vector<cssBodyTransform*>;
    explicit ScriptBodies(std::shared_ptr<const List> shared) : m_pShared(std::move(shared)) {}
    explicit ScriptBodies(List own) : m_Own(std::move(own)) {}
    const List& rList() const { return m_pShared ? *m_pShared : m_Own; }
    operator const List&() const { return rList(); }  // NOLINT: read wherever a list is read
    List::const_iterator begin() const { return rList().begin(); }
    List::const_iterator end() const { return rList().end(); }

private:
    std::shared_ptr<const List> m_pShared;
    List m_Own;
};

// A snapshot of the world's body list (every body and formation, in list
// order): a walk that destroys, creates or moves bodies walks this copy.
// Inside a runner pass it is the list the pass index keeps, shared by every
// walk until the list changes, so that the walks of a pass copy the list
// once.
ScriptBodies Script_WorldBodies();

// The bodies of the world a walk for the specifier must look at: the ones
// that bear its name when the pass index knows them (a specifier of one
// unit), else every body; in list order either way, a snapshot. The walk
// still asks each body whether it matches.
ScriptBodies Script_WorldBodiesFor(const char* text, const stcUnitSpecifier& parsed);
// What a walk over the bodies inside a zone rests on: a snapshot of the
// world's body list and, when the pass index knows them, the places in it of
// the bodies whose position lies inside the zone (UnitIndex_bInZone), with
// what they were found at.
class ScriptZoneWalk {
public:
    explicit ScriptZoneWalk(const cssZone& zone);
    bool bIndexed() const { return m_pPlaces != nullptr; }
    const std::vector<cssBodyTransform*>& rWorld() const { return m_pWorld ? *m_pWorld : m_All.rList(); }
    const std::vector<uint32_t>& rPlaces() const { return *m_pPlaces; }
    // Whether the bodies found are still the ones inside: nothing moved,
    // entered or left since, and the zone is as it was.
    bool bStillFound() const;

private:
    const cssZone& m_Zone;
    // What the mark is read from again after each visit, found once.
    const cssMoveJournal* m_pJournal = nullptr;
    RunnerServices* m_pServices = nullptr;
    UnitIndexBodies m_pWorld;
    UnitIndexPlaces m_pPlaces;
    ScriptBodies m_All{ScriptBodies::List{}};
    stcUnitIndexMark m_Mark;
    stcZoneShape m_Shape{};
};

// Visits, in the order of a snapshot of the world's body list, each body
// that lies inside the zone when its turn comes (bIsInZone asked then, after
// what the visits before it did), as a walk over the whole snapshot would.
// Inside a runner pass the walk looks only at the bodies the pass index
// found inside the zone, as long as nothing enters or leaves the list and
// nothing moves; when a visit changes that, the rest of the snapshot is
// walked whole. With `still`, the visit only sets values of the body it is
// given: it moves no body, puts none into the world's list or takes none
// out, and leaves every zone as it is; what the pass index found then stays
// the answer for the whole walk, which is not asked again after each visit.
template <class Visit>
void Script_vWalkZoneOf(const cssZone& zone, Visit&& visit, bool still) {
    const ScriptZoneWalk walk(zone);
    const std::vector<cssBodyTransform*>& world = walk.rWorld();
    // The rest of the snapshot from `first` on, each body asked in its turn.
    auto rest = [&](size_t first) {
        for (size_t i = first; i < world.size(); ++i)
            if (bIsInZone(world[i], &zone)) visit(world[i]);
    };
    if (!walk.bIndexed()) {
        rest(0);
        return;
    }
    for (const uint32_t place : walk.rPlaces()) {
        cssBodyTransform* body = world[place];
        // Its position lies inside as long as the walk's mark holds; whether
        // it counts is asked now.
        if (!bCanBeInZone(body)) continue;
        visit(body);
        if (!still && !walk.bStillFound()) {
            rest(place + 1);
            return;
        }
    }
}
template <class Visit>
void Script_vWalkZone(const cssZone& zone, Visit&& visit) {
    Script_vWalkZoneOf(zone, visit, false);
}
template <class Visit>
void Script_vWalkZoneStill(const cssZone& zone, Visit&& visit) {
    Script_vWalkZoneOf(zone, visit, true);
}
// True when the pass index knows that no body of the world bears the name
// the specifier gives: a walk over any list of bodies would match none.
bool Script_bNoneNamed(const char* text, const stcUnitSpecifier& parsed);

// The zone of the name in the scenario's zone list; null for none (an empty
// name names none).
cssZone* Script_pZoneNamed(const char* name);
// The same, then among the two sun zones when the scenario has none of it.
cssZone* Script_pZoneOrSunZone(const char* name);

// The zone's radius: its largest semi-axis.
float Script_fZoneRadius(const cssZone* zone);
// The distance factor of the zone formulas, (R - d) / (R - r0) with d the
// body's distance from the zone's centre: 1 at the surface of the body the
// zone follows (radius r0), 0 at the zone's radius R.
float Script_fZoneFactor(const cssZone* zone, const cssBodyTransform* body, float R, float r0);

// A body whose first defence record is a solar shield.
bool Script_bSolarShielded(const cssBodyTransform* body);

// The owner gets back the support units of the body's unit type (its dead
// units lowered by the type's cost). Nothing for an owner outside the table.
void Script_vRefund(const cssBodyTransform* body, int owner);
// Takes the body out of play without a loss: its owner's loss count is
// lowered first (the player's removal counts a live ship as lost again),
// the owner removes it, and its support units are refunded. A body without
// a player is left alone.
void Script_vRemoveFromPlay(cssBodyTransform* body);
// Destroys the body as if it was shot down; with `debris` 0 it leaves no
// debris. The debris switch is set only for the destruction and always put
// back.
void Script_vDestroy(cssBodyTransform* body, int debris);

// A place read from a scenario that was centred is moved with it: the
// scenario's load offset is taken off.
void Script_vTakeLoadOffset(D3DVECTOR& at);

// The pieces of describe texts: a value between double quotes; a float with
// up to seven significant digits; a vector as three of them.
std::string Script_sQuoted(const std::string& text);
std::string Script_sQuoted(int value);
std::string Script_sFloat(float value);
std::string Script_sVector(float x, float y, float z);
// Copies the text into the shared describe buffer and answers it.
const char* Script_pcDescribed(const std::string& text);
