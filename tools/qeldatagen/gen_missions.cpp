/*
 * Builds each sample mission's script as live objects in the global trigger list, saves that list
 * as the trigger member and its texts as the text member, then loads both back to compare.
 * GenMissionScripts runs the table of missions: a builder function fills the list, sBlockText
 * turns it into text, and bCheckMissionScript reads the files from disk. The trigger list, the
 * object registries and the timers are global state shared by all of these steps. They must
 * therefore be cleared before each build and before each load, or one mission's triggers would end
 * up in the next one's member.
 */
#include "tools/qeldatagen/gen_missions.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/scripting/scriptclass_testing.h"
#include "game/scripting/scripttext.h"
#include "game/scripting/timers.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerclasses.h"

namespace fs = std::filesystem;

namespace {

// One scenario trigger at the end of TriggerList, owned by player 0, its
// objects registered under fresh ids and chained in the order given.
void vAddTrigger(const char* label, std::vector<cssTriggerCondition*> conditions,
                 std::vector<cssTriggerAction*> actions) {
    pAppendNewTrigger(TriggerList, label, {0}, conditions, actions);
}

// The cast is not checked at run time, so T has to be the class that pNewAction creates for this
// type number. A wrong pair compiles and then writes fields into an object of another class.
template <class T>
T* pAction(int type) {
    return static_cast<T*>(pNewAction(type));
}
// The same contract as pAction: T and the type number must belong together.
template <class T>
T* pCondition(int type) {
    return static_cast<T*>(pNewCondition(type));
}

// N is deduced from the array, so a longer text is cut to N - 1 characters and the result is
// always terminated. A plain pointer does not compile here. The "%s" format keeps percent signs in
// the text as they are.
template <size_t N>
void vCopy(char (&out)[N], const char* text) {
    std::snprintf(out, N, "%s", text);
}

// The id is how later actions refer to the objective: vBuildM1 completes number 1 when the patrol
// is gone.
cssSetMissionObjectivesAction* pObjective(int id, const char* summary, const char* description) {
    auto* a = pAction<cssSetMissionObjectivesAction>(ACTION_SET_MISSION_OBJECTIVES);
    a->Objective.iId = id;
    vCopy(a->Objective.acSummary, summary);
    vCopy(a->Objective.acDescription, description);
    return a;
}

// Sets the file and the four flags and leaves the arrival position and facing alone; a caller that
// needs those sets them on the returned action, as vBuildRelay does.
cssSetNextScenarioAction* pNext(const char* file, int mini, int save, int saveNext, int returnFromMini) {
    auto* a = pAction<cssSetNextScenarioAction>(ACTION_NEXT_SCENARIO);
    vCopy(a->prFile, file);
    a->iMini = mini;
    a->iSave = save;
    a->iSaveNext = saveNext;
    a->iReturnFromMini = returnFromMini;
    return a;
}

// The first mission: destroy the patrol of player 1 within ten minutes
// without losing the destroyer.
void vBuildM1() {
    auto* text = pAction<cssDisplayTextAction>(ACTION_DISPLAY_TEXT);
    text->x = 40;
    text->y = 60;
    text->iSize = 2;
    text->iColor = 0x00ffffff;
    text->iStyle = 0;
    text->iDuration = 10;
    text->acText.text = "A patrol holds the Goal. Destroy it before the relief fleet arrives.";
    auto* timer = pAction<cssSetTimerAction>(ACTION_SET_COUNTDOWN_TIMER);
    timer->Function = TIMER_SET;
    // 600 seconds are the mission's ten minutes. The number given in iTimer is the one the "too
    // late" condition watches below, so the two have to change together.
    timer->SecondsStart = 600;
    timer->SecondsEnd = 600;
    timer->iShow = 1;
    timer->iTimer = 0;
    vAddTrigger("start", {pCondition<cssAlwaysCondition>(CONDITION_ALWAYS)},
                {pObjective(1, "Destroy the patrol", "Destroy the three fighters patrolling the Goal."),
                 pObjective(2, "Keep the destroyer", "The destroyer must survive the mission."), text, timer});

    // Fewer than 1 of player 1's units, counting "all" of them, means none is left.
    auto* none = pCondition<cssCommandLessThanCondition>(CONDITION_COMMAND_LESSTHAN);
    none->Player = 1;
    none->Amount = 1;
    vCopy(none->Unit, "all");
    auto* complete = pAction<cssCompleteMissionObjectiveAction>(ACTION_COMPLETE_MISSION_OBJECTIVE);
    complete->iObjective = 1;
    // The test reads this chain by position: completing the objective first, the next scenario
    // second, the victory third. The file "-1" names no scenario to go on to; it ends the
    // campaign.
    vAddTrigger("won", {none},
                {complete, pNext("-1", 0, 0, 1, 0), pAction<cssVictoryAction>(ACTION_VICTORY)});

    auto* lost = pCondition<cssDeathsCondition>(CONDITION_DEATHS);
    lost->Player = 0;
    lost->NumDeaths = 1;
    auto* failed = pAction<cssFailedMissionObjectiveAction>(ACTION_FAILED_MISSION_OBJECTIVE);
    // -1 fails every objective at once instead of one by its id, here and in the "too late"
    // trigger.
    failed->iObjective = -1;
    vAddTrigger("destroyer lost", {lost}, {failed, pAction<cssDefeatAction>(ACTION_DEFEAT)});

    auto* due = pCondition<cssTimerCondition>(CONDITION_COUNTDOWN_TIMER);
    due->iTimer = 0;
    auto* late = pAction<cssFailedMissionObjectiveAction>(ACTION_FAILED_MISSION_OBJECTIVE);
    late->iObjective = -1;
    vAddTrigger("too late", {due}, {late, pAction<cssDefeatAction>(ACTION_DEFEAT)});
}

// A scenario that goes to the mini scenario "side" after half a minute; the
// runner keeps it as "sidemini.bin" for the way back.
void vBuildRelay() {
    auto* soon = pCondition<cssElapsedTimeCondition>(CONDITION_ELAPSED_TIME);
    soon->Seconds = 30;
    // Goes there as a mini scenario (iMini 1) with both save flags set and the return flag off.
    // The saved relay's name is "side" plus "mini.bin", and vBuildSide returns by that literal
    // name, so renaming the side scenario means changing both builders.
    auto* away = pNext("side.scn", 1, 1, 1, 0);
    // These two fields are not covered by pNext and apply to this trip alone.
    away->rLocation = {1000.0f, 0.0f, -500.0f};
    away->rFace = {0.0f, 0.0f, 1.0f};
    vAddTrigger("to the side", {soon}, {away});
}

// The mini scenario: takes what the relay left (the campaign state file) and
// returns to the saved relay after a minute.
void vBuildSide() {
    auto* text = pAction<cssDisplayTextAction>(ACTION_DISPLAY_TEXT);
    text->x = 40;
    text->y = 60;
    text->iSize = 1;
    text->iColor = 0x0000ff00;
    text->iDuration = 5;
    text->acText.text = "Side trip: one minute, then back to the relay.";
    // The previous scenario's information is fetched as the first action, before the text is
    // shown, and the test expects it at the head of the chain.
    vAddTrigger("arrive", {pCondition<cssAlwaysCondition>(CONDITION_ALWAYS)},
                {pAction<cssGetPreviousInfo>(ACTION_GET_PREVIOUS_INFO), text});
    auto* later = pCondition<cssElapsedTimeCondition>(CONDITION_ELAPSED_TIME);
    later->Seconds = 60;
    // The way back: still iMini 1, nothing saved, and the return flag set, which is what tells
    // this action apart from the relay's outward one.
    vAddTrigger("back", {later}, {pNext("sidemini.bin", 1, 0, 0, 1)});
}

// The tutorial's steps, in the order Switch 0 counts them.
enum : int { kT1Welcome, kT1Rotate, kT1Zoom, kT1Build, kT1Done };

// Switch 0 holds the tutorial's current step. Every trigger after "welcome" tests it with pAtStep,
// and every trigger but the last ends by moving it on with pToStep, so a player who zooms early
// does not set off a later step. "welcome" itself tests no switch.
cssSwitchCondition* pAtStep(int step) { return pSwitchAt(0, step); }
cssSetSwitchAction* pToStep(int step) { return pSetSwitch(0, step); }

// The first tutorial: a welcome the player closes with "Next", then the
// camera's rotation and zoom, then the build screen, each step waiting for
// what the player does; the tutorial mode holds the victory and defeat
// checks back until the end.
void vBuildT1() {
    // The pInterfaceItem calls below come in pairs over the whole tutorial. Items (0, 4) and (0,
    // 5) get 0 in "welcome" and 1 again in "build" and "built"; (1, 1), (1, 0) and (1, 4) get 1 in
    // one step and 0 in the next. A step that is added or removed has to keep these pairs
    // complete.
    auto* mode = pAction<cssTutorialModeAction>(ACTION_SET_TUTORIAL_MODE);
    mode->iMode = 1;
    auto* log = pAction<cssSetLogEntryAction>(ACTION_SET_LOG_ENTRY);
    log->iLogType = 0;
    log->acName.text = "Basic training";
    log->acDetails.text = "Rotate and zoom the camera, then open the build screen.";
    // The boxes with a 1 after their text, here and in "built", are the two whose closing the
    // following trigger waits for through pBoxClosed. The boxes in between pass 0, because the
    // player's action moves the tutorial on.
    vAddTrigger("welcome", {pCondition<cssAlwaysCondition>(CONDITION_ALWAYS)},
                {mode, pInterfaceItem(0, 4, 0), pInterfaceItem(0, 5, 0), log,
                 pTutorialBox("Welcome, Commander. This exercise shows you how to look around and how to build.", 1, 0),
                 pAction<cssSetNextTutorialAction>(ACTION_SET_NEXT_TUTRIAL), pToStep(kT1Rotate)});

    vAddTrigger("rotate", {pAtStep(kT1Rotate), pBoxClosed()},
                {pTutorialBox("Hold the right mouse button and drag to turn the camera around your fleet.", 0, 0),
                 pAction<cssStartCameraRotateAction>(ACTION_START_ROTATION), pInterfaceItem(1, 1, 1), pToStep(kT1Zoom)});

    // A trigger is named after the step it opens, so it waits for what the step before it asked
    // for: "rotate" asks for the turn and "zoom" fires on it, "zoom" asks for the wheel and
    // "build" fires on it.
    auto* turned = pCondition<cssCameraRotationCondition>(CONDITION_CAMERAROTATE);
    turned->fXRot = 1.5f;
    turned->fYRot = 0.2f;
    auto* far = pCondition<cssCameraZoomCondition>(CONDITION_CAMERAZOOM);
    far->iView = 1;
    vAddTrigger("zoom", {pAtStep(kT1Zoom), turned},
                {pInterfaceItem(1, 1, 0), pInterfaceItem(1, 0, 1),
                 pTutorialBox("Well turned. Now roll the mouse wheel to pull the camera back.", 0, 0), pToStep(kT1Build)});

    auto* open = pCondition<cssUIElementCondition>(CONDITION_UI_ELEMENT);
    open->iElement = 1;
    open->iState = 1;
    vAddTrigger("build", {pAtStep(kT1Build), far},
                {pInterfaceItem(1, 0, 0), pInterfaceItem(0, 4, 1), pInterfaceItem(1, 4, 1),
                 pTutorialBox("The build screen lists what your base can make. Open it with the Build icon.", 0, 0),
                 pToStep(kT1Done)});

    // Acts on the same element 1 that the condition above saw open, and sets it back to 0 once the
    // player has found it.
    auto* closeBuild = pAction<cssEnableUIElementAction>(ACTION_ENABLE_UIELEMENT);
    closeBuild->iElement = 1;
    closeBuild->iState = 0;
    // kT1Done + 1 is 5, a level without a name in the enum; the "finished" trigger tests for the
    // same sum.
    vAddTrigger("built", {pAtStep(kT1Done), open},
                {pInterfaceItem(1, 4, 0), pInterfaceItem(0, 5, 1), closeBuild,
                 pTutorialBox("That is all for now. Press Next to finish the exercise.", 1, 0), pToStep(kT1Done + 1)});

    // The mode goes off before the victory action, since while it is on the victory and defeat
    // checks are held back.
    auto* off = pAction<cssTutorialModeAction>(ACTION_SET_TUTORIAL_MODE);
    off->iMode = 0;
    vAddTrigger("finished", {pAtStep(kT1Done + 1), pBoxClosed()}, {off, pAction<cssVictoryAction>(ACTION_VICTORY)});
}

// Ties a member's path and expected counts to the function that fills the trigger list and to the
// two texts passed to the text writer.
struct stcMission {
    stcMissionScriptFile file;
    void (*build)();
    const char* description;
    const char* objectives;
};

const std::vector<stcMission>& Missions() {
    // The numbers after each path are triggers, conditions and actions, and must match the
    // builder. For vBuildT1 that is 6 triggers, 1 + 5 * 2 = 11 conditions and 7 + 4 + 4 + 5 + 5 +
    // 2 = 27 actions. An action added without raising its number makes the check refuse the
    // mission. The first mission has to stay first, as the test picks it by index.
    static const std::vector<stcMission> missions = {
        {{"campaigns/Vazod/Vazod Campaign/m1", 4, 4, 11}, vBuildM1, "First contact at the Goal.",
         "Destroy the patrol. Keep the destroyer."},
        {{"scenarios/relay", 1, 1, 1}, vBuildRelay, "A relay station with a side trip.", "Wait for the side trip."},
        {{"scenarios/side", 2, 2, 3}, vBuildSide, "The side trip.", "Return to the relay."},
        {{"campaigns/Tutorial/t1", 6, 11, 27}, vBuildT1, "Basic training: the camera and the build screen.",
         "Follow the instructions."},
    };
    return missions;
}

// Saves whatever the global lists hold at the moment, so it serves both for writing a member and
// for the comparison after loading.
std::string sBlockText() {
    cssStream s(1 << 16);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    vSaveTriggerBlock(s);
    // NUL bytes at the end are cut off after the copy, so the member and the later byte comparison
    // hold text alone.
    std::string t(s.pcGetData() ? s.pcGetData() : "", size_t(s.iGetLength()));
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

// Binary mode keeps line ends as they are, which the byte comparison depends on. If the path
// cannot be opened, the write does nothing and the result is false.
bool bWriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

// An empty file counts as read and gives an empty string; a file that cannot be opened leaves
// `bytes` as it was.
bool bReadFile(const fs::path& path, std::string& bytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

// Frees the triggers and clears the arrays the block's head carries.
void vClearScripts() {
    vFreeAllTriggers();
    Timers_vReset();
}

}  // namespace

// Copied out of the mission table once, at the first call; later calls return the same vector, so
// references into it stay valid.
const std::vector<stcMissionScriptFile>& MissionScriptFiles() {
    static const std::vector<stcMissionScriptFile> files = [] {
        std::vector<stcMissionScriptFile> out;
        for (const stcMission& m : Missions()) out.push_back(m.file);
        return out;
    }();
    return files;
}

// Stops at the first mission that fails; the members of the missions before it stay on disk.
bool GenMissionScripts(const std::string& dataRoot, std::string& error) {
    for (const stcMission& m : Missions()) {
        vClearScripts();
        m.build();
        const std::string block = sBlockText();
        std::string texts;
        // The texts come from the live actions, so this has to run before the triggers are cleared
        // on the next line.
        vWriteScenarioTextMember(m.description, m.objectives, texts);
        vClearScripts();
        const fs::path base = fs::path(dataRoot) / m.file.sBase;
        std::error_code ec;
        // The error code is not looked at: a folder that could not be made shows up as a failed
        // write just below.
        fs::create_directories(base.parent_path(), ec);
        if (!bWriteFile(base.string() + ".trg", block) || !bWriteFile(base.string() + ".txt", texts))
            return error = "cannot write the members of " + m.file.sBase, false;
        if (!bCheckMissionScript(dataRoot, m.file, error)) return false;
    }
    return true;
}

bool bCheckMissionScript(const std::string& dataRoot, const stcMissionScriptFile& file, std::string& error) {
    const fs::path base = fs::path(dataRoot) / file.sBase;
    std::string block, texts;
    if (!bReadFile(base.string() + ".trg", block) || !bReadFile(base.string() + ".txt", texts))
        return error = "cannot read the members of " + file.sBase, false;
    vClearScripts();
    // Clears the lists on every return from here on, so a refused member leaves no triggers for
    // the next load. The return above it happens before anything is loaded.
    struct Cleanup {
        ~Cleanup() { vClearScripts(); }
    } cleanup;
    cssStream s(16);
    s.bOpenBuffer(0, block.data(), block.size(), STREAM_SEPARATORS);
    if (!bLoadTriggerBlock(s) || s.bFailed())
        return error = file.sBase + ".trg is refused: " + s.pcFailure(), false;
    bSaveOutOfSyncWarned = false;
    // Every object stands in a chain (the loader swept the rest), so the
    // registries' counts are the chains' lengths.
    int conditions = 0, actions = 0;
    for (cssNode* n = TriggerList; n; n = n->pNext) {
        const auto* t = static_cast<const stcTrigger*>(n->pData);
        for (const cssTriggerCondition* c = t->pConditions; c; c = c->pNext) ++conditions;
        for (const cssTriggerAction* a = t->pActions; a; a = a->pNext) ++actions;
    }
    // Equal counts in the walk and in the registries rule out an object outside the chains, and
    // also one linked into two chains, which the walk would count twice and the registry once. For
    // the first mission the numbers are 4, 4 and 11.
    if (iCountNodes(TriggerList) != file.iTriggers || conditions != file.iConditions || actions != file.iActions ||
        ConditionRegistry.iCount() != conditions || ActionRegistry.iCount() != actions)
        return error = file.sBase + ".trg does not hold its triggers and chains whole", false;
    for (const cssTriggerAction* a : ActionRegistry.vObjects())
        if (!pActionTypeInfo(a->ActionType)) return error = file.sBase + ".trg names an unknown action", false;
    for (const cssTriggerCondition* c : ConditionRegistry.vObjects())
        if (!pConditionTypeInfo(c->ConditionType)) return error = file.sBase + ".trg names an unknown condition", false;
    // Compares with the bytes read from disk, so a field that is lost or changed on the way
    // through the loader shows up here even when all the counts agree.
    if (sBlockText() != block) return error = file.sBase + ".trg does not re-save to the same bytes", false;
    std::string description, objectives, why;
    // Read after the block, because the texts go to the actions the block has just created.
    if (!bReadScenarioTextMember(texts.data(), texts.size(), description, objectives, &why))
        return error = file.sBase + ".txt is refused: " + why, false;
    for (const cssTriggerAction* a : ActionRegistry.vObjects()) {
        // Three action types carry text here. For a log entry the name alone is tested, so one
        // without details still passes.
        const bool empty =
            (a->ActionType == ACTION_DISPLAY_TEXT && static_cast<const cssDisplayTextAction*>(a)->acText.text.empty()) ||
            (a->ActionType == ACTION_SET_TUTORIAL_TEXT &&
             static_cast<const cssTutorialTextAction*>(a)->acText.text.empty()) ||
            (a->ActionType == ACTION_SET_LOG_ENTRY && static_cast<const cssSetLogEntryAction*>(a)->acName.text.empty());
        if (empty) return error = file.sBase + ".txt leaves a text action without its text", false;
    }
    return true;
}
