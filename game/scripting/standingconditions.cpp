// The conditions on a player's standing: the least or the most available
// resources, an item of its research tree researched or being researched, a
// technology owned, a unit built, ships flying under a doctrine. None of
// them reads the trigger's owners (BUILD reads the viewing player's list;
// in a network game, the owners').
#include <string>

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scripting/countcache.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"
#include "game/tables/research.h"

namespace {

// Answers whether a condition on a player holds at this moment and words it for display. Each
// bEvaluate opens a profiler section under its own number from this enum, casts itself to its
// condition class to read the parameters and looks the player up anew, so this code keeps no state
// between calls. Resource amounts and ship lists come through the count cache, research items
// straight from the player's tree, and both research conditions share one lookup. An index that
// yields no player makes the condition false. The describing methods still give a text then, with
// a fallback in place of what is not found.
enum : int {
    kSectionLeastResources = 129,
    kSectionMostResources = 131,
    kSectionResearch = 136,
    kSectionTechnologyHeld = 139,
    kSectionBuild = 141,
    kSectionDoctrineHeld = 142,
    kSectionResearching = 152,
};

// The player's available resources against every other player's: false as
// soon as one other player has less (least) or more (most).
bool bHoldsExtremeResources(int index, bool least) {
    // Returns before the cache is asked, so amounts are read only for an index that has a player.
    if (!Script_pPlayer(index)) return false;
    const float mine = CountCache_fAvailableResources(index);
    for (int k = 0; k < iNumPlayers && k < kMaxPlayers; ++k) {
        // Empty slots are passed over, so they cannot count as a rival with nothing.
        if (k == index || !aprPlayers[k]) continue;
        const float other = CountCache_fAvailableResources(k);
        // Both comparisons are strict, so a tie does not disqualify. With 500, 500 and 800, both
        // players at 500 hold the least and only the one at 800 holds the most.
        if (least ? mine > other : mine < other) return false;
    }
    // Also reached when there is no other player to compare with: a lone player holds the least
    // and the most at once.
    return true;
}

// Null stands both for no such player and for no such item, so callers need a single test. The
// node belongs to the player's tree and is only borrowed here.
const cssResearchNode* pHeldItem(int player, int id) {
    const cssPlayer* p = Script_pPlayer(player);
    return p ? p->prFindResearch(id) : nullptr;
}

// The verb is set between two quoted names as it stands, so it must bring its own leading and
// trailing space.
std::string sResearchText(int player, int id, const char* verb) {
    const cssResearchNode* item = pHeldItem(player, id);
    return "   -Player " + Script_sQuoted(Script_pcPlayerName(player, "NA")) + verb + Script_sQuoted(item ? item->acName : "ERROR");
}

}  // namespace

// --- LEAST / MOST RESOURCES ---------------------------------------------------------------------

template <>
bool cssTableCondition<cssLeastResourcesCondition>::bEvaluate(const int*) {
    // The scope needs a name: it then lasts until the return, while an unnamed temporary would end
    // on this line and leave the evaluation outside it.
    const ProfileSectionScope section(kSectionLeastResources);
    return bHoldsExtremeResources(static_cast<const cssLeastResourcesCondition&>(*this).Player, true);
}

template <>
const char* cssTableCondition<cssLeastResourcesCondition>::pcDescribe() {
    const auto& c = static_cast<const cssLeastResourcesCondition&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(c.Player, "NA")) + " Has the least Resources");
}

template <>
int cssTableCondition<cssLeastResourcesCondition>::iGetPlayer() {
    // The stored index goes out unchecked; it may be one that has no player.
    return static_cast<const cssLeastResourcesCondition&>(*this).Player;
}

template <>
bool cssTableCondition<cssMostResourcesCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionMostResources);
    // False turns the shared comparison round, so one richer player is enough to fail.
    return bHoldsExtremeResources(static_cast<const cssMostResourcesCondition&>(*this).Player, false);
}

template <>
const char* cssTableCondition<cssMostResourcesCondition>::pcDescribe() {
    const auto& c = static_cast<const cssMostResourcesCondition&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(c.Player, "NA")) + " Has the most Resources");
}

template <>
int cssTableCondition<cssMostResourcesCondition>::iGetPlayer() {
    return static_cast<const cssMostResourcesCondition&>(*this).Player;
}

// --- RESEARCH / RESEARCHING ---------------------------------------------------------------------

template <>
bool cssTableCondition<cssResearchCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionResearch);
    const auto& c = static_cast<const cssResearchCondition&>(*this);
    const cssResearchNode* item = pHeldItem(c.iPlayer, c.iResearchId);
    return item && item->bResearched;
}

template <>
const char* cssTableCondition<cssResearchCondition>::pcDescribe() {
    const auto& c = static_cast<const cssResearchCondition&>(*this);
    return Script_pcDescribed(sResearchText(c.iPlayer, c.iResearchId, " has researched "));
}

template <>
int cssTableCondition<cssResearchCondition>::iGetPlayer() {
    return static_cast<const cssResearchCondition&>(*this).iPlayer;
}

template <>
bool cssTableCondition<cssResearchingCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionResearching);
    const auto& c = static_cast<const cssResearchingCondition&>(*this);
    const cssResearchNode* item = pHeldItem(c.iPlayer, c.iResearchId);
    // The second player lookup goes unchecked because a found item already proves that the player
    // exists. Nodes are compared by address, and as item is not null here, a player researching
    // nothing never matches.
    return item && Script_pPlayer(c.iPlayer)->prCurrentResearch == item;
}

template <>
const char* cssTableCondition<cssResearchingCondition>::pcDescribe() {
    const auto& c = static_cast<const cssResearchingCondition&>(*this);
    return Script_pcDescribed(sResearchText(c.iPlayer, c.iResearchId, " his researching "));
}

template <>
int cssTableCondition<cssResearchingCondition>::iGetPlayer() {
    return static_cast<const cssResearchingCondition&>(*this).iPlayer;
}

// --- TECHNOLOGY -------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssTechnologyCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionTechnologyHeld);
    const auto& c = static_cast<const cssTechnologyCondition&>(*this);
    const cssPlayer* player = Script_pPlayer(c.iPlayer);
    // A missing player must fail here, since the end of the walk answers true.
    if (!player) return false;
    // The first item carrying the technology decides; none carrying it holds.
    for (const cssNode* n = player->prResearchTree; n; n = n->pNext) {
        const auto* item = static_cast<const cssResearchNode*>(n->pData);
        // Size and type must both match. The walk stops at that item even if its technology is not
        // found yet, so a later item with the same pair is never looked at.
        if (item && item->iTechSize == c.iSize && item->iTechType == c.iType) return item->bTechFound != 0;
    }
    // An empty tree ends here as well.
    return true;
}

template <>
const char* cssTableCondition<cssTechnologyCondition>::pcDescribe() {
    const auto& c = static_cast<const cssTechnologyCondition&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(c.iPlayer, "NA")) + " has technology Size " +
                              Script_sQuoted(c.iSize) + " Type " + Script_sQuoted(c.iType));
}

template <>
int cssTableCondition<cssTechnologyCondition>::iGetPlayer() {
    return static_cast<const cssTechnologyCondition&>(*this).iPlayer;
}

// --- BUILD ------------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssBuildCondition>::bEvaluate(const int* Player) {
    const ProfileSectionScope section(kSectionBuild);
    // Alone, the viewing player's list; in a network game no peer's view
    // decides: any owner of the trigger that has built a unit.
    if (!Runner_Services().bNetworkGame()) {
        const cssPlayer* viewer = Script_pPlayer(iViewingPlayer);
        // No viewing player counts as nothing built.
        return viewer && viewer->iCountScriptList() > 0;
    }
    // Player holds one flag per player index. With flags 0, 1, 1, an empty list for player 1 and
    // three entries for player 2, the loop answers true at index 2. A null array skips the loop
    // and gives false.
    for (int i = 0; Player && i < iNumPlayers && i < kTriggerPlayers; ++i)
        if (Player[i] && aprPlayers[i] && aprPlayers[i]->iCountScriptList() > 0) return true;
    return false;
}

// --- DOCTRINE ---------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssDoctrineCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionDoctrineHeld);
    const auto& c = static_cast<const cssDoctrineCondition&>(*this);
    if (!Script_pPlayer(c.Player)) return false;
    // One fitting ship is enough. The computer is tested before its doctrine is read, so a ship
    // without one is passed over.
    for (cssBodyTransform* s : CountCache_rUnits(c.Player).ships)
        if (bMatchUnitSpecifier(s, c.Unit, c.UnitParsed) && s->pComputer && s->pComputer->iGetDoctrine() == c.iDoctrine)
            return true;
    return false;
}

template <>
const char* cssTableCondition<cssDoctrineCondition>::pcDescribe() {
    const auto& c = static_cast<const cssDoctrineCondition&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(c.Player, "NA")) + "'s Unit " +
                              Script_sQuoted(c.Unit) + "'s has Doctrine " + Script_sQuoted(Script_pcDoctrineName(c.iDoctrine)));
}

template <>
int cssTableCondition<cssDoctrineCondition>::iGetPlayer() {
    return static_cast<const cssDoctrineCondition&>(*this).Player;
}
