/*
 * Keeps the run-time trigger data: registries that index live conditions and actions by position
 * and id, triggers that string those objects into chains, and three global lists of triggers.
 * Objects are linked twice, by pNext for walking and by nextid for the saved text, and the code
 * that builds a chain sets both. For loading, the objects must already be registered under their
 * saved ids; bReadTriggerRecord reads each trigger into a plain struct, and bRelinkTriggers checks
 * the chains before it turns the structs into triggers. On freeing, an object leaves its registry
 * before it is deleted.
 */
#include "game/scripting/trigger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"

char acDescribeBuffer[10000];

cssActionRegistry ActionRegistry;
cssConditionRegistry ConditionRegistry;

cssNode* TriggerList = nullptr;
cssNode* ScriptTriggerList = nullptr;
cssNode* SystemTriggerList = nullptr;

// --- Bases ------------------------------------------------------------------------------------------

bool cssTriggerAction::bExecute(const int*) { return true; }
bool cssTriggerCondition::bEvaluate(const int*) { return true; }

const char* cssTriggerAction::pcDescribe() {
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "   -Base Action");
    return acDescribeBuffer;
}
const char* cssTriggerCondition::pcDescribe() {
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "   -Base Condition");
    return acDescribeBuffer;
}

cssTriggerAction* cssTriggerAction::pClone() { return nullptr; }
cssTriggerCondition* cssTriggerCondition::pClone() { return nullptr; }

// The base records: the head, version 1 and the common tail.
void cssTriggerAction::vSave(cssStream& s) {
    s << "ActionID:" << static_cast<int32_t>(ActionID) << " \n" << " ActionType: " << static_cast<int32_t>(ActionType)
      << " \n" << " VersionID: " << int32_t{1} << " \n" << " iActive: " << static_cast<int32_t>(iActive) << " \n"
      << " nextid: " << static_cast<int32_t>(nextid) << " \n";
}
void cssTriggerCondition::vSave(cssStream& s) {
    s << "ConditionID:" << static_cast<int32_t>(ConditionID) << " \n" << " CondtionType: "
      << static_cast<int32_t>(ConditionType) << " \n" << " VersionID: " << int32_t{1} << " \n" << " iActive: "
      << static_cast<int32_t>(iActive) << " \n" << " nextid: " << static_cast<int32_t>(nextid) << " \n";
}

namespace {
template <class T>
bool bLoadBaseTail(T& object, cssStream& s) {
    // The values go into locals and reach the object only after the last read succeeded, so a
    // failed load leaves iActive and nextid as they were. The result of bCheckSaveVersion is not
    // used: a record of another version is read on in the same layout.
    int32_t version = 0, active = 0, next = 0;
    s >> version;
    if (s.bFailed()) return false;
    bCheckSaveVersion(version, 1);
    s >> active >> next;
    if (s.bFailed()) return false;
    object.iActive = active;
    object.nextid = next;
    return true;
}
}  // namespace

bool cssTriggerAction::bLoad(cssStream& s) { return bLoadBaseTail(*this, s); }
bool cssTriggerCondition::bLoad(cssStream& s) { return bLoadBaseTail(*this, s); }

void cssTriggerAction::vRegister(cssTriggerAction* clone) const {
    if (!clone) return;
    // The clone joins the registry first, with whatever id it holds, because vSetId keeps the
    // index in step only for a registered object. That id counts in iFreshId: with 40 the largest
    // registered id and a clone holding 3, the clone gets 41; in an empty registry a clone holding
    // 0 gets 1.
    ActionRegistry.vAdd(clone);
    clone->iActive = iActive;
    ActionRegistry.vSetId(clone, ActionRegistry.iFreshId());
}

void cssTriggerCondition::vRegister(cssTriggerCondition* clone) const {
    if (!clone) return;
    ConditionRegistry.vAdd(clone);
    ConditionRegistry.vSetId(clone, ConditionRegistry.iFreshId());
}

// --- Registries -------------------------------------------------------------------------------------

namespace {
// Overloads that let the registry template reach the id, which the two kinds keep under different
// names. Writing through the reference on a registered object bypasses m_Ids and m_ById, so in the
// registry only vSetId does it.
int& iIdOf(cssTriggerAction* a) { return a->ActionID; }
int& iIdOf(cssTriggerCondition* c) { return c->ConditionID; }
}  // namespace

template <class T>
void TriggerRegistry<T>::vAdd(T* object) {
    if (!object || m_Where.count(object)) return;
    // The slot number is the object's place in registration order and stays the same until
    // vCompact. m_Where, m_Ids and m_ById must agree with m_Order and with the id the object holds
    // at this moment.
    const size_t at = m_Order.size();
    m_Order.push_back(object);
    m_Where[object] = at;
    m_Ids.insert(iIdOf(object));
    m_ById[iIdOf(object)].insert(at);
}

template <class T>
bool TriggerRegistry<T>::bRemove(T* object) {
    auto it = m_Where.find(object);
    if (it == m_Where.end()) return false;
    const size_t at = it->second;
    const int id = iIdOf(object);
    // Erasing through the iterator takes one copy of the id out of the multiset; erasing by value
    // would also drop the copies of other objects that share it. The object must still hold the id
    // recorded by vAdd or vSetId, or the lookups here find no entry.
    m_Ids.erase(m_Ids.find(id));
    auto byId = m_ById.find(id);
    byId->second.erase(at);
    if (byId->second.empty()) m_ById.erase(byId);
    m_Order[at] = nullptr;
    m_Where.erase(it);
    // Compaction waits until there are more than 64 slots and fewer than half are live: with 100
    // slots, the removal that leaves 49 objects sets it off.
    if (m_Order.size() > 64 && m_Where.size() < m_Order.size() / 2) vCompact();
    return true;
}

template <class T>
void TriggerRegistry<T>::vSetId(T* object, int id) {
    auto it = m_Where.find(object);
    if (it == m_Where.end()) {
        iIdOf(object) = id;
        return;
    }
    const size_t at = it->second;
    const int old = iIdOf(object);
    m_Ids.erase(m_Ids.find(old));
    auto byId = m_ById.find(old);
    byId->second.erase(at);
    if (byId->second.empty()) m_ById.erase(byId);
    iIdOf(object) = id;
    m_Ids.insert(id);
    m_ById[id].insert(at);
}

template <class T>
T* TriggerRegistry<T>::pFind(int id) const {
    auto it = m_ById.find(id);
    if (it == m_ById.end() || it->second.empty()) return nullptr;
    return m_Order[*it->second.begin()];
}

template <class T>
std::vector<T*> TriggerRegistry<T>::vObjects() const {
    // The result is a copy, which lets vFreeAllTriggers unregister and delete objects while it
    // goes through them.
    std::vector<T*> out;
    out.reserve(m_Where.size());
    for (T* object : m_Order)
        if (object) out.push_back(object);
    return out;
}

template <class T>
void TriggerRegistry<T>::vClear() {
    m_Order.clear();
    m_Where.clear();
    m_Ids.clear();
    m_ById.clear();
}

template <class T>
void TriggerRegistry<T>::vCompact() {
    // The live objects are collected before vClear empties m_Order, then added again in the same
    // order with the ids they hold, so only the slot numbers change.
    std::vector<T*> live = vObjects();
    vClear();
    for (T* object : live) vAdd(object);
}

// The member templates are defined in this file and not in the header, so both instantiations have
// to be made here for other files to link against them.
template class TriggerRegistry<cssTriggerAction>;
template class TriggerRegistry<cssTriggerCondition>;

cssTriggerAction* pFindActionById(const cssActionRegistry& registry, int id) { return registry.pFind(id); }
cssTriggerCondition* pFindConditionById(const cssConditionRegistry& registry, int id) { return registry.pFind(id); }

// --- Triggers ---------------------------------------------------------------------------------------

stcTrigger::stcTrigger() = default;

namespace {
// Clones a chain object by object: each clone registered with a fresh id,
// the previous clone linked to it by pointer and id.
template <class T>
T* pCloneChain(T* first) {
    // The ids of the source chain are not reused: a source 3, 4, 5 cloned while 40 is the largest
    // registered id becomes 41, 42, 43, with 41 naming 42 and 42 naming 43. The last clone's link
    // fields are not written here, so pClone must hand back an object with pNext null and nextid
    // -1.
    T* head = nullptr;
    T* last = nullptr;
    for (T* from = first; from; from = from->pNext) {
        T* copy = from->pClone();
        if (!copy) continue;
        if (!head) head = copy;
        if (last) {
            last->pNext = copy;
            last->nextid = iIdOf(copy);
        }
        last = copy;
    }
    return head;
}

// Cuts a text to `keep` characters and makes its double quotes apostrophes.
void vCleanText(char* text, size_t keep) {
    // text[keep] must lie inside the array, which is why the callers pass the capacity less one:
    // 255 for a description, 49 for a label.
    if (std::strlen(text) > keep) text[keep] = 0;
    for (char* p = text; *p; ++p)
        if (*p == '"') *p = '\'';
}
}  // namespace

stcTrigger* stcTrigger::pClone() const {
    stcTrigger* copy = new stcTrigger;
    copy->Disabled = Disabled;
    std::memcpy(copy->Player, Player, sizeof Player);
    std::memcpy(copy->acDescription, acDescription, sizeof acDescription);
    std::memcpy(copy->acLabel, acLabel, sizeof acLabel);
    copy->pConditions = pCloneChain(pConditions);
    copy->pActions = pCloneChain(pActions);
    return copy;
}

void stcTrigger::vSave(cssStream& s) {
    vCleanText(acDescription, kTriggerDescriptionSize - 1);
    vCleanText(acLabel, kTriggerLabelSize - 1);
    s << " VersionID: " << int32_t{2} << " \n";
    s << " acDescription: ";
    s.vWriteQuoted(acDescription);
    s << " \n" << " acLabel: ";
    s.vWriteQuoted(acLabel);
    s << " \n" << " Disabled: " << static_cast<int32_t>(Disabled) << " \n";
    s << " players: " << static_cast<int32_t>(kTriggerPlayers) << " \n";
    for (int flag : Player) s << "Player: " << static_cast<int32_t>(flag) << " \n";
    // An empty chain writes -1, which reads back as an empty chain.
    s << " ConditionID: " << static_cast<int32_t>(pConditions ? pConditions->ConditionID : -1) << " \n";
    s << " ActionID: " << static_cast<int32_t>(pActions ? pActions->ActionID : -1) << " \n";
}

void stcTrigger::vFreeChains() {
    for (cssTriggerCondition* c = pConditions; c;) {
        // The next pointer is taken before the object is deleted. A registry holds an object once
        // at most, so bRemove returns true for a registered object, then false, and the loop ends.
        cssTriggerCondition* next = c->pNext;
        while (ConditionRegistry.bRemove(c)) {
        }
        delete c;
        c = next;
    }
    pConditions = nullptr;
    for (cssTriggerAction* a = pActions; a;) {
        cssTriggerAction* next = a->pNext;
        while (ActionRegistry.bRemove(a)) {
        }
        delete a;
        a = next;
    }
    pActions = nullptr;
    for (cssNode** list : {&TriggerList, &SystemTriggerList, &ScriptTriggerList})
        if (bRemoveNodeData(this, *list)) return;
}

bool bReadTriggerRecord(cssStream& s, stcSavedTrigger& out) {
    stcSavedTrigger read;
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) return false;
    bCheckSaveVersion(version, 2);
    read.iVersion = version;
    s.bReadText(read.acDescription, sizeof read.acDescription);
    s.bReadText(read.acLabel, sizeof read.acLabel);
    // Only version 2 reads the flag; after another version number the next value is taken as the
    // owner count and Disabled stays 0.
    if (version == 2) {
        int32_t disabled = 0;
        s >> disabled;
        read.Disabled = disabled;
    }
    int32_t count = 0;
    const int countAt = s.iGetPos();
    s >> count;
    if (s.bFailed()) return false;
    if (count < 0 || count > kTriggerMaxSavedPlayers) {
        s.iPos = countAt;
        s.vFail("a trigger names %d owner flags (0 to %d)", count, kTriggerMaxSavedPlayers);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        int32_t flag = 0;
        s >> flag;
        // Flags past the eighth are still read, since the two first ids follow them: of ten flags
        // the last two are dropped.
        if (i < kTriggerPlayers) read.Player[i] = flag;
    }
    int32_t firstCondition = -1, firstAction = -1;
    s >> firstCondition >> firstAction;
    if (s.bFailed()) return false;
    read.iFirstCondition = firstCondition;
    read.iFirstAction = firstAction;
    out = read;
    return true;
}

namespace {
void vWhy(char* why, size_t size, const char* text, const char* label, int id) {
    if (why && size) std::snprintf(why, size, "trigger \"%s\": %s (id %d)", label, text, id);
}

// Walks one saved chain from `first`: the objects in order; false when the
// chain meets itself or an object of another chain.
template <class T>
bool bWalkChain(const TriggerRegistry<T>& registry, int first, std::set<const T*>& taken, std::vector<T*>& chain,
                const char* label, const char* kind, char* why, size_t whySize) {
    chain.clear();
    // own catches a cycle within this chain, taken an object used by an earlier one. taken grows
    // only after the whole walk, so the two cases give different reasons. Walking 1, 2, 3 and back
    // to 1 stops at the second 1, so a cycle cannot loop for ever.
    std::set<const T*> own;
    for (int id = first; id != -1;) {
        T* object = registry.pFind(id);
        if (!object) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                           "Trigger \"%s\": no %s has the id %d; its chain ends there", label, kind, id);
            break;
        }
        if (own.count(object)) {
            vWhy(why, whySize, "the chain comes back to one of its own objects", label, id);
            return false;
        }
        if (taken.count(object)) {
            vWhy(why, whySize, "the chain reaches an object of another chain", label, id);
            return false;
        }
        own.insert(object);
        chain.push_back(object);
        id = object->nextid;
    }
    taken.insert(own.begin(), own.end());
    return true;
}

template <class T>
bool bIdsUnique(const TriggerRegistry<T>& registry, char* why, size_t whySize, const char* kind) {
    // pFind returns only the first object with an id, so with a duplicate the later object could
    // not be reached. That is why bRelinkTriggers runs this test before it walks a chain.
    std::set<int> seen;
    for (T* object : registry.vObjects())
        if (!seen.insert(iIdOf(object)).second) {
            if (why && whySize) std::snprintf(why, whySize, "two %ss have the id %d", kind, iIdOf(object));
            return false;
        }
    return true;
}
}  // namespace

bool bRelinkTriggers(const std::vector<stcSavedTrigger>& saved, std::vector<stcTrigger*>& out, char* why,
                     size_t whySize) {
    out.clear();
    if (!bIdsUnique(ConditionRegistry, why, whySize, "condition") ||
        !bIdsUnique(ActionRegistry, why, whySize, "action"))
        return false;
    std::set<const cssTriggerCondition*> takenConditions;
    std::set<const cssTriggerAction*> takenActions;
    std::vector<std::vector<cssTriggerCondition*>> conditions(saved.size());
    std::vector<std::vector<cssTriggerAction*>> actions(saved.size());
    // This pass only reads the objects and collects the chains in vectors; pointers and new
    // triggers come in the second pass, so a refusal at the last trigger leaves nothing to undo.
    for (size_t i = 0; i < saved.size(); ++i) {
        const stcSavedTrigger& t = saved[i];
        if (!bWalkChain(ConditionRegistry, t.iFirstCondition, takenConditions, conditions[i], t.acLabel, "condition",
                        why, whySize) ||
            !bWalkChain(ActionRegistry, t.iFirstAction, takenActions, actions[i], t.acLabel, "action", why, whySize))
            return false;
    }
    // Every chain is sound: link them.
    for (size_t i = 0; i < saved.size(); ++i) {
        const stcSavedTrigger& t = saved[i];
        stcTrigger* trigger = new stcTrigger;
        trigger->Disabled = t.Disabled;
        std::memcpy(trigger->Player, t.Player, sizeof t.Player);
        std::memcpy(trigger->acDescription, t.acDescription, sizeof t.acDescription);
        std::memcpy(trigger->acLabel, t.acLabel, sizeof t.acLabel);
        for (size_t k = 0; k < conditions[i].size(); ++k) {
            conditions[i][k]->pNext = k + 1 < conditions[i].size() ? conditions[i][k + 1] : nullptr;
            // The last object loses a next id that named nothing: a 44 that ended the walk becomes
            // -1 and is not saved again.
            if (k + 1 == conditions[i].size()) conditions[i][k]->nextid = -1;
        }
        for (size_t k = 0; k < actions[i].size(); ++k) {
            actions[i][k]->pNext = k + 1 < actions[i].size() ? actions[i][k + 1] : nullptr;
            if (k + 1 == actions[i].size()) actions[i][k]->nextid = -1;
        }
        trigger->pConditions = conditions[i].empty() ? nullptr : conditions[i].front();
        trigger->pActions = actions[i].empty() ? nullptr : actions[i].front();
        out.push_back(trigger);
    }
    return true;
}

namespace {
int iObjectId(const cssTriggerCondition* c) { return c->ConditionID; }
int iObjectId(const cssTriggerAction* a) { return a->ActionID; }

// Registers each object under a fresh id unless it is registered, then
// chains them in order: pointers and saved next ids.
template <class T>
T* pChainRegistered(const std::vector<T*>& objects, TriggerRegistry<T>& registry) {
    T* previous = nullptr;
    for (T* x : objects) {
        // A registered object keeps its id. A new one is added first and then numbered: with 30
        // registered and a newcomer holding 0, the newcomer becomes 31. The entries must not be
        // null.
        if (!registry.bContains(x)) {
            registry.vAdd(x);
            registry.vSetId(x, registry.iFreshId());
        }
        if (previous) {
            previous->pNext = x;
            previous->nextid = iObjectId(x);
        }
        previous = x;
    }
    if (previous) {
        previous->pNext = nullptr;
        previous->nextid = -1;
    }
    return objects.empty() ? nullptr : objects.front();
}
}  // namespace

stcTrigger* pAppendNewTrigger(cssNode*& list, const char* label, std::initializer_list<int> owners,
                              const std::vector<cssTriggerCondition*>& conditions,
                              const std::vector<cssTriggerAction*>& actions) {
    auto* t = new stcTrigger;
    std::snprintf(t->acLabel, sizeof t->acLabel, "%s", label ? label : "");
    for (int p : owners)
        if (p >= 0 && p < kTriggerPlayers) t->Player[p] = 1;
    t->pConditions = pChainRegistered(conditions, ConditionRegistry);
    t->pActions = pChainRegistered(actions, ActionRegistry);
    new cssNode(list, t, true);
    return t;
}

void vFreeAllTriggers() {
    for (cssNode** list : {&TriggerList, &ScriptTriggerList, &SystemTriggerList}) {
        // Each pass depends on vFreeChains taking the node out of the list; a node left at the
        // head would make the loop run again on a deleted trigger.
        while (*list) {
            stcTrigger* trigger = static_cast<stcTrigger*>((*list)->pData);
            trigger->vFreeChains();  // unlinks its node
            delete trigger;
        }
    }
    for (cssTriggerCondition* c : ConditionRegistry.vObjects()) {
        ConditionRegistry.bRemove(c);
        delete c;
    }
    for (cssTriggerAction* a : ActionRegistry.vObjects()) {
        ActionRegistry.bRemove(a);
        delete a;
    }
    ConditionRegistry.vClear();
    ActionRegistry.vClear();
}
