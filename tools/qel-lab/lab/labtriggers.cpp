/*
 * Saves, restores and digests the trigger side of a lab world, much of which lives in globals: the
 * runner's requests, the registries and the trigger lists. Saving and loading walk the same
 * sequence, from the step's state to the trigger block and its texts, so a change to one needs the
 * same change in the other. The load collects what precedes the block in locals, then replaces the
 * triggers, and sets the runner and player values only once everything has been accepted. The
 * digest reads the live globals directly, and a few small builders make triggers for scenarios.
 */
#include "tools/qel-lab/lab/labtriggers.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/bodyhash.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/players/objective.h"
#include "game/players/playertable.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/worldharness.h"

namespace {

// More objectives than any scenario gives one player: a count beyond it is damage.
constexpr int32_t kMaxObjectives = 1 << 12;

// The runner's whole numbers that live across ticks, in their saved order.
struct RunnerValue {
    int* pValue;
    const char* pcLabel;
};
// The position in this table is the only tie between a saved number and its variable: the load
// reads into an array of the same length and copies back by index. Adding, removing or moving a
// row therefore changes the saved form, and the digest too, which walks the same table.
const RunnerValue kRunnerInts[] = {
    {&iTriggerRequest, " iTriggerRequest: "},   {&iReconstructState, " iReconstructState: "},
    {&iGameResult, " iGameResult: "},           {&g_Settings.bPause, " bGamePaused: "},
    {&bUIEventPending, " bUIEventPending: "},   {&bUIEventTaken, " bUIEventTaken: "},
    {&bSaveOld, " bSaveOld: "},                 {&bDeleteScenario, " bDeleteScenario: "},
};
// Flags held in a single byte need a table of their own because of the pointer type. They are
// widened to int32_t when written, so that the stream gets a number and not a character.
struct RunnerFlag {
    uint8_t* pValue;
    const char* pcLabel;
};
const RunnerFlag kRunnerFlags[] = {
    {&bCampaignEnd, " bCampaignEnd: "}, {&bCampaignOver, " bCampaignOver: "}, {&bLoadingScreen, " bLoadingScreen: "}};

template <size_t N>
void vWriteText(cssStream& s, const char* label, const char (&text)[N]) {
    s << label;
    s.vWriteQuoted(text);
    s << "\n";
}

// The closing zero is digested with the text, so that the neighbours "ab", "c" and "a", "bc" give
// different bytes.
void vDigestText(BodyHash& f, const char* text) { f.vBytes(text, std::strlen(text) + 1); }

// The texts the trigger records leave to the scenario's text member, in
// registry order: the text of each DISPLAY TEXT and DISPLAY TEXT BOX, the
// name and details of each SET LOG ENTRY (double quotes kept as apostrophes,
// as the text member keeps them).
std::vector<std::string*> vHeldTexts() {
    // The pointers lead into the live actions, so the list holds only until the registry changes.
    // Save and load both rely on this one walk: the nth saved text belongs to the nth pointer, and
    // a SET LOG ENTRY takes two places, its name before its details.
    std::vector<std::string*> texts;
    for (cssTriggerAction* a : ActionRegistry.vObjects()) {
        if (a->ActionType == ACTION_DISPLAY_TEXT) texts.push_back(&static_cast<cssDisplayTextAction*>(a)->acText.text);
        if (a->ActionType == ACTION_SET_TUTORIAL_TEXT)
            texts.push_back(&static_cast<cssTutorialTextAction*>(a)->acText.text);
        if (a->ActionType == ACTION_SET_LOG_ENTRY) {
            texts.push_back(&static_cast<cssSetLogEntryAction*>(a)->acName.text);
            texts.push_back(&static_cast<cssSetLogEntryAction*>(a)->acDetails.text);
        }
    }
    return texts;
}

void vSaveTriggerTexts(cssStream& s) {
    const std::vector<std::string*> texts = vHeldTexts();
    s << " texts: " << static_cast<int32_t>(texts.size()) << "\n";
    for (const std::string* text : texts) {
        // The quotes are changed in a copy, so that saving leaves the running world's text alone:
        // a text of say "go" is written as say 'go'. A double quote left inside would clash with
        // the quotes that enclose the text.
        std::string kept = *text;
        for (char& c : kept)
            if (c == '"') c = '\'';
        s.vWriteQuoted(kept.c_str());
        s << "\n";
    }
}

// Read whole before any action takes its text; the count must be the
// loaded block's.
bool bLoadTriggerTexts(cssStream& s) {
    const std::vector<std::string*> texts = vHeldTexts();
    // Starting at -1 means that a count which was not read can neither match the number of fields
    // nor start the loop below.
    int32_t count = -1;
    s >> count;
    if (!s.bFailed() && count != static_cast<int32_t>(texts.size()))
        s.vFail("%d texts saved for %zu text fields", count, texts.size());
    std::vector<std::string> read;
    std::vector<char> buffer(10000);
    for (int32_t i = 0; i < count && !s.bFailed(); ++i)
        if (s.bReadText(buffer.data(), buffer.size())) read.emplace_back(buffer.data());
    if (s.bFailed()) return false;
    for (size_t i = 0; i < texts.size(); ++i) *texts[i] = read[i];
    return true;
}

// A path inside the scenarios folder is kept relative to it (the folder
// written as this mark), so that runs in private folders of other names save
// and digest alike; any other path is kept as it is.
constexpr char kScenariosMark[] = "<scenarios>";

// With the folder run1/scen, the path run1/scen/m2 is kept as <scenarios>/m2. The path
// run1/scen2/m2 also begins with the folder's letters, but the next character is '2' and not a
// separator, so it stays whole. The folder's own path without anything after it stays whole too.
std::string KeptScenarioPath(const char* path) {
    const std::string folder = Scripting_FlowServices().sScenariosFolder();
    const std::string p = path;
    if (folder.empty() || p.size() <= folder.size() || p.compare(0, folder.size(), folder) != 0) return p;
    const char next = p[folder.size()];
    if (next != '\\' && next != '/') return p;
    return kScenariosMark + p.substr(folder.size());
}

// The kept path back in this run's scenarios folder; false when it does not fit.
template <size_t N>
bool bRunScenarioPath(const char* kept, char (&out)[N]) {
    // The text is copied before out is written, so kept and out may be the same buffer, as they
    // are when the load calls this.
    std::string p = kept;
    const size_t mark = sizeof kScenariosMark - 1;
    if (p.compare(0, mark, kScenariosMark) == 0) p = Scripting_FlowServices().sScenariosFolder() + p.substr(mark);
    // A length equal to N is refused as well, since the closing zero needs a place. On refusal out
    // keeps what it held.
    if (p.size() >= N) return false;
    std::memcpy(out, p.c_str(), p.size() + 1);
    return true;
}

// A trigger's owners as one bit per player.
int32_t iOwnerBits(const stcTrigger& t) {
    int32_t bits = 0;
    for (int p = 0; p < kTriggerPlayers; ++p)
        if (t.Player[p]) bits |= 1 << p;
    return bits;
}

// The system triggers are never saved: a world builds them all afresh. The
// save names those still standing (label and owners, in list order) and the
// load drops the others, so that a trigger that fired stays gone.
void vSaveSystemTriggers(cssStream& s) {
    int32_t count = 0;
    for (cssNode* n = SystemTriggerList; n; n = n->pNext) ++count;
    s << " nbSystemTriggers: " << count << "\n";
    for (cssNode* n = SystemTriggerList; n; n = n->pNext) {
        const auto* t = static_cast<const stcTrigger*>(n->pData);
        s << " acLabel: ";
        s.vWriteQuoted(t ? t->acLabel : "");
        s << " iOwners: " << (t ? iOwnerBits(*t) : int32_t{0}) << "\n";
    }
}

struct SavedSystemTrigger {
    char acLabel[kTriggerLabelSize] = {};
    int32_t iOwners = 0;
};

bool bReadSystemTriggers(cssStream& s, std::vector<SavedSystemTrigger>& out) {
    int32_t count = 0;
    s >> count;
    // The range is checked before the loop, so a damaged count cannot make the list grow without
    // limit.
    if (!s.bFailed() && (count < 0 || count > kTriggerBlockMaxTriggers))
        s.vFail("the count of system triggers %d is out of range (0 to %d)", count, kTriggerBlockMaxTriggers);
    for (int32_t i = 0; i < count && !s.bFailed(); ++i) {
        SavedSystemTrigger t;
        s >> t.acLabel >> t.iOwners;
        out.push_back(t);
    }
    if (s.bFailed()) s.vNoteFailure("the system triggers");
    return !s.bFailed();
}

// Keeps the system triggers the save names, in order; false when one of
// them is not among those this world built.
bool bKeepSystemTriggers(const std::vector<SavedSystemTrigger>& kept) {
    // Both lists are walked once, side by side. If the world built A, B, C and the save names A,
    // C, then A matches, B is doomed and C matches, which leaves next at 2. This needs the saved
    // names in the order in which the world builds its triggers; a save naming C, A would match C
    // alone and be refused.
    std::vector<stcTrigger*> doomed;
    size_t next = 0;
    for (cssNode* n = SystemTriggerList; n; n = n->pNext) {
        auto* t = static_cast<stcTrigger*>(n->pData);
        if (t && next < kept.size() && std::strcmp(t->acLabel, kept[next].acLabel) == 0 &&
            iOwnerBits(*t) == kept[next].iOwners)
            ++next;
        else
            doomed.push_back(t);
    }
    // Nothing has been deleted yet, so a mismatch leaves the system triggers as they were.
    if (next != kept.size()) return false;
    // Deletion waits for a loop of its own because freeing a trigger takes its node out of the
    // very list the walk above follows.
    for (stcTrigger* t : doomed) {
        if (!t) continue;
        t->vFreeChains();  // unlinks its node
        delete t;
    }
    return true;
}

}  // namespace

// Gives false when the world runs no triggers, when a player holds an empty objective slot or when
// a write failed. In the first case nothing has been written; in the others the stream may already
// hold part of the state.
bool Lab_bSaveTriggers(cssStream& s, const WorldHarness& world) {
    const HarnessTriggers* t = world.pTriggers();
    if (!t) return false;
    s << " bTriggersOn: " << int32_t{t->bOn} << " iLastResult: " << int32_t{t->iLastResult}
      << " iEndedTicks: " << int32_t{t->iEndedTicks} << " iRefused: " << int32_t{t->iRefused} << "\n";
    for (const RunnerValue& v : kRunnerInts) s << v.pcLabel << int32_t{*v.pValue};
    for (const RunnerFlag& v : kRunnerFlags) s << v.pcLabel << int32_t{*v.pValue};
    s << "\n";
    vWriteText(s, " acReconstructEvent: ", acReconstructEvent);
    vWriteText(s, " acAttackedUnit: ", acAttackedUnit);
    s << " acNextScenarioPath: ";
    s.vWriteQuoted(KeptScenarioPath(acNextScenarioPath).c_str());
    s << "\n";
    // The block keeps every timer value but whether the overlay shows it.
    s << " bShowTimer:";
    for (int32_t shown : bShowTimer) s << " " << shown;
    s << "\n";
    vSaveSystemTriggers(s);
    for (int p = 0; p < world.players.iCount(); ++p) {
        const cssPlayer& r = world.players[p];
        s << " iVictoryState: " << int32_t{r.iVictoryState} << " iShipsDestroyed: " << int32_t{r.iShipsDestroyed}
          << " nbObjectives: " << static_cast<int32_t>(r.prObjectives.size()) << "\n";
        for (const auto& o : r.prObjectives) {
            if (!o) return false;  // the players never hold an empty slot
            o->vSave(s);
        }
    }
    // The block must precede the texts: on loading, the text fields to fill are found by walking
    // the actions which the block has just created.
    vSaveTriggerBlock(s);
    vSaveTriggerTexts(s);
    return !s.bWriteFailed();
}

// Until the scenario's triggers are freed, a refusal leaves the world as it was. After that point
// a refusal leaves it without the triggers it was built with, so it cannot simply run on.
bool Lab_bLoadTriggers(cssStream& s, WorldHarness& world) {
    HarnessTriggers* t = world.pTriggers();
    if (!t) {
        s.vFail("the saved world runs triggers, this one does not");
        return false;
    }
    int32_t on = 0, last = 0, ended = 0, refused = 0;
    s >> on >> last >> ended >> refused;
    int32_t ints[std::size(kRunnerInts)] = {};
    int32_t flags[std::size(kRunnerFlags)] = {};
    for (int32_t& v : ints) s >> v;
    for (int32_t& v : flags) s >> v;
    if (!s.bFailed() && (on < 0 || on > 1 || ended < 0 || refused < 0))
        s.vFail("the trigger step's state %d %d %d is out of range", on, ended, refused);
    char event[sizeof acReconstructEvent] = {}, attacked[sizeof acAttackedUnit] = {},
         next[sizeof acNextScenarioPath] = {};
    s >> event >> attacked >> next;
    if (!s.bFailed() && !bRunScenarioPath(next, next))
        s.vFail("the next scenario's path \"%s\" is too long here", next);
    int32_t shown[kScriptTimers] = {};
    for (int32_t& v : shown) s >> v;
    if (s.bFailed()) {
        s.vNoteFailure("the runner's state");
        return false;
    }
    std::vector<SavedSystemTrigger> system;
    // These names stand before the block in the stream but are applied only after the block and
    // its texts have loaded, so they wait in this list.
    if (!bReadSystemTriggers(s, system)) return false;
    struct PlayerPart {
        int32_t iVictoryState = 0, iShipsDestroyed = 0;
        std::vector<std::unique_ptr<stcMissionObjective>> objectives;
    };
    // The number of players comes from the world and is not in this part of the stream, so the
    // players must be in place, as many as were saved, before this is called.
    std::vector<PlayerPart> parts(static_cast<size_t>(world.players.iCount()));
    for (size_t p = 0; p < parts.size(); ++p) {
        int32_t count = 0;
        s >> parts[p].iVictoryState >> parts[p].iShipsDestroyed >> count;
        if (!s.bFailed() && (parts[p].iVictoryState < -1 || parts[p].iVictoryState > 1))
            s.vFail("the game state %d is not -1, 0 or 1", parts[p].iVictoryState);
        if (!s.bFailed() && (count < 0 || count > kMaxObjectives))
            s.vFail("the count of objectives %d is out of range (0 to %d)", count, kMaxObjectives);
        for (int32_t i = 0; i < count && !s.bFailed(); ++i) {
            // Each objective is owned from the moment it is made, so those already read are freed
            // when a later one fails.
            auto o = std::make_unique<stcMissionObjective>();
            if (o->bLoad(s)) parts[p].objectives.push_back(std::move(o));
        }
        if (s.bFailed()) {
            s.vNoteFailure("the game state of player %zu", p);
            return false;
        }
    }
    // The block replaces the triggers this world was built with; a refused
    // block leaves nothing of them to run twice.
    HarnessTriggers::vFreeScenarioTriggers();
    if (!bLoadTriggerBlock(s)) {
        s.vNoteFailure("the trigger block");
        return false;
    }
    if (!bLoadTriggerTexts(s)) {
        s.vNoteFailure("the texts of the trigger block");
        return false;
    }
    if (!bKeepSystemTriggers(system)) {
        s.vFail("the saved system triggers are not those of this world");
        return false;
    }
    // From here on nothing can refuse: the values read above go into the globals and the players
    // together.
    t->bOn = on != 0;
    t->iLastResult = last;
    t->iEndedTicks = ended;
    t->iRefused = refused;
    for (size_t i = 0; i < std::size(kRunnerInts); ++i) *kRunnerInts[i].pValue = ints[i];
    for (size_t i = 0; i < std::size(kRunnerFlags); ++i) *kRunnerFlags[i].pValue = static_cast<uint8_t>(flags[i]);
    // The local buffers were declared with the size of these globals and zero-filled, so copying
    // them whole also overwrites any tail of a longer earlier text.
    std::memcpy(acReconstructEvent, event, sizeof event);
    std::memcpy(acAttackedUnit, attacked, sizeof attacked);
    std::memcpy(acNextScenarioPath, next, sizeof next);
    std::memcpy(bShowTimer, shown, sizeof shown);
    for (size_t p = 0; p < parts.size(); ++p) {
        cssPlayer& r = world.players[static_cast<int>(p)];
        r.iVictoryState = parts[p].iVictoryState;
        r.iShipsDestroyed = parts[p].iShipsDestroyed;
        r.prObjectives = std::move(parts[p].objectives);
    }
    return true;
}

void Lab_vAddTrigger(const char* label, int owner, cssTriggerCondition* condition,
                     std::initializer_list<cssTriggerAction*> actions) {
    pAppendNewTrigger(TriggerList, label, {owner}, {condition}, actions);
}

// Works on the globals and not on a given world, so the world to be digested must be the active
// one. Without active harness triggers the step's four values are left out and the rest is still
// digested.
void Lab_vDigestTriggers(BodyHash& f) {
    if (const HarnessTriggers* t = HarnessTriggers::pActive()) {
        f.vInt(t->bOn ? 1 : 0);
        f.vInt(t->iLastResult);
        f.vInt(t->iEndedTicks);
        f.vInt(t->iRefused);
    }
    for (int32_t value : Switch) f.vInt(value);
    for (int32_t value : CampaignSwitch) f.vInt(value);
    for (int i = 0; i < kScriptTimers; ++i) {
        f.vInt(lTimer[i]);
        f.vInt(flag_start_timer[i]);
        f.vInt(flag_pause_timer[i]);
        f.vInt(bShowTimer[i]);
    }
    const std::vector<cssTriggerCondition*> conditions = ConditionRegistry.vObjects();
    f.vInt(static_cast<int32_t>(conditions.size()));
    for (const cssTriggerCondition* c : conditions) {
        // Objects are digested by id and never by address, since addresses differ between two runs
        // that are otherwise alike. A missing successor counts as -1.
        f.vInt(c->ConditionID);
        f.vInt(c->ConditionType);
        f.vInt(c->nextid);
        f.vInt(c->iActive);
        f.vInt(c->pNext ? c->pNext->ConditionID : -1);
    }
    const std::vector<cssTriggerAction*> actions = ActionRegistry.vObjects();
    f.vInt(static_cast<int32_t>(actions.size()));
    for (const cssTriggerAction* a : actions) {
        f.vInt(a->ActionID);
        f.vInt(a->ActionType);
        f.vInt(a->nextid);
        f.vInt(a->iActive);
        f.vInt(a->pNext ? a->pNext->ActionID : -1);
    }
    for (cssNode* list : {TriggerList, ScriptTriggerList, SystemTriggerList}) {
        int32_t count = 0;
        // The length goes in ahead of the entries, so that a trigger moving from the end of one
        // list to the start of the next changes the digest.
        for (cssNode* n = list; n; n = n->pNext) ++count;
        f.vInt(count);
        for (cssNode* n = list; n; n = n->pNext) {
            const auto* t = static_cast<const stcTrigger*>(n->pData);
            if (!t) {
                f.vInt(-1);
                continue;
            }
            f.vInt(t->Disabled);
            for (int owner : t->Player) f.vInt(owner);
            f.vInt(t->pConditions ? t->pConditions->ConditionID : -1);
            f.vInt(t->pActions ? t->pActions->ActionID : -1);
        }
    }
    for (const RunnerValue& v : kRunnerInts) f.vInt(*v.pValue);
    for (const RunnerFlag& v : kRunnerFlags) f.vInt(*v.pValue);
    vDigestText(f, KeptScenarioPath(acNextScenarioPath).c_str());
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
        const cssPlayer* r = aprPlayers[p];
        if (!r) {
            // An empty slot gives -2, which cannot be mistaken for a game state, as the load
            // accepts only -1, 0 and 1.
            f.vInt(-2);
            continue;
        }
        f.vInt(r->iVictoryState);
        f.vInt(r->iShipsDestroyed);
        f.vInt(static_cast<int32_t>(r->prObjectives.size()));
        for (const auto& o : r->prObjectives) {
            if (!o) continue;
            f.vInt(o->iId);
            f.vInt(o->bComplete);
            f.vInt(o->bFailed);
            f.vInt(o->bSecret);
            vDigestText(f, o->acSummary);
        }
    }
}

// The action is already registered when it is returned, but it belongs to no trigger until it is
// handed to Lab_vAddTrigger. A zone name longer than its field is cut to fit.
cssDamageUnitInZoneAction* Lab_pZoneDamage(const char* zone, float damage) {
    auto* a = Lab_pAction<cssDamageUnitInZoneAction>(ACTION_DAMAGE_UNIT_IN_ZONE);
    std::snprintf(a->Zone, sizeof a->Zone, "%s", zone);
    a->Damage = damage;
    a->Formula = 0;
    a->bSolarShieldsProtect = 0;
    return a;
}

cssRepairUnitInZoneAction* Lab_pZoneRepair(const char* zone, float repair) {
    auto* a = Lab_pAction<cssRepairUnitInZoneAction>(ACTION_REAPAIR_UNIT_IN_ZONE);
    std::snprintf(a->Zone, sizeof a->Zone, "%s", zone);
    a->Repair = repair;
    a->Formula = 0;
    return a;
}
