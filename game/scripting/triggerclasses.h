// The script action and condition classes, one per row of the type table
// (triggertypes.h): their type numbers and names, trigger-editor entries,
// parameters and saved records. A class whose behaviour is not built yet
// logs "not built" once and answers true (an action: finished) or false (a
// condition: does not hold).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/foundation/record.h"
#include "game/players/objective.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggertypes.h"
#include "game/scripting/unitmatch.h"
#include "platform/math/d3dtypes.h"

#define QEL_TRIGGER_ENUM_ACTION(value, name, cls, entry, version, fields) name = value,
#define QEL_TRIGGER_ENUM_CONDITION(value, name, cls, entry, label, version, fields) name = value,
enum eTriggerActionType : int { QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_ENUM_ACTION) ACTION_TOTAL };
enum eTriggerConditionType : int { QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_ENUM_CONDITION) CONDITION_TOTAL };
#undef QEL_TRIGGER_ENUM_ACTION
#undef QEL_TRIGGER_ENUM_CONDITION

// The name tables: 89 action names then a null entry; 48 condition names,
// "CONDITION_TOTAL", then a null entry. A type is the index of its name.
extern const char* const acActionTypeNames[ACTION_TOTAL + 1];
extern const char* const acConditionTypeNames[CONDITION_TOTAL + 2];

// The trigger editor offers action types 0..78 and condition types 0..42, its
// list index being the type.
inline constexpr int kEditorActionTypes = 79;
inline constexpr int kEditorConditionTypes = 43;

// What the table says of one type.
struct stcTriggerTypeInfo {
    int iType;
    const char* pcName;        // the type name a trigger block stores
    const char* pcClass;       // the class name
    const char* pcEditorEntry; // null: no entry in the trigger editor
    const char* pcTypeLabel;   // conditions: the label written before the type
    int iVersion;              // the current record version
};
const stcTriggerTypeInfo* pActionTypeInfo(int type);
const stcTriggerTypeInfo* pConditionTypeInfo(int type);

// The type of a name (exact), or -1.
int iFindActionType(const char* name);
int iFindConditionType(const char* name);

// A new object of the type's class with the class defaults and its type
// set, not registered; null for a type outside the table.
cssTriggerAction* pNewAction(int type);
cssTriggerCondition* pNewCondition(int type);

// Whether classes that are not built have said so this run (tests reset it).
void vResetNotBuiltNotes();
int iNotBuiltNotes();

// --- The classes ------------------------------------------------------------------------------------

// "yes" or "no", as describe texts show a switch.
inline const char* Script_pcYesNo(int value) { return value ? "yes" : "no"; }

// The most body references one script action keeps.
inline constexpr int kScriptMaxBodies = 1024;

// The generated part of every action class: its record, clone and
// describe, written once for all from the class's parameter description.
// A class's own behaviour replaces members of its instance: bExecute (or
// bEvaluate), pcDescribe, iGetPlayer and vAfterRead, each declared as an
// explicit specialization in triggerbehaviours.h and defined with the code
// that builds the class.
template <class D>
class cssTableAction : public cssTriggerAction {
public:
    bool bExecute(const int* Player) override;
    void vSave(cssStream& s) override;
    bool bLoad(cssStream& s) override;
    const char* pcDescribe() override;
    cssTriggerAction* pClone() override;
    int iGetPlayer() override;
    // After a record was taken or a clone was made (parsed forms of texts,
    // watches); nothing by default.
    void vAfterRead();
};

template <class D>
class cssTableCondition : public cssTriggerCondition {
public:
    bool bEvaluate(const int* Player) override;
    void vSave(cssStream& s) override;
    bool bLoad(cssStream& s) override;
    const char* pcDescribe() override;
    cssTriggerCondition* pClone() override;
    int iGetPlayer() override;
    void vAfterRead();
    // Before the object goes (a pending event it waits for); nothing by
    // default.
    void vBeforeDelete() {}
};

// A text the object holds outside its saved record (the scenario's text
// member carries it): at most kCapacity - 1 characters.
template <int N>
struct stcScriptText {
    static constexpr int kCapacity = N;
    std::string text;
};

#define P_INT(member, label, def) int32_t member = def;
#define P_UINT(member, label, def) int32_t member = def;
#define P_FLOAT(member, label, def) float member = def;
#define P_VEC(member, label) D3DVECTOR member = {0.0f, 0.0f, 0.0f};
#define P_VEC_AT(member, label, x, y, z) D3DVECTOR member = {x, y, z};
#define P_INT_BARE(member, label, def) int32_t member = def;
#define P_INT_QUOTED(member, label, def) int32_t member = def;
#define P_TEXT_BARE(member, capacity, label) char member[capacity] = {};
#define P_TEXT_AT(member, capacity, label, text) char member[capacity] = text;
#define P_VEC_SINCE(member, label, since) D3DVECTOR member = {0.0f, 0.0f, 0.0f};
#define P_FLOAT_SINCE(member, label, def, since) float member = def;
#define P_TEXT_AT_SINCE(member, capacity, label, text, since) char member[capacity] = text;
#define P_ACTIVE()
#define P_NO_ACTIVE()
#define P_ZONE_FLAG(member, capacity) char member[capacity] = {};
#define P_BODIES(member, label) std::vector<cssObjectRef> member;
#define P_TEXT(member, capacity, label) char member[capacity] = {};
#define P_INT_SINCE(member, label, def, since) int32_t member = def;
#define P_TEXT_SINCE(member, capacity, label, since) char member[capacity] = {};
#define P_HELD_TEXT(member, capacity) stcScriptText<capacity> member;
#define P_TAIL()
#define P_OBJECTIVE(member) stcMissionObjective member;
#define P_UNIT(member, capacity, label) \
    char member[capacity] = {};           \
    stcUnitSpecifier member##Parsed;
#define P_UNIT_AT(member, capacity, label, text) \
    char member[capacity] = text;                 \
    stcUnitSpecifier member##Parsed;
#define P_UNIT_SINCE(member, capacity, label, since) \
    char member[capacity] = {};                       \
    stcUnitSpecifier member##Parsed;
#define P_UNIT_AT_SINCE(member, capacity, label, text, since) \
    char member[capacity] = text;                              \
    stcUnitSpecifier member##Parsed;
#define QEL_TRIGGER_UNPAREN(...) __VA_ARGS__
#define QEL_TRIGGER_DECLARE_ACTION(value, name, cls, entry, version, fields)    \
    class cls : public cssTableAction<cls> {                                      \
    public:                                                                       \
        static constexpr int kType = value;                                       \
        static constexpr int kVersion = version;                                  \
        static_assert(version >= 1, "every class has a described record");        \
        cls() { ActionType = value; }                                             \
        QEL_TRIGGER_UNPAREN fields                                                \
        static const qel::RecordDescription<cls>& Record();                       \
    };
#define QEL_TRIGGER_DECLARE_CONDITION(value, name, cls, entry, label, version, fields) \
    class cls : public cssTableCondition<cls> {                                         \
    public:                                                                             \
        static constexpr int kType = value;                                             \
        static constexpr int kVersion = version;                                        \
        static_assert(version >= 1, "every class has a described record");              \
        static constexpr const char* kTypeLabel = label;                                \
        cls() { ConditionType = value; }                                                \
        ~cls() override;                                                                \
        QEL_TRIGGER_UNPAREN fields                                                      \
        static const qel::RecordDescription<cls>& Record();                             \
    };
QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_DECLARE_ACTION)
QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_DECLARE_CONDITION)

// The classes whose behaviour is built, before any use of their members.
#include "game/scripting/triggerbehaviours.h"

// The generated members are compiled once, in triggerclasses.cpp.
#define QEL_TRIGGER_EXTERN_ACTION(value, name, cls, entry, version, fields) \
    extern template class cssTableAction<cls>;
#define QEL_TRIGGER_EXTERN_CONDITION(value, name, cls, entry, label, version, fields) \
    extern template class cssTableCondition<cls>;
QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_EXTERN_ACTION)
QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_EXTERN_CONDITION)
#undef QEL_TRIGGER_EXTERN_ACTION
#undef QEL_TRIGGER_EXTERN_CONDITION
#undef QEL_TRIGGER_DECLARE_ACTION
#undef QEL_TRIGGER_DECLARE_CONDITION
#include "game/scripting/triggerfields_end.h"
