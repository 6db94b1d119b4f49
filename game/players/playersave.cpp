// The player's record in saved games and scenarios (version 10; versions 1
// to 9 are read by their rules): support units, flags, team, name,
// resources, statistics, research state, doctrines, built and captured
// unit types, heroes, objectives, the log, neutral flags, sightings, the
// fleet lot and the computer player's main-force block.
//
// Every count is bounded and a record is read whole before anything of the
// player changes: a record refused half-way leaves the player as it was.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/bodytuning.h"
#include "game/foundation/list.h"
#include "game/foundation/record.h"
#include "game/players/groups.h"
#include "game/players/personality.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/tables/records.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"

namespace {

constexpr int kPlayerRecordVersion = 10;
constexpr int32_t kMaxSavedDoctrineSlots = kPlayerDoctrineSlots;
constexpr int32_t kMaxSavedUnitTypes = 600;    // every unit type of the six lists
constexpr int32_t kMaxSavedHeroes = 600;
constexpr int32_t kMaxSavedObjectives = 1000;
constexpr int32_t kMaxSavedNeutralFlags = 64;  // the first eight are kept
constexpr int32_t kMaxSavedSightings = 10000;
constexpr int kNeutralFlags = 8;
constexpr int32_t kMainForcePoints = 8;

bool bEditMode() { return g_PlayerSettings.bScenarioEditMode != 0; }

// The front end's game setup or a network game decide team, name and logo.
bool bSeatsFromSetup() {
    PlayerServices& services = Players_Services();
    return services.bNetworkGame() || services.iSetupLocalSlot() >= 0;
}

template <class V>
bool bReadSavedValue(cssStream& s, const char* label, V& value) {
    if (!qel::bReadRecordLabel(s, label)) return false;
    s >> value;
    if (s.bFailed()) {
        qel::vNoteFailedField(s, label);
        return false;
    }
    return true;
}

// --- Values written as 0 in scenario edit mode ---------------------------------------------

#define QEL_EDIT_ZERO_INT(name, member)                                                       \
    int32_t name##Get(const cssPlayer& p) { return bEditMode() ? 0 : p.member; }             \
    void name##Set(cssPlayer& p, const int32_t& v) { p.member = v; }
#define QEL_EDIT_ZERO_FLOAT(name, member)                                                     \
    float name##Get(const cssPlayer& p) { return bEditMode() ? 0.0f : p.member; }            \
    void name##Set(cssPlayer& p, const float& v) { p.member = v; }

QEL_EDIT_ZERO_INT(DeadUnits, iDeadUnits)
QEL_EDIT_ZERO_INT(NextSuBack, iNextSuBack)
QEL_EDIT_ZERO_INT(VictoryState, iVictoryState)
QEL_EDIT_ZERO_INT(ShipsKilled, iShipsKilled)
QEL_EDIT_ZERO_INT(ShipsDestroyed, iShipsDestroyed)
QEL_EDIT_ZERO_INT(LargestFleet, iLargestFleet)
QEL_EDIT_ZERO_INT(ShipsBuilt, iShipsBuilt)
QEL_EDIT_ZERO_INT(ResearchDone, iResearchDone)
QEL_EDIT_ZERO_INT(MaxResearch, iMaxResearch)
QEL_EDIT_ZERO_INT(BasesDestroyed, basesDestroyed)
QEL_EDIT_ZERO_INT(BasesLost, basesLost)
QEL_EDIT_ZERO_INT(BasesBuilt, basesBuilt)
QEL_EDIT_ZERO_INT(ShipsCaptured, shipsCaptured)
QEL_EDIT_ZERO_INT(TechLevel, techLevel)
QEL_EDIT_ZERO_INT(ProtosResearched, protosResearched)
QEL_EDIT_ZERO_FLOAT(SpentOnArmy, resourcesSpentOnArmy)
QEL_EDIT_ZERO_FLOAT(SpentOnTech, resourcesSpentOnTech)
#undef QEL_EDIT_ZERO_INT
#undef QEL_EDIT_ZERO_FLOAT

// In edit mode the total carries the resources.
float TotalResourcesGet(const cssPlayer& p) { return bEditMode() ? p.fResources : p.fTotalResources; }
void TotalResourcesSet(cssPlayer& p, const float& v) { p.fTotalResources = v; }

float NoFloat(const cssPlayer&) { return 0.0f; }

// Speed-ups never load below 1.
void BuildSpeedUpSet(cssPlayer& p, const float& v) { p.fBuildSpeedUp = v > 1.0f ? v : 1.0f; }
float BuildSpeedUpGet(const cssPlayer& p) { return p.fBuildSpeedUp; }
void ResearchSpeedUpSet(cssPlayer& p, const float& v) { p.fResearchSpeedUp = v > 1.0f ? v : 1.0f; }
float ResearchSpeedUpGet(const cssPlayer& p) { return p.fResearchSpeedUp; }

// Team and name come from the record unless the setup seats the players;
// then the logo follows the team.
int32_t TeamGet(const cssPlayer& p) { return p.iTeamId; }
void TeamSet(cssPlayer& p, const int32_t& v) {
    if (!bSeatsFromSetup()) p.iTeamId = v;
}
std::string NameGet(const cssPlayer& p) { return p.acPlayerName; }
void NameSet(cssPlayer& p, const std::string& v) {
    if (bSeatsFromSetup()) return;
    const size_t n = v.size() < sizeof p.acPlayerName ? v.size() : sizeof p.acPlayerName - 1;
    std::memcpy(p.acPlayerName, v.data(), n);
    p.acPlayerName[n] = 0;
}
// The debug switch "Force Computer Players" makes every player loaded into a
// game with seats from the setup a computer player.
int32_t ComputerGet(const cssPlayer& p) { return p.bIsAI; }
void ComputerSet(cssPlayer& p, const int32_t& v) {
    p.bIsAI = bSeatsFromSetup() && g_BodyTuning.bForceComputerPlayers ? 1 : v;
}
int32_t LogoGet(const cssPlayer& p) { return p.iLogo; }
void LogoSet(cssPlayer& p, const int32_t& v) { p.iLogo = bSeatsFromSetup() ? p.iTeamId : v; }

// The current item by its id. A player without a tree gets its race's tree
// first (its done count kept), and a player without a research maximum
// counts it as at allocation; an id that names no item leaves none.
int32_t CurrentResearchGet(const cssPlayer& p) { return p.prCurrentResearch ? p.prCurrentResearch->ID_RESEARCH : -1; }
void CurrentResearchSet(cssPlayer& p, const int32_t& id) {
    if (!p.prResearchTree) {
        const int done = p.iResearchDone;
        p.vInitDesigns(1);
        p.iResearchDone = done;
    }
    if (p.iMaxResearch == 0) {
        for (cssNode* n = p.prResearchTree; n; n = n->pNext) {
            const auto* item = static_cast<const cssResearchNode*>(n->pData);
            if (item && item->COST_RESEARCH != 0.0f && item->bResearchable && !item->bResearched) ++p.iMaxResearch;
        }
    }
    if (id >= 0) p.prCurrentResearch = p.prFindResearch(id);
}

template <class T>
qel::RecordField<T> SavedText(qel::RecordField<T> f, size_t capacity) {
    f.textCapacity = capacity;
    return f;
}

// --- Doctrine slots ------------------------------------------------------------------------

struct DoctrineSlot {
    float fRetreat = 0.0f;
    int32_t iRefit = 0, iRepairRange = 0, iFormation = 0, iSubDoctrine = 2;
    bool bSub = false;
};
struct DoctrinesRead {
    std::vector<DoctrineSlot> slots;
};

void vDumpDoctrines(const cssPlayer& p, cssStream& s) {
    s << " DOCTRINENUMBER: " << static_cast<int32_t>(kPlayerDoctrineSlots) << "\n";
    for (int i = 0; i < kPlayerDoctrineSlots; ++i) {
        s << " afRetreatAtDamage: " << p.afRetreatAtDamage[i] << " aiRefit: " << static_cast<int32_t>(p.aiRefit[i])
          << " aiRepairRange: " << static_cast<int32_t>(p.aiRepairRange[i])
          << " aiDefaultFormation: " << static_cast<int32_t>(p.aiDefaultFormation[i])
          << " afGroupAttackValue: " << p.afGroupAttackValue[i]
          << " aiSubDoctrine: " << static_cast<int32_t>(p.aiSubDoctrine[i]) << "\n";
    }
}

bool bReadDoctrines(const cssPlayer&, cssStream& s, int version, DoctrinesRead& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, " DOCTRINENUMBER: ", "doctrine slots", kMaxSavedDoctrineSlots, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        DoctrineSlot slot;
        float dropped = 0.0f;
        if (!bReadSavedValue(s, " afRetreatAtDamage: ", slot.fRetreat) || !bReadSavedValue(s, " aiRefit: ", slot.iRefit) ||
            !bReadSavedValue(s, " aiRepairRange: ", slot.iRepairRange) ||
            !bReadSavedValue(s, " aiDefaultFormation: ", slot.iFormation) ||
            !bReadSavedValue(s, " afGroupAttackValue: ", dropped))
            return false;
        if (version > 2) {
            if (!bReadSavedValue(s, " aiSubDoctrine: ", slot.iSubDoctrine)) return false;
            slot.bSub = true;
        }
        out.slots.push_back(slot);
    }
    return true;
}

// The group attack value is read and not stored: the constructor's stays.
void vTakeDoctrines(cssPlayer& p, DoctrinesRead& read) {
    for (size_t i = 0; i < read.slots.size(); ++i) {
        const DoctrineSlot& slot = read.slots[i];
        p.afRetreatAtDamage[i] = slot.fRetreat;
        p.aiRefit[i] = slot.iRefit;
        p.aiRepairRange[i] = slot.iRepairRange;
        p.aiDefaultFormation[i] = slot.iFormation == 0 ? 25 : slot.iFormation;
        if (slot.bSub) p.aiSubDoctrine[i] = slot.iSubDoctrine;
    }
}

// --- Built and captured unit types ---------------------------------------------------------

struct TypesRead {
    std::vector<cssUnitType*> built, captured;
};

void vDumpTypeList(cssStream& s, const char* label, const std::vector<cssUnitType*>& list) {
    s << label << static_cast<int32_t>(list.size()) << "\n";
    for (const cssUnitType* type : list) {
        s << " ";
        s.vWriteQuoted(type ? type->acName : "");
        s << "\n " << static_cast<int32_t>(type ? type->iCategory : -1) << "\n";
    }
}

bool bReadTypeList(cssStream& s, const char* label, const char* what, std::vector<cssUnitType*>& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, label, what, kMaxSavedUnitTypes, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        char name[kTableTextSize];
        int32_t category = 0;
        if (!s.bReadText(name, sizeof name)) {
            s.vNoteFailure("the name of entry %d of the %s", i, what);
            return false;
        }
        s >> category;
        if (s.bFailed()) {
            s.vNoteFailure("the category of entry %d of the %s", i, what);
            return false;
        }
        // Names the tables do not know are skipped.
        if (cssUnitType* type = pGetUnitTypeByName(name, category)) out.push_back(type);
    }
    return true;
}

void vDumpTypes(const cssPlayer& p, cssStream& s) {
    vDumpTypeList(s, " Built: ", p.prBuilt);
    vDumpTypeList(s, " Captured: ", p.prCaptured);
}

bool bReadTypes(const cssPlayer&, cssStream& s, int, TypesRead& out) {
    return bReadTypeList(s, " Built: ", "built unit types", out.built) &&
           bReadTypeList(s, " Captured: ", "captured unit types", out.captured);
}

// The saved types are pushed on the lists in their saved order (a type
// already listed is not listed twice), so that a reloaded player saves
// alike.
void vTakeTypes(cssPlayer& p, TypesRead& read) {
    for (cssUnitType* type : read.built) p.bAddBuiltType(type);
    for (cssUnitType* type : read.captured) p.bAddCapturedType(type);
    p.vResearchChanged();
}

// --- Heroes --------------------------------------------------------------------------------

struct HeroesRead {
    std::vector<std::pair<std::string, cssHero>> heroes;
};

void vDumpHeroes(const cssPlayer& p, cssStream& s) {
    s << " Heros: " << static_cast<int32_t>(p.prHeros.size()) << "\n";
    for (const auto& hero : p.prHeros) {
        s << " Hero: ";
        s.vWriteQuoted(hero->acName);
        s << "\n";
        hero->vSave(s);
    }
}

bool bReadHeroes(const cssPlayer&, cssStream& s, int, HeroesRead& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, " Heros: ", "heroes", kMaxSavedHeroes, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        char name[kTableTextSize];
        if (!qel::bReadRecordLabel(s, " Hero: ") || !s.bReadText(name, sizeof name)) {
            s.vNoteFailure("the name of hero %d", i);
            return false;
        }
        cssHero hero;
        hero.vLoad(s);
        if (s.bFailed()) {
            s.vNoteFailure("hero %d", i);
            return false;
        }
        out.heroes.emplace_back(name, hero);
    }
    return true;
}

// The heroes of the race's tables first (no draw from the game stream: a
// reload must leave the stream as the save found it); each saved one goes
// into the hero of its name (a name not found is dropped).
void vTakeHeroes(cssPlayer& p, HeroesRead& read) {
    p.vInitHeroes(false);
    for (auto& [name, saved] : read.heroes) {
        cssHero* hero = p.prFindHeroByName(name.c_str());
        if (!hero) continue;
        hero->iHeroId = saved.iHeroId;
        hero->iIsAvailable = saved.iIsAvailable;
        hero->iKills = saved.iKills;
        std::memcpy(hero->afBonus, saved.afBonus, sizeof hero->afBonus);
    }
}

// --- Objectives ----------------------------------------------------------------------------

struct ObjectivesRead {
    std::vector<std::unique_ptr<stcMissionObjective>> objectives;
};

void vDumpObjectives(const cssPlayer& p, cssStream& s) {
    s << " Objectives: " << static_cast<int32_t>(p.prObjectives.size()) << "\n";
    for (const auto& objective : p.prObjectives) objective->vSave(s);
}

bool bReadObjectives(const cssPlayer&, cssStream& s, int, ObjectivesRead& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, " Objectives: ", "objectives", kMaxSavedObjectives, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto objective = std::make_unique<stcMissionObjective>();
        if (!objective->bLoad(s)) {
            s.vNoteFailure("objective %d", i);
            return false;
        }
        out.objectives.push_back(std::move(objective));
    }
    return true;
}

void vTakeObjectives(cssPlayer& p, ObjectivesRead& read) {
    if (bEditMode() && Players_Services().bDropSavedObjectives()) return;
    for (auto& objective : read.objectives) p.prObjectives.push_back(std::move(objective));
}

cssPlayer& SavedSelf(cssPlayer& p) { return p; }

// --- Neutral flags -------------------------------------------------------------------------

struct NeutralRead {
    int32_t flags[kNeutralFlags] = {};
    int32_t iCount = 0;
};

void vDumpNeutral(const cssPlayer& p, cssStream& s) {
    s << " PLAYER_NUM_MAX: " << static_cast<int32_t>(kNeutralFlags);
    for (int flag : p.abIsNeutral) s << " abIsNeutral: " << static_cast<int32_t>(flag);
    s << "\n";
}

bool bReadNeutral(const cssPlayer&, cssStream& s, int version, NeutralRead& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, " PLAYER_NUM_MAX: ", "neutral flags", kMaxSavedNeutralFlags, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t dropped = 0, flag = 0;
        if (version < 9) s >> dropped;
        if (!bReadSavedValue(s, " abIsNeutral: ", flag)) return false;
        if (i < kNeutralFlags) out.flags[i] = flag;  // the rest is dropped
    }
    out.iCount = count < kNeutralFlags ? count : kNeutralFlags;
    if (version < 9) {
        char text[kTableTextSize];
        if (!s.bReadText(text, sizeof text)) {
            s.vNoteFailure("the text after the neutral flags");
            return false;
        }
    }
    return true;
}

void vTakeNeutral(cssPlayer& p, NeutralRead& read) {
    for (int i = 0; i < read.iCount; ++i) p.abIsNeutral[i] = read.flags[i];
}

// --- Sightings -----------------------------------------------------------------------------

struct SightingsRead {
    std::vector<stcSighting> ai, own;
};

void vDumpSightingList(cssStream& s, const char* label, const std::vector<stcSighting>& list) {
    s << label << static_cast<int32_t>(list.size()) << "\n";
    for (const stcSighting& one : list) {
        s << " " << int32_t{1} << " update: " << one.uUpdate << " iFleetValue: " << static_cast<int32_t>(one.iFleetValue)
          << " rLocation: " << one.rLocation << " fMaxSensorRange: " << one.fMaxSensorRange
          << " bLostShips: " << static_cast<int32_t>(one.bLostShips) << "\n";
    }
}

bool bReadSightingList(cssStream& s, const char* label, const char* what, std::vector<stcSighting>& out) {
    int32_t count = 0;
    if (!bReadSavedCount(s, label, what, kMaxSavedSightings, count)) return false;
    out.resize(static_cast<size_t>(count));
    for (stcSighting& one : out) {
        int32_t version = 0, fleet = 0, lost = 0;
        s >> version;
        if (!bReadSavedValue(s, " update: ", one.uUpdate) || !bReadSavedValue(s, " iFleetValue: ", fleet) ||
            !bReadSavedValue(s, " rLocation: ", one.rLocation) || !bReadSavedValue(s, " fMaxSensorRange: ", one.fMaxSensorRange) ||
            !bReadSavedValue(s, " bLostShips: ", lost)) {
            s.vNoteFailure("a sighting of the %s", what);
            return false;
        }
        one.iFleetValue = fleet;
        one.bLostShips = lost;
    }
    return true;
}

void vDumpSightings(const cssPlayer& p, cssStream& s) {
    vDumpSightingList(s, " prAISightings: ", p.prAISightings);
    vDumpSightingList(s, " prSightings: ", p.prSightings);
}

bool bReadSightings(const cssPlayer&, cssStream& s, int, SightingsRead& out) {
    return bReadSightingList(s, " prAISightings: ", "computer player's sightings", out.ai) &&
           bReadSightingList(s, " prSightings: ", "sightings", out.own);
}

void vTakeSightings(cssPlayer& p, SightingsRead& read) {
    p.prAISightings = std::move(read.ai);
    p.prSightings = std::move(read.own);
}

// --- The computer player's block -----------------------------------------------------------

struct AIBlockRead {
    bool bPresent = false;
    D3DVECTOR points[kMainForcePoints] = {};
    int32_t iFormations = 0, iArtil = 0, iProbeTime = 0, iStage = 0;
    bool bProbeTime = false, bStage = false;
};

void vDumpAIBlock(const cssPlayer& p, cssStream& s) {
    const stcAIState* ai = p.prAIState.get();
    s << " rMainForceLocation: " << static_cast<int32_t>(ai ? 1 : 0) << "\n";
    if (!ai) return;
    for (const D3DVECTOR& point : ai->rMainForceLocation) s << " rMainForceLocation: " << point << "\n";
    s << " iEvaluateManpower: " << static_cast<int32_t>(ai->iEvaluateManpower)
      << " iEvaluateFormations: " << static_cast<int32_t>(ai->iEvaluateFormations)
      << " iActiveArtil: " << static_cast<int32_t>(ai->iActiveArtil)
      << " iDestructionProbeTime: " << static_cast<int32_t>(ai->iDestructionProbeTime)
      << " iReevaluateStage: " << static_cast<int32_t>(ai->iReevaluateStage) << "\n";
}

bool bReadAIBlock(const cssPlayer&, cssStream& s, int version, AIBlockRead& out) {
    int32_t flag = 0;
    if (!bReadSavedValue(s, " rMainForceLocation: ", flag)) return false;
    if (flag == 0) return true;
    out.bPresent = true;
    for (D3DVECTOR& point : out.points)
        if (!bReadSavedValue(s, " rMainForceLocation: ", point)) return false;
    int32_t manpower = 0;
    if (!bReadSavedValue(s, " iEvaluateManpower: ", manpower) || !bReadSavedValue(s, " iEvaluateFormations: ", out.iFormations) ||
        !bReadSavedValue(s, " iActiveArtil: ", out.iArtil))
        return false;
    if (version > 3) {
        if (!bReadSavedValue(s, " iDestructionProbeTime: ", out.iProbeTime)) return false;
        out.bProbeTime = true;
    }
    if (version > 4) {
        if (!bReadSavedValue(s, " iReevaluateStage: ", out.iStage)) return false;
        out.bStage = true;
    }
    return true;
}

// The record holds only part of the working record: a loaded player gets a
// new one with what the record holds, the rest as a new computer player's
// (its group sizes 0, drawn on its first tick; the manpower evaluation
// starts again). Nothing of a working record the player had before the load
// stays, so a player read from a record plans alike whatever it was before.
void vTakeAIBlock(cssPlayer& p, AIBlockRead& read) {
    if (!read.bPresent) {
        p.prAIState.reset();
        return;
    }
    p.prAIState = std::make_unique<stcAIState>();
    stcAIState& ai = *p.prAIState;
    for (int i = 0; i < kMainForcePoints; ++i) ai.rMainForceLocation[i] = read.points[i];
    ai.iEvaluateManpower = 0;
    ai.iEvaluateFormations = read.iFormations;
    ai.iActiveArtil = read.iArtil;
    if (read.bProbeTime) ai.iDestructionProbeTime = read.iProbeTime;
    if (read.bStage) ai.iReevaluateStage = read.iStage;
}

// Written as 0 in no version: three floats that records before version 7 held.
qel::RecordField<cssPlayer> OldFloat() {
    return qel::computed<&NoFloat, nullptr>(" ", 0, 1, 7);
}

constexpr unsigned L = qel::kRecordEndsLine;

// The text form of rows 1 to 7: the version and its line end, then the
// labels as they stand in the record's layout (those of the support units,
// flags and speed-ups bare, without ": "), with line ends only after the
// version and the name. A number is read up to the next separator, so a
// label that follows a value directly would be swallowed with it: every
// label written after a value opens with one blank. Labels are matched by
// their text without the blanks around them, so records that wrote
// " iSupportUnits: " and line ends after each row still read.

const qel::RecordDescription<cssPlayer>& PlayerStatsRecord() {
    using P = cssPlayer;
    using qel::field;
    using qel::computed;
    static const qel::RecordDescription<cssPlayer> description(
        kPlayerRecordVersion,
        {field<&P::iSupportUnits>("iSupportUnits"),
         computed<&DeadUnitsGet, &DeadUnitsSet>(" iDeadUnits"),
         field<&P::iDeadSpys>(" iDeadSpys"),
         field<&P::iResearchUnits>(" iResearchUnits"),
         field<&P::iSpyUnits>(" iSpyUnits"),
         field<&P::iBonusSU>(" iBonusSU"),
         field<&P::fBonusResearchSU>(" fBonusResearchSU"),
         field<&P::fBonusSpySU>(" fBonusSpySU"),
         field<&P::bIsSpyable>(" bIsSpyable"),
         field<&P::bShowStats>(" bShowStats"),
         computed<&NextSuBackGet, &NextSuBackSet>(" iNextSuBack"),
         field<&P::iMinSuBack>(" iMinSuBack"),
         field<&P::iMaxSuBack>(" iMaxSuBack"),
         field<&P::fSuSpeedUp>(" fSuSpeedUp"),
         computed<&BuildSpeedUpGet, &BuildSpeedUpSet>(" fBuildSpeedUp"),
         computed<&ResearchSpeedUpGet, &ResearchSpeedUpSet>(" fResearchSpeedUp"),
         field<&P::iAutoRepair>(" iAutoRepair"),
         field<&P::bCanBuild>(" bCanBuild"),
         field<&P::bUsePlayArea>(" bUsePlayArea"),
         computed<&VictoryStateGet, &VictoryStateSet>(" iVictoryState"),
         computed<&TeamGet, &TeamSet>(" iTeamId"),
         SavedText(computed<&NameGet, &NameSet>(" Player name: ", L), sizeof(P::acPlayerName)),
         field<&P::fResources>("Player Resources: "),
         field<&P::fResearchResources>(" fResearchResources: ", 0, 10),
         computed<&TotalResourcesGet, &TotalResourcesSet>(" Player Total Resources: "),
         computed<&ShipsKilledGet, &ShipsKilledSet>(" Player Ships Killed: "),
         computed<&ShipsDestroyedGet, &ShipsDestroyedSet>(" Player Ships Destroyed: "),
         computed<&LargestFleetGet, &LargestFleetSet>(" Player Largest fleet: "),
         computed<&ShipsBuiltGet, &ShipsBuiltSet>(" Player ships built: "),
         computed<&ResearchDoneGet, &ResearchDoneSet>(" Research Done: "),
         computed<&MaxResearchGet, &MaxResearchSet>(" Max Research: "),
         OldFloat(), OldFloat(), OldFloat(),
         computed<&BasesDestroyedGet, &BasesDestroyedSet>(" basesDestroyed: "),
         computed<&BasesLostGet, &BasesLostSet>(" basesLost: "),
         computed<&BasesBuiltGet, &BasesBuiltSet>(" basesBuilt: "),
         computed<&ShipsCapturedGet, &ShipsCapturedSet>(" shipsCaptured: "),
         computed<&TechLevelGet, &TechLevelSet>(" techLevel: "),
         computed<&SpentOnArmyGet, &SpentOnArmySet>(" resourcesSpentOnArmy: ", 0, 8),
         computed<&SpentOnTechGet, &SpentOnTechSet>(" resourcesSpentOnTech: ", 0, 8),
         computed<&ProtosResearchedGet, &ProtosResearchedSet>(" protosResearched: ", 0, 8),
         computed<&CurrentResearchGet, &CurrentResearchSet>(" CurrentResearch: "),
         field<&P::fResearchTime>(" fResearchTime: "),
         field<&P::bResearchOwner>(" bResearchOwner: "),
         field<&P::bResearchPaused>(" bResearchPaused: ", 0, 6),
         field<&P::bBuildPaused>(" bBuildPaused: ", 0, 6),
         qel::text<P>("\n"),
         computed<&LogoGet, &LogoSet>(" iLogo: "),
         computed<&ComputerGet, &ComputerSet>(" bIsAI: "),
         field<&P::iPlayerDoctrine>(" iPlayerDoctrine: "),
         field<&P::iFighterDoctrine>(" iFighterDoctrine: "),
         field<&P::iCapitalDoctrine>(" iCapitalDoctrine: ", 0, 2),
         field<&P::iSupportDoctrine>(" iSupportDoctrine: "),
         field<&P::iShipAutonomy>(" iShipAutonomy: ", L),
         qel::held<P, DoctrinesRead>(&vDumpDoctrines, &bReadDoctrines, &vTakeDoctrines),
         qel::held<P, TypesRead>(&vDumpTypes, &bReadTypes, &vTakeTypes),
         field<&P::iLastHeroClass>(" iLastHeroClass: ", L),
         qel::held<P, HeroesRead>(&vDumpHeroes, &bReadHeroes, &vTakeHeroes),
         qel::held<P, ObjectivesRead>(&vDumpObjectives, &bReadObjectives, &vTakeObjectives),
         qel::part<P, P>(&PlayerLogRecord, &SavedSelf),
         qel::held<P, NeutralRead>(&vDumpNeutral, &bReadNeutral, &vTakeNeutral),
         qel::held<P, SightingsRead>(&vDumpSightings, &bReadSightings, &vTakeSightings),
         field<&P::bPersistantFleet>(" bPersistantFleet: "),
         field<&P::rFleetLot>(" rFleetLot: "),
         field<&P::rFleetLotFace>(" rFleetLotFace: "),
         field<&P::iOldMood>(" iOldMood: ", L),
         qel::held<P, AIBlockRead>(&vDumpAIBlock, &bReadAIBlock, &vTakeAIBlock)});
    return description;
}

}  // namespace

void cssPlayer::vSaveStats(cssStream& s) const {
    PlayerStatsRecord().vDump(*this, s);
    s.vSaveEnd();
}

void cssPlayer::vLoadStats(cssStream& s) {
    if (!PlayerStatsRecord().bLoad(*this, s)) {
        s.vNoteFailure("the record of player %d", iPlayerId);
        return;
    }
    s.vLoadEnd();
    // The personality follows the saved doctrine, as the editor's choice set
    // them together; a doctrine outside the three types takes the first.
    const int type = iPlayerDoctrine >= 0 && iPlayerDoctrine < kPersonalityTypes ? iPlayerDoctrine : 0;
    prPersonality = Players_Services().pGetPersonality(type);
    // The prints write only for a computer player with its switch on.
    vPrintResearchSettings();
    vPrintBuildSettings();
}
