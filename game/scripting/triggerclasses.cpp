#include "game/scripting/triggerclasses.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/scripting/scriptunits.h"

// --- Names and the type table -----------------------------------------------------------------------

#define QEL_TRIGGER_NAME_ACTION(value, name, cls, entry, version, fields) #name,
#define QEL_TRIGGER_NAME_CONDITION(value, name, cls, entry, label, version, fields) #name,
const char* const acActionTypeNames[ACTION_TOTAL + 1] = {QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_NAME_ACTION) nullptr};
const char* const acConditionTypeNames[CONDITION_TOTAL + 2] = {
    QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_NAME_CONDITION) "CONDITION_TOTAL", nullptr};
#undef QEL_TRIGGER_NAME_ACTION
#undef QEL_TRIGGER_NAME_CONDITION

namespace {

#define QEL_TRIGGER_INFO_ACTION(value, name, cls, entry, version, fields) {value, #name, #cls, entry, nullptr, version},
#define QEL_TRIGGER_INFO_CONDITION(value, name, cls, entry, label, version, fields) \
    {value, #name, #cls, entry, label, version},
const stcTriggerTypeInfo kActionInfo[ACTION_TOTAL] = {QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_INFO_ACTION)};
const stcTriggerTypeInfo kConditionInfo[CONDITION_TOTAL] = {QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_INFO_CONDITION)};
#undef QEL_TRIGGER_INFO_ACTION
#undef QEL_TRIGGER_INFO_CONDITION

// The rows are written in type order: a row out of place is a build error.
#define QEL_TRIGGER_ORDER_ACTION(value, name, cls, entry, version, fields) \
    static_assert(kActionRowCheck[value] == value, #name);
#define QEL_TRIGGER_ORDER_CONDITION(value, name, cls, entry, label, version, fields) \
    static_assert(kConditionRowCheck[value] == value, #name);
#define QEL_TRIGGER_ROW_ACTION(value, name, cls, entry, version, fields) value,
#define QEL_TRIGGER_ROW_CONDITION(value, name, cls, entry, label, version, fields) value,
constexpr int kActionRowCheck[] = {QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_ROW_ACTION)};
constexpr int kConditionRowCheck[] = {QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_ROW_CONDITION)};
QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_ORDER_ACTION)
QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_ORDER_CONDITION)
static_assert(sizeof kActionRowCheck / sizeof(int) == 89 && sizeof kConditionRowCheck / sizeof(int) == 48);
#undef QEL_TRIGGER_ORDER_ACTION
#undef QEL_TRIGGER_ORDER_CONDITION
#undef QEL_TRIGGER_ROW_ACTION
#undef QEL_TRIGGER_ROW_CONDITION

template <size_t N>
int iFindName(const stcTriggerTypeInfo (&table)[N], const char* name) {
    if (!name) return -1;
    static const auto* index = [&table] {
        auto* map = new std::unordered_map<std::string, int>;
        for (size_t i = 0; i < N; ++i) map->emplace(table[i].pcName, static_cast<int>(i));
        return map;
    }();
    auto it = index->find(name);
    return it == index->end() ? -1 : it->second;
}

// One note per class and run for the classes whose behaviour is not built.
// Every class of the table has its own behaviour today; the note stays for a
// class that joins the table before its behaviour does.
bool abNotedAction[ACTION_TOTAL];
bool abNotedCondition[CONDITION_TOTAL];
int iNotes = 0;

[[maybe_unused]] void vNoteNotBuilt(bool* noted, const stcTriggerTypeInfo& info) {
    if (*noted) return;
    *noted = true;
    ++iNotes;
    WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Script class %s (%s) is not built yet", info.pcClass,
                   info.pcName);
}

}  // namespace

const stcTriggerTypeInfo* pActionTypeInfo(int type) {
    return type >= 0 && type < ACTION_TOTAL ? &kActionInfo[type] : nullptr;
}
const stcTriggerTypeInfo* pConditionTypeInfo(int type) {
    return type >= 0 && type < CONDITION_TOTAL ? &kConditionInfo[type] : nullptr;
}
int iFindActionType(const char* name) { return iFindName(kActionInfo, name); }
int iFindConditionType(const char* name) { return iFindName(kConditionInfo, name); }

void vResetNotBuiltNotes() {
    std::memset(abNotedAction, 0, sizeof abNotedAction);
    std::memset(abNotedCondition, 0, sizeof abNotedCondition);
    iNotes = 0;
}
int iNotBuiltNotes() { return iNotes; }

cssTriggerAction* pNewAction(int type) {
    switch (type) {
#define QEL_TRIGGER_NEW_ACTION(value, name, cls, entry, version, fields) \
    case value:                                                          \
        return new cls;
        QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_NEW_ACTION)
#undef QEL_TRIGGER_NEW_ACTION
        default:
            return nullptr;
    }
}

cssTriggerCondition* pNewCondition(int type) {
    switch (type) {
#define QEL_TRIGGER_NEW_CONDITION(value, name, cls, entry, label, version, fields) \
    case value:                                                                    \
        return new cls;
        QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_NEW_CONDITION)
#undef QEL_TRIGGER_NEW_CONDITION
        default:
            return nullptr;
    }
}

// --- Parsed unit specifiers -------------------------------------------------------------------------

// Every unit specifier of a class gets its parsed form again from its text
// (after a record was read and after a clone was made); the other
// parameters are left as they are.
#define P_INT(member, label, def)
#define P_UINT(member, label, def)
#define P_FLOAT(member, label, def)
#define P_VEC(member, label)
#define P_VEC_AT(member, label, x, y, z)
#define P_INT_BARE(member, label, def)
#define P_INT_QUOTED(member, label, def)
#define P_TEXT_BARE(member, capacity, label)
#define P_TEXT_AT(member, capacity, label, text)
#define P_VEC_SINCE(member, label, since)
#define P_FLOAT_SINCE(member, label, def, since)
#define P_TEXT_AT_SINCE(member, capacity, label, text, since)
#define P_ACTIVE()
#define P_NO_ACTIVE()
#define P_ZONE_FLAG(member, capacity)
#define P_BODIES(member, label)
#define P_TEXT(member, capacity, label)
#define P_INT_SINCE(member, label, def, since)
#define P_TEXT_SINCE(member, capacity, label, since)
#define P_TAIL()
#define P_HELD_TEXT(member, capacity)
#define P_OBJECTIVE(member)
#define P_HELD_TEXT(member, capacity)
#define P_UNIT(member, capacity, label) vParseUnitSpecifier(o.member, o.member##Parsed);
#define P_UNIT_AT(member, capacity, label, text) vParseUnitSpecifier(o.member, o.member##Parsed);
#define P_UNIT_SINCE(member, capacity, label, since) vParseUnitSpecifier(o.member, o.member##Parsed);
#define P_UNIT_AT_SINCE(member, capacity, label, text, since) vParseUnitSpecifier(o.member, o.member##Parsed);
#define QEL_TRIGGER_PARSE_ACTION(value, name, cls, entry, version, fields) \
    static void vParseTableUnits([[maybe_unused]] cls& o) { QEL_TRIGGER_UNPAREN fields }
#define QEL_TRIGGER_PARSE_CONDITION(value, name, cls, entry, label, version, fields) \
    static void vParseTableUnits([[maybe_unused]] cls& o) { QEL_TRIGGER_UNPAREN fields }
QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_PARSE_ACTION)
QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_PARSE_CONDITION)
#undef QEL_TRIGGER_PARSE_ACTION
#undef QEL_TRIGGER_PARSE_CONDITION
#include "game/scripting/triggerfields_end.h"

// --- Records ----------------------------------------------------------------------------------------

namespace {

// Every value of a script record is followed by a blank and a line end.
template <class T>
qel::RecordField<T> lineEnd() {
    return qel::text<T>(" \n");
}

// The version line of a record. The version to read with, or 0 when the
// stream failed.
int iReadVersion(cssStream& s, int current, const stcTriggerTypeInfo&) {
    int32_t version = 0;
    s >> version;
    if (s.bFailed()) return 0;
    bCheckSaveVersion(version, current);
    return version < 1 ? current : version;
}

// What a class does after reading a record of another version (renumbered
// values); nothing for most.
template <class D>
void vAfterTableLoad(D&, int) {}

// Version 1 numbered the interface items without the manpower icon (6).
template <>
void vAfterTableLoad(cssUIItemAction& a, int version) {
    if (version != cssUIItemAction::kVersion && a.iVertical >= 6) ++a.iVertical;
}

// Version 1 numbered the doctrines from 1, and NO DOCTRINE as 7.
int iDoctrineOfFirstVersion(int stored) { return stored < 7 ? stored - 1 : stored == 7 ? 9 : stored; }
template <>
void vAfterTableLoad(cssDoctrineCondition& c, int version) {
    if (version == 1) c.iDoctrine = iDoctrineOfFirstVersion(c.iDoctrine);
}

// The layout a saved version is read with: the version itself for most.
template <class D>
int iLayoutOf(int version) {
    return version;
}
// The unit creators read every version but their own as the first one.
template <>
int iLayoutOf<cssCreateUnitAction>(int version) {
    return version == cssCreateUnitAction::kVersion ? version : 1;
}
template <>
int iLayoutOf<cssCreateUnitActionEx>(int version) {
    return version == cssCreateUnitActionEx::kVersion ? version : 1;
}

// A read location is taken back by the running scenario's load offset.
template <>
void vAfterTableLoad(cssSetNextScenarioAction& a, int) {
    vAfterNextScenarioLoad(a);
}

template <>
void vAfterTableLoad(cssSetPlayableAreaAction& a, int) {
    vAfterPlayableAreaLoad(a);
}

// The move and jump destinations are taken back by the same offset.
template <>
void vAfterTableLoad(cssMoveUnitsAction& a, int) {
    Script_vTakeLoadOffset(a.location);
}
template <>
void vAfterTableLoad(cssHyperspaceAction& a, int) {
    Script_vTakeLoadOffset(a.location);
}
template <>
void vAfterTableLoad(cssMiniMapPingAction& a, int) {
    Script_vTakeLoadOffset(a.location);
}
// A read message starts empty: the scenario's text member fills it.
template <>
void vAfterTableLoad(cssDisplayTextAction& a, int) {
    a.acText.text.clear();
}
template <>
void vAfterTableLoad(cssTutorialTextAction& a, int) {
    a.acText.text.clear();
}

template <>
void vAfterTableLoad(cssCreateUnitAction& a, int) {
    vAfterCreateUnitLoad(a.location);
}

template <>
void vAfterTableLoad(cssCreateUnitActionEx& a, int) {
    vAfterCreateUnitLoad(a.location);
}

template <>
void vAfterTableLoad(cssOpenSlipGateAction& a, int) {
    vAfterOpenSlipGateLoad(a);
}

template <>
void vAfterTableLoad(cssMoveZoneAction& a, int) {
    vAfterMoveZoneLoad(a);
}

// Version 1 had no unit to look at and no track flag: they read as none.
template <>
void vAfterTableLoad(cssGlideViewPositionAction& a, int version) {
    if (version == 1) {
        a.TargetUnit[0] = 0;
        a.bTrack = 0;
    }
    vAfterGlidePositionLoad(a);
}

template <>
void vAfterTableLoad(cssSetDoctrineAction& a, int version) {
    if (version != cssSetDoctrineAction::kVersion) a.Seconds = iDoctrineOfFirstVersion(a.Seconds);
}

template <class D>
bool bLoadTableRecord(D& object, cssStream& s, int current, const stcTriggerTypeInfo& info) {
    const int saved = iReadVersion(s, current, info);
    if (saved == 0) return false;
    const int version = iLayoutOf<D>(saved);
    std::vector<qel::RecordValue> values;
    if (!D::Record().bReadValues(s, version, values, &object)) {
        s.vNoteFailure("%s", info.pcName);
        return false;
    }
    D::Record().vStoreValues(object, version, values);
    vAfterTableLoad(object, saved);
    vParseTableUnits(object);
    object.vAfterRead();
    return true;
}

// The editor entry (or the type name) and every parameter with its value
// between double quotes.
template <class D>
const char* pcDescribeTable(const D& object, const stcTriggerTypeInfo& info) {
    std::string text = "   -";
    text += info.pcEditorEntry ? info.pcEditorEntry : info.pcName;
    for (const qel::RecordField<D>& f : D::Record().fields()) {
        if (f.dumpBlock || !f.label) continue;
        std::string label = f.label;
        while (!label.empty() && (label.front() == ' ')) label.erase(0, 1);
        while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.pop_back();
        if (label == "iActive" || label == "nextid") continue;
        const qel::RecordValue v = f.get(object, 0);
        char value[96] = {};
        if (const int32_t* i = std::get_if<int32_t>(&v)) {
            std::snprintf(value, sizeof value, "%d", *i);
        } else if (const float* x = std::get_if<float>(&v)) {
            std::snprintf(value, sizeof value, "%.7g", static_cast<double>(*x));
        } else if (const D3DVECTOR* r = std::get_if<D3DVECTOR>(&v)) {
            std::snprintf(value, sizeof value, "%.7g, %.7g, %.7g", static_cast<double>(r->x),
                          static_cast<double>(r->y), static_cast<double>(r->z));
        }
        text += " " + label + " \"";
        if (const std::string* t = std::get_if<std::string>(&v))
            text += *t;
        else
            text += value;
        text += "\"";
    }
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "%s", text.c_str());
    return acDescribeBuffer;
}

}  // namespace

// What a copy drops of what it copied; nothing for most.
template <class D>
void vAfterTableCopy(D&) {}

// The body lists of MAKE FORMATION BY BODY and MAKE GROUP: a copy takes the
// bodies that are not destroyed (a reference that names no body now is kept,
// as a read record keeps it).
template <class T>
void vDropDestroyedBodies(T& o) {
    std::erase_if(o.Bodies, [](const cssObjectRef& ref) {
        const cssBodyTransform* body = pFindBodyByReference(ref);
        return body && body->bDestroyed;
    });
}
template <>
void vAfterTableCopy(cssMakeFormationAction& a) {
    vDropDestroyedBodies(a);
}
template <>
void vAfterTableCopy(cssMakeGroupAction& a) {
    vDropDestroyedBodies(a);
}

// A copy of an object without its chain, its parsed forms made again (the
// clone's registration gives it its id).
template <class D>
D* pTableCopy(const D& source) {
    D* copy = new D(source);
    copy->nextid = -1;
    copy->pNext = nullptr;
    vAfterTableCopy(*copy);
    vParseTableUnits(*copy);
    copy->vAfterRead();
    return copy;
}

template <class D>
bool cssTableAction<D>::bExecute(const int*) {
    vNoteNotBuilt(&abNotedAction[D::kType], kActionInfo[D::kType]);
    return true;
}

template <class D>
void cssTableAction<D>::vSave(cssStream& s) {
    s << "ActionID:" << static_cast<int32_t>(ActionID) << " \n" << " ActionType: " << static_cast<int32_t>(ActionType)
      << " \n" << " VersionID: " << static_cast<int32_t>(D::kVersion) << " \n";
    D::Record().vDumpFields(static_cast<const D&>(*this), s, D::kVersion);
}

template <class D>
bool cssTableAction<D>::bLoad(cssStream& s) {
    return bLoadTableRecord(static_cast<D&>(*this), s, D::kVersion, kActionInfo[D::kType]);
}

template <class D>
const char* cssTableAction<D>::pcDescribe() {
    return pcDescribeTable(static_cast<const D&>(*this), kActionInfo[D::kType]);
}

template <class D>
cssTriggerAction* cssTableAction<D>::pClone() {
    D* copy = pTableCopy(static_cast<const D&>(*this));
    copy->ActionID = 0;
    vRegister(copy);
    return copy;
}

template <class D>
int cssTableAction<D>::iGetPlayer() {
    return cssTriggerAction::iGetPlayer();
}

template <class D>
void cssTableAction<D>::vAfterRead() {}

template <class D>
bool cssTableCondition<D>::bEvaluate(const int*) {
    vNoteNotBuilt(&abNotedCondition[D::kType], kConditionInfo[D::kType]);
    return false;
}

template <class D>
void cssTableCondition<D>::vSave(cssStream& s) {
    s << "ConditionID:" << static_cast<int32_t>(ConditionID) << " \n" << D::kTypeLabel
      << static_cast<int32_t>(ConditionType) << " \n" << " VersionID: " << static_cast<int32_t>(D::kVersion) << " \n";
    D::Record().vDumpFields(static_cast<const D&>(*this), s, D::kVersion);
}

template <class D>
bool cssTableCondition<D>::bLoad(cssStream& s) {
    return bLoadTableRecord(static_cast<D&>(*this), s, D::kVersion, kConditionInfo[D::kType]);
}

template <class D>
const char* cssTableCondition<D>::pcDescribe() {
    return pcDescribeTable(static_cast<const D&>(*this), kConditionInfo[D::kType]);
}

template <class D>
cssTriggerCondition* cssTableCondition<D>::pClone() {
    D* copy = pTableCopy(static_cast<const D&>(*this));
    copy->ConditionID = 0;
    vRegister(copy);
    return copy;
}

template <class D>
int cssTableCondition<D>::iGetPlayer() {
    return cssTriggerCondition::iGetPlayer();
}

template <class D>
void cssTableCondition<D>::vAfterRead() {}

// The record descriptions, one per row: the parameters, each followed by a
// blank and a line end (saved in the same versions as its value), then the
// common tail.
namespace {
template <class T>
std::vector<qel::RecordField<T>> valueLine(qel::RecordField<T> value) {
    qel::RecordField<T> end = lineEnd<T>();
    end.added = value.added;
    end.dropped = value.dropped;
    return {std::move(value), std::move(end)};
}
constexpr const char* kActiveLabel = " iActive: ";
constexpr const char* kNextLabel = " nextid: ";
constexpr const char* kNoActiveLabel = "(no iActive)";

// Marks a record without " iActive: "; writes and reads nothing.
template <class T>
qel::RecordField<T> noActive() {
    qel::RecordField<T> f = qel::text<T>("");
    f.label = kNoActiveLabel;
    return f;
}

// PLAY MUSIC's numbers: in the text form each is followed by a double
// quote and a line end (a number ends at the next blank or line end, so the
// quote is read with it and passed over). The compact form keeps only the
// number: a double quote there would open a text that swallows the next
// labels and values, and no reader could find the numbers again.
void vDumpQuotedInt(cssStream& s, const char* label, int32_t value) {
    s << label << value;
    if (!s.bIsCompact()) s << "\"\n";
}
bool bReadQuotedInt(cssStream& s, const char* label, int32_t& out) {
    if (!qel::bReadRecordLabel(s, label)) return false;
    s >> out;
    if (s.bFailed()) {
        qel::vNoteFailedField(s, label);
        return false;
    }
    return true;
}

// The zone of SET INVINCIBILITY and SET COLLISION: a flag without a label,
// then the zone's name only when one is set.
template <class T>
void vDumpZone(const T& o, cssStream& s) {
    const bool named = o.Zone[0] != 0;
    s << static_cast<int32_t>(named ? 1 : 0) << "\n";
    if (!named) return;
    s << " Zone: ";
    s.vWriteQuoted(o.Zone);
    s << " \n";
}
template <class T>
bool bReadZone(const T&, cssStream& s, int, std::string& out) {
    int32_t named = 0;
    s >> named;
    if (s.bFailed()) return false;
    out.clear();
    if (named == 0) return true;
    char zone[sizeof(T::Zone)] = {};
    if (!qel::bReadRecordLabel(s, " Zone: ") || !s.bReadText(zone, sizeof zone)) {
        qel::vNoteFailedField(s, " Zone: ");
        return false;
    }
    out = zone;
    return true;
}
template <class T>
void vTakeZone(T& o, std::string& zone) {
    std::snprintf(o.Zone, sizeof o.Zone, "%s", zone.c_str());
}

// The bodies of MAKE FORMATION BY BODY and MAKE GROUP: " Bodies: " and the
// count, then one reference per body.
template <class T>
void vDumpBodies(const T& o, cssStream& s) {
    s << " Bodies: " << static_cast<int32_t>(o.Bodies.size()) << " \n";
    for (const cssObjectRef& ref : o.Bodies) s << ref << " \n";
}
template <class T>
bool bReadBodies(const T&, cssStream& s, int, std::vector<cssObjectRef>& out) {
    int32_t count = 0;
    if (!qel::bReadRecordLabel(s, " Bodies: ")) return false;
    const int at = s.iGetPos();
    s >> count;
    if (s.bFailed()) return false;
    // A reference takes at least eight bytes.
    if (count < 0 || count > kScriptMaxBodies || count > (s.iGetLength() - s.iGetPos()) / 8 + 1) {
        s.iPos = at;
        s.vFail("%d bodies cannot be (0 to %d)", count, kScriptMaxBodies);
        return false;
    }
    out.assign(static_cast<size_t>(count), cssObjectRef{});
    for (cssObjectRef& ref : out) s >> ref;
    return !s.bFailed();
}
template <class T>
void vTakeBodies(T& o, std::vector<cssObjectRef>& bodies) {
    o.Bodies = std::move(bodies);
}

// The common tail: " iActive: " (unless the class writes it among its
// parameters) and " nextid: ".
template <class T, class B>
std::vector<qel::RecordField<T>> vWithTail(std::vector<qel::RecordField<T>> fields) {
    bool bActiveWritten = false, bNextWritten = false;
    for (const qel::RecordField<T>& f : fields) {
        bActiveWritten |= f.label && (std::strcmp(f.label, kActiveLabel) == 0 || std::strcmp(f.label, kNoActiveLabel) == 0);
        bNextWritten |= f.label && std::strcmp(f.label, kNextLabel) == 0;
    }
    if (!bActiveWritten)
        for (auto& f : valueLine(qel::field<&B::iActive, T>(kActiveLabel))) fields.push_back(std::move(f));
    if (!bNextWritten)
        for (auto& f : valueLine(qel::field<&B::nextid, T>(kNextLabel))) fields.push_back(std::move(f));
    return fields;
}

template <class T>
std::vector<qel::RecordField<T>> vLines(std::vector<std::vector<qel::RecordField<T>>> lines) {
    std::vector<qel::RecordField<T>> out;
    for (auto& line : lines)
        for (auto& f : line) out.push_back(std::move(f));
    return out;
}
}  // namespace

#define P_INT(member, label, def) valueLine(qel::field<&Self::member>(label)),
#define P_UINT(member, label, def) valueLine(qel::field<&Self::member>(label, qel::kRecordUnsigned)),
#define P_FLOAT(member, label, def) valueLine(qel::field<&Self::member>(label)),
#define P_VEC(member, label) valueLine(qel::field<&Self::member>(label)),
#define P_VEC_AT(member, label, x, y, z) valueLine(qel::field<&Self::member>(label)),
#define P_INT_BARE(member, label, def) std::vector<qel::RecordField<Self>>{qel::field<&Self::member>(label, qel::kRecordEndsLine)},
#define P_INT_QUOTED(member, label, def)                                                                      \
    std::vector<qel::RecordField<Self>>{qel::held<Self, int32_t>(                                              \
        [](const Self& o, cssStream& s) { vDumpQuotedInt(s, label, o.member); },                               \
        [](const Self&, cssStream& s, int, int32_t& out) { return bReadQuotedInt(s, label, out); },            \
        [](Self& o, int32_t& read) { o.member = read; })},
#define P_TEXT_BARE(member, capacity, label) \
    std::vector<qel::RecordField<Self>>{qel::field<&Self::member>(label, qel::kRecordEndsLine)},
#define P_TEXT_AT(member, capacity, label, text) valueLine(qel::field<&Self::member>(label)),
#define P_VEC_SINCE(member, label, since) valueLine(qel::field<&Self::member>(label, 0, since)),
#define P_FLOAT_SINCE(member, label, def, since) valueLine(qel::field<&Self::member>(label, 0, since)),
#define P_TEXT_AT_SINCE(member, capacity, label, text, since) valueLine(qel::field<&Self::member>(label, 0, since)),
#define P_ACTIVE() valueLine(qel::field<&Base::iActive, Self>(kActiveLabel)),
#define P_NO_ACTIVE() std::vector<qel::RecordField<Self>>{noActive<Self>()},
#define P_ZONE_FLAG(member, capacity) \
    std::vector<qel::RecordField<Self>>{qel::held<Self, std::string>(&vDumpZone<Self>, &bReadZone<Self>, &vTakeZone<Self>)},
#define P_BODIES(member, label)                                                                              \
    std::vector<qel::RecordField<Self>>{qel::held<Self, std::vector<cssObjectRef>>(&vDumpBodies<Self>, &bReadBodies<Self>, \
                                                                                 &vTakeBodies<Self>)},
#define P_TEXT(member, capacity, label) valueLine(qel::field<&Self::member>(label)),
#define P_INT_SINCE(member, label, def, since) valueLine(qel::field<&Self::member>(label, 0, since)),
#define P_TEXT_SINCE(member, capacity, label, since) valueLine(qel::field<&Self::member>(label, 0, since)),
#define P_HELD_TEXT(member, capacity)
#define P_TAIL() valueLine(qel::field<&Base::iActive, Self>(kActiveLabel)), valueLine(qel::field<&Base::nextid, Self>(kNextLabel)),
#define P_OBJECTIVE(member)                                                                                   \
    std::vector<qel::RecordField<Self>>{qel::held<Self, stcMissionObjective>(                                  \
        [](const Self& o, cssStream& s) { o.member.vSave(s); },                                                \
        [](const Self&, cssStream& s, int, stcMissionObjective& out) { return out.bLoad(s); },                 \
        [](Self& o, stcMissionObjective& read) { o.member = read; })},
// A unit specifier longer than its field is cut to it (the scenario keeps
// its triggers; the name may then match nothing).
#define P_UNIT(member, capacity, label) valueLine(qel::field<&Self::member>(label, qel::kRecordCut)),
#define P_UNIT_AT(member, capacity, label, text) valueLine(qel::field<&Self::member>(label, qel::kRecordCut)),
#define P_UNIT_SINCE(member, capacity, label, since) valueLine(qel::field<&Self::member>(label, qel::kRecordCut, since)),
#define P_UNIT_AT_SINCE(member, capacity, label, text, since) \
    valueLine(qel::field<&Self::member>(label, qel::kRecordCut, since)),
#define QEL_TRIGGER_RECORD(cls, base, fields)                                                               \
    const qel::RecordDescription<cls>& cls::Record() {                                                     \
        using Self = cls;                                                                                  \
        using Base = base;                                                                                 \
        static const qel::RecordDescription<cls> description(                                              \
            kVersion,                                                                                      \
            vWithTail<Self, Base>(vLines<Self>({QEL_TRIGGER_UNPAREN fields std::vector<qel::RecordField<Self>>{}}))); \
        return description;                                                                                \
    }
#define QEL_TRIGGER_RECORD_ACTION(value, name, cls, entry, version, fields) \
    QEL_TRIGGER_RECORD(cls, cssTriggerAction, fields)                       \
    template class cssTableAction<cls>;
#define QEL_TRIGGER_RECORD_CONDITION(value, name, cls, entry, label, version, fields) \
    QEL_TRIGGER_RECORD(cls, cssTriggerCondition, fields)                              \
    cls::~cls() { this->vBeforeDelete(); }                                            \
    template class cssTableCondition<cls>;
QEL_TRIGGER_ACTION_TABLE(QEL_TRIGGER_RECORD_ACTION)
QEL_TRIGGER_CONDITION_TABLE(QEL_TRIGGER_RECORD_CONDITION)
#undef QEL_TRIGGER_RECORD_ACTION
#undef QEL_TRIGGER_RECORD_CONDITION
#undef QEL_TRIGGER_RECORD
#include "game/scripting/triggerfields_end.h"
