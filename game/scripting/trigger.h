// The trigger model: a trigger holds a chain of conditions and a chain of
// actions; the two registries own every live action and condition that
// belongs to a scenario trigger (or to the trigger editor's working copies);
// the three trigger lists hold the triggers themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "game/foundation/list.h"

class cssStream;

// The shared text of the describe calls: valid until the next one.
extern char acDescribeBuffer[10000];

class cssTriggerAction {
public:
    cssTriggerAction() = default;
    cssTriggerAction(const cssTriggerAction&) = default;
    cssTriggerAction& operator=(const cssTriggerAction&) = delete;
    virtual ~cssTriggerAction() = default;

    // True: finished; false: run again in the next pass whose conditions hold.
    virtual bool bExecute(const int* Player);
    // The record after the block loader's id and type: the head, the
    // parameters, " iActive: ", " nextid: ".
    virtual void vSave(cssStream& s);
    // Reads the record from the version on; false (the stream failed, the
    // object unchanged) when it cannot be read whole.
    virtual bool bLoad(cssStream& s);
    virtual const char* pcDescribe();
    // A registered copy with a fresh id and no chain; null for the base.
    virtual cssTriggerAction* pClone();
    virtual int iGetPlayer() { return -1; }

    // Appends the clone to ActionRegistry, copies iActive to it and gives
    // it a fresh id.
    void vRegister(cssTriggerAction* clone) const;

    int ActionID = 0;
    int ActionType = 0;
    int nextid = -1;
    int iActive = 1;
    cssTriggerAction* pNext = nullptr;
};

class cssTriggerCondition {
public:
    cssTriggerCondition() = default;
    cssTriggerCondition(const cssTriggerCondition&) = default;
    cssTriggerCondition& operator=(const cssTriggerCondition&) = delete;
    virtual ~cssTriggerCondition() = default;

    // True when the condition holds for the trigger's owners.
    virtual bool bEvaluate(const int* Player);
    virtual void vSave(cssStream& s);
    virtual bool bLoad(cssStream& s);
    virtual const char* pcDescribe();
    virtual cssTriggerCondition* pClone();
    virtual int iGetPlayer() { return -1; }

    // Appends the clone to ConditionRegistry and gives it a fresh id.
    void vRegister(cssTriggerCondition* clone) const;

    int ConditionID = 0;
    int ConditionType = 0;
    int nextid = -1;
    int iActive = 1;
    cssTriggerCondition* pNext = nullptr;
};

// The live objects of one kind in order of registration, with their ids
// kept ordered so that a fresh id (one more than the largest) costs no walk.
template <class T>
class TriggerRegistry {
public:
    // Appends (an object already registered is not added twice).
    void vAdd(T* object);
    // Unregisters; true when it was registered.
    bool bRemove(T* object);
    bool bContains(const T* object) const { return m_Where.count(const_cast<T*>(object)) != 0; }
    // Sets the object's id, keeping the ordered ids in step.
    void vSetId(T* object, int id);
    // One more than the largest id among the registered objects (the
    // object itself included with its current id); 1 when empty.
    int iFreshId() const { return m_Ids.empty() ? 1 : *m_Ids.rbegin() + 1; }
    // The first registered object with the id, or null.
    T* pFind(int id) const;
    // Registered objects in order (removed ones skipped).
    std::vector<T*> vObjects() const;
    int iCount() const { return static_cast<int>(m_Where.size()); }
    // Unregisters everything (deleting nothing).
    void vClear();

private:
    std::vector<T*> m_Order;  // nulls where objects were removed
    std::map<T*, size_t> m_Where;
    std::multiset<int> m_Ids;
    std::map<int, std::set<size_t>> m_ById;
    void vCompact();
};

using cssActionRegistry = TriggerRegistry<cssTriggerAction>;
using cssConditionRegistry = TriggerRegistry<cssTriggerCondition>;

extern cssActionRegistry ActionRegistry;
extern cssConditionRegistry ConditionRegistry;

cssTriggerAction* pFindActionById(const cssActionRegistry& registry, int id);
cssTriggerCondition* pFindConditionById(const cssConditionRegistry& registry, int id);

// Capacities of the trigger's texts, terminator included.
inline constexpr int kTriggerDescriptionSize = 256;
inline constexpr int kTriggerLabelSize = 50;
inline constexpr int kTriggerPlayers = 8;
// The most owner flags a saved trigger may name (the first 8 are kept).
inline constexpr int kTriggerMaxSavedPlayers = 64;

struct stcTrigger {
    stcTrigger();

    // A new record with the same flags and texts and registered copies of
    // both chains (fresh ids, linked in the same order).
    stcTrigger* pClone() const;
    // Writes the record; cuts the texts and turns their double quotes into
    // apostrophes first (the record itself changes).
    void vSave(cssStream& s);
    // Deletes both chains (unregistering their objects) and unlinks the
    // trigger from the list that holds it; the caller deletes the record.
    void vFreeChains();
    // The runner's two steps (triggerrunner.cpp): whether every active
    // condition holds for the owners, and the active actions run in order
    // (true when all of them finished).
    bool bEvaluate();
    bool bFire();

    cssTriggerCondition* pConditions = nullptr;
    cssTriggerAction* pActions = nullptr;
    int Disabled = 0;
    int Player[kTriggerPlayers] = {};
    char acDescription[kTriggerDescriptionSize] = {};
    char acLabel[kTriggerLabelSize] = {};
};

// A trigger record as read, before its chains are linked.
struct stcSavedTrigger {
    int iVersion = 2;
    int Disabled = 0;
    int Player[kTriggerPlayers] = {};
    char acDescription[kTriggerDescriptionSize] = {};
    char acLabel[kTriggerLabelSize] = {};
    int iFirstCondition = -1;
    int iFirstAction = -1;
};

// Reads one trigger record (version 1 has no Disabled; owner flags past 8
// are read and dropped; a count outside 0..64 is refused). False with the
// stream failed when it cannot be read whole.
bool bReadTriggerRecord(cssStream& s, stcSavedTrigger& out);

// The trigger lists: node lists whose data is a stcTrigger.
extern cssNode* TriggerList;
extern cssNode* ScriptTriggerList;
extern cssNode* SystemTriggerList;

// Builds the chains of saved triggers from the first ids and each object's
// nextid. An id that names no registered object ends its chain (with a
// warning). A chain that comes back to one of its own objects (a cycle), an
// object reached from two chains (a shared id) and two registered objects
// with one id are refused: nothing is linked, the reason is in `why`.
// On success `out` holds one new trigger per saved record, in order, not in
// any list yet.
bool bRelinkTriggers(const std::vector<stcSavedTrigger>& saved, std::vector<stcTrigger*>& out,
                     char* why = nullptr, size_t whySize = 0);

// A new trigger owned by the given players, appended to `list`: its
// conditions and actions are registered under fresh ids (objects already
// registered keep theirs) and chained in the order given, pointers and saved
// next ids alike. Owners outside the table's eight slots are ignored.
stcTrigger* pAppendNewTrigger(cssNode*& list, const char* label, std::initializer_list<int> owners,
                              const std::vector<cssTriggerCondition*>& conditions,
                              const std::vector<cssTriggerAction*>& actions);

// Frees every trigger of the three lists and empties the registries
// (deleting every object still registered).
void vFreeAllTriggers();
