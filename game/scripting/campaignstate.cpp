/*
 * Writes the campaign state to a stream and reads it back, value by value in one fixed order that
 * the save and load functions must share. The labels are only written; the loader asks for the
 * values alone. Both work on the player in slot 0. Loading gathers switches, heroes and research
 * flags in locals and applies them after the last read, while the fleet is made and the log
 * replaced as they are reached. A failure before that point goes through one handler that restores
 * the log.
 */
#include "game/scripting/campaignstate.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/tables/records.h"
#include "game/tables/research.h"

// Stands in when no world is installed. The default count is 0 and writes no records, so a state
// saved with these defaults loads again here; a larger count fails the stream.
bool CampaignFleetServices::bLoadFleetUnits(cssStream& s, int, int count, int) {
    if (count == 0) return true;
    s.vFail("%d persistent units cannot be made: there is no world to make them in", count);
    return false;
}

namespace {

// Null when there are no players; slot 0 may also hold null, so callers test the result.
cssPlayer* pFirstPlayer() { return iNumPlayers > 0 ? aprPlayers[0] : nullptr; }

// Reads a count and checks it against its bound and what the data can
// still hold (each item takes at least `minBytes`).
bool bReadCount(cssStream& s, int32_t& count, int max, int minBytes, const char* what) {
    // Kept so that a count out of range can be failed with the stream set back to where the count
    // began.
    const int at = s.iGetPos();
    s >> count;
    if (s.bFailed()) {
        s.vNoteFailure("%s", what);
        return false;
    }
    // The last test bounds the count by the bytes left, with one item of slack: 80 bytes left at 8
    // each allow 11 and refuse 12. This keeps a broken count from sizing a huge vector in the
    // loader.
    if (count < 0 || count > max || count > (s.iGetLength() - s.iGetPos()) / minBytes + 1) {
        s.iPos = at;
        s.vFail("%d %s cannot be (0 to %d)", count, what, max);
        return false;
    }
    return true;
}

// Scratch copy of one hero, so a file that breaks off later leaves the player's own heroes
// untouched.
struct stcHeroRead {
    char acName[kTableTextSize] = {};
    cssHero record;
};

struct stcResearchRead {
    int32_t iId = 0;
    int32_t bResearched = 0;
    int32_t bResearchable = 0;
};

}  // namespace

bool bSaveCampaignState(cssStream& s) {
    cssPlayer* first = pFirstPlayer();
    if (!first) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "The campaign state is not written: the world has no players");
        return false;
    }
    s << " Version: " << static_cast<int32_t>(kCampaignStateVersion) << "\n";
    for (int32_t value : CampaignSwitch) s << " CampaignSwitch: " << value << " \n";
    s << "player_num: " << static_cast<int32_t>(iNumPlayers) << "\n";
    s << " bPersistantFleet: " << static_cast<int32_t>(first->bPersistantFleet) << "\n";
    if (first->bPersistantFleet) {
        CampaignFleetServices& fleet = Campaign_FleetServices();
        s << " iPlayer: " << static_cast<int32_t>(0) << "\n";
        // The loader reads this many records, so the count and vSaveFleetUnits must pick the same
        // ships.
        s << " iCount: " << static_cast<int32_t>(fleet.iCountFleetUnits(*first)) << "\n";
        fleet.vSaveFleetUnits(*first, s);
    }
    s << "Heros: " << static_cast<int32_t>(first->prHeros.size()) << "\n";
    for (const auto& hero : first->prHeros) {
        s << " Name: ";
        // The name goes ahead of the hero's record because the loader takes it first and uses it
        // to find the hero.
        s.vWriteQuoted(hero->acName);
        s << "\n";
        hero->vSave(s);
    }
    first->vSaveLog(s);
    s << " Count: " << static_cast<int32_t>(iCountNodes(first->prResearchTree)) << "\n";
    for (cssNode* n = first->prResearchTree; n; n = n->pNext) {
        const auto* item = static_cast<const cssResearchNode*>(n->pData);
        s << " ID_RESEARCH: " << item->ID_RESEARCH << "\n";
        s << " IS_RESERCHED_RESEARCH: " << item->bResearched << "\n";
        s << " IS_RESERCHED_RESEARCHABLE: " << item->bResearchable << "\n";
    }
    s.vSaveEnd();
    return true;
}

bool bLoadCampaignState(cssStream& s) {
    cssPlayer* first = pFirstPlayer();
    if (!first) {
        s.vFail("the campaign state cannot be read: the world has no players");
        return false;
    }
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) {
        s.vNoteFailure("the campaign state's version");
        return false;
    }
    // The result is not used: a file of another version is read on, with the version tests below
    // choosing its layout.
    bCheckSaveVersion(version, kCampaignStateVersion);

    int32_t switches[kCampaignSwitches];
    // Starting from the current switches means a file of version 3 or lower, which holds none,
    // copies back the same values at the end.
    std::copy(std::begin(CampaignSwitch), std::end(CampaignSwitch), switches);
    if (version > 3)
        for (int32_t& value : switches) s >> value;
    // The player count is read only to move past it.
    int32_t players = 0, fleetFlag = 0;
    s >> players >> fleetFlag;
    if (s.bFailed()) {
        s.vNoteFailure("the campaign state's head");
        return false;
    }

    // Everything after the fleet is read whole before any of it is taken;
    // the log is read into the player and put back when a later part fails.
    const std::vector<stcLogEntry> savedLog(std::begin(first->aLog), std::end(first->aLog));
    const int savedLogCount = first->iNumLogEntries;
    // Returns false so that a caller can return its result directly. Before the log has been read
    // it merely writes the same entries back.
    auto refuse = [&](const char* what) {
        std::copy(savedLog.begin(), savedLog.end(), std::begin(first->aLog));
        first->iNumLogEntries = savedLogCount;
        s.vNoteFailure("%s of the campaign state", what);
        return false;
    };

    if (fleetFlag) {
        int32_t lotPlayer = 0, count = 0;
        s >> lotPlayer;
        if (s.bFailed()) return refuse("the fleet's player");
        // The range tests must precede the table access, since the index comes from the file.
        if (lotPlayer < 0 || lotPlayer >= iNumPlayers || !aprPlayers[lotPlayer]) {
            s.vFail("the fleet's player %d is not in the world", lotPlayer);
            return refuse("the fleet");
        }
        if (!bReadCount(s, count, kCampaignMaxFleet, 8, "persistent units")) return refuse("the fleet");
        if (!Campaign_FleetServices().bLoadFleetUnits(s, version, count, lotPlayer)) return refuse("the fleet");
    }

    int32_t heroCount = 0;
    if (!bReadCount(s, heroCount, kCampaignMaxHeroes, 8, "heroes")) return refuse("the heroes");
    std::vector<std::unique_ptr<stcHeroRead>> heroes;
    for (int i = 0; i < heroCount; ++i) {
        auto hero = std::make_unique<stcHeroRead>();
        s.bReadText(hero->acName, sizeof hero->acName);
        hero->record.vLoad(s);
        if (s.bFailed()) return refuse("a hero");
        heroes.push_back(std::move(hero));
    }

    first->vLoadLog(s);
    if (s.bFailed()) return refuse("the log");

    int32_t researchCount = 0;
    if (!bReadCount(s, researchCount, kCampaignMaxResearch, 8, "research items")) return refuse("the research");
    std::vector<stcResearchRead> research(static_cast<size_t>(researchCount));
    for (stcResearchRead& item : research) {
        s >> item.iId >> item.bResearched;
        // Files up to version 5 lack this flag; it stays 0, which leaves the node's own flag alone
        // below.
        if (version > 5) s >> item.bResearchable;
        if (s.bFailed()) return refuse("a research item");
    }
    s.vLoadEnd();

    // No failure return follows, so nothing changed from here on needs undoing.
    std::copy(std::begin(switches), std::end(switches), CampaignSwitch);
    for (const auto& read : heroes) {
        // A hero the new scenario does not have is read past.
        cssHero* hero = first->prFindHeroByName(read->acName);
        if (!hero) continue;
        const int32_t available = hero->iIsAvailable;
        // Only the id, kills and bonuses are carried over; availability stays as the running
        // scenario has it.
        hero->iHeroId = read->record.iHeroId;
        hero->iKills = read->record.iKills;
        std::copy(std::begin(read->record.afBonus), std::end(read->record.afBonus), hero->afBonus);
        hero->iIsAvailable = available;
    }
    for (const stcResearchRead& read : research) {
        cssResearchNode* node = pFindResearchNodeById(read.iId, first->prResearchTree);
        if (!node) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                           "The campaign state names research item %d, which the first player does not have",
                           read.iId);
            continue;
        }
        // Flags are only ever raised: a 0 in the file does not clear what the scenario already
        // grants.
        if (read.bResearchable) node->bResearchable = read.bResearchable;
        // A node already researched is skipped, so its completion is not run a second time.
        if (!read.bResearched || node->bResearched) continue;
        node->bResearched = read.bResearched;
        // Completion runs only for the item the player is researching now; other items just get
        // their flag.
        if (first->prCurrentResearch == node) Players_Services().vCompleteResearch(*first, node);
    }
    return true;
}
