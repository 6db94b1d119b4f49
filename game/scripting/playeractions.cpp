// The player, AI and research actions: they change a player rather than its
// units (computer control, relations, resources, support units, technology,
// the researched and researchable state of an item of its tree), and the
// music's mood. Only ALIGNMENT and SET MOOD read the trigger's owners.
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/players/research.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/shell/audio/music.h"
#include "game/shell/config/game_options.h"
#include "game/shell/config/settings.h"
#include "game/tables/combat.h"
#include "game/tables/research.h"

namespace {

// Implements trigger actions as specialisations of a shared action template, each casting itself
// to its concrete class to read its parameters. Execution opens a profiler section under one of
// these numbers, looks the player up by index and then changes player, body or music state; every
// path returns true, including those that find nothing to change. The research actions go through
// a common lookup that also proves the player exists, and must change the tree before they
// announce the change. The describing methods only build text from the same parameters, with
// fallback words for values out of range.
enum : int {
    kSectionAISet = 156,
    kSectionAlignment = 157,
    kSectionSetMood = 207,
    kSectionSetResources = 213,
    kSectionSetSupportUnits = 214,
    kSectionTechnology = 220,
    kSectionSetResearch = 227,
    kSectionSetResearchability = 228,
};

// The item of the player's tree that a research parameter names by id.
cssResearchNode* pResearchItem(int player, int id) {
    // Null comes back both for a player that is not found and for an id that is not in its tree. A
    // non-null item therefore also proves that the player exists, which both research actions rely
    // on.
    const cssPlayer* p = Script_pPlayer(player);
    return p ? p->prFindResearch(id) : nullptr;
}

const char* pcItemName(int player, int id) {
    const cssResearchNode* item = pResearchItem(player, id);
    // The fallback text keeps a null pointer out of the string joins in the describing methods, so
    // an action with a bad player or id can still be listed.
    return item ? item->acName : "ERROR";
}

// What resources a script gives a computer player count for at the game's
// difficulty.
float fDifficultyFactor(const cssPlayer& player) {
    // Human players get the full amount whatever the difficulty. For a computer player a script's
    // 1000 counts as 500 at level 0, 750 at level 1, 1250 at level 3 and 1500 at level 4; level 2
    // and unlisted values fall to the default and stay at 1000.
    if (!player.bIsAI) return 1.0f;
    switch (g_pGameOptions->iAIDifficulty) {
        case 0: return 0.5f;
        case 1: return 0.75f;
        case 3: return 1.25f;
        case 4: return 1.5f;
        default: return 1.0f;
    }
}

}  // namespace

// --- AI SET -----------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssAISetAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionAISet);
    const auto& a = static_cast<const cssAISetAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.Player);
    if (!player) return true;
    // The flag is written before the early return below, so both directions change it; only
    // switching the computer off goes on to clean up the bodies.
    player->bIsAI = a.iAI;
    if (a.iAI != 0) return true;
    // A human player's units forget the computer's orders.
    for (cssBodyTransform* b : Script_WorldBodies()) {
        // The tests run from left to right and guard each other: the body before its owner, the
        // computer before its order. Bodies of other players and bodies without an order are left
        // alone.
        if (!b || b->iOwner != a.Player || !b->pComputer || !b->pComputer->pAIOrder) continue;
        // The target has to be released while the order still exists, because the reset that
        // follows empties the pointer. The computer itself stays on the body; only its order goes.
        b->pComputer->pAIOrder->vReleaseTarget();
        b->pComputer->pAIOrder.reset();
    }
    return true;
}

template <>
const char* cssTableAction<cssAISetAction>::pcDescribe() {
    const auto& a = static_cast<const cssAISetAction&>(*this);
    return Script_pcDescribed("   -Set Player " + Script_sQuoted(Script_pcPlayerName(a.Player, "NA")) + " is AI " +
                              Script_sQuoted(a.iAI ? "yes" : "no"));
}

template <>
int cssTableAction<cssAISetAction>::iGetPlayer() {
    // The stored number is handed back as it is, without checking that such a player exists.
    return static_cast<const cssAISetAction&>(*this).Player;
}

// --- ALIGNMENT --------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssAlignmentAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionAlignment);
    const auto& a = static_cast<const cssAlignmentAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.Player);
    // The argument is an array of flags indexed by player number, and a null one means there are
    // no owners to relate to. The loop stops at the smaller of the player count and the array's
    // size, so neither table is read past its end. The relation is set on the named player towards
    // each flagged owner, not by a call on the owner.
    if (!player || !Player) return true;
    // A player keeps its relation to itself.
    for (int i = 0; i < iNumPlayers && i < kTriggerPlayers; ++i)
        if (Player[i] && i != a.Player && aprPlayers[i]) player->iSetRelation(aprPlayers[i], a.iAlignment);
    return true;
}

template <>
const char* cssTableAction<cssAlignmentAction>::pcDescribe() {
    const auto& a = static_cast<const cssAlignmentAction&>(*this);
    static const char* const kRelations[] = {"Friend", "Neutral", "Enemy"};
    // The index is checked before the table is read: 0, 1 and 2 give the three names, anything
    // else an empty pair of quotes.
    const char* relation = a.iAlignment >= 0 && a.iAlignment <= 2 ? kRelations[a.iAlignment] : "";
    return Script_pcDescribed("   -Set Player " + Script_sQuoted(Script_pcPlayerName(a.Player, "NA")) + " Alignment " +
                              Script_sQuoted(relation));
}

template <>
int cssTableAction<cssAlignmentAction>::iGetPlayer() {
    return static_cast<const cssAlignmentAction&>(*this).Player;
}

// --- SET MOOD ---------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetMoodAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionSetMood);
    const auto& a = static_cast<const cssSetMoodAction&>(*this);
    // Music is this computer's own: only the viewing player's trigger sets it.
    if (!Player || iViewingPlayer < 0 || iViewingPlayer >= kTriggerPlayers || !Player[iViewingPlayer]) return true;
    // Music that is not enabled is resumed first, and only then are the mood and the race handed
    // over.
    if (!Music_bIsEnabled()) Music_vResume();
    Music_iSetMood(a.iMood);
    Music_iSetRace(a.iRace);
    return true;
}

template <>
const char* cssTableAction<cssSetMoodAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetMoodAction&>(*this);
    static const char* const kMoods[] = {"FRONTEND_MOOD", "AMBIENT_MOOD", "SPOOKY_MOOD",  "BATTLE_MOOD",
                                         "DISCOVERY_MOOD", "CUSTOM1_MOOD", "CUSTOM2_MOOD", "CUSTOM3_MOOD",
                                         "CUSTOM4_MOOD",   "CUSTOM5_MOOD"};
    // The buffer starts zeroed, so a race outside the category range prints as empty text instead
    // of whatever was on the stack.
    char race[80] = {};
    if (a.iRace >= 0 && a.iRace < kRaceCategories) pCopyCategoryName(a.iRace, race, sizeof race);
    // The bound of 9 matches the ten names above and has to move with them if a mood is added.
    const char* mood = a.iMood >= 0 && a.iMood <= 9 ? kMoods[a.iMood] : "";
    return Script_pcDescribed("   -Set Race" + Script_sQuoted(race) + " Mood " + Script_sQuoted(mood));
}

// --- SET RESOURCES ----------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetResourcesAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetResources);
    const auto& a = static_cast<const cssSetResourcesAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.Player);
    // This check lets the switch below do without a default: any function outside 0 to 4 leaves
    // the player untouched.
    if (!player || a.Function < 0 || a.Function > 4) return true;
    // Both figures are read before anything is written, so each case computes from the state the
    // action found.
    const float R = player->fGetResources();
    const float A = player->fGetAvailableResources();
    const float n = static_cast<float>(a.Amount);
    // The new total and the new value are worked out in locals and stored together at the end, so
    // a case that returns early has changed nothing.
    float total = player->fTotalResources, value = R;
    switch (a.Function) {
        case 0:
            // The running total moves by the gap between the wanted amount and what was available:
            // with 300 available and 1000 wanted it rises by 700.
            total += n - A;
            value = n;
            break;
        case 1: {
            // Only adding is scaled by difficulty. A computer player at level 1 that holds 200 and
            // is given 1000 ends with 200 + 750 = 950, and its total rises by the same 750.
            const float f = fDifficultyFactor(*player);
            total += n * f;
            value = R + n * f;
            break;
        }
        case 2:
            // The full amount is taken from computer and human players alike: 500 less 200 leaves
            // 300.
            total -= n;
            value = R - n;
            break;
        case 3:
            total += R * n;
            value = R * n;
            break;
        // The integer parameter is tested rather than its float copy, and the return comes before
        // either result is stored.
        case 4:
            // Dividing by nothing leaves the player as it was.
            if (a.Amount == 0) return true;
            total += R / n - A;
            value = R / n;
            break;
    }
    player->fTotalResources = total;
    player->iSetResources(value, 1);
    return true;
}

template <>
const char* cssTableAction<cssSetResourcesAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetResourcesAction&>(*this);
    // The labels stand in the order of the switch cases in the execution, 0 to 4, so a new
    // function has to be added in both places.
    static const char* const kFunctions[] = {"Set to", "Added by", "Subtrated by", "Multiplied by", "Divided by"};
    const char* function = a.Function >= 0 && a.Function <= 4 ? kFunctions[a.Function] : "";
    return Script_pcDescribed(Script_sPlayerHead(a.Player) + " Resources are " + Script_sQuoted(function) + " Amount " +
                              Script_sQuoted(a.Amount));
}

template <>
int cssTableAction<cssSetResourcesAction>::iGetPlayer() {
    return static_cast<const cssSetResourcesAction&>(*this).Player;
}

// --- SET SUPPORT UNITS ------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetSupportUnitsAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetSupportUnits);
    const auto& a = static_cast<const cssSetSupportUnitsAction&>(*this);
    // The number replaces the player's current one rather than adding to it; a missing player is
    // passed over.
    if (cssPlayer* player = Script_pPlayer(a.iPlayer)) player->iSetSupportUnits(a.iSU);
    return true;
}

template <>
const char* cssTableAction<cssSetSupportUnitsAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetSupportUnitsAction&>(*this);
    return Script_pcDescribed("   -Player player" + Script_sQuoted(Script_pcPlayerName(a.iPlayer, "NA")) +
                              "'s support Units is Set to Number " + Script_sQuoted(a.iSU));
}

template <>
int cssTableAction<cssSetSupportUnitsAction>::iGetPlayer() {
    return static_cast<const cssSetSupportUnitsAction&>(*this).iPlayer;
}

// --- TECHNOLOGY -------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssTechnologyAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionTechnology);
    const auto& a = static_cast<const cssTechnologyAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    if (!player) return true;
    // The walk does not stop at the first match, so every item that shares the size and type is
    // marked. List nodes without data are skipped.
    for (cssNode* n = player->prResearchTree; n; n = n->pNext) {
        auto* item = static_cast<cssResearchNode*>(n->pData);
        if (item && item->iTechSize == a.iSize && item->iTechType == a.iType) item->bTechFound = 1;
    }
    return true;
}

template <>
const char* cssTableAction<cssTechnologyAction>::pcDescribe() {
    const auto& a = static_cast<const cssTechnologyAction&>(*this);
    return Script_pcDescribed(Script_sPlayerHead(a.iPlayer) + " gets technology Size " + Script_sQuoted(a.iSize) + " Type " +
                              Script_sQuoted(a.iType));
}

template <>
int cssTableAction<cssTechnologyAction>::iGetPlayer() {
    return static_cast<const cssTechnologyAction&>(*this).iPlayer;
}

// --- SET RESEARCH and SET RESEARCHABILITY -------------------------------------------------------

template <>
bool cssTableAction<cssSetResearchAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetResearch);
    // The reference is not const, unlike in most actions here, because the action's own state
    // field is written below.
    auto& a = static_cast<cssSetResearchAction&>(*this);
    cssResearchNode* item = pResearchItem(a.iPlayer, a.iResearchId);
    if (!item) return true;
    a.iOnOff = 0;
    vSetResearchedPrereqs(item, 1);
    // No null test is needed, since the item could only be found through this same player. The
    // tree is updated before this call and before the bonuses are recomputed, so both work from
    // the new research state.
    Script_pPlayer(a.iPlayer)->vResearchChanged();
    // Every unit of every player carries the bonuses of its owner's research
    // anew. A base stands in the base list of each of its owner's teammates:
    // only its owner's turn recomputes it, so a teammate's research (asked
    // later) does not replace the owner's.
    for (int k = 0; k < iNumPlayers && k < kMaxPlayers; ++k) {
        cssPlayer* p = aprPlayers[k];
        if (!p) continue;
        // The lists are taken by address so that the loop can tell the base list from the others
        // by comparing pointers.
        for (const PlayerBodyList* list : {&p->prShips, &p->prSatellites, &p->prBases})
            for (cssBodyTransform* b : Script_vLiving(*list)) {
                // If player 0 owns a base and player 1 is its teammate, the base turns up in both
                // lists; on player 1's turn the owner 0 differs from 1 and the base is skipped.
                if (list == &p->prBases && b->iOwner != p->iPlayerId) continue;
                // The old bonuses are cleared first because the owner's are then applied afresh;
                // without this a repeated run could count them twice.
                vClearTechBonuses(b);
                p->vApplyTechBonuses(b);
            }
    }
    return true;
}

template <>
const char* cssTableAction<cssSetResearchAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetResearchAction&>(*this);
    const std::string state = a.iOnOff ? "\" has \"researched\" \"" : "\" has \"not researched\" ";
    // Making the first name a std::string turns the whole chain into string joins. The item is
    // looked up in the tree of the player the action names.
    return Script_pcDescribed("   -Player \"" + std::string(Script_pcPlayerName(a.iPlayer, "NA")) + state +
                              pcItemName(a.iPlayer, a.iResearchId) + "\"");
}

template <>
int cssTableAction<cssSetResearchAction>::iGetPlayer() {
    return static_cast<const cssSetResearchAction&>(*this).iPlayer;
}

template <>
bool cssTableAction<cssSetResearchabilityAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetResearchability);
    auto& a = static_cast<cssSetResearchabilityAction&>(*this);
    cssResearchNode* item = pResearchItem(a.iPlayer, a.iResearchId);
    if (!item) return true;
    a.iOnOff = 0;
    vSetResearchablePrereqs(item, 1);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    // The player is used untested for the same reason as in SET RESEARCH. The design cache is
    // marked stale before the change is announced, so whatever that call triggers already sees the
    // mark. No pass over the bodies follows here.
    player->bDesignCacheDirty = 1;
    player->vResearchChanged();
    return true;
}

template <>
const char* cssTableAction<cssSetResearchabilityAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetResearchabilityAction&>(*this);
    const std::string state = a.iOnOff ? "\" may \"research\" \"" : "\" may \"not research\" ";
    return Script_pcDescribed("   -Player \"" + std::string(Script_pcPlayerName(a.iPlayer, "NA")) + state +
                              pcItemName(a.iPlayer, a.iResearchId) + "\"");
}

template <>
int cssTableAction<cssSetResearchabilityAction>::iGetPlayer() {
    // The number is returned even when no such player exists, so a caller has to do its own
    // lookup.
    return static_cast<const cssSetResearchabilityAction&>(*this).iPlayer;
}
