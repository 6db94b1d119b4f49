/*
 * Matches a chat text against a fixed table, reads the number behind the word where the row asks
 * for one, and carries the command out. The path runs from bRunChatCheat through kChatCommands and
 * Chat_fCommandNumber to a switch, which calls a cheat method of the viewing player or writes a
 * setting or game option directly. The body commands go over a list fetched afresh for each
 * command, and the two tech commands share one walk over the research tree. A text that matches no
 * row changes nothing.
 */
#include "game/players/chatcommands.h"

#include <cstring>
#include <vector>

#include "game/bodies/body.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/players.h"
#include "game/players/playertable.h"
#include "game/shell/config/game_options.h"
#include "game/shell/config/settings.h"
#include "game/tables/research.h"

namespace {

// Blanks, sign, digits and point all count toward this, so 32 blanks before a digit leave the
// number at 0.
constexpr int kChatNumberMost = 32;
// Small enough that the result still fits a 32-bit int when SU casts it.
constexpr double kChatNumberLimit = 1e9;

// The world's bodies in list order.
std::vector<cssBodyTransform*> vChatWorldBodies() {
    std::vector<cssBodyTransform*> bodies;
    Players_Services().vGetWorldBodies(bodies);
    return bodies;
}

// The team of a body's owner; -1 for a body of no player.
int iChatBodyTeam(const cssBodyTransform* body) {
    // The index is checked before the table is read, and an empty player slot counts as no owner.
    if (!body || body->iOwner < 0 || body->iOwner >= iNumPlayers || !aprPlayers[body->iOwner]) return -1;
    return aprPlayers[body->iOwner]->iTeamId;
}

// With everyItem each item is first made researchable, so the test below then stops only those
// already done; without it, locked items are left alone.
void vCompleteAll(cssPlayer& player, bool everyItem) {
    for (cssNode* n = player.prResearchTree; n; n = n->pNext) {
        auto* item = static_cast<cssResearchNode*>(n->pData);
        if (!item) continue;
        if (everyItem) item->bResearchable = 1;
        // An item already done is not applied a second time: its bonuses
        // would count twice.
        if (!item->bResearchable || item->bResearched) continue;
        // Marked here, so a repeated command passes over the item.
        item->bResearched = 1;
        player.vCompleteResearch(item);
    }
}

// The commands in the order they are tried.
enum eChatCommand : int {
    // The values only pick the case in bRunChatCheat; the search follows the table's rows. A new
    // command needs a value here, a row there and a case.
    CHAT_WIN, CHAT_GET_TECH, CHAT_GET_ALL_TECHS, CHAT_GOD_ON, CHAT_GOD_OFF, CHAT_REPAIR_ALL, CHAT_WEAKEN_ENEMY,
    CHAT_FOG_ON, CHAT_FOG_OFF, CHAT_FPS_ON, CHAT_FPS_OFF, CHAT_RESEARCH, CHAT_BUILD, CHAT_SU, CHAT_RU,
    CHAT_COLLISIONS_ON, CHAT_COLLISIONS_OFF, CHAT_CLEAR_FOW,
};

struct stcChatCommand {
    // Compared with case. The X of "RESEARCH X" is part of the word itself, not a place for the
    // number.
    const char* word;
    bool number;  // recognised by its first characters, a number follows
    eChatCommand command;
};

// The first matching row wins. A row with a number matches by prefix, so a longer word beginning
// with "SU" or "RU" would have to stand before that row to be found.
constexpr stcChatCommand kChatCommands[] = {
    {"WIN", false, CHAT_WIN},
    {"GET TECH", false, CHAT_GET_TECH},
    {"GET ALL TECHS", false, CHAT_GET_ALL_TECHS},
    {"GOD ON", false, CHAT_GOD_ON},
    {"GOD OFF", false, CHAT_GOD_OFF},
    {"REPAIR ALL", false, CHAT_REPAIR_ALL},
    {"WEAKEN ENEMY", false, CHAT_WEAKEN_ENEMY},
    {"FOGOWAR ON", false, CHAT_FOG_ON},
    {"FOGOWAR OFF", false, CHAT_FOG_OFF},
    {"FPS ON", false, CHAT_FPS_ON},
    {"FPS OFF", false, CHAT_FPS_OFF},
    {"RESEARCH X", true, CHAT_RESEARCH},
    {"BUILD X", true, CHAT_BUILD},
    {"SU", true, CHAT_SU},
    {"RU", true, CHAT_RU},
    {"COLLISIONS ON", false, CHAT_COLLISIONS_ON},
    {"COLLISIONS OFF", false, CHAT_COLLISIONS_OFF},
    {"CLEAR FOW", false, CHAT_CLEAR_FOW},
};

}  // namespace

float Chat_fCommandNumber(const char* text, int from) {
    if (!text || from < 0) return 0.0f;
    // Walk up to `from` without passing the text's end.
    for (int i = 0; i < from; ++i)
        if (text[i] == '\0') return 0.0f;
    // At worst this is the terminator, which ends both loops below at once and gives 0.
    const char* p = text + from;
    int used = 0;
    // Blanks before the number are passed over, as a decimal reader does
    // (they count toward the characters read).
    for (; (*p == ' ' || *p == '\t') && used < kChatNumberMost; ++p) ++used;
    bool negative = false;
    // One sign is taken; in "--5" the second one ends the reading and the result is zero.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        ++used;
    }
    double value = 0.0, scale = 1.0;
    bool point = false;
    for (; *p && used < kChatNumberMost; ++p, ++used) {
        // A second point falls through to the break: "1.2.3" reads as 1.2.
        if (*p == '.' && !point) {
            point = true;
        } else if (*p >= '0' && *p <= '9') {
            if (point) {
                // Each decimal weighs a tenth of the one before: "12.5" goes 1, 12, then 12 + 5 *
                // 0.1.
                scale /= 10.0;
                value += (*p - '0') * scale;
            } else if (value < kChatNumberLimit) {
                // Once the limit is reached, further whole digits are passed over without being
                // added, so a long row of digits cannot grow the value without end.
                value = value * 10.0 + (*p - '0');
            }
        } else {
            break;
        }
    }
    // The last digit added can overshoot, to 9999999999 at most, hence this cut. The sign comes
    // afterwards, which keeps the range symmetric.
    if (value > kChatNumberLimit) value = kChatNumberLimit;
    return static_cast<float>(negative ? -value : value);
}

void cssPlayer::vCheatWin() {
    for (int i = 0; i < iNumPlayers; ++i)
        if (aprPlayers[i] && aprPlayers[i]->iTeamId != iTeamId) aprPlayers[i]->iVictoryState = -1;
}

void cssPlayer::vCheatGetTech() {
    if (Chat_Services().bResearchItemEnabled()) vCompleteAll(*this, false);
}

void cssPlayer::vCheatGetAllTechs() {
    if (!Chat_Services().bResearchItemEnabled()) return;
    vCompleteAll(*this, true);
    // Set after the walk even when every item was done before.
    bDesignCacheDirty = 1;
}

// Goes by owner, not team, so teammates' bodies keep their flag. Only bodies listed at this moment
// are touched.
void cssPlayer::vCheatGod(bool on) {
    for (cssBodyTransform* body : vChatWorldBodies())
        if (body && body->iOwner == iPlayerId) body->bIsInvincible = on ? 1 : 0;
}

void cssPlayer::vCheatRepairAll() {
    for (cssBodyTransform* body : vChatWorldBodies()) {
        // The record supplies the full values and frameStats[0] receives them, so a body lacking
        // either is skipped.
        if (!body || body->iOwner != iPlayerId || !body->pFrameRecord || body->frameStats.empty()) continue;
        body->frameStats[0].fArmor = body->pFrameRecord->fArmor;
        body->frameStats[0].ResourcesOnBoard = body->pFrameRecord->ResourcesOnBoard;
    }
}

void cssPlayer::vCheatWeakenEnemy() {
    for (cssBodyTransform* body : vChatWorldBodies()) {
        const int team = iChatBodyTeam(body);
        // The negative test keeps bodies without a player from counting as enemies.
        if (team < 0 || team == iTeamId || body->frameStats.empty()) continue;
        body->frameStats[0].fArmor = 1.0f;
    }
}

bool bRunChatCheat(const char* text) {
    if (!text) return false;
    const stcChatCommand* found = nullptr;
    for (const stcChatCommand& c : kChatCommands) {
        const size_t n = std::strlen(c.word);
        if (c.number ? std::strncmp(text, c.word, n) == 0 : std::strcmp(text, c.word) == 0) {
            found = &c;
            break;
        }
    }
    if (!found) return false;
    // One character after the word is skipped, whatever it is: "RU 12.5" is read from index 3,
    // while "SU40" loses its 4 and gives 0.
    const float number = found->number ? Chat_fCommandNumber(text, static_cast<int>(std::strlen(found->word)) + 1) : 0.0f;
    // May be null; the player commands then do nothing, yet the text still counts as a command.
    cssPlayer* viewer = pGetViewingPlayer();
    switch (found->command) {
        case CHAT_WIN:
            if (viewer) viewer->vCheatWin();
            break;
        case CHAT_GET_TECH:
            if (viewer) viewer->vCheatGetTech();
            break;
        case CHAT_GET_ALL_TECHS:
            if (viewer) viewer->vCheatGetAllTechs();
            break;
        case CHAT_GOD_ON:
        case CHAT_GOD_OFF:
            if (viewer) viewer->vCheatGod(found->command == CHAT_GOD_ON);
            break;
        case CHAT_REPAIR_ALL:
            if (viewer) viewer->vCheatRepairAll();
            break;
        case CHAT_WEAKEN_ENEMY:
            if (viewer) viewer->vCheatWeakenEnemy();
            break;
        case CHAT_FOG_ON: g_Settings.Interface.flag_fog_of_war = 1; break;
        case CHAT_FOG_OFF: g_Settings.Interface.flag_fog_of_war = 0; break;
        case CHAT_FPS_ON: g_Settings.Debug.flag_fps = 1; break;
        case CHAT_FPS_OFF: g_Settings.Debug.flag_fps = 0; break;
        case CHAT_RESEARCH:
            // Zero, a negative or a missing number leaves the speed as it was.
            if (number > 0.0f) g_pGameOptions->fResearchSpeed = number;
            break;
        case CHAT_BUILD:
            if (number > 0.0f) g_pGameOptions->fBuildSpeed = number;
            break;
        case CHAT_SU:
            // The cast drops the fraction, and a missing number sets 0.
            if (viewer) viewer->iSetSupportUnits(static_cast<int>(number));
            break;
        case CHAT_RU:
            if (viewer) viewer->iSetResources(number, 1);
            break;
        case CHAT_COLLISIONS_ON: g_Settings.Debug.flag_collisions = 1; break;
        case CHAT_COLLISIONS_OFF: g_Settings.Debug.flag_collisions = 0; break;
        case CHAT_CLEAR_FOW:
            for (cssBodyTransform* body : vChatWorldBodies())
                if (body) body->iFogowar = 0;
            break;
    }
    return true;
}
