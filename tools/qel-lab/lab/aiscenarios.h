// The computer players' scenarios: a skirmish of two computer players whose
// planning sends their main forces into a battle that the system triggers
// end, the same on real bases where both research and build through their
// build queues, and eight computer players in four teams planning over a
// large world.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeAIFleets();

// What other scenarios of computer players share: a personality of the
// aggressive (or the defensive) kind, and the part of a computer player the
// lab's saved world leaves out (its working record and sightings), written
// and read beside the world.
struct AIPersonality;
class cssPlayer;
class cssStream;
void Lab_vAIPersonality(AIPersonality& p, bool aggressive);
void Lab_vSaveComputerPlayer(cssStream& s, const cssPlayer& p);
bool Lab_bLoadComputerPlayer(cssStream& s, cssPlayer& p);
std::unique_ptr<LabScenario> LabMakeAIEight();
std::unique_ptr<LabScenario> LabMakeAISkirmishFull();
std::unique_ptr<LabScenario> LabMakeAIExpansion();
std::unique_ptr<LabScenario> LabMakeAIBattle();
std::unique_ptr<LabScenario> LabMakeAISkirmish();

// The bodies in play in one tick of a world of computer players and what
// holds each of them, however long it runs:
// - a ship is in play for itself;
// - a group is held by its members, and while it has none yet by the
//   ships and groups on their way to join it;
// - a navigation point is held while a command of a living ship or group
//   heads for it;
// - the players hold none: their gather points are positions, not bodies;
// - the world holds its own sky (its star fields and fogs) for as long as
//   it lives.
// A point that nothing heads for any more, and a group that nothing holds,
// goes on its own next update: it may be seen leaving once, and a body
// still leaving a tick later is held by nothing, as is a body of any other
// kind.
struct LabBodyCensus {
    static constexpr int kOwners = 8;
    int32_t iInPlay = 0;            // bodies not destroyed
    int32_t iShips = 0;             // living ships
    int32_t iGroups = 0;            // groups with a living member or one on its way
    int32_t iPoints = 0;            // navigation points some living ship or group heads for
    int32_t iSky = 0;               // the world's star fields and fogs
    int32_t shipsOf[kOwners] = {};  // the living ships of each owner
    int32_t groupsOf[kOwners] = {}; // the held groups of each owner
    int32_t iMostPointsOneBody = 0; // the most points one living ship or group heads for
    std::vector<int32_t> leaving;   // identities of the bodies leaving, in ascending order
    int32_t iLeavingAgain = 0;      // of those, the ones already leaving in the tick before

    // What the rule allows: the held bodies and those leaving for the first tick.
    int32_t iAllowed() const {
        return iShips + iGroups + iPoints + iSky + static_cast<int32_t>(leaving.size()) - iLeavingAgain;
    }
};

// How many bodies the held ones may come to. The held bodies change as the
// players play (a group attack cuts a group into groups of a few units,
// points come and go with the main force's steps), but never past what the
// units can hold:
// - ships: in a world where no player has a builder, never more than the
//   world began with;
// - groups: a group is made only around units (a group attack cuts groups
//   of at least one unit each; an idle group of one unit or none
//   dissolves), so no player holds more groups than it has ships;
// - points: a ship or group heads for the one point the main force or the
//   artillery sent it to, and a ship taken out of a mixed group for one
//   more queued behind its present mission: never more than two at once.
// So the bodies held never come to more than six times the ships the world
// began with.
struct LabHeldBeyond {
    enum Kind : int32_t { NONE = 0, SHIPS = 1, GROUPS = 2, POINTS = 3 };
    int32_t iKind = NONE;
    int32_t iOwner = -1;  // for GROUPS: whose groups
    int32_t iCount = 0;   // what was held
    int32_t iBound = 0;   // what the rules allow
};
constexpr int32_t kLabPointsOneBody = 2;
LabHeldBeyond Lab_HeldBeyondBound(const LabBodyCensus& census, int32_t shipsAtStart);
// The text of a bound passed after the tick ("" for none).
std::string Lab_sHeldBeyond(const LabHeldBeyond& beyond, int32_t tick);

// The groups on their way into other groups: a living group whose queue
// holds a join towards a living group is a join under way, from the first
// tick it was seen until it has bound and reached its place (its join is
// over) or either group is gone. The watch keeps, by the joining group's
// identity, the tick each join was first seen, and the longest wait any
// join has had so far.
class LabJoinWatch {
public:
    struct Join {
        int32_t iGroup = 0;  // the joining group's body-transform identity
        int32_t iSince = 0;  // the tick after which it was first seen under way
    };
    std::vector<Join> joins;  // ascending by identity
    int32_t iLongest = 0;     // the longest wait seen, in ticks
    int32_t iLongestGroup = -1;
    int32_t iLongestAt = 0;   // the tick after which it was seen

    void vObserve(int32_t ticks);
    // The joins under way and how long the oldest of them has waited.
    int32_t iPending() const { return static_cast<int32_t>(joins.size()); }
    int32_t iOldestWait(int32_t ticks) const;
    // "" while no join has waited longer than `bound` ticks, else what did.
    std::string Check(int32_t bound) const;
    // The oldest join under way, told on stderr (QEL_LAB_JOINS).
    void vPrintOldest(int32_t ticks) const;
    void vSave(cssStream& s) const;
    bool bLoad(cssStream& s);
};
