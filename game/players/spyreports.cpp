// Intelligence reports: "spy.txt", the roll of each period and the nine
// outcomes, drawn from the game random stream so that every peer of a
// network game reports alike.

#include "game/players/spyreports.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/bodies/body.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/language.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/players/gameevents.h"
#include "game/players/playertable.h"
#include "game/players/race.h"
#include "game/players/research.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"
#include "game/tables/research.h"
#include "platform/fs/fs.h"

// Turns a spying player's living spies into occasional reports on an opponent, some of which
// change that opponent's or the spy's research and units. vTick gates on the period, rolls against
// the spies, then draws a victim and a float; iOutcomeFor turns the float into an outcome and
// iReport hands it to one method. That method either does its work and posts a pair of lines
// through vPostPair, or falls back to iPostGeneralReport. Texts, period and thresholds come from
// bRead, which replaces them together or not at all. The draws share one random stream, so their
// number and order are part of the behaviour.
cssSpyReports g_SpyReports;

namespace {

// The position is the value of GROUP_RESEARCH, so group 3 reads "Explosives". vClear passes these
// keys through the language table into asFieldNames.
const char* const kSpyFieldNames[kSpyResearchFields] = {"Energy",      "Materials",   "Construction",
                                                        "Explosives",  "Electronics", "Academics"};
// The order matches the index worked out for <CLASSNAME> in ExpandReportMacros, where anything
// that is not a fighter, corvette or capital ship takes index 3.
const char* const kSpyClassNames[kSpyShipClasses] = {"Fighter", "Corvette", "Capital", "Utility"};

// The list to spy and the list to victim of each outcome (0: none).
constexpr int kSpyListOf[kSpyOutcomes][2] = {{1, 0},  {2, 3},   {4, 5},   {6, 7},  {8, 9},
                                             {10, 11}, {12, 13}, {14, 15}, {16, 17}};

cssResearchNode* pSpyItem(const cssNode* n) { return n ? static_cast<cssResearchNode*>(n->pData) : nullptr; }

// Detection is kept on the victim's item, one flag for each spying player. A player id outside the
// array reads as not detected.
bool bDetectedBy(const cssResearchNode* item, const cssPlayer& spy) {
    const int i = spy.iPlayerId;
    return i >= 0 && i < kResearchDetectedCount && item->aiDetected[i] != 0;
}

// Sets the flag that bDetectedBy reads, so this player is not told of the same item twice; an id
// outside the array writes nothing.
void vMarkDetected(cssResearchNode* item, const cssPlayer& spy) {
    if (spy.iPlayerId >= 0 && spy.iPlayerId < kResearchDetectedCount) item->aiDetected[spy.iPlayerId] = 1;
}

// The current item of a victim when it is a prototype that unlocks designs.
cssResearchNode* pCurrentPrototype(const cssPlayer& victim) {
    cssResearchNode* item = victim.prCurrentResearch;
    // Both tests are needed: a group of kPrototypeGroup or above and at least one unlocked design.
    // Callers take null as "nothing to act on" and fall back to outcome 0.
    return item && !item->apUnlocks.empty() && item->GROUP_RESEARCH >= kPrototypeGroup ? item : nullptr;
}

// Replaces the first occurrence of `macro` in `text` by `value`, within
// size bytes.
void vReplaceFirst(std::string& text, const char* macro, const char* value) {
    // A null value leaves the macro standing in the text, while an empty string removes it.
    if (!value) return;
    const size_t at = text.find(macro);
    // The string may grow here; ExpandReportMacros applies the length limit once, after the last
    // replacement.
    if (at != std::string::npos) text.replace(at, std::strlen(macro), value);
}

}  // namespace

// --- The file ------------------------------------------------------------------------------

void cssSpyReports::vClear() {
    // A period of 0 makes vTick return at once, so a cleared object makes no rolls.
    iPeriod = 0;
    for (float& f : afChance) f = 0.0f;
    for (auto& list : aTexts) list.clear();
    // The constructor runs this too, so every new object already has its names, and bRead leaves
    // them alone because the file holds none.
    for (int i = 0; i < kSpyResearchFields; ++i) asFieldNames[i] = Lang_GetString(kSpyFieldNames[i]);
    for (int i = 0; i < kSpyShipClasses; ++i) asClassNames[i] = Lang_GetString(kSpyClassNames[i]);
}

// Everything is read into locals first and moved into the object only after the last check, so
// each early return leaves the object as it was.
bool cssSpyReports::bRead(cssStream& s) {
    int32_t period = 0;
    s >> period;
    if (s.bFailed()) {
        s.vNoteFailure("the report period");
        return false;
    }
    // Zero passes and means no reports; a negative value is refused.
    if (period < 0) {
        s.vFail("a report period of %d ticks", period);
        return false;
    }
    float chance[kSpyChances] = {};
    for (float& f : chance) s >> f;
    if (s.bFailed()) {
        s.vNoteFailure("the outcome thresholds");
        return false;
    }
    std::vector<std::string> lists[kSpyTextLists];
    for (int k = 0; k < kSpyTextLists; ++k) {
        int32_t count = 0;
        s >> count;
        if (s.bFailed()) {
            s.vNoteFailure("the count of text list %d", k + 1);
            return false;
        }
        // Checked before the loop, so a count such as 2000000000 is refused without reading or
        // storing a single text.
        if (count < 0 || count > kSpyMaxTexts) {
            s.vFail("%d texts in list %d, at most %d", count, k + 1, kSpyMaxTexts);
            return false;
        }
        for (int i = 0; i < count; ++i) {
            // The buffer holds 255 characters and the terminator, which is the limit named in the
            // failure below.
            char text[kSpyTextSize];
            if (!s.bReadText(text, sizeof text) || s.bFailed()) {
                s.vNoteFailure("text %d of list %d (at most %d characters)", i + 1, k + 1, kSpyTextSize - 1);
                return false;
            }
            lists[k].emplace_back(text);
        }
    }
    // From here on nothing can be refused, so the new values go in together.
    iPeriod = period;
    for (int i = 0; i < kSpyChances; ++i) afChance[i] = chance[i];
    for (int k = 0; k < kSpyTextLists; ++k) aTexts[k] = std::move(lists[k]);
    return true;
}

// A file that can't be opened gives false without a warning; one that opens but is refused also
// gives a warning with the stream's cause.
bool cssSpyReports::bLoadFile(const char* path) {
    cssStream s;
    if (!path || !s.bOpen(STREAM_LOAD, path, STREAM_SEPARATORS)) return false;
    if (!bRead(s)) {
        DataWarning(path, "%s: %s; no intelligence reports are read from it", path, s.pcFailure());
        return false;
    }
    return true;
}

// Writes the values in the order bRead takes them: period, thresholds, then each list as its count
// and its texts. The count must come from the same list as the texts, or the reader would lose its
// place.
void cssSpyReports::vWrite(cssStream& s) const {
    s << static_cast<int32_t>(iPeriod) << "\n";
    for (float f : afChance) s << " " << f;
    s << "\n";
    for (const auto& list : aTexts) {
        s << static_cast<int32_t>(list.size()) << "\n";
        for (const std::string& text : list) {
            s << " ";
            // Texts set in memory have no length limit of their own, so they are cut to the 255
            // characters that bRead accepts.
            s.vWriteQuoted(text.substr(0, kSpyTextSize - 1).c_str());
            s << "\n";
        }
    }
}

bool cssSpyReports::bWriteFile(const char* path) const {
    cssStream s;
    if (!path || !s.bOpen(STREAM_SAVE, path, STREAM_SEPARATORS)) return false;
    vWrite(s);
    // The result of closing is passed on, so a save that fails only at that point still returns
    // false.
    return s.bClose();
}

// Clears the global first and reads into a separate object, so after a failed load the reports are
// off and the old ones do not linger.
void cssSpyReports::vLoad() {
    g_SpyReports.vClear();
    char path[512];
    std::snprintf(path, sizeof path, "%s", qel::fs::join(g_Settings.tmp_directory, "spy.txt").c_str());
    cssSpyReports read;
    if (read.bLoadFile(path)) g_SpyReports = std::move(read);
}

void cssSpyReports::vFree() { g_SpyReports.vClear(); }

// --- The roll ------------------------------------------------------------------------------

int cssSpyReports::iOutcomeFor(float f) const {
    // The comparison is strict and the first match wins. With thresholds 0.3, 0.4, 0.5 and so on,
    // a draw of 0.35 is not below 0.3 but is below 0.4, giving outcome 1. A draw below none of the
    // eight gives the ninth outcome. A threshold no higher than an earlier one gives its outcome
    // no share.
    for (int k = 0; k < kSpyChances; ++k)
        if (f < afChance[k]) return k;
    return kSpyTechStolen;
}

// Draws in a fixed order: the roll, the victim, the outcome, then whatever the report itself
// draws. Moving a draw or a return between them shifts the values of later draws.
void cssSpyReports::vTick(cssPlayer& spy) {
    if (iPeriod <= 0) return;
    const int tick = Players_Services().iUpdateTick();
    if (tick % iPeriod != 0) return;
    // One dead spy comes off each period, before the roll and whether or not the roll succeeds.
    if (spy.iDeadSpys > 0) --spy.iDeadSpys;
    const int roll = iGetRandomInt(1, 100, "cssSpyReports::vTick", __LINE__);
    // Living spies are the percentage chance: 10 spies with 3 still counted dead pass on rolls 1
    // to 7, and 100 or more pass on each roll. The subtraction is done in 64 bits so that extreme
    // counts can't overflow.
    if (int64_t{spy.iSpyUnits} - spy.iDeadSpys < roll) return;  // saved counts may be anything
    std::vector<cssPlayer*> victims;
    // Victims are gathered in slot order, which makes the index drawn below mean the same player
    // on each peer. The team test also leaves out the spying player.
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i) {
        cssPlayer* p = aprPlayers[i];
        if (p && p->iTeamId != spy.iTeamId && p->bIsSpyable && (p->iRaceId == 0 || p->iRaceId == 1))
            victims.push_back(p);
    }
    // Must come before the pick, whose range would otherwise be 0 to -1.
    if (victims.empty()) return;
    const int pick = iGetRandomInt(0, static_cast<int>(victims.size()) - 1, "cssSpyReports::vTick", __LINE__);
    cssPlayer& victim = *victims[static_cast<size_t>(pick)];
    const float f = fGetRandomFloat(0.0f, 1.0f, "cssSpyReports::vTick", __LINE__);
    iReport(iOutcomeFor(f), spy, victim);
}

// The result is the outcome really made, which is kSpyNothing when the chosen one had nothing to
// work on. Values outside the named outcomes also end in the general report.
int cssSpyReports::iReport(int outcome, cssPlayer& spy, cssPlayer& victim) {
    switch (outcome) {
        case kSpyResearchLevel: return iReportResearchLevel(spy, victim);
        case kSpyPrototype: return iReportPrototype(spy, victim);
        case kSpyShipClass: return iReportShipClass(spy, victim);
        case kSpyResearchTime: return iReportResearchTime(spy, victim);
        case kSpyResearchDestroyed: return iReportResearchDestroyed(spy, victim);
        case kSpySupportUnitsKilled: return iReportSupportUnitsKilled(spy, victim);
        case kSpiesCaught: return iReportSpiesCaught(spy, victim);
        case kSpyTechStolen: return iReportTechStolen(spy, victim);
        default: return iPostGeneralReport(spy, victim);
    }
}

// Lists count from 1 here, so the 0 in kSpyListOf gives null and no line. The pointer leads into
// aTexts and holds only until that list is changed.
const std::string* cssSpyReports::pDrawText(int list) const {
    if (list < 1 || list > kSpyTextLists) return nullptr;
    const std::vector<std::string>& texts = aTexts[list - 1];
    if (texts.empty()) return nullptr;  // no line for that side, and no draw
    const int i = iGetRandomInt(0, static_cast<int>(texts.size()) - 1, "cssSpyReports::pDrawText", __LINE__);
    return &texts[static_cast<size_t>(i)];
}

// Both texts are drawn before either is posted, the spy's first. The outcome indexes kSpyListOf,
// so it must be 0 to 8; kSpiesCaught, which is 7, uses lists 14 and 15.
void cssSpyReports::vPostPair(int outcome, cssPlayer& spy, cssPlayer& victim, const cssResearchNode* item,
                              const cssUnitType* type, int number) {
    const std::string* toSpy = pDrawText(kSpyListOf[outcome][0]);
    const std::string* toVictim = pDrawText(kSpyListOf[outcome][1]);
    char line[kSpyTextSize];
    if (toSpy) {
        // Each side reads the other's name: the victim goes into the spy's line, and the spy into
        // the victim's line below.
        ExpandReportMacros(toSpy->c_str(), line, sizeof line, &victim, item, type, number, *this);
        cssGameEvents::iPostMessage(kEventSpyReport, line, spy.iPlayerId, 1);
    }
    if (toVictim) {
        ExpandReportMacros(toVictim->c_str(), line, sizeof line, &spy, item, type, number, *this);
        cssGameEvents::iPostMessage(kEventSpiedOn, line, victim.iPlayerId, 0);
    }
}

// Posts the text as it stands, without expanding macros, and tells the victim nothing. Returns
// kSpyNothing even when list 1 is empty and no line goes out.
int cssSpyReports::iPostGeneralReport(cssPlayer& spy, cssPlayer&) {
    if (const std::string* text = pDrawText(1)) cssGameEvents::iPostMessage(kEventSpyReport, text->c_str(), spy.iPlayerId, 1);
    return kSpyNothing;
}

// Starts at a drawn field and looks for its highest done item. The search moves to the next field
// only when that top item was already detected; a field with no candidate ends it with the general
// report. After field 5 it wraps to 0.
int cssSpyReports::iReportResearchLevel(cssPlayer& spy, cssPlayer& victim) {
    int group = iGetRandomInt(0, kSpyResearchFields - 1, "cssSpyReports::iReportResearchLevel", __LINE__);
    for (int tried = 0; tried < kSpyResearchFields; ++tried, group = (group + 1) % kSpyResearchFields) {
        cssResearchNode* found = nullptr;
        for (cssNode* n = victim.prResearchTree; n && !found; n = n->pNext) {
            cssResearchNode* item = pSpyItem(n);
            // Items that unlock designs are left out here; iReportPrototype deals with those.
            if (item && item->bResearched && !bDetectedBy(item, spy) && item->apUnlocks.empty() &&
                item->GROUP_RESEARCH == group)
                found = item;
        }
        if (!found) return iPostGeneralReport(spy, victim);
        // Only the first follower in the same group counts. If it is done, the climb goes on from
        // there; if not, the found item is already the top.
        for (cssResearchNode* next : found->apFollowers) {
            if (!next || next->GROUP_RESEARCH != group) continue;
            if (next->bResearched) found = pFindResearchTop(next, group);
            break;
        }
        // The mark is put on the top item alone, so an undetected lower item can lead up to a top
        // that was reported earlier.
        if (bDetectedBy(found, spy)) continue;
        vMarkDetected(found, spy);
        vPostPair(kSpyResearchLevel, spy, victim, found, nullptr, 0);
        return kSpyResearchLevel;
    }
    return iPostGeneralReport(spy, victim);
}

// Collects the candidates first, so that a single draw gives each the same chance and an empty set
// takes no draw.
int cssSpyReports::iReportPrototype(cssPlayer& spy, cssPlayer& victim) {
    std::vector<cssResearchNode*> found;
    for (cssNode* n = victim.prResearchTree; n; n = n->pNext) {
        cssResearchNode* item = pSpyItem(n);
        if (item && item->bResearched && !bDetectedBy(item, spy) && !item->apUnlocks.empty() &&
            item->GROUP_RESEARCH >= kPrototypeGroup)
            found.push_back(item);
    }
    if (found.empty()) return iPostGeneralReport(spy, victim);
    cssResearchNode* item = found[static_cast<size_t>(
        iGetRandomInt(0, static_cast<int>(found.size()) - 1, "cssSpyReports::iReportPrototype", __LINE__))];
    vMarkDetected(item, spy);
    vPostPair(kSpyPrototype, spy, victim, item, nullptr, 0);
    return kSpyPrototype;
}

// Picks the ship with the highest unit type number; on a tie the first in the snapshot stays. If
// that ship has no type record, the report falls back and no other ship is tried.
int cssSpyReports::iReportShipClass(cssPlayer& spy, cssPlayer& victim) {
    cssBodyTransform* best = nullptr;
    for (cssBodyTransform* ship : victim.prShips.Snapshot())
        if (!best || ship->iGetUnitType() > best->iGetUnitType()) best = ship;
    if (!best || !best->pUnitType) return iPostGeneralReport(spy, victim);
    vPostPair(kSpyShipClass, spy, victim, nullptr, best->pUnitType, 0);
    return kSpyShipClass;
}

int cssSpyReports::iReportResearchTime(cssPlayer& spy, cssPlayer& victim) {
    cssResearchNode* item = pCurrentPrototype(victim);
    if (!item) return iPostGeneralReport(spy, victim);
    // Changes the victim's own item for good, so a time of 10 becomes something from about 1 to 9,
    // and a second report on the same item shortens it further.
    item->TIME_RESEARCH *= fGetRandomFloat(0.1f, 0.9f, "cssSpyReports::iReportResearchTime", __LINE__);
    vPostPair(kSpyResearchTime, spy, victim, item, nullptr, 0);
    return kSpyResearchTime;
}

int cssSpyReports::iReportResearchDestroyed(cssPlayer& spy, cssPlayer& victim) {
    cssResearchNode* item = pCurrentPrototype(victim);
    if (!item) return iPostGeneralReport(spy, victim);
    vPostPair(kSpyResearchDestroyed, spy, victim, item, nullptr, 0);
    victim.prCurrentResearch = nullptr;
    // The item's progress goes with it, and so do its payments: they were
    // only held back from the victim's resources, as for a cancel. Kept,
    // they would count towards the next item, which would then finish early.
    victim.fResearchResources = 0.0f;
    return kSpyResearchDestroyed;
}

int cssSpyReports::iReportSupportUnitsKilled(cssPlayer& spy, cssPlayer& victim) {
    // Drawn before the limit is known, so this draw is taken even when the report then falls back.
    int n = iGetRandomInt(2, 5, "cssSpyReports::iReportSupportUnitsKilled", __LINE__);
    const int64_t exposed = int64_t{victim.iResearchUnits} + victim.iGetFreeSupportUnits();
    // A draw of 5 with 3 units exposed kills 3. A negative sum counts as 0 and leads to the
    // fallback.
    if (n > exposed) n = static_cast<int>(exposed < 0 ? 0 : exposed);
    if (n < 1) return iPostGeneralReport(spy, victim);
    victim.iDeadUnits += n;
    vPostPair(kSpySupportUnitsKilled, spy, victim, nullptr, nullptr, n);
    return kSpySupportUnitsKilled;
}

int cssSpyReports::iReportSpiesCaught(cssPlayer& spy, cssPlayer& victim) {
    int n = iGetRandomInt(2, 5, "cssSpyReports::iReportSpiesCaught", __LINE__);
    const int spies = victim.iSpyUnits;
    if (n > spies) n = spies;
    if (n < 1) return iPostGeneralReport(spy, victim);
    // The dead count rises by one more than were caught. vTick lowers it before comparing, so
    // after catching 2 the count goes up by 3 and is down by 1 again at the victim's next roll.
    victim.iDeadSpys += n + 1;
    victim.vSetSpyUnits(spies - n);
    victim.iDeadUnits += n;
    vPostPair(kSpiesCaught, spy, victim, nullptr, nullptr, n);
    return kSpiesCaught;
}

// Offers what the spy could research and the victim has finished, prototypes excepted, and
// completes one of these for the spy.
int cssSpyReports::iReportTechStolen(cssPlayer& spy, cssPlayer& victim) {
    cssResearchNode* available[kResearchListCapacity];
    const int availableCount = spy.iListAvailableResearch(available, kResearchListCapacity, 1);
    cssResearchNode* done[kResearchListCapacity];
    const int doneCount = victim.iListCompletedResearch(done, kResearchListCapacity, 0);
    std::vector<cssResearchNode*> candidates;
    for (int i = 0; i < availableCount; ++i) {
        if (available[i]->GROUP_RESEARCH >= kPrototypeGroup) continue;
        // The players hold separate nodes, so items are matched by internal name. The spy's node
        // is the one kept, since that is what gets completed.
        for (int j = 0; j < doneCount; ++j)
            if (std::strcmp(available[i]->acIntName, done[j]->acIntName) == 0) candidates.push_back(available[i]);
    }
    if (candidates.empty()) return iPostGeneralReport(spy, victim);
    cssResearchNode* item = candidates[static_cast<size_t>(
        iGetRandomInt(0, static_cast<int>(candidates.size()) - 1, "cssSpyReports::iReportTechStolen", __LINE__))];
    item->bResearchable = 1;
    item->bResearched = 1;
    spy.bDesignCacheDirty = 1;
    spy.vCompleteResearch(item);
    vPostPair(kSpyTechStolen, spy, victim, item, nullptr, 0);
    return kSpyTechStolen;
}

// --- Texts ---------------------------------------------------------------------------------

void ExpandReportMacros(const char* text, char* out, int size, const cssPlayer* player, const cssResearchNode* item,
                        const cssUnitType* type, int number, const cssSpyReports& reports) {
    // Without room for even a terminator, out is left untouched.
    if (!out || size <= 0) return;
    std::string s = text ? text : "";
    char buffer[64];
    if (player) {
        vReplaceFirst(s, "<PLAYER>", player->acPlayerName);
        if (player->prRace) vReplaceFirst(s, "<RACE>", player->prRace->acRaceName);
    }
    if (item) {
        std::snprintf(buffer, sizeof buffer, "%d", item->LEVEL_RESEARCH);
        vReplaceFirst(s, "<RESEARCHLEVEL>", buffer);
        // A group outside 0 to 5 has no field name, so its macro is replaced by nothing.
        const int group = item->GROUP_RESEARCH;
        vReplaceFirst(s, "<RESEARCHFIELD>",
                      group >= 0 && group < kSpyResearchFields ? reports.asFieldNames[group].c_str() : "");
        vReplaceFirst(s, "<RESEARCHNAME>", item->acName);
        vReplaceFirst(s, "<PROTOTYPENAME>", item->acName);
    }
    if (type) {
        vReplaceFirst(s, "<SHIPNAME>", type->acName);
        // A type without a frame gets -1, which matches no class and so reads as index 3.
        const int unitClass = type->pFrame ? type->pFrame->iType : -1;
        const int name = unitClass == SHIP_FIGHTER ? 0 : unitClass == SHIP_CORVETTE ? 1 : unitClass == SHIP_CAPITAL ? 2 : 3;
        vReplaceFirst(s, "<CLASSNAME>", reports.asClassNames[name].c_str());
    }
    if (number >= 1) {
        std::snprintf(buffer, sizeof buffer, "%d", number);
        vReplaceFirst(s, "<NUMBER>", buffer);
    }
    // The result is cut to the smaller of size - 1 and 255 characters. With size 4, three
    // characters and the terminator fit.
    const size_t n = s.size() < static_cast<size_t>(size) - 1 ? s.size() : static_cast<size_t>(size) - 1;
    const size_t cap = n < kSpyTextSize - 1 ? n : kSpyTextSize - 1;
    std::memcpy(out, s.data(), cap);
    out[cap] = 0;
}

// Climbs while the first follower in the group is done. Later followers of the same group are not
// tried, even when the first is not done. A null item comes back as null.
cssResearchNode* pFindResearchTop(cssResearchNode* item, int group) {
    // Linking drops cycles, but a walk over data is bounded all the same.
    for (int steps = 0; item && steps < kMaxResearchNodes; ++steps) {
        cssResearchNode* next = nullptr;
        for (cssResearchNode* f : item->apFollowers) {
            if (f && f->GROUP_RESEARCH == group) {
                next = f;
                break;
            }
        }
        if (!next || !next->bResearched) return item;
        item = next;
    }
    return item;
}
