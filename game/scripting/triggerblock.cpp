/*
 * Writes a trigger block to a stream and reads it back, as a head of switches and timers followed
 * by conditions, actions and two trigger lists. The reader takes the sections in exactly the order
 * the writer puts them, so a change to one side needs the same change on the other. While loading,
 * the head stays in a local copy and triggers stay plain records, but conditions and actions enter
 * the global registries as they are read. Once everything is read, the chains are linked, the
 * triggers join the global lists, unchained objects are dropped, and the head is copied to the
 * global arrays last. A refusal before the linking succeeds unregisters and deletes the objects
 * made so far.
 */
#include "game/scripting/triggerblock.h"

#include <cstring>
#include <set>
#include <type_traits>
#include <vector>

#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/scripting/timers.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"

namespace {

// The fewest bytes an object or a trigger takes in either form: a bound on
// the counts a block of that size can hold.
constexpr int kLeastObjectBytes = 8;

void vWriteWord(cssStream& s, const char* word) {
    s << "\"" << word << "\"" << " \n";
}

bool bReadWord(cssStream& s, const char* word) {
    // A marker must fit here with its terminator; the longest in use, "SCRIPTTRIGGERS:", has 15
    // characters.
    char read[32] = {};
    const int at = s.iGetPos();
    if (!s.bReadText(read, sizeof read)) return false;
    if (std::strcmp(read, word) != 0) {
        // Goes back to the start of the word before failing, so the stream's position is at the
        // unexpected text and not past it.
        s.iPos = at;
        s.vFail("\"%s\" was expected", word);
        return false;
    }
    return true;
}

// Reads a count and refuses it before any caller loops on it; out is set only on success.
bool bReadCount(cssStream& s, int most, const char* what, int& out) {
    int32_t count = 0;
    const int at = s.iGetPos();
    s >> count;
    if (s.bFailed()) return false;
    // Bounds the count by the bytes left: with 80 bytes remaining, room is 80 / 8 + 1 = 11, so a
    // count of 12 is refused even though it is below most. The extra one makes up for the division
    // rounding down.
    const int room = (s.iGetLength() - s.iGetPos()) / kLeastObjectBytes + 1;
    if (count < 0 || count > most || count > room) {
        s.iPos = at;
        s.vFail("%d %s cannot be (0 to %d, and no more than the data holds)", count, what, most);
        return false;
    }
    out = count;
    return true;
}

// What a load made so far, undone when the block is refused: the objects,
// and the attack watches as they stood before (UNIT IS ATTACKED conditions
// join or start watches while they are read).
struct stcLoaded {
    std::vector<cssTriggerCondition*> conditions;
    std::vector<cssTriggerAction*> actions;
    // The copy is taken when the struct is constructed, so a stcLoaded must exist before the first
    // condition is read.
    std::vector<stcAttackWatch> watches = Runner_CopyAttackWatches();

    void vUndo() {
        Runner_vRestoreAttackWatches(watches);
        for (cssTriggerCondition* c : conditions) {
            // Unregistered before it is deleted, so the registry is not left with a pointer to
            // freed memory.
            ConditionRegistry.bRemove(c);
            delete c;
        }
        for (cssTriggerAction* a : actions) {
            ActionRegistry.bRemove(a);
            delete a;
        }
        conditions.clear();
        actions.clear();
    }
};

// Reads one section, conditions or actions, into registered objects. The flag conditions must
// agree with T: it picks the marker and the name lookup at run time, while T picks the factory at
// compile time.
template <class T>
bool bReadObjects(cssStream& s, bool conditions, std::vector<T*>& made, TriggerRegistry<T>& registry) {
    const char* kind = conditions ? "conditions" : "actions";
    if (!bReadWord(s, conditions ? "CONDITIONS:" : "ACTIONS:")) return false;
    int count = 0;
    if (!bReadCount(s, kTriggerBlockMaxObjects, kind, count)) return false;
    for (int i = 0; i < count; ++i) {
        char name[64] = {};
        const int at = s.iGetPos();
        if (!s.bReadText(name, sizeof name)) {
            s.vNoteFailure("the type name of %s %d", kind, i);
            return false;
        }
        // The type name decides which class is built. The number stored in the record is only
        // compared with it later.
        const int type = conditions ? iFindConditionType(name) : iFindActionType(name);
        if (type < 0) {
            s.iPos = at;
            s.vFail("\"%s\" names no %s class", name, conditions ? "condition" : "action");
            return false;
        }
        int32_t id = 0, storedType = 0;
        // The id and type number open the object's own record, so bLoad carries on from the field
        // after them.
        s >> id >> storedType;
        if (s.bFailed()) return false;
        // A differing number only warns, and loading goes on with the type found by name.
        if (storedType != type) vWarnSaveOutOfSync();
        T* object = nullptr;
        if constexpr (std::is_same_v<T, cssTriggerCondition>)
            object = pNewCondition(type);
        else
            object = pNewAction(type);
        registry.vSetId(object, id);
        registry.vAdd(object);
        // Noted before bLoad runs, so an object whose record turns out to be broken is also undone
        // by vUndo.
        made.push_back(object);
        if (!object->bLoad(s)) {
            // bLoad can return false without failing the stream. Failing it here keeps the promise
            // that a refused block leaves a failed stream.
            if (!s.bFailed()) s.vSetFailed();
            s.vNoteFailure("%s %d (%s, id %d)", kind, i, name, id);
            return false;
        }
    }
    return true;
}

// Collects the triggers as plain records. No trigger is built or linked here, so a failure in this
// section leaves nothing of its own to undo.
bool bReadTriggers(cssStream& s, const char* word, std::vector<stcSavedTrigger>& out) {
    if (!bReadWord(s, word)) return false;
    int count = 0;
    if (!bReadCount(s, kTriggerBlockMaxTriggers, "triggers", count)) return false;
    for (int i = 0; i < count; ++i) {
        stcSavedTrigger t;
        if (!bReadTriggerRecord(s, t)) {
            s.vNoteFailure("trigger %d of %s", i, word);
            return false;
        }
        out.push_back(t);
    }
    return true;
}

void vWriteTriggers(cssStream& s, const char* word, cssNode* list) {
    vWriteWord(s, word);
    s << " NumberOfTriggers: " << static_cast<int32_t>(iCountNodes(list)) << " \n";
    for (cssNode* n = list; n; n = n->pNext) static_cast<stcTrigger*>(n->pData)->vSave(s);
}

// Gathers every object reachable from the triggers of the given lists; first selects which of a
// trigger's two chains to follow. The inner walk stops only at a null pNext, so the chains must be
// free of cycles, which is why it runs after bRelinkTriggers has accepted them.
template <class T>
std::set<const T*> vChained(cssNode* const* lists, int count, T* stcTrigger::*first) {
    std::set<const T*> chained;
    for (int l = 0; l < count; ++l)
        for (cssNode* n = lists[l]; n; n = n->pNext)
            for (T* o = static_cast<stcTrigger*>(n->pData)->*first; o; o = o->pNext) chained.insert(o);
    return chained;
}

// The head of a block as read, taken only once the whole block is.
struct stcBlockHead {
    int32_t aiCampaign[kCampaignSwitches] = {};
    int32_t aiSwitch[kScriptSwitches] = {};
    int32_t aiTimer[kScriptTimers] = {};
    int32_t aiStart[kScriptTimers] = {};
    int32_t aiPause[kScriptTimers] = {};

    // The arrays as they stand: what an older block leaves unchanged.
    void vFromArrays() {
        // The sizes come from the head's own arrays, so each global array must keep 32-bit
        // elements and at least as many of them.
        std::memcpy(aiCampaign, CampaignSwitch, sizeof aiCampaign);
        std::memcpy(aiSwitch, Switch, sizeof aiSwitch);
        std::memcpy(aiTimer, lTimer, sizeof aiTimer);
        std::memcpy(aiStart, flag_start_timer, sizeof aiStart);
        std::memcpy(aiPause, flag_pause_timer, sizeof aiPause);
    }
    void vToArrays() const {
        std::memcpy(CampaignSwitch, aiCampaign, sizeof aiCampaign);
        std::memcpy(Switch, aiSwitch, sizeof aiSwitch);
        std::memcpy(lTimer, aiTimer, sizeof aiTimer);
        std::memcpy(flag_start_timer, aiStart, sizeof aiStart);
        std::memcpy(flag_pause_timer, aiPause, sizeof aiPause);
    }
};

void vSaveBlockHead(cssStream& s) {
    s << static_cast<int32_t>(kTriggerBlockVersion) << "\n";
    for (int32_t value : CampaignSwitch) s << " CampaignSwitch: " << value << " \n";
    // Switch i and timer i are written side by side, and bReadBlockHead reads them back in this
    // interleaved order.
    for (int i = 0; i < kScriptTimers; ++i) {
        s << " Switch: " << Switch[i] << " \n";
        // The end tick takes no part in the save's checksum.
        s << " lTimer: " << static_cast<uint32_t>(lTimer[i]) << " \n";
        s << " flag_start_timer: " << flag_start_timer[i] << " \n";
        s << " flag_pause_timer: " << flag_pause_timer[i] << " \n";
    }
}

bool bReadBlockHead(cssStream& s, stcBlockHead& head) {
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) {
        s.vNoteFailure("the trigger block's version");
        return false;
    }
    if (version != kTriggerBlockVersion) vWarnSaveOutOfSync();
    // Must come before the fields are read: it fills in the values that an older version does not
    // store. A version 3 block keeps the current campaign switches, and a version 2 block keeps
    // the pause flags too.
    head.vFromArrays();
    if (version >= kTriggerBlockCampaignSince)
        for (int32_t& value : head.aiCampaign) s >> value;
    for (int i = 0; i < kScriptTimers && !s.bFailed(); ++i) {
        uint32_t end = 0;
        s >> head.aiSwitch[i] >> end >> head.aiStart[i];
        // Undoes the writer's cast to unsigned: an end of -1 is written as 4294967295 and becomes
        // -1 again here.
        head.aiTimer[i] = static_cast<int32_t>(end);
        if (version >= kTriggerBlockPauseSince) s >> head.aiPause[i];
        if (s.bFailed()) s.vNoteFailure("timer %d of the trigger block's head", i);
    }
    if (s.bFailed()) {
        s.vNoteFailure("the trigger block's head (version %d)", version);
        return false;
    }
    return true;
}

}  // namespace

void vSaveTriggerBlock(cssStream& s) {
    vSaveBlockHead(s);
    vSaveTriggerObjects(s);
}

bool bLoadTriggerBlock(cssStream& s) {
    stcBlockHead head;
    if (!bReadBlockHead(s, head)) return false;
    if (!bLoadTriggerObjects(s)) return false;
    // Copied only after the objects are accepted, so a refusal in either part leaves the switches
    // and timers untouched.
    head.vToArrays();
    return true;
}

void vSaveTriggerObjects(cssStream& s) {
    const std::vector<cssTriggerCondition*> conditions = ConditionRegistry.vObjects();
    vWriteWord(s, "CONDITIONS:");
    s << " NumberOfConditions: " << static_cast<int32_t>(conditions.size()) << " \n";
    for (cssTriggerCondition* c : conditions) {
        // The name goes in front of the object's own record because the reader needs it to choose
        // a class before it can call bLoad.
        const stcTriggerTypeInfo* info = pConditionTypeInfo(c->ConditionType);
        s << " Name: ";
        s.vWriteQuoted(info ? info->pcName : "");
        s << " \n";
        c->vSave(s);
    }
    const std::vector<cssTriggerAction*> actions = ActionRegistry.vObjects();
    vWriteWord(s, "ACTIONS:");
    s << " NumberOfActions: " << static_cast<int32_t>(actions.size()) << " \n";
    for (cssTriggerAction* a : actions) {
        const stcTriggerTypeInfo* info = pActionTypeInfo(a->ActionType);
        s << " Name: ";
        s.vWriteQuoted(info ? info->pcName : "");
        s << " \n";
        a->vSave(s);
    }
    vWriteTriggers(s, "TRIGGERS:", TriggerList);
    vWriteTriggers(s, "SCRIPTTRIGGERS:", ScriptTriggerList);
}

bool bLoadTriggerObjects(cssStream& s) {
    stcLoaded loaded;
    std::vector<stcSavedTrigger> scenario, script;
    // The short-circuit stops at the first section that fails, so later sections are not read from
    // a wrong position.
    if (!bReadObjects(s, true, loaded.conditions, ConditionRegistry) ||
        !bReadObjects(s, false, loaded.actions, ActionRegistry) || !bReadTriggers(s, "TRIGGERS:", scenario) ||
        !bReadTriggers(s, "SCRIPTTRIGGERS:", script)) {
        if (!s.bFailed()) s.vSetFailed();
        loaded.vUndo();
        return false;
    }
    // Both lists are linked in one call, scenario triggers first, so that ids are resolved across
    // the whole block at once.
    std::vector<stcSavedTrigger> all = scenario;
    all.insert(all.end(), script.begin(), script.end());
    std::vector<stcTrigger*> triggers;
    char why[200] = {};
    if (!bRelinkTriggers(all, triggers, why, sizeof why)) {
        s.vFail("the chains cannot be linked: %s", why);
        loaded.vUndo();
        return false;
    }
    // The split relies on triggers having the order of all: with 3 scenario and 2 script records,
    // indices 0 to 2 go to TriggerList and 3 and 4 to ScriptTriggerList. The new node links itself
    // into the list it is given, so its pointer is not kept here.
    for (size_t i = 0; i < triggers.size(); ++i)
        new cssNode(i < scenario.size() ? TriggerList : ScriptTriggerList, triggers[i], true);

    // Objects that stand in no chain of the two lists are dropped.
    cssNode* const lists[] = {TriggerList, ScriptTriggerList};
    const std::set<const cssTriggerCondition*> chainedConditions =
        vChained<cssTriggerCondition>(lists, 2, &stcTrigger::pConditions);
    const std::set<const cssTriggerAction*> chainedActions = vChained<cssTriggerAction>(lists, 2, &stcTrigger::pActions);
    // Goes through only the objects this load made; those registered earlier are left alone even
    // if they stand in no chain.
    for (cssTriggerCondition* c : loaded.conditions)
        if (!chainedConditions.count(c)) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Too Many Conditions: condition %d is in no trigger",
                           c->ConditionID);
            ConditionRegistry.bRemove(c);
            delete c;
        }
    for (cssTriggerAction* a : loaded.actions)
        if (!chainedActions.count(a)) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Too Many Actions: action %d is in no trigger",
                           a->ActionID);
            ActionRegistry.bRemove(a);
            delete a;
        }
    return true;
}
