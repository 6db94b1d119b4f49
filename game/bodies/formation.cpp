#include "game/bodies/formation.h"
#include "game/scene/motion/radiusceiling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "game/bodies/computer.h"
#include "game/bodies/defences.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/sensors.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/weapons.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/reference.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/movejournal.h"
#include "platform/math/detm.h"

FormationTuning g_FormationTuning;

// --- The static table -----------------------------------------------------------------------------

namespace {

// The program-wide slot vectors; rows share them.
const D3DVECTOR kO(0.0f, 0.0f, 0.0f);
const D3DVECTOR kF(0.0f, 0.0f, 1.0f), kB(0.0f, 0.0f, -1.0f), kU(0.0f, 1.0f, 0.0f), kD(0.0f, -1.0f, 0.0f);
const D3DVECTOR kL(-1.0f, 0.0f, 0.0f), kR(1.0f, 0.0f, 0.0f);
const D3DVECTOR kArrowUp(0.0f, 0.707f, -0.707f), kArrowL(-0.866f, -0.5f, -0.707f), kArrowR(0.866f, -0.5f, -0.707f);
const D3DVECTOR kXul(-1.0f, 1.0f, 0.0f), kXur(1.0f, 1.0f, 0.0f), kXdl(-1.0f, -1.0f, 0.0f), kXdr(1.0f, -1.0f, 0.0f);
const D3DVECTOR kC1(-1.0f, 1.0f, 1.0f), kC2(1.0f, 1.0f, 1.0f), kC3(-1.0f, -1.0f, 1.0f), kC4(1.0f, -1.0f, 1.0f);
const D3DVECTOR kC5(-1.0f, 1.0f, -1.0f), kC6(1.0f, 1.0f, -1.0f), kC7(-1.0f, -1.0f, -1.0f), kC8(1.0f, -1.0f, -1.0f);
const D3DVECTOR kS2(0.866f, -0.5f, 0.707f), kS3(-0.866f, 0.5f, 0.707f), kS5(-0.866f, -0.5f, -0.707f);
const D3DVECTOR kS8(0.866f, -0.5f, -0.707f);
const D3DVECTOR kH1(1.0f, 0.0f, -1.0f), kH2(1.0f, 0.0f, 1.0f), kH3(-1.0f, 0.0f, 1.0f), kH4(-1.0f, 0.0f, -1.0f);
const D3DVECTOR kO1(-0.382683f, 0.0f, -0.92388f), kO2(0.382683f, 0.0f, -0.92388f), kO3(0.92388f, 0.0f, -0.382683f);
const D3DVECTOR kO4(0.92388f, 0.0f, 0.382683f), kO5(0.382683f, 0.0f, 0.92388f), kO6(-0.382683f, 0.0f, 0.92388f);
const D3DVECTOR kO7(-0.92388f, 0.0f, 0.382683f), kO8(-0.92388f, 0.0f, -0.382683f);
const D3DVECTOR kW1(0.866f, 0.5f, -0.707f), kW2(-0.866f, 0.5f, -0.707f), kP2(0.0f, 0.707f, -0.707f);
const D3DVECTOR kT7(0.0f, -0.707f, 0.707f);

// The custom rows own their twelve vectors.
D3DVECTOR g_Custom[2][kCustomFormationSlots];

std::vector<FormationTableRow> BuildTable() {
    auto row = [](int specials, std::vector<const D3DVECTOR*> slots, const char* name) {
        FormationTableRow r;
        r.iSpecials = specials;
        r.slots = std::move(slots);
        r.pcName = name;
        return r;
    };
    std::vector<FormationTableRow> t;
    t.push_back(row(0, {&kO}, "FORMATION_NONE"));
    t.push_back(row(1, {&kF, &kArrowUp, &kArrowL, &kArrowR}, "FORMATION_ARROW"));
    t.push_back(row(2, {&kO, &kF, &kArrowUp, &kArrowL, &kArrowR}, "FORMATION_ARROW_CENTERED"));
    t.push_back(row(0, {&kXul, &kXur, &kXdl, &kXdr}, "FORMATION_X"));
    t.push_back(row(1, {&kO, &kXul, &kXur, &kXdl, &kXdr}, "FORMATION_X_CENTERED"));
    t.push_back(row(0, {&kF, &kB, &kD, &kU, &kL, &kR}, "FORMATION_DIAMOND"));
    t.push_back(row(1, {&kO, &kF, &kB, &kD, &kU, &kL, &kR}, "FORMATION_DIAMOND_CENTERED"));
    t.push_back(row(0, {&kC1, &kC2, &kC3, &kC4, &kC5, &kC6, &kC7, &kC8}, "FORMATION_CUBIC"));
    t.push_back(row(1, {&kO, &kC1, &kC2, &kC3, &kC4, &kC5, &kC6, &kC7, &kC8}, "FORMATION_CUBIC_CENTERED"));
    t.push_back(row(1, {&kO, &kC1, &kS2, &kS3, &kC4, &kS5, &kC6, &kC7, &kS8}, "FORMATION_STAR_CENTERED"));
    t.push_back(row(1, {&kO, &kL, &kR}, "FORMATION_LINE_CENTERED"));
    t.push_back(row(1, {&kO, &kB}, "FORMATION_LINE_BACK"));
    t.push_back(row(1, {&kO, &kF}, "FORMATION_LINE_FRONT"));
    t.push_back(row(1, {&kO, &kL}, "FORMATION_LINE_LEFT"));
    t.push_back(row(1, {&kO, &kR}, "FORMATION_LINE_RIGHT"));
    t.push_back(row(1, {&kO, &kU}, "FORMATION_LINE_UP"));
    t.push_back(row(1, {&kO, &kD}, "FORMATION_LINE_DOWN"));
    t.push_back(row(0, {&kD, &kU, &kL, &kR, &kXdl, &kXdr, &kXul, &kXur}, "FORMATION_FLAT_STAR"));
    t.push_back(row(1, {&kO, &kD, &kU, &kL, &kR, &kXdl, &kXdr, &kXul, &kXur}, "FORMATION_FLAT_STAR_CENTERED"));
    t.push_back(row(0, {&kB, &kH1, &kR, &kH2, &kF, &kH3, &kL, &kH4}, "FORMATION_FLAT_STARHOR"));
    t.push_back(row(1, {&kO, &kB, &kH1, &kR, &kH2, &kF, &kH3, &kL, &kH4}, "FORMATION_FLAT_STARHOR_CENTERED"));
    t.push_back(row(0, {&kO1, &kO2, &kO3, &kO4, &kO5, &kO6, &kO7, &kO8}, "FORMATION_FLAT_OCTOGON"));
    t.push_back(row(1, {&kO, &kO1, &kO2, &kO3, &kO4, &kO5, &kO6, &kO7, &kO8}, "FORMATION_FLAT_OCTOGON_CENTERED"));
    t.push_back(row(4, {&kB, &kO, &kD, &kU, &kL, &kR, &kXdl, &kXdr, &kXul, &kXur}, "FORMATION_TOWING_LINE"));
    t.push_back(row(1,
                    {&kO, &kF, &kC1, &kC2, &kC3, &kC4, &kD, &kU, &kL, &kR, &kXdl, &kXdr, &kXul, &kXur, &kB, &kC5,
                     &kC6, &kC7, &kC8},
                    "FORMATION_ESCORT"));
    t.push_back(row(1, {&kO, &kW1, &kW2}, "FORMATION_WEDGE"));
    t.push_back(row(1, {&kO, &kW1, &kW2, &kC3, &kC4}, "FORMATION_TILTED_X"));
    t.push_back(row(1, {&kO, &kW1, &kP2, &kW2}, "FORMATION_PRONG"));
    t.push_back(row(1, {&kO, &kR, &kW1, &kP2, &kW2, &kL, &kC3, &kT7, &kC4}, "FORMATION_TILTED_STAR"));
    for (int c = 0; c < 2; ++c) {
        std::vector<const D3DVECTOR*> slots;
        for (D3DVECTOR& v : g_Custom[c]) slots.push_back(&v);
        t.push_back(row(0, std::move(slots), c == 0 ? "FORMATION_CUSTOM1" : "FORMATION_CUSTOM2"));
    }
    return t;
}

void vReportRow(const char* where, const char* name, int id) {
    FatalError("game/body", __LINE__, ERR_MESSAGE, 0, "%s: Formation definition %s - %d erroneous", where, name, id);
}

}  // namespace

std::vector<FormationTableRow>& FormationTable() {
    static std::vector<FormationTableRow> table = BuildTable();
    return table;
}

bool bSetCustomFormation(int id, const D3DVECTOR (&vectors)[kCustomFormationSlots], int count, int specials,
                         std::string* error) {
    auto fail = [error](const char* text) {
        if (error) *error = text;
        return false;
    };
    if (id != FORMATION_CUSTOM1 && id != FORMATION_CUSTOM2) return fail("only the two custom formations can be set");
    if (count < 1 || count > kCustomFormationSlots) return fail("a custom formation holds 1 to 12 slots");
    if (specials < 0 || specials > count) return fail("a custom formation has 0 up to its slot count of specials");
    if (specials == count)
        return fail("a custom formation needs more slots than specials: its outer rings repeat the slots after the "
                    "specials");
    for (int i = 0; i < kCustomFormationSlots; ++i)
        for (float c : {vectors[i].x, vectors[i].y, vectors[i].z})
            if (!(c == c) || c > 1e6f || c < -1e6f) return fail("a custom formation slot is no finite vector");
    D3DVECTOR* own = g_Custom[id - FORMATION_CUSTOM1];
    FormationTableRow& row = FormationTable()[static_cast<size_t>(id)];
    row.slots.clear();
    for (int i = 0; i < kCustomFormationSlots; ++i) {
        own[i] = vectors[i];
        if (i < count) row.slots.push_back(&own[i]);
    }
    row.iSpecials = specials;
    return true;
}

void vResetCustomFormations() {
    const D3DVECTOR zero[kCustomFormationSlots] = {};
    bSetCustomFormation(FORMATION_CUSTOM1, zero, kCustomFormationSlots, 0);
    bSetCustomFormation(FORMATION_CUSTOM2, zero, kCustomFormationSlots, 0);
}

namespace {
const char* pcCustomLabel(int id) { return id == FORMATION_CUSTOM1 ? "Formation One: " : "Formation Two: "; }

// A custom formation's row after its label line: the slot vectors, each on
// its line, then the specials and the slot count. Its version is the
// header's that holds it.
struct CustomFormationRow {
    D3DVECTOR vectors[kCustomFormationSlots];
    int32_t specials = 0;
    int32_t count = 0;
};

const qel::RecordDescription<CustomFormationRow>& CustomRowRecord() {
    using R = CustomFormationRow;
    static const qel::RecordDescription<R> record = [] {
        std::vector<qel::RecordField<R>> f =
            qel::elements<&R::vectors, kCustomFormationSlots>(" ", qel::kRecordEndsLine);
        f.push_back(qel::field<&R::specials>(" "));
        f.push_back(qel::field<&R::count>(" ", qel::kRecordEndsLine));
        return qel::RecordDescription<R>(1, std::move(f));
    }();
    return record;
}
}  // namespace

void vWriteCustomFormationRow(cssStream& s, int id, const D3DVECTOR (&vectors)[kCustomFormationSlots], int count,
                              int specials) {
    if (id != FORMATION_CUSTOM1 && id != FORMATION_CUSTOM2) return;
    CustomFormationRow row;
    std::copy(std::begin(vectors), std::end(vectors), std::begin(row.vectors));
    row.specials = specials;
    row.count = count;
    s << pcCustomLabel(id) << "\n";
    CustomRowRecord().vDumpFields(row, s, CustomRowRecord().iVersion());
}

void vWriteCustomFormation(cssStream& s, int id) {
    if (id != FORMATION_CUSTOM1 && id != FORMATION_CUSTOM2) return;
    const FormationTableRow& row = FormationTable()[static_cast<size_t>(id)];
    vWriteCustomFormationRow(s, id, g_Custom[id - FORMATION_CUSTOM1], static_cast<int>(row.slots.size()),
                             row.iSpecials);
}

bool bReadCustomFormation(cssStream& s, int id, std::string* error) {
    if (id != FORMATION_CUSTOM1 && id != FORMATION_CUSTOM2) {
        if (error) *error = "only the two custom formations can be read";
        return false;
    }
    if (!qel::bReadRecordLabel(s, pcCustomLabel(id))) {
        if (error) *error = std::string("the row does not start with \"") + pcCustomLabel(id) + "\"";
        return false;
    }
    CustomFormationRow row;
    if (!CustomRowRecord().bLoadFields(row, s, CustomRowRecord().iVersion())) {
        if (error) *error = "the row ends early";
        return false;
    }
    std::string why;
    if (!bSetCustomFormation(id, row.vectors, row.count, row.specials, &why)) {
        WarningMessage("game/body", __LINE__, ERR_MESSAGE, 0, "%s refused: %s", pcCustomLabel(id), why.c_str());
        if (error) *error = why;
        return false;
    }
    return true;
}

stcFormation::stcFormation(int id, int specials, const char* name, const std::vector<const D3DVECTOR*>& slots)
    : iFormation(id), pcName(name ? name : ""), iSlots(static_cast<int32_t>(slots.size())), iSpecials(specials) {
    if (bErroneous()) vReportRow("stcFormation::stcFormation", pcName.c_str(), id);
    prSlots.reserve(slots.size());
    for (const D3DVECTOR* v : slots) prSlots.push_back(*v);
}

std::vector<stcFormation>& FormationDefinitions() {
    static std::vector<stcFormation> list;
    return list;
}

void vCreateFormationDefinitions() {
    std::vector<stcFormation>& list = FormationDefinitions();
    list.clear();
    const std::vector<FormationTableRow>& table = FormationTable();
    // Each row goes to the head: the list runs from id 30 down to id 0.
    for (size_t id = table.size(); id-- > 0;)
        list.emplace_back(static_cast<int>(id), table[id].iSpecials, table[id].pcName, table[id].slots);
}

void vFreeFormationDefinitions() { FormationDefinitions().clear(); }

int iClampFormationId(int id) {
    if (id < 0) return FORMATION_CUSTOM2;
    if (id > FORMATION_CUSTOM2) return FORMATION_NONE;
    return id;
}

const stcFormation& FormationDefinition(int id) {
    id = iClampFormationId(id);
    if (FormationDefinitions().empty()) vCreateFormationDefinitions();
    for (const stcFormation& f : FormationDefinitions())
        if (f.iFormation == id) return f;
    return FormationDefinitions().back();
}

int iFormationSlotOf(int i, int n, int p) {
    if (i < n) return i;
    // A row whose specials fill it has no ring to repeat: the last slot.
    if (n - p <= 0) return n > 0 ? n - 1 : 0;
    return p + (i - p) % (n - p);
}

int iFormationRingOf(int i, int n, int p) {
    if (i < n || n - p <= 0) return 1;
    return (i - p) / (n - p) + 1;
}

D3DVECTOR stcSlotTemplate::rOffset() const {
    // The inverse of the angles that turn +Z towards a vector.
    const float sx = detm::sinf(rAngles.x), cx = detm::cosf(rAngles.x);
    const float sy = detm::sinf(rAngles.y), cy = detm::cosf(rAngles.y);
    return D3DVECTOR(sy, -cy * sx, cy * cx) * fDistance;
}

// --- The formation body ---------------------------------------------------------------------------

int32_t cssFormation::iFormationCounter = 0;

std::vector<cssFormation*>& cssFormation::AllFormations() {
    static std::vector<cssFormation*> list;
    return list;
}

namespace {
constexpr float kNoMemberSpeed = 321.987f;
constexpr float kNoMemberAccel = 1.05f;
constexpr float kNoMemberRotSpeed = 0.2617994f;
constexpr float kNoMemberRotAccel = 0.004363323f;

bool bIsBelongMission(int t) { return t >= MISSION_BELONG && t <= MISSION_BELONG_POSsnap_FACEsnap; }
bool bIsBelongOrder(int t) { return t >= ORDER_BELONG && t <= ORDER_BELONG_POSsnap_FACEsnap; }
bool bIsOrbitCommand(int t) { return t >= COMMAND_ORBIT && t <= COMMAND_ORBIT_POSsnap_FACEsnap; }

bool bIsZero(const D3DVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
bool bAlive(const cssBodyTransform* b) { return b && !b->bDestroyed; }

// Members' weapons fire out of step: each gun's recharge rate is jittered
// on joining (a game-stream draw per weapon) and restored on leaving.
void vJitterRecharge(cssBodyTransform* body, bool join) {
    cssBodyWeapon* w = body->pWeapon.get();
    if (!w) return;
    for (int i = 0; i < w->iWeaponCount(); ++i) {
        const cssWeaponStats* stats = w->pGetStats(i);
        cssWeaponDynamicStats* dyn = w->pGetDynStats(i);
        if (!stats || !dyn || stats->iType < 0 || stats->iType > 4) continue;
        if (join)
            dyn->fRechargeRate *= fGetRandomFloat(0.75f, 1.25f);
        else
            dyn->fRechargeRate = stats->fRechargeRate;
    }
}

// While a binded shield stands in for a member's own, the member's shield is
// switched off: it neither refills nor draws on the member's generator.
void vSwitchOffOwnShield(cssBodyTransform* body) {
    if (body && body->pDefence) body->pDefence->bHasDefences = 0;
}

// A body that is no longer bound takes its own shield up again, switched on
// as its defence was built. The binded shield emptied it: a shield that
// holds its energy fills up again from nothing; a charged one gets its
// strength back and charges from the body's generator.
void vGiveBackOwnShield(cssBodyTransform* body) {
    cssBodyDefence* d = body ? body->pDefence.get() : nullptr;
    if (!d || d->bHasDefences || d->pfShieldCharge.empty()) return;
    d->bHasDefences = 1;
    const cssDefenseStats* S = d->pFirstStats();
    cssDefenseDynamicStats* D = d->pFirstDyn();
    if (S && D && S->iClass == 1 && D->fEnergy == 0.0f) D->fEnergy = S->fEnergy;
}
}  // namespace

void cssFormation::vInitCommon() {
    iTransformType = TRANSFORMTYPE_FORMATION;
    ScaleVector = D3DVECTOR(50.0f, 50.0f, 50.0f);
    vRefreshStats(this, nullptr);
    fMass = 100.12346f;
    // The formation always has a computer of its own: its doctrine, its
    // doctrine settings and the computer player's order record (a loaded
    // formation reads them back into it).
    if (!pComputer) pComputer = std::make_unique<cssBodyComputer>();
    pComputer->vInit();
    AllFormations().insert(AllFormations().begin(), this);
}

void cssFormation::vSetUpComputer() {
    PlayerTable& players = Players_Table();
    if (iOwner < 0 || iOwner >= players.iPlayerCount()) return;
    pComputer->bTakeDoctrineTables(iOwner);
    if (players.bIsComputer(iOwner)) {
        pComputer->pAIOrder = std::make_unique<stcAIOrder>();
        pComputer->pAIOrder->iMembers = 1;
    }
}

cssFormation::cssFormation(int owner) : cssBodyTransform(owner, 1) {
    vInitCommon();
    iFormationId = iFormationCounter++;
    std::snprintf(acName, sizeof acName, "_%d", iFormationId);
}

void cssFormation::vBuild(int shape, const D3DVECTOR& position, const D3DVECTOR& facing, int snapped) {
    (void)shape;
    vInitCommon();
    iFormationId = iFormationCounter++;
    if (iMovieFlag) iFormationId += 1000000;
    std::snprintf(acName, sizeof acName, "%s_%d", GenerateRandomName(), iFormationId);
    vSetPosition(*this, position);
    rPositionOld = position;
    vUpdTranslationMatrix();
    if (!(facing.x == position.x && facing.y == position.y && facing.z == position.z))
        vSetAnglesToPoint(position, facing);
    bIsSnapped = snapped ? 1 : 0;
    vUpdateSpeeds();
}

void cssFormation::vFinishBuild(int shape) {
    const stcFormation& def = FormationDefinition(shape);
    iFormation = def.iFormation;
    iFormationSpecials = def.iSpecials;
    vSetSlots(1);
    vUpdateSpeeds();
    vUpdWorldMatrix();
    vSetUpComputer();
}

cssFormation::cssFormation(int owner, int shape, const D3DVECTOR& position, const D3DVECTOR& facing,
                           const std::vector<cssBodyTransform*>& bodies, int snapped)
    : cssBodyTransform(owner, 1) {
    vBuild(shape, position, facing, snapped);
    for (cssBodyTransform* b : bodies) bAddMember(b, -1);
    vFinishBuild(shape);
}

cssFormation::cssFormation(int owner, int shape, const D3DVECTOR& position, const D3DVECTOR& facing,
                           const std::vector<cssUnitType*>& unitTypes, int transformType, int snapped)
    : cssBodyTransform(owner, 1) {
    vBuild(shape, position, facing, snapped);
    for (cssBodyTransform* b : FormationShipsOf(unitTypes, transformType, owner, position, facing)) bAddMember(b, -1);
    vFinishBuild(shape);
}

std::vector<cssBodyTransform*> FormationShipsOf(const std::vector<cssUnitType*>& unitTypes, int transformType,
                                                int owner, const D3DVECTOR& position, const D3DVECTOR& facing) {
    std::vector<cssBodyTransform*> out;
    if (transformType != TRANSFORMTYPE_SHIP) return out;
    for (cssUnitType* type : unitTypes) {
        if (!type) continue;
        // The ship's model is its unit type's bound model (an empty one of
        // the type's model name when none is bound).
        std::shared_ptr<cssBodyModel> model;
        if (type->pModel) model = cssBodyModel::FromModel(*type->pModel, type->acModelName);
        if (!model) {
            model = std::make_shared<cssBodyModel>();
            model->name = type->acModelName;
        }
        auto* ship = new cssShip(model.get(), type, owner, position, facing, 1, 1);
        // It draws a copy of its type's model, as every unit the players make.
        Players_Units().bGiveModelInstance(ship, type);
        out.push_back(ship);
    }
    return out;
}

cssFormation::~cssFormation() {
    members.clear();
    auto& all = AllFormations();
    auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end()) all.erase(it);
    vHandOverOldMembers();
    OldMembers.clear();
    referenced.clear();
    StuffOut("Formation destroyed: owner = %d, ID = %d", iOwner, iBodyTransformId);
}

void cssFormation::vOnDestroy() {
    // The members leave (their belong missions end) unless the world is torn
    // down; the back-references and this formation's references end with it,
    // so that no member and formation keep each other.
    vHandOverOldMembers();
    vForgetDeletedMembers();
    if (!g_bDestroyingBodies) vRemoveAllMembers();
    for (cssBodyTransform* m : members)
        if (m && m->parent.get() == this) m->parent.vSet(nullptr);
    members.clear();
    gathering.clear();
    ranked.clear();
    referenced.clear();
    OldMembers.clear();
    cssBodyTransform::vOnDestroy();
}

namespace {
// Drops place i of a formation's member array as a member's that left.
void vDropPlaceOf(cssFormation* f, std::vector<cssBodyTransform*>& members, size_t i) {
    if (i >= members.size()) return;
    if (auto* fixed = dynamic_cast<cssFixedFormation*>(f)) {
        // Leaving does not shift the others: both arrays close the gap.
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < fixed->slotIndices.size())
            fixed->slotIndices.erase(fixed->slotIndices.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    // The rings close over it. iDropMember finds the first place of the
    // pointer: a hole or a body listed twice drops at that first place.
    f->iDropMember(members[i]);
}
}  // namespace

void cssFormation::vForgetDeletedMembers() {
    // A member destroyed by force may be deleted before this formation's next
    // update: its reference then reads null while its place is still listed.
    // Such places are dropped unread.
    bool deleted = false;
    for (const BodyRef<cssBodyTransform>& r : referenced) deleted = deleted || !r.get();
    if (!deleted) return;
    auto held = [this](const cssBodyTransform* m) {
        for (const BodyRef<cssBodyTransform>& r : referenced)
            if (m && r.get() == m) return true;
        return false;
    };
    // The places go as a member's that left (the pointers are only
    // compared, never read).
    for (size_t i = members.size(); i-- > 0;)
        if (!held(members[i])) vDropPlaceOf(this, members, i);
    for (auto* list : {&gathering, &ranked})
        for (cssBodyTransform*& b : *list)
            if (b && !held(b)) b = nullptr;
    referenced.erase(std::remove_if(referenced.begin(), referenced.end(),
                                    [](const BodyRef<cssBodyTransform>& r) { return !r.get(); }),
                     referenced.end());
}

void cssFormation::vHandOverOldMembers() {
    // At the first living old member that now belongs to another formation,
    // that formation takes the call-backs (appended, so none is lost).
    for (const BodyRef<cssBodyTransform>& r : OldMembers) {
        cssBodyTransform* b = r.pLive();
        if (!b) continue;
        auto* other = dynamic_cast<cssFormation*>(b->prGetParent(0));
        if (!other || other == this) continue;
        for (BodyRef<cssBodyTransform>& o : OldMembers) other->OldMembers.emplace_back(o.get());
        OldMembers.clear();
        return;
    }
}

void cssFormation::vTakeReference(cssBodyTransform* body) {
    for (const BodyRef<cssBodyTransform>& r : referenced)
        if (r.get() == body) return;
    referenced.emplace_back(body);
}

void cssFormation::vDropReference(cssBodyTransform* body) {
    for (size_t i = 0; i < referenced.size(); ++i)
        if (referenced[i].get() == body) {
            referenced.erase(referenced.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

int cssFormation::iGetMemberIndex(const cssBodyTransform* body) const {
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i] == body) return static_cast<int>(i);
    return -1;
}

cssBodyTransform* cssFormation::pFindMemberById(int32_t id) const {
    for (cssBodyTransform* m : members) {
        if (!m) continue;
        if (m->iBodyTransformId == id) return m;
        if (auto* f = dynamic_cast<cssFormation*>(m))
            if (cssBodyTransform* found = f->pFindMemberById(id)) return found;
    }
    return nullptr;
}

const char* cssFormation::pGetFormationName() const { return FormationDefinition(iFormation).pcName.c_str(); }

namespace {
// The first belong mission of the body holding an order of the belong kinds
// with an orbit command on the formation, with that order and command.
cssMission* pFindBelong(const cssFormation* f, cssBodyTransform* body, cssCommand** command,
                        cssOrder** order = nullptr) {
    if (!body) return nullptr;
    for (const cssMission& m : body->Missions()) {
        if (!bIsBelongMission(m.iType)) continue;
        for (const cssOrder& o : m.orders) {
            if (!bIsBelongOrder(o.iType)) continue;
            for (const cssCommand& c : o.commands)
                if (bIsOrbitCommand(c.iType) && pCommandTarget(c) == f) {
                    if (command) *command = const_cast<cssCommand*>(&c);
                    if (order) *order = const_cast<cssOrder*>(&o);
                    return const_cast<cssMission*>(&m);
                }
        }
    }
    return nullptr;
}
}  // namespace

cssMission* cssFormation::pGetMemberMission(cssBodyTransform* body) const { return pFindBelong(this, body, nullptr); }

cssOrder* cssFormation::pGetMemberOrder(cssBodyTransform* body) const {
    cssOrder* o = nullptr;
    pFindBelong(this, body, nullptr, &o);
    return o;
}

cssCommand* cssFormation::pGetBelongCommand(cssBodyTransform* body) const {
    cssCommand* c = nullptr;
    pFindBelong(this, body, &c);
    return c;
}

cssSlotKeeper* cssFormation::pGetSlotKeeper(cssBodyTransform* body) const {
    return dynamic_cast<cssSlotKeeper*>(pGetBelongCommand(body));
}

float cssFormation::fGetSlotDistance(cssBodyTransform* body) const {
    const cssSlotKeeper* k = pGetSlotKeeper(body);
    return k ? k->Slot().fDistance : 0.0f;
}

// --- Membership -----------------------------------------------------------------------------------

bool cssFormation::bClosesLoop(const cssBodyTransform* body) const {
    if (!body) return false;
    if (body == this) return true;
    // This formation's parents, joining ones included: the body is one of them.
    const cssBodyTransform* up = parent.get();
    for (int link = 0; up && link < kMaxParentLinks; ++link, up = up->parent.get())
        if (up == body) return true;
    // The body's members, member formations descended into: this is one of them.
    const auto* f = dynamic_cast<const cssFormation*>(body);
    if (!f) return false;
    std::vector<std::pair<const cssFormation*, int>> open{{f, 0}};
    while (!open.empty()) {
        const auto [g, depth] = open.back();
        open.pop_back();
        for (const cssBodyTransform* m : g->members) {
            if (m == this) return true;
            if (const auto* sub = dynamic_cast<const cssFormation*>(m); sub && depth + 1 < kMaxParentLinks)
                open.emplace_back(sub, depth + 1);
        }
    }
    return false;
}

bool cssFormation::bRefuseLoop(const cssBodyTransform* body) const {
    if (!bClosesLoop(body)) return false;
    FatalError("game/body", __LINE__, ERR_MESSAGE, 0,
               "cssFormation::bAddMember: A formation cannot join itself or one of its own members");
    return true;
}

bool cssFormation::bAddMember(cssBodyTransform* body, int index) {
    if (!body || bRefuseLoop(body)) return false;
    if (pGetMemberMission(body))
        FatalError("game/body", __LINE__, ERR_MESSAGE, 0, "cssFormation::bAddMember: Body already member of formation");
    vTakeReference(body);
    body->parent.vSet(this);
    if (index < 0 || index > iMemberCount())
        members.push_back(body);
    else
        members.insert(members.begin() + index, body);
    // A loaded formation takes its members back with the jitter they had.
    if ((iFormationUsage == 2 || iFormationUsage == 3) && !qel::Installed<BehaviourWorld>::get().bLoading())
        vJitterRecharge(body, true);
    vSetFormationById(iFormation, 1);
    vUpdateSpeeds();
    vBindShields();
    return true;
}

bool cssFormation::bAddMemberWithPriority(cssBodyTransform* body, int index, int32_t priority) {
    if (!bAddMember(body, index)) return false;
    cssMission* m = pGetMemberMission(body);
    if (!m) return true;
    // Alone in its queue the mission is put back as the queue's only one
    // would be (taken out, the queue would refill with the free mission,
    // and that takes the body out of the formation it just joined).
    if (body->iMissionCount() == 1) {
        m->iPriority = 0;
        return true;
    }
    // Taken out whole (not destroyed) and put back at the priority.
    for (int i = 0; i < body->iMissionCount(); ++i)
        if (body->pGetMission(i) == m) {
            if (cssMission* taken = body->prTakeMissionAt(i)) body->vInsertMission(taken, priority);
            break;
        }
    return true;
}

int cssFormation::iDropMember(cssBodyTransform* body) {
    const int e = iGetMemberIndex(body);
    if (e < 0) return -1;
    const stcFormation& def = FormationDefinition(iFormation);
    const int L = def.iSlots - def.iSpecials;
    const int count = iMemberCount();
    std::vector<cssBodyTransform*> out(members.begin(), members.begin() + e);
    if (L > 0) {
        // Each ring's member on the freed slot moves one ring in; the last
        // member fills the last gap.
        int hole = e;
        while (hole + L < count) {
            out.push_back(members[static_cast<size_t>(hole + L)]);
            for (int k = hole + 1; k < hole + L; ++k) out.push_back(members[static_cast<size_t>(k)]);
            hole += L;
        }
        const int a = hole + 1;
        if (count - 1 >= a) {
            out.push_back(members[static_cast<size_t>(count - 1)]);
            for (int k = a; k < count - 1; ++k) out.push_back(members[static_cast<size_t>(k)]);
        }
    } else {
        for (int k = e + 1; k < count; ++k) out.push_back(members[static_cast<size_t>(k)]);
    }
    members = std::move(out);
    return e;
}

bool cssFormation::bRemoveMember(cssBodyTransform* body) {
    if (!body) return false;
    for (auto* list : {&gathering, &ranked})
        for (cssBodyTransform*& b : *list)
            if (b == body) b = nullptr;
    if (body->parent.get() == this) body->parent.vSet(nullptr);
    if (iDropMember(body) < 0) {
        vDropReference(body);
        return false;
    }
    if (iFormationUsage == 5) {
        body->prGiveMission(MISSION_FREE);
    } else if (cssMission* m = pGetMemberMission(body)) {
        body->vRemoveMission(m, true);
    }
    if (iFormationUsage == 2 || iFormationUsage == 3) vJitterRecharge(body, false);
    if (iGetMemberIndex(body) < 0) vGiveBackOwnShield(body);
    // The speed keeping stops a member levelling its roll while the group
    // turns or holds back: on its own again it levels as every body does.
    if (iFormationUsage >= 2 && (bKeepLevel == 0 || iSlowTicks > 0)) body->bKeepLevel = 1;
    vDropReference(body);
    vSetFormationById(iFormation, 1);
    vUpdateSpeeds();
    vBindShields();
    return true;
}

void cssFormation::vRemoveAllMembers() {
    // Take the head until none is left (a refused removal drops it anyway).
    while (!members.empty()) {
        cssBodyTransform* head = members.front();
        if (!bRemoveMember(head) && !members.empty() && members.front() == head) members.erase(members.begin());
    }
}

void cssFormation::vTakeJoiner(cssBodyTransform* body) {
    if (!body || bDestroyed || bRefuseLoop(body)) return;
    if (std::find(gathering.begin(), gathering.end(), body) == gathering.end()) {
        if (!bHasGathering) {
            bHasGathering = true;
            bIsDoneWithRanking = 0;
        }
        gathering.push_back(body);
        vTakeReference(body);
        body->parent.vSet(this);
    }
}

void cssFormation::vSetMembers(const std::vector<cssBodyTransform*>& bodies) {
    // The gathering list holds its bodies as the joining list does: a body
    // destroyed on its way must not leave a dangling entry.
    for (cssBodyTransform* b : bodies)
        if (b) vTakeReference(b);
    // Gathered bodies are not bound until they are members again.
    for (cssBodyTransform* m : members) vGiveBackOwnShield(m);
    members.clear();
    vBindShields();
    bIsDoneWithRanking = 0;
    bHasGathering = true;
    gathering = bodies;
    ranked.assign(bodies.size(), nullptr);
    vUpdateSpeeds();
}

// --- Laying out -----------------------------------------------------------------------------------

void cssFormation::vPlaceMember(cssBodyTransform* body, const stcSlotTemplate& slot, bool clearFree) {
    if (clearFree && body->iMissionCount() > 0 && body->pGetMission(0)->iType == MISSION_FREE)
        body->vClearMissions(true);
    cssSlotKeeper* keeper = pGetSlotKeeper(body);
    if (!keeper) {
        const int32_t type = bIsSnapped ? MISSION_BELONG_POSsnap_FACEsnap : MISSION_BELONG;
        auto* m = new cssMission(type, this, this, nullptr, body);
        body->iAddMission(m);
        keeper = pGetSlotKeeper(body);
    }
    if (!keeper) return;
    keeper->vInitSlot(slot, body, this);
    if (bIsSnapped) keeper->vSetSnapped(1);
}

void cssFormation::vSetSlots(int mode) {
    if (members.empty() || bDestroyed) return;
    const stcFormation& def = FormationDefinition(iFormation);
    const int n = def.iSlots, p = def.iSpecials;
    float R = 0.0f;
    if (iFormation != FORMATION_NONE)
        for (int i = 0; i < n && i < iMemberCount(); ++i)
            if (members[static_cast<size_t>(i)]) R = std::max(R, members[static_cast<size_t>(i)]->fRadiusMax);
    for (int i = 0; i < iMemberCount(); ++i) {
        cssBodyTransform* m = members[static_cast<size_t>(i)];
        if (!m) break;
        stcSlotTemplate slot;
        slot.bRotating = mode;
        if (iFormation == FORMATION_NONE) {
            const D3DVECTOR local = rUnturned(m->TranslationVector - TranslationVector, RotationMatrix);
            rGetAnglesToVector(slot.rAngles, local);
            slot.fDistance = Magnitude(local);
        } else {
            const D3DVECTOR& v = def.prSlots.empty() ? kO : def.prSlots[static_cast<size_t>(iFormationSlotOf(i, n, p))];
            const bool zero = bIsZero(v);
            if (!zero) rGetAnglesToVector(slot.rAngles, v);
            if (i < n) {
                slot.fDistance = zero ? 0.0f : (R + m->fRadiusMax) * fRadiusFactor;
            } else {
                cssBodyTransform* inner = members[static_cast<size_t>(i - (n - p > 0 ? n - p : n))];
                slot.fDistance = fGetSlotDistance(inner) + fRadiusFactor * (m->fRadiusMax + inner->fRadiusMax);
            }
        }
        if (m->iMissionCount() > 0 && m->pGetMission(0)->iType == MISSION_FREE) m->vClearMissions(true);
        if (m->bDestroyed) return;
        vPlaceMember(m, slot, false);
    }
    vUpdateSize();
    if (auto* up = dynamic_cast<cssFormation*>(prGetParent(0))) up->vSetFormationById(up->iFormation, 1);
}

void cssFormation::vSetFormationById(int id, int mode) {
    const stcFormation& def = FormationDefinition(id);
    iFormation = def.iFormation;
    iFormationSpecials = def.iSpecials;
    vSetSlots(mode);
}

void cssFormation::vUpdateSize() {
    float size = iFormationUsage == 1 ? 0.05f : 50.0f;
    for (cssBodyTransform* m : members)
        if (bAlive(m)) size = std::max(size, fGetSlotDistance(m) + m->fRadiusMax);
    vSetFormationSize(size);
}

void cssFormation::vSetFormationSize(float size) {
    // The formation has no model: its size is its uniform scale, and its
    // radius follows the scale (as a loaded scale's does).
    ScaleVector = D3DVECTOR(size, size, size);
    vUpdRadius();
    Transform_vSetRadius(*this, size);
}

void cssFormation::vScaleSlots(float x, float y, float z, int keepOffset) {
    if (bDestroyed) return;
    for (cssBodyTransform* m : members) {
        if (!m) continue;
        // The member's current orbit command when it runs one, else its belong command.
        cssSlotKeeper* k = nullptr;
        if (cssCommand* c = m->pGetCurrentCommand(); c && bIsOrbitCommand(c->iType))
            k = dynamic_cast<cssSlotKeeper*>(c);
        if (!k) k = pGetSlotKeeper(m);
        if (!k) continue;
        D3DVECTOR v(x / ScaleVector.x, y / ScaleVector.y, z / ScaleVector.z);
        if (keepOffset) {
            const D3DVECTOR d = m->TranslationVector - TranslationVector;
            v += D3DVECTOR(d.x / ScaleVector.x, d.y / ScaleVector.y, d.z / ScaleVector.z);
        }
        k->vSetSlotScale(v);
    }
}

void cssFormation::vUpdateMeans() {
    if (members.empty()) {
        rPosMean = TranslationVector;
        rDirMean = RotationVector;
        return;
    }
    D3DVECTOR p(0, 0, 0), a(0, 0, 0);
    for (cssBodyTransform* m : members) {
        p += m->TranslationVector;
        a += m->RotationVector;
    }
    const float k = 1.0f / static_cast<float>(members.size());
    rPosMean = p * k;
    rDirMean = a * k;
    for (int i = 0; i < 3; ++i) {
        float& v = rDirMean[i];
        while (v < 0.0f) v += 6.2831855f;
        while (v >= 6.2831855f) v -= 6.2831855f;
    }
}

void cssFormation::vSetSnapped(int32_t snapped) {
    bIsSnapped = snapped ? 1 : 0;
    for (cssBodyTransform* m : members) {
        cssMission* mission = pGetMemberMission(m);
        if (!mission) continue;
        const bool plain = mission->iType == MISSION_BELONG;
        if (bIsSnapped && plain) mission->iType = MISSION_BELONG_POSsnap_FACEsnap;
        if (!bIsSnapped && mission->iType == MISSION_BELONG_POSsnap_FACEsnap) mission->iType = MISSION_BELONG;
        for (cssOrder& o : mission->orders) {
            if (bIsSnapped && o.iType == ORDER_BELONG) o.iType = ORDER_BELONG_POSsnap_FACEsnap;
            if (!bIsSnapped && o.iType == ORDER_BELONG_POSsnap_FACEsnap) o.iType = ORDER_BELONG;
        }
        if (cssCommand* c = pGetBelongCommand(m)) {
            if (bIsSnapped && c->iType == COMMAND_ORBIT) c->iType = COMMAND_ORBIT_POSsnap_FACEsnap;
            if (!bIsSnapped && c->iType == COMMAND_ORBIT_POSsnap_FACEsnap) c->iType = COMMAND_ORBIT;
        }
        if (cssSlotKeeper* k = pGetSlotKeeper(m)) k->vSetSnapped(bIsSnapped);
    }
}

void cssFormation::vSetColocate(int32_t on) {
    bColocate = on ? 1 : 0;
    for (cssBodyTransform* m : members) vColocateMember(m, on);
}

void cssFormation::vColocateMember(cssBodyTransform* m, int32_t on) {
    const int32_t mission = on ? MISSION_BELONG_POSsnap_FACEsnap : MISSION_BELONG_POSsnap_FACEno;
    const int32_t order = on ? ORDER_BELONG_POSsnap_FACEsnap : ORDER_BELONG_POSsnap_FACEno;
    const int32_t command = on ? COMMAND_ORBIT_POSsnap_FACEsnap : COMMAND_ORBIT_POSsnap_FACEno;
    cssMission* belong = m ? pGetMemberMission(m) : nullptr;
    if (!belong) return;
    belong->iType = mission;
    for (cssOrder& o : belong->orders)
        if (o.iType >= ORDER_BELONG && o.iType <= ORDER_BELONG_POSsnap_FACEsnap) o.iType = order;
    if (cssCommand* c = pGetBelongCommand(m)) c->iType = command;
}

void cssFormation::vUpdateSpeeds() {
    float ts, ta, rs, ra;
    auto lower = [&](const cssBodyTransform* b) {
        ts = std::min(ts, b->fTranslationSpeedMax);
        ta = std::min(ta, b->fTranslationAccelMax);
        rs = std::min(rs, b->fRotationSpeedMax);
        ra = std::min(ra, b->fRotationAccelMax);
    };
    if (members.empty()) {
        ts = kNoMemberSpeed, ta = kNoMemberAccel, rs = kNoMemberRotSpeed, ra = kNoMemberRotAccel;
    } else {
        ts = 10000.0f, ta = 1000.0f, rs = 10000.0f, ra = 1000.0f;
        for (cssBodyTransform* m : members)
            if (m) lower(m);
    }
    for (cssBodyTransform* g : gathering)
        if (g && iGetMemberIndex(g) < 0) lower(g);
    for (cssBodyTransform* b : members)
        if (b) b->fTrnInc = fTrnInc, b->fRotInc = fRotInc, b->fScaInc = fScaInc;
    for (cssBodyTransform* b : gathering)
        if (b) b->fTrnInc = fTrnInc, b->fRotInc = fRotInc, b->fScaInc = fScaInc;
    // A member far out must sweep its slot round as the formation turns.
    float rsm = 999999.875f, ram = 999999.875f;
    for (cssBodyTransform* m : members) {
        if (!bAlive(m)) continue;
        const float d = fGetSlotDistance(m);
        rsm = std::min(rsm, d > 1.0f ? m->fTranslationSpeedMax / d : m->fRotationSpeedMax);
        ram = std::min(ram, d > 1.0f ? m->fTranslationAccelMax / d : m->fRotationAccelMax);
    }
    fRotationSpeedMax = std::min(rsm, rs) * g_FormationTuning.fRotSpeedFactor;
    fRotationAccelMax = std::min(ram, ra) * g_FormationTuning.fRotAccelFactor;
    const bool alert = bEnemyNear || bTurning;
    fTranslationSpeedMax = ts * (alert ? g_FormationTuning.fTransSpeedFactor : g_FormationTuning.fCruiseSpeedFactor);
    fTranslationAccelMax = ta * (alert ? g_FormationTuning.fTransAccelFactor : g_FormationTuning.fCruiseAccelFactor);
    if (bAfterBurnerActive) {
        const float k = fGetGroupAfterBurnerFactor() + 1.0f;
        fTranslationSpeedMax *= k;
        fTranslationAccelMax *= k;
    }
}

float cssFormation::fGetRadiusMaxWith(cssBodyTransform* body) {
    if (!body || iGetMemberIndex(body) >= 0) return fRadiusMax;
    return fRadiusMaxWithRadius(body->fRadiusMax, body->TranslationVector);
}

float cssFormation::fGetRadiusMaxWith(const cssBodyModel& model, float sx, float sy, float sz,
                                      const D3DVECTOR& position) {
    return fRadiusMaxWithRadius(model.fRadius * std::max(sx, std::max(sy, sz)), position);
}

float cssFormation::fRadiusMaxWithRadius(float radius, const D3DVECTOR& position) {
    float distance = 0.0f;
    if (iFormation != FORMATION_NONE) {
        const stcFormation& def = FormationDefinition(iFormation);
        if (def.bErroneous())
            FatalError("game/body", __LINE__, ERR_MESSAGE, 0,
                       "cssFormation::fGetRadiusMaxWith: Formation definition %d erroneous", iFormation);
        const int n = def.iSlots, p = def.iSpecials, count = iMemberCount();
        float R = radius;
        for (int i = 0; i <= n && i < count; ++i)
            if (members[static_cast<size_t>(i)]) R = std::max(R, members[static_cast<size_t>(i)]->fRadiusMax);
        const D3DVECTOR& v = def.prSlots.empty() ? kO : def.prSlots[static_cast<size_t>(iFormationSlotOf(count, n, p))];
        if (count >= n && n - p > 0) {
            cssBodyTransform* inner = members[static_cast<size_t>(count - (n - p))];
            distance = fGetSlotDistance(inner) + fRadiusFactor * (radius + inner->fRadiusMax);
        } else if (!(count < n && bIsZero(v))) {
            distance = (radius + R) * fRadiusFactor;
        }
    } else {
        distance = Magnitude(position - TranslationVector);
    }
    return std::max(distance + radius, fRadiusMax);
}

std::vector<D3DVECTOR> cssFormation::BuildSlotPositions(const std::vector<cssBodyTransform*>& bodies, bool rotate) {
    std::vector<D3DVECTOR> out;
    fFormRadiusMax = 0.0f;
    if (iFormation == FORMATION_NONE) return out;
    const stcFormation& def = FormationDefinition(iFormation);
    const int n = def.iSlots, p = def.iSpecials, L = n - p > 0 ? n - p : n;
    float R = 0.0f;
    for (int i = 0; i < n && i < static_cast<int>(bodies.size()); ++i)
        if (bodies[static_cast<size_t>(i)]) R = std::max(R, bodies[static_cast<size_t>(i)]->fRadiusMax);
    out.assign(bodies.size(), D3DVECTOR(0, 0, 0));
    std::vector<float> dist(bodies.size(), 0.0f);
    for (size_t i = 0; i < bodies.size(); ++i) {
        cssBodyTransform* b = bodies[i];
        if (!b) continue;
        const int ii = static_cast<int>(i);
        const D3DVECTOR& v = def.prSlots.empty() ? kO : def.prSlots[static_cast<size_t>(iFormationSlotOf(ii, n, p))];
        D3DVECTOR dir = bIsZero(v) ? D3DVECTOR(0.0f, 0.0f, 1.0f) : v;
        fNormalize(dir);
        float d;
        if (ii < n) {
            d = bIsZero(v) ? 0.0f : (R + b->fRadiusMax) * fRadiusFactor;
        } else {
            const size_t in = static_cast<size_t>(ii - L);
            const float innerRadius = bodies[in] ? bodies[in]->fRadiusMax : 0.0f;
            d = dist[in] + fRadiusFactor * (b->fRadiusMax + innerRadius);
        }
        dist[i] = d;
        out[i] = rotate ? rTurned(dir * d, RotationMatrix) : dir * d;
        fFormRadiusMax = std::max(fFormRadiusMax, d + b->fRadiusMax);
    }
    return out;
}

void cssFormation::vRankMembers() {
    if (gathering.size() < 2) return;
    std::vector<D3DVECTOR> slots = BuildSlotPositions(gathering, true);
    if (slots.empty()) return;
    ranked.assign(gathering.size(), nullptr);
    std::vector<bool> open(slots.size(), true);
    D3DVECTOR A(0, 0, 0), B(0, 0, 0);
    int na = 0;
    for (size_t i = 0; i < gathering.size(); ++i) {
        if (!gathering[i]) {
            open[i] = false;
            continue;
        }
        A += slots[i];
        B += gathering[i]->TranslationVector;
        ++na;
    }
    if (na == 0) return;
    A = A / static_cast<float>(na);
    B = B / static_cast<float>(na);
    for (size_t i = 0; i < open.size() && i < members.size(); ++i)
        if (members[i]) open[i] = false;
    std::vector<bool> placed(gathering.size(), false);
    size_t bestSlot = 0, bestBody = 0;
    for (size_t pass = 0; pass < gathering.size(); ++pass) {
        float best = 1e29f;
        bool found = false;
        for (size_t b = 0; b < gathering.size(); ++b) {
            if (!gathering[b] || placed[b] || iGetMemberIndex(gathering[b]) >= 0) continue;
            const D3DVECTOR at = gathering[b]->TranslationVector + (A - B);
            for (size_t s = 0; s < slots.size(); ++s) {
                if (!open[s]) continue;
                const float d2 = SquareMagnitude(slots[s] - at);
                if (d2 < best) best = d2, bestSlot = s, bestBody = b, found = true;
            }
        }
        if (!found && pass == 0) break;
        ranked[bestSlot] = gathering[bestBody];
        placed[bestBody] = true;
        open[bestSlot] = false;
    }
}

// --- Damage and forwarding ------------------------------------------------------------------------

void cssFormation::vBindShields() {
    if (iFormationUsage == 1) return;
    // What the binded shield holds now: the members it binds gave it their
    // energy and hold none of their own.
    const cssDefenseDynamicStats* was = pBindedShieldRow && pDefence ? pDefence->pFirstDyn() : nullptr;
    const float held = was ? was->fEnergy : 0.0f;
    pBindedShieldRow.reset();
    pGeneratorRow.reset();
    if (pDefence) {
        pDefence->ppDefenceStats.clear();
        pDefence->ppDefenceDynStats.clear();
        pDefence->pfShieldCharge.clear();
        pDefence->bHasDefences = 0;
    }
    if (pGenerator) {
        pGenerator->pPowerPlant = nullptr;
        pGenerator->charge = cssPowerPlantDynamicStats();
        pGenerator->bActive = 0;
    }
    if (members.empty()) return;
    bool bindable = false;
    for (cssBodyTransform* m : members)
        if (m && m->pDefence && m->pDefence->pFirstDyn() && m->pDefence->pFirstStats() &&
            m->pDefence->pFirstStats()->iBindable)
            bindable = true;
    if (!bindable) return;
    auto row = std::make_unique<cssDefenseStats>();
    std::snprintf(row->acName, sizeof row->acName, "%s", "FORMATION BINDED SHIELD");
    auto plant = std::make_unique<cssPowerPlantStats>();
    std::snprintf(plant->acName, sizeof plant->acName, "%s", "FORMATION GENERATOR");
    float efficiency = 0.0f, recharge = 0.0f, maintenance = 0.0f, regen = 0.0f;
    // A bound member (its own shield switched off and emptied) gives the
    // binded shield room for its full strength, and what the binded shield
    // held stays; any other member brings the energy it holds.
    bool anyBound = false;
    float brought = 0.0f;
    for (cssBodyTransform* m : members) {
        if (!m || !m->pDefence || !m->pDefence->pFirstDyn() || !m->pGenerator) continue;
        const cssDefenseDynamicStats* d = m->pDefence->pFirstDyn();
        const cssDefenseStats* r = m->pDefence->pFirstStats();
        const bool bound = !m->pDefence->bHasDefences && r;
        anyBound = anyBound || bound;
        if (!bound) brought += d->fEnergy;
        row->fEnergy += bound ? r->fEnergy : d->fEnergy;
        efficiency += d->fEfficiency;
        recharge += d->fRecharge;
        maintenance += d->fMaintenance;
        if (r) {
            row->iType = r->iType;
            row->iClass = r->iClass;
            row->iShieldType = r->iShieldType;
            if (r->iSolar) row->iSolar = 1;
        }
        plant->fGeneratorCharge += m->pGenerator->charge.fGeneratorCharge;
        regen += m->pGenerator->charge.fRegenRate;
    }
    const float n = static_cast<float>(members.size());
    row->fEfficiency = efficiency / n;
    row->fRecharge = recharge / n;
    row->fMaintenance = maintenance / n;
    row->iBindable = 1;
    plant->fRegenRate = regen / n;
    if (!pDefence) pDefence = std::make_unique<cssBodyDefence>();
    if (!pGenerator) pGenerator = std::make_unique<cssBodyGenerator>();
    pDefence->ppDefenceStats = {row.get()};
    pDefence->ppDefenceDynStats.clear();
    pDefence->ppDefenceDynStats.push_back(std::make_unique<cssDefenseDynamicStats>(row.get()));
    if (anyBound) pDefence->ppDefenceDynStats[0]->fEnergy = std::min(held + brought, row->fEnergy);
    pDefence->pfShieldCharge = {1.0f};
    pDefence->bHasDefences = 1;
    pGenerator->pPowerPlant = plant.get();
    pGenerator->charge = cssPowerPlantDynamicStats(plant.get());
    for (float& share : pGenerator->afShare) share = 1.0f;
    pGenerator->bActive = 1;
    pBindedShieldRow = std::move(row);
    pGeneratorRow = std::move(plant);
}

void cssFormation::vUpdShield(float dt) {
    if (members.empty() || !pBindedShieldRow || !pDefence) return;
    pDefence->vUpdate(dt, this, pGenerator.get());
    // The binded shield replaces the members' own.
    for (cssBodyTransform* m : members) {
        if (!m || !m->pDefence) continue;
        if (cssDefenseDynamicStats* d = m->pDefence->pFirstDyn()) d->fEnergy = 0.0f;
        for (float& c : m->pDefence->pfShieldCharge) c = 0.0f;
        vSwitchOffOwnShield(m);
    }
}

bool cssFormation::bHasWeaponKind(int kind) const {
    for (cssBodyTransform* m : members)
        if (m && m->pWeapon && m->pWeapon->bHasWeaponKind(kind)) return true;
    return false;
}

bool cssFormation::bGetRangeBand(int kind, float* minimum, float* maximum) const {
    float lo = 10000000.0f, hi = 0.0f;
    for (cssBodyTransform* m : members) {
        float a = 0.0f, b = 0.0f;
        if (!m || !m->pWeapon || !m->pWeapon->bGetRangeBand(kind, &a, &b)) continue;
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    if (members.empty() || hi < lo) {
        if (minimum) *minimum = 0.0f;
        if (maximum) *maximum = 0.0f;
        return false;
    }
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    return true;
}

namespace {
// Calls `call` (component, member) for every member that has the component.
template <class Part, class Call>
void vForward(const std::vector<cssBodyTransform*>& members, std::unique_ptr<Part> cssBodySystems::*part, Call call) {
    for (cssBodyTransform* m : std::vector<cssBodyTransform*>(members))
        if (m && m->*part) call(*(m->*part), m);
}
}  // namespace

void cssFormation::vFire(int mount, cssBodyTransform* target, int kind) {
    vForward(members, &cssBodySystems::pWeapon,
             [&](cssBodyWeapon& w, cssBodyTransform* m) { w.vFire(mount, m, target, kind); });
}
void cssFormation::iFireAll(cssBodyTransform* target, int) {
    vForward(members, &cssBodySystems::pWeapon,
             [&](cssBodyWeapon& w, cssBodyTransform* m) { w.iFireAll(m, target, -1); });
}
void cssFormation::vStopBeam(int mount) {
    vForward(members, &cssBodySystems::pWeapon, [&](cssBodyWeapon& w, cssBodyTransform*) { w.vStopBeam(mount); });
}
void cssFormation::iStopAllBeams() {
    vForward(members, &cssBodySystems::pWeapon, [](cssBodyWeapon& w, cssBodyTransform*) { w.iStopAllBeams(); });
}
void cssFormation::vSetMountActive(int mount, int active) {
    vForward(members, &cssBodySystems::pWeapon,
             [&](cssBodyWeapon& w, cssBodyTransform*) { w.vSetMountActive(mount, active); });
}
void cssFormation::iSetAllMountsActive(int active) {
    vForward(members, &cssBodySystems::pWeapon,
             [&](cssBodyWeapon& w, cssBodyTransform*) { w.iSetAllMountsActive(active); });
}

bool cssFormation::bSpreadDamage(float amount, cssBodyTransform* attacker) {
    if (members.empty() || !bHasLiveFormationShield(this)) return false;
    // The binded shield stands in front of the members: it takes the hit and
    // only what it lets pass reaches them (their own shields stand aside),
    // shared by slot distance and evenly. The hit is counted once.
    const cssDefenseStats* row = pDefence->pFirstStats();
    const float shield = pDefence->fGetShieldValue();
    // A friendly hit the switches refuse leaves the shield as it is.
    const bool refused = bFriendlyShotRefused(this, attacker) || bFriendlyCollisionRefused(this, attacker);
    const float pass = refused ? amount : pDefence->fAbsorbDamage(amount, this);
    bTakeDamage(amount, attacker, 0, 0);  // the formation's own notices
    if (row && pass != amount)
        pDefence->vShowHit(row->iType + 2, this, amount, attacker, row->fEnergy != 0.0f ? shield / row->fEnergy : 0.0f);
    if (pass <= 0.0f) return false;
    float sum = 0.0f;
    for (cssBodyTransform* m : members) sum += fGetSlotDistance(m);
    // Every member on the centre (slot distances all 0): the part shared by
    // distance is shared evenly too, so that no damage is lost.
    const float r = sum > 0.0f ? g_FormationTuning.fDamageRatio : 1.0f;
    const float share = pass * r / static_cast<float>(members.size());
    bool any = false;
    const std::vector<cssBodyTransform*> snapshot = members;
    for (cssBodyTransform* m : snapshot) {
        if (!bAlive(m)) continue;
        const float d = (sum > 0.0f ? fGetSlotDistance(m) * pass * (1.0f - r) / sum : 0.0f) + share;
        any = m->bTakeDamage(d, attacker, 0, 1) || any;
    }
    return any;
}

bool cssFormation::bSetMountTarget(int mount, cssBodyTransform* target) {
    bool all = true;
    vForward(members, &cssBodySystems::pComputer,
             [&](cssBodyComputer& c, cssBodyTransform* m) { all = c.bSetMountTarget(m, mount, target) && all; });
    return all;
}
bool cssFormation::bSetAllMountTargets(cssBodyTransform* target) {
    bool all = true;
    vForward(members, &cssBodySystems::pComputer,
             [&](cssBodyComputer& c, cssBodyTransform* m) { all = c.bSetAllMountTargets(m, target) && all; });
    return all;
}
void cssFormation::vFireAtContact(cssBodyTransform* target) {
    vForward(members, &cssBodySystems::pComputer,
             [&](cssBodyComputer& c, cssBodyTransform* m) { c.vFireAtContact(m, target); });
}
void cssFormation::vSetBoosterGlow(int index, float level) {
    vForward(members, &cssBodySystems::pEngine,
             [&](cssBodyEngine& e, cssBodyTransform*) { e.vSetBoosterGlow(index, level); });
}
void cssFormation::iSetAllBoosterGlow(float level) {
    vForward(members, &cssBodySystems::pEngine,
             [&](cssBodyEngine& e, cssBodyTransform*) { e.iSetAllBoosterGlow(level); });
}
void cssFormation::vSetBoosterState(int index, int value) {
    vForward(members, &cssBodySystems::pEngine,
             [&](cssBodyEngine& e, cssBodyTransform*) { e.vSetBoosterState(index, value); });
}
void cssFormation::iSetAllBoosterStates(int value) {
    vForward(members, &cssBodySystems::pEngine,
             [&](cssBodyEngine& e, cssBodyTransform*) { e.iSetAllBoosterStates(value); });
}

void cssFormation::vSetDoorState(int index, int close) {
    for (cssBodyTransform* m : members)
        if (auto* b = dynamic_cast<cssBody*>(m); b && b->pDoor) b->pDoor->vSetDoorState(index, close);
}

void cssFormation::iSetAllDoorStates(int close) {
    for (cssBodyTransform* m : members)
        if (auto* b = dynamic_cast<cssBody*>(m); b && b->pDoor) b->pDoor->iSetAllDoorStates(close);
}

void cssFormation::vSetDisplayed(int on) {
    for (cssBodyTransform* m : members) {
        if (auto* b = dynamic_cast<cssBody*>(m))
            b->vSetDisplayed(on);
        else if (auto* f = dynamic_cast<cssFormation*>(m))
            f->vSetDisplayed(on);
    }
}

int cssFormation::iGetAllMembers(cssBodyTransform** out, int n, int start) const {
    int at = start;
    if (!out || n <= 0 || start < 0 || start >= n) return start;
    for (cssBodyTransform* m : members) {
        if (!m || at >= n - 1) break;
        // A body is never a formation: most members are answered without
        // the type search.
        const auto* sub = m->pBodyOrNull() ? nullptr : dynamic_cast<const cssFormation*>(m);
        if (sub)
            at = sub->iGetAllMembers(out, n, at);
        else
            out[at++] = m;
    }
    out[at] = nullptr;
    return at;
}

namespace {
void vAddUniqueBodies(const cssFormation& f, cssBodyTransform** out, int n, int* count, int depth) {
    for (cssBodyTransform* m : f.pGetMembers()) {
        if (*count >= n) return;
        if (!m) continue;
        if (const auto* sub = dynamic_cast<const cssFormation*>(m)) {
            // Member formations are few levels deep; a chain closing on
            // itself stops where parent walks stop.
            if (depth + 1 < cssBodyTransform::kMaxParentLinks) vAddUniqueBodies(*sub, out, n, count, depth + 1);
        } else if (std::find(out, out + *count, m) == out + *count) {
            out[(*count)++] = m;
        }
    }
}
}  // namespace

int cssFormation::iGetUniqueBodies(cssBodyTransform** out, int n) const {
    int count = 0;
    if (out && n > 0) vAddUniqueBodies(*this, out, n, &count, 0);
    return count;
}

namespace {
// The largest range of sensor `k` over a formation's members.
float fMaxSensorRange(const std::vector<cssBodyTransform*>& members, size_t k) {
    float best = 0.0f;
    for (cssBodyTransform* m : members) {
        if (!m) continue;
        float r = 0.0f;
        if (const auto* sub = dynamic_cast<const cssFormation*>(m))
            r = k == 0 ? sub->fGetMaxSensorRange() : sub->fGetMaxSensor2Range();
        else if (m->pSensor && m->pSensor->ppSensorRanges.size() > k)
            r = m->pSensor->ppSensorRanges[k].fRange;
        best = std::max(best, r);
    }
    return best;
}
}  // namespace

float cssFormation::fGetMaxSensorRange() const { return fMaxSensorRange(members, 0); }
float cssFormation::fGetMaxSensor2Range() const { return fMaxSensorRange(members, 1); }

int iTakeShotDamage(cssBodyTransform* hit, float amount, cssBodyTransform* shot) {
    if (auto* f = dynamic_cast<cssFormation*>(hit); f && f->iMemberCount() > 0 && bHasLiveFormationShield(f))
        return f->bSpreadDamage(amount, shot) ? 1 : 0;
    return hit->bTakeDamage(amount, shot, 1, 1);
}

int cssFormation::iGetUnitClass() const {
    int best = -1;
    for (cssBodyTransform* m : members)
        if (m && m->pUnitType) best = std::max(best, m->cssBodyFrame::iGetUnitClass());
    return best;
}

int cssFormation::iGetUnitType() const {
    int best = -1;
    for (cssBodyTransform* m : members)
        if (m && m->pUnitType) best = std::max(best, m->cssBodyFrame::iGetUnitType());
    return best;
}

// --- Per tick -------------------------------------------------------------------------------------

void cssFormation::vUpdate(float dt, D3DMATRIX*) { vUpd(dt); }

void cssFormation::vUpdAI() {
    if (bDestroyed || bCameraTakesTheSlot()) return;
    cssTransformAI::vUpd(1.0f);
}

void cssFormation::vUpd(float dt) {
    // The proximity check answered for the last tick.
    if (pComputer) pComputer->bProximityValid = 0;
    // A member destroyed by force is deleted by the pass that runs before
    // this update: its place is dropped before anything reads it.
    const size_t listed = members.size();
    vForgetDeletedMembers();
    bool dropped = members.size() != listed;
    if (bDestroyed) {
        vHandOverOldMembers();
        vRemoveAllMembers();
        return;
    }
    // A destroyed member leaves: the rings close over its slot; in a fixed
    // formation the others keep theirs.
    auto* fixed = dynamic_cast<cssFixedFormation*>(this);
    for (size_t i = members.size(); i-- > 0;) {
        cssBodyTransform* m = members[i];
        if (m && !m->bDestroyed) continue;
        vDropPlaceOf(this, members, i);
        if (m) vDropReference(m);
        dropped = true;
    }
    if (dropped) {
        if (fixed)
            vUpdateSize();
        else
            vSetFormationById(iFormation, 1);
        vUpdateSpeeds();
        vBindShields();
    }
    // Dissolving: an empty group, or an idle one of one member; never while
    // the loader holds deletion back (its bodies are still being wired).
    if (!bScenarioLoading && iFormationUsage > 1 && iJoiningCount == 0) {
        const bool idle = iMissionCount() == 1 && pGetMission(0)->iType == MISSION_FREE;
        if (members.empty() || (idle && iMemberCount() <= 1)) {
            vRemoveAllMembers();
            Players_Units().vRemoveBody(iOwner, this, 1);
            return;
        }
    }
    if (pComputer && pComputer->pAIOrder) pComputer->pAIOrder->iMembers = iMemberCount();
    // An attacking group steers its roll by "Formation Yup" for the rest of
    // this update.
    const bool attackingNow = iMissionCount() > 0 && pGetMission(0)->iType == MISSION_ATTACK;
    std::optional<UpSwitchScope> up;
    if (attackingNow) up.emplace(g_BodySettings.bFormationYup);
    // Levelling out when idle: face a point ahead on the horizontal plane,
    // rolled back upright.
    if (iFormationUsage > 2 && g_BodySettings.bAutoYup && !g_BodySettings.bScenarioEditMode && iMissionCount() == 1 &&
        pGetMission(0)->iType == MISSION_FREE)
        vTurnLevel(this, dt);
    // Splitting to attack: the owner sends the group against its targets in
    // groups. The group looks at its attack before the mission runs, so the
    // attack handed out runs in this tick.
    vSplitToAttack();
    rAnchorPosition = TranslationVector;
    vUpdMissions(dt, nullptr);
    vUpdWorldMatrix();
    // The body systems of an ordinary group run while the game is not
    // paused: its generator charges, its computer keeps its counts and its
    // binded shield stands in for the members' own. Other groups' members
    // keep their own shields up.
    if ((iFormationUsage == 2 || iFormationUsage == 3) && !(g_iWorldPause & 1)) {
        if (pGenerator && pGenerator->bActive && !(pComputer && pComputer->bIsDisabled)) pGenerator->vUpdate();
        if (pComputer && pComputer->bActive) pComputer->vUpdate(this);
        vUpdShield(dt);
    }
    // Calling back former members.
    const bool attacking = iMissionCount() > 0 && pGetMission(0)->iType == MISSION_ATTACK;
    if (!OldMembers.empty() && !attacking && iJoiningCount == 0) {
        const std::vector<BodyRef<cssBodyTransform>> old = std::move(OldMembers);
        OldMembers.clear();
        for (const BodyRef<cssBodyTransform>& r : old) {
            cssBodyTransform* b = r.pLive();
            if (!b) continue;
            if (auto* other = dynamic_cast<cssFormation*>(b->prGetParent(0)); other && other != this)
                other->bRemoveMember(b);
            b->prGiveMission(MISSION_JOINFORMATION, this, this);
        }
    }
    // Means and mass.
    vUpdateMeans();
    if (!members.empty()) {
        D3DVECTOR d(0, 0, 0);
        float mass = 0.0f;
        for (cssBodyTransform* m : members) {
            d += D3DVECTOR(m->RotationMatrix._31, m->RotationMatrix._32, m->RotationMatrix._33);
            mass += m->fMass;
        }
        if (Magnitude(d) > 1e-8f) fNormalize(d);
        rDirMean = d;
        fMass = mass * 2.0f;
    } else {
        fMass = 100.12346f;
    }
    // Gathering: joining bodies ranked into slots.
    if (bHasGathering && iFormationUsage != 1) {
        for (cssBodyTransform*& g : gathering)
            if (g && (g->bDestroyed || (g->pComputer && g->pComputer->bIsDisabled) || bBoundElsewhere(g))) {
                // A joiner that died on its way holds the formation's reference no longer.
                if (g->bDestroyed && iGetMemberIndex(g) < 0) vDropReference(g);
                g = nullptr;
            }
        gathering.erase(std::remove(gathering.begin(), gathering.end(), nullptr), gathering.end());
        if (!bIsDoneWithRanking) {
            vRankMembers();
            bIsDoneWithRanking = 1;
        }
        // While bodies gather the group is as large as the layout they were
        // ranked for (no ranking yet: as it is).
        if (fFormRadiusMax > 0.0f) vSetFormationSize(fFormRadiusMax);
        if (iJoiningCount == 0) {
            // Joiners that never bound are no longer held.
            for (cssBodyTransform* g : gathering)
                if (g && iGetMemberIndex(g) < 0) vDropReference(g);
            bHasGathering = false;
            gathering.clear();
            ranked.clear();
            bIsDoneWithRanking = 0;
            vUpdateSize();
        }
    }
    vUpdAfterBurner();
    if (iFormationUsage >= 2) vFlyNicely();
}

const std::vector<cssBodyTransform*>& cssFormation::AfterBurnerBodies() const {
    return bHasGathering ? gathering : members;
}

float cssFormation::fGetGroupAfterBurnerFactor() const {
    float m = fGetAfterBurnerFactor();
    for (cssBodyTransform* b : AfterBurnerBodies())
        if (b) m = std::min(m, b->fGetAfterBurnerFactor());
    return m;
}

void cssFormation::vUpdAfterBurner() {
    // A hostile within reach (and no attack of its own queued): the group
    // burns while it has charge, else charges up.
    if (!prFindMission(MISSION_ATTACK) && pComputer && pComputer->prCheckProximityForAI(this)) {
        // The speeds apply a burn already under way; a burn that starts now
        // is applied here, so that it counts once.
        const bool applied = bAfterBurnerActive != 0;
        vUpdateSpeeds();
        if (iAfterBurner < 1) {
            vSetAfterBurnerRecharge(iAfterBurnerRecharge + 1);
        } else {
            vSetAfterBurner(iAfterBurner - 1);
            if (!applied) {
                const float k = fGetGroupAfterBurnerFactor() + 1.0f;
                fTranslationSpeedMax *= k;
                fTranslationAccelMax *= k;
            }
        }
        return;
    }
    // Charging, up to the group's slowest recharge.
    int limit = iGetAfterBurnerRechargeMax();
    for (cssBodyTransform* b : AfterBurnerBodies())
        if (b) limit = std::min(limit, b->iGetAfterBurnerRechargeMax());
    if (iAfterBurnerRecharge < limit) vSetAfterBurnerRecharge(iAfterBurnerRecharge + 1);
}

void cssFormation::vSplitToAttack() {
    const bool attacking = iMissionCount() > 0 && pGetMission(0)->iType == MISSION_ATTACK;
    if (iFormationUsage > 1 && iJoiningCount == 0 && attacking) {
        cssMission* m = pGetMission(0);
        // An attack the owner has already handed out to this group (the
        // owner marks it as past its first update) is not split again.
        if (!m->bFirstUpd) return;
        const cssCommand* c = pGetCurrentCommand();
        cssBodyTransform* found[256];
        const int n = c && c->iType == COMMAND_ATTACK
                          ? Formation_CommandView().iAttackTargets(*c, found, 256)
                          : 0;
        std::vector<cssBodyTransform*> targets;
        for (int i = 0; i < n; ++i)
            if (bAlive(found[i]) && found[i]->iTransformType > 2) targets.push_back(found[i]);
        if (!targets.empty()) {
            const int32_t engagement = m->iMissionSource;
            vRemoveMission(m, true);
            // The owner sends its groups against the targets; then every
            // member leaves except fighters, capital ships and heavy
            // fighters, which fight as the group.
            Players_Doctrines().vDistributeGroupAttack(iOwner, {this}, targets, engagement);
            const std::vector<cssBodyTransform*> leaving = members;
            for (cssBodyTransform* b : leaving)
                if (b && !bStaysInAttackingGroup(b)) bRemoveMember(b);
        }
    }
}

bool cssFormation::bArmedHostile(const cssWorldTransform* other) const {
    if (!other || other->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return false;
    const auto* b = static_cast<const cssBodyTransform*>(static_cast<const cssTransformAI*>(other));
    if (b->bDestroyed || b->iTeamId < 0 || iTeamId < 0 || b->iTeamId == iTeamId) return false;
    return b->pWeapon && b->pWeapon->iWeaponCount() > 0;
}

bool cssFormation::bBoundElsewhere(const cssBodyTransform* body) const {
    for (int i = 0; i < body->iMissionCount(); ++i) {
        const cssMission* m = body->pGetMission(i);
        if (m->iType == MISSION_DEFEND) continue;
        const cssCommand* c = m->prGetCommand(0);
        if (!c || !(c->iType == COMMAND_JOINFORMATION || bIsOrbitCommand(c->iType))) return false;
        const cssWorldTransform* t = pCommandTarget(*c);
        return t && t != this && t->iTransformType == TRANSFORMTYPE_FORMATION;
    }
    return false;
}

bool cssFormation::bTurningNow() const {
    const float limit = 0.05f * fRotationSpeedMax;
    return rRotationSpeed.x * rRotationSpeed.x + rRotationSpeed.y * rRotationSpeed.y > limit * limit;
}

bool bStaysInAttackingGroup(const cssBodyTransform* body) {
    if (!body || body->iTransformType <= 8) return false;
    const int unitClass = body->iGetUnitClass(), unitType = body->iGetUnitType();
    return unitClass == SHIP_FIGHTER || unitClass == SHIP_CAPITAL ||
           (unitType >= HEAVY_FIGHTER && unitType <= HEAVY_FIGHTER3);
}

void cssFormation::vFlyNicely() {
    // An armed hostile within 10000: the first one found settles it (the
    // list read from its side-by-side copy).
    bool enemy = false;
    constexpr int kNearBatch = 64;
    stcProximityItem batch[kNearBatch];
    ProximityWalk walk(*this);
    const stcProximityItem* run = nullptr;
    for (int n; !enemy && (n = walk.iNextRun(run, batch, kNearBatch)) > 0;)
        for (int k = 0; k < n && !enemy; ++k)
            enemy = run[k].fDist2 <= 1e8f && bArmedHostile(run[k].prOther);
    const bool turning = bTurningNow();
    if (enemy != (bEnemyNear != 0) || turning != (bTurning != 0)) {
        bEnemyNear = enemy ? 1 : 0;
        bTurning = turning ? 1 : 0;
        vUpdateSpeeds();
    }
    // Attacking with a hostile near and not turning: a 10-in-1000 chance to
    // hold the members back. The draw is made (peers draw alike) but arms no
    // hold-back: no length of it was ever settled.
    if (iSlowTicks == 0 && bEnemyNear && !bTurning && iMissionCount() > 0 &&
        pGetMission(0)->iType == MISSION_ATTACK && iGetRandomInt(0, 999) < 10)
        iSlowTicks = 0;
    if (iSlowTicks > 0) {
        for (cssBodyTransform* m : members) {
            if (!m) continue;
            const float cap = 0.8f * m->fRotationSpeedMax;
            m->rRotationSpeed.z = std::clamp(m->rRotationSpeed.z, -cap, cap);
            m->rRotationAccel.z = 0.2f * m->fRotationAccelMax;
            m->bKeepLevel = 0;
        }
        --iSlowTicks;
    } else {
        // The group levels its roll only while it flies straight, and its
        // members follow suit: a turning group banks as one.
        bKeepLevel = bTurning ? 0 : 1;
        for (cssBodyTransform* m : members) {
            if (!m) continue;
            m->bKeepLevel = bKeepLevel;
            m->rRotationAccel.z = 0.0f;
        }
    }
    const float factor = bEnemyNear ? 0.4f : 0.9f;
    if (bTurning) {
        auto cap = [factor](cssBodyTransform* b) {
            const float s = SquareMagnitude(b->rTranslationSpeed);
            const float c = (factor * b->fTranslationSpeedMax) * (factor * b->fTranslationSpeedMax);
            if (s > c && s > 0.0f) b->rTranslationSpeed = b->rTranslationSpeed * (c / s);
        };
        cap(this);
        for (cssBodyTransform* m : members)
            if (m) cap(m);
    }
}

// --- Records --------------------------------------------------------------------------------------

namespace {
constexpr int kFormationVersion = 1;
constexpr int kFormationRefsVersion = 3;
constexpr int kMemberListVersion = 1;
constexpr int32_t kMaxListCount = 1 << 16;

// A formation has no particle booster to read a trail into: its flag is
// always 0.
int32_t iNoBooster(const cssFormation&) { return 0; }

void vWriteRefs(cssStream& s, const std::vector<cssBodyTransform*>& list) {
    s << static_cast<int32_t>(list.size()) << "\n";
    for (cssBodyTransform* b : list) s << BodyReference(b) << "\n";
}

bool bReadRefs(cssStream& s, std::vector<cssBodyTransform*>& list) {
    int32_t n = 0;
    s >> n;
    if (s.bFailed() || n < 0 || n > kMaxListCount) return false;
    list.assign(static_cast<size_t>(n), nullptr);
    for (cssBodyTransform*& b : list) {
        cssObjectRef r;
        s >> r;
        if (s.bFailed()) return false;
        b = dynamic_cast<cssBodyTransform*>(pFindBodyByReference(r));
    }
    return true;
}
}  // namespace

const qel::RecordDescription<cssFormation>& cssFormation::Record() {
    static const qel::RecordDescription<cssFormation> record(
        kFormationVersion, heldBaseRecord<cssFormation, cssBodyTransform>(false),
        {
            qel::field<&cssFormation::iFormationId>(" iFormationId: "),
            qel::field<&cssFormation::iFormationUsage>(" iFormationUsage: "),
            qel::field<&cssFormation::iFormationUsageType>(" iFormationUsageType: "),
            qel::field<&cssFormation::iFormation>(" iFormation: "),
            qel::field<&cssFormation::iFormationSpecials>(" iFormationSpecials: "),
            qel::field<&cssFormation::bIsSnapped>(" bIsSnapped: "),
            qel::field<&cssFormation::fRadiusFactor>(" fRadiusFactor: ", qel::kRecordEndsLine),
            qel::field<&cssFormation::rPosMean>(" rPosMean: "),
            qel::field<&cssFormation::rDirMean>(" rDirMean: ", qel::kRecordEndsLine),
            qel::field<&cssFormation::bIsDoneWithRanking>(" bIsDoneWithRanking: "),
            qel::field<&cssFormation::fFormRadiusMax>(" fFormRadiusMax: ", qel::kRecordEndsLine),
            qel::ranged(qel::computed<&iNoBooster, nullptr>("particleBooster: ", qel::kRecordEndsLine), 0, 0),
        });
    return record;
}

void cssFormation::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssFormation::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (!bReadRecord(s, read)) {
        s.vSetFailed();
        return;
    }
    vTakeRecord(read);
}

bool cssFormation::bReadRecord(cssStream& s, qel::RecordRead& out) const {
    return Record().bRead(const_cast<cssFormation&>(*this), s, out);
}

void cssFormation::vTakeRecord(const qel::RecordRead& read) {
    Record().vTake(*this, read);
    iFormation = iClampFormationId(iFormation);
    if (iFormationCounter <= iFormationId % 1000000) iFormationCounter = iFormationId % 1000000 + 1;
    if (iFormationUsage > 2) Players_Units().vAddBodyTransform(this);
}

namespace {
// The formation's own lists of the references record, as read: each body
// found by its reference.
struct FormationRefsRead {
    std::vector<cssBodyTransform*> old, gather, rank, refs;
};
}  // namespace

const qel::RecordDescription<cssFormation>& cssFormation::ReferencesRecord() {
    using F = cssFormation;
    // The lists: the members that left, the gathering and ranked bodies, the
    // bodies held by reference; then the transform's own references.
    static const qel::RecordDescription<F> record(
        kFormationRefsVersion, referencesParent<F, cssBodyTransform>(false),
        {qel::field<&F::bWaitForJoiners>(" ", qel::kRecordEndsLine),
         qel::held<F, FormationRefsRead>(
             [](const F& f, cssStream& s) {
                 s << " OldMembers: " << static_cast<int32_t>(f.OldMembers.size()) << "\n";
                 for (const BodyRef<cssBodyTransform>& r : f.OldMembers) s << BodyReference(r.get()) << "\n";
                 static const std::vector<cssBodyTransform*> none;
                 vWriteRefs(s, f.bHasGathering ? f.gathering : none);
                 vWriteRefs(s, f.bHasGathering ? f.ranked : none);
                 std::vector<cssBodyTransform*> refs;
                 for (const BodyRef<cssBodyTransform>& r : f.referenced) refs.push_back(r.get());
                 vWriteRefs(s, refs);
             },
             [](const F&, cssStream& s, int version, FormationRefsRead& read) {
                 if (!qel::bReadRecordLabel(s, " OldMembers: ") || !bReadRefs(s, read.old) ||
                     !bReadRefs(s, read.gather))
                     return false;
                 if (version < 2) {
                     // The ranked list as raw values: nothing to resolve.
                     int32_t n = 0;
                     s >> n;
                     if (s.bFailed() || n < 0 || n > kMaxListCount) return false;
                     for (int32_t i = 0; i < n; ++i) {
                         int32_t raw = 0;
                         s >> raw;
                     }
                     read.rank.assign(static_cast<size_t>(n), nullptr);
                 } else if (!bReadRefs(s, read.rank)) {
                     return false;
                 }
                 if (version >= 3) return bReadRefs(s, read.refs);
                 for (auto* list : {&read.gather, &read.rank})
                     for (cssBodyTransform* b : *list)
                         if (b && std::find(read.refs.begin(), read.refs.end(), b) == read.refs.end())
                             read.refs.push_back(b);
                 return !s.bFailed();
             },
             [](F& f, FormationRefsRead& read) {
                 f.OldMembers.clear();
                 for (cssBodyTransform* b : read.old) f.OldMembers.emplace_back(b);
                 f.bHasGathering = !read.gather.empty() || !read.rank.empty();
                 f.gathering = std::move(read.gather);
                 f.ranked = std::move(read.rank);
                 f.referenced.clear();
                 for (cssBodyTransform* b : read.refs)
                     if (b) f.referenced.emplace_back(b);
             })});
    return record;
}

void cssFormation::vSaveReferences(cssStream& s) const { ReferencesRecord().vDump(*this, s); }

void cssFormation::vLoadReferences(cssStream& s) {
    if (!ReferencesRecord().bLoad(*this, s)) s.vSetFailed();
}

const qel::RecordDescription<cssFormation>& cssFormation::MembersRecord() {
    using F = cssFormation;
    using Members = std::vector<cssBodyTransform*>;
    // The index of the last member, then every member.
    static const qel::RecordDescription<F> record(
        kMemberListVersion,
        {qel::held<F, Members>(
            [](const F& f, cssStream& s) {
                s << " Members: " << static_cast<int32_t>(f.members.size()) - 1 << "\n";
                for (cssBodyTransform* m : f.members) s << BodyReference(m) << "\n";
            },
            [](const F&, cssStream& s, int, Members& list) {
                int32_t last = -1;
                if (!qel::bReadRecordLabel(s, " Members: ")) return false;
                s >> last;
                if (s.bFailed() || last < -1 || last >= kMaxListCount) return false;
                for (int32_t i = 0; i <= last; ++i) {
                    cssObjectRef r;
                    s >> r;
                    if (s.bFailed()) return false;
                    list.push_back(dynamic_cast<cssBodyTransform*>(pFindBodyByReference(r)));
                }
                return true;
            },
            [](F& f, Members& list) {
                // The members come back at the end, each once; their belong
                // commands (read with their queues) keep the slots they had.
                f.members.clear();
                for (cssBodyTransform* b : list) {
                    if (!b || f.iGetMemberIndex(b) >= 0) continue;
                    f.vTakeReference(b);
                    // A member already bound for another formation (its saved
                    // parent, a join under way) keeps that parent.
                    if (!b->parent.get()) b->parent.vSet(&f);
                    f.members.push_back(b);
                }
            })});
    return record;
}

void cssFormation::vSaveMembers(cssStream& s) const { MembersRecord().vDump(*this, s); }

bool cssFormation::bLoadMembers(cssStream& s) {
    if (!MembersRecord().bLoad(*this, s)) return false;
    // The size, scale and radius were read back as they were: made at the
    // last layout (or by a joining body's first arrival), they are not made
    // again from the members here, which would give a formation other than
    // the one saved.
    vTakeBackSpeedKeeping();
    // The roll switches are not saved: the speed keeping set them from the
    // turning flag just taken back.
    if (iFormationUsage >= 2 && iSlowTicks <= 0) {
        bKeepLevel = bTurning ? 0 : 1;
        for (cssBodyTransform* m : members)
            if (m) m->bKeepLevel = bKeepLevel;
    }
    // The switches of the members' own shields are not saved: those the
    // binded shield of an ordinary group had emptied are switched off again
    // before it binds them.
    if ((iFormationUsage == 2 || iFormationUsage == 3) && pLoadedShield)
        for (cssBodyTransform* m : members)
            if (m && m->pDefence && m->pDefence->fGetShieldValue() == 0.0f) vSwitchOffOwnShield(m);
    vBindShields();
    // The members' own shields were emptied by the binded one: its energy
    // (and the generator's charge) is the one that was saved. The shield's
    // capacity is never below what it held.
    if (pLoadedShield && pBindedShieldRow && pDefence && pDefence->pFirstDyn()) {
        *pDefence->pFirstDyn() = *pLoadedShield;
        pBindedShieldRow->fEnergy = std::max(pBindedShieldRow->fEnergy, pLoadedShield->fEnergy);
    }
    if (pLoadedCharge && pGeneratorRow && pGenerator) pGenerator->charge = *pLoadedCharge;
    pLoadedShield.reset();
    pLoadedCharge.reset();
    return true;
}

void cssFormation::vTakeBackSpeedKeeping() {
    // The limits were read back with the formation: the speed computation
    // last ran when something changed (a member came or went, the speed
    // keeping switched), from the members, joining bodies and member limits
    // of that moment, which the saved world no longer tells. The reloaded
    // formation keeps them, and its speed keeping's flags, which decide when
    // the limits are made again, are taken back from them.
    const float ts = fTranslationSpeedMax, ta = fTranslationAccelMax;
    const float rs = fRotationSpeedMax, ra = fRotationAccelMax;
    // The turning test ran against the limit of that moment, the saved one.
    const bool turning = bTurningNow();
    // A hostile armed body within reach of the speed keeping.
    bool hostile = false;
    for (const stcProximity* p = pGetProximities(); p; p = p->pNext)
        if (p->fDist2 <= 1e8f && bArmedHostile(p->prOther)) hostile = true;
    if (!bHasProximities())
        for (const cssBodyTransform* b : AllBodyTransforms())
            if (b != this && bArmedHostile(b) && SquareMagnitude(b->TranslationVector - TranslationVector) <= 1e8f)
                hostile = true;
    // Which state of the speed keeping made the saved limits: the cruise
    // factors tell that neither flag was set (the turning test above ran
    // against the limit of its moment, which a body binding later in that
    // tick may have changed); the alert factors that one was, the tests
    // telling which.
    auto gives = [&](int enemy, int turn) {
        bEnemyNear = enemy;
        bTurning = turn;
        vUpdateSpeeds();
        return fTranslationSpeedMax == ts && fTranslationAccelMax == ta;
    };
    // The same, with the limits of a group that had neither members nor
    // joining bodies when they were made: a group split off in a tick is
    // made before its joiners come and its speed keeping first runs the
    // tick after, so its saved limits are still the empty group's.
    auto givesEmpty = [&](int enemy, int turn) {
        std::vector<cssBodyTransform*> keptMembers, keptGathering;
        keptMembers.swap(members);
        keptGathering.swap(gathering);
        const bool same = gives(enemy, turn);
        members.swap(keptMembers);
        gathering.swap(keptGathering);
        return same;
    };
    const int alertEnemy = turning ? (hostile ? 1 : 0) : 1, alertTurn = turning ? 1 : 0;
    const bool cruiseFits = gives(0, 0);
    const bool alertFits = gives(alertEnemy, alertTurn);
    if (cruiseFits && alertFits) {
        // Limits that come out the same either way (a tow's are its tugs'
        // pull) tell nothing: the tests of the saved moment say which flags
        // the speed keeping held, and with them whether the group levelled.
        bEnemyNear = hostile ? 1 : 0;
        bTurning = turning ? 1 : 0;
        vUpdateSpeeds();
    } else if (cruiseFits) {
        gives(0, 0);
    } else if (!alertFits && !givesEmpty(0, 0) && !givesEmpty(alertEnemy, alertTurn)) {
        // Neither: the limits were made from members that have changed since.
        bEnemyNear = hostile ? 1 : 0;
        bTurning = turning ? 1 : 0;
        vUpdateSpeeds();
    }
    fTranslationSpeedMax = ts;
    fTranslationAccelMax = ta;
    fRotationSpeedMax = rs;
    fRotationAccelMax = ra;
}

void cssFormation::vLoadDynStats(cssStream& s) {
    // Until the members are back the formation has no shield of its own: a
    // stand-in shield and generator take the stored entries. What the
    // stand-ins replace is kept aside, and comes back when the record is
    // refused: the formation is then as it was.
    std::unique_ptr<cssDefenseDynamicStats> keptShield = std::move(pLoadedShield);
    std::unique_ptr<cssPowerPlantDynamicStats> keptCharge = std::move(pLoadedCharge);
    cssDefenseStats row;
    cssPowerPlantStats plant;
    auto shield = std::make_unique<cssDefenseDynamicStats>(&row);
    cssDefenseDynamicStats* read = shield.get();
    constexpr float kUnread = -1.0e30f;
    read->fEnergy = kUnread;
    const bool hadDefence = pDefence != nullptr, hadGenerator = pGenerator != nullptr;
    if (!hadDefence) pDefence = std::make_unique<cssBodyDefence>();
    if (!hadGenerator) pGenerator = std::make_unique<cssBodyGenerator>();
    std::vector<cssDefenseStats*> keptStats = std::move(pDefence->ppDefenceStats);
    std::vector<std::unique_ptr<cssDefenseDynamicStats>> keptDyn = std::move(pDefence->ppDefenceDynStats);
    std::vector<float> keptShieldCharge = std::move(pDefence->pfShieldCharge);
    const int32_t keptHasDefences = pDefence->bHasDefences;
    cssPowerPlantStats* const keptPlant = pGenerator->pPowerPlant;
    const cssPowerPlantDynamicStats keptGeneratorCharge = pGenerator->charge;
    const int32_t keptActive = pGenerator->bActive;
    pDefence->ppDefenceStats = {&row};
    pDefence->ppDefenceDynStats.clear();
    pDefence->ppDefenceDynStats.push_back(std::move(shield));
    pDefence->pfShieldCharge = {1.0f};
    pGenerator->pPowerPlant = &plant;
    pGenerator->charge = cssPowerPlantDynamicStats();
    pGenerator->charge.fGeneratorCharge = kUnread;
    // The formation's mass is its members' (not its own components').
    const float mass = fMass;
    cssBodyTransform::vLoadDynStats(s);
    fMass = mass;
    if (s.bFailed()) {
        pDefence->ppDefenceStats = std::move(keptStats);
        pDefence->ppDefenceDynStats = std::move(keptDyn);
        pDefence->pfShieldCharge = std::move(keptShieldCharge);
        pDefence->bHasDefences = keptHasDefences;
        pGenerator->pPowerPlant = keptPlant;
        pGenerator->charge = keptGeneratorCharge;
        pGenerator->bActive = keptActive;
        if (!hadDefence) pDefence.reset();
        if (!hadGenerator) pGenerator.reset();
        pLoadedShield = std::move(keptShield);
        pLoadedCharge = std::move(keptCharge);
        return;
    }
    if (read->fEnergy != kUnread) pLoadedShield = std::make_unique<cssDefenseDynamicStats>(*read);
    if (pGenerator->charge.fGeneratorCharge != kUnread)
        pLoadedCharge = std::make_unique<cssPowerPlantDynamicStats>(pGenerator->charge);
    // Back to no shield: the member list binds it again.
    pDefence->ppDefenceStats.clear();
    pDefence->ppDefenceDynStats.clear();
    pDefence->pfShieldCharge.clear();
    pDefence->bHasDefences = 0;
    pGenerator->pPowerPlant = nullptr;
    pGenerator->charge = cssPowerPlantDynamicStats();
    pGenerator->bActive = 0;
    if (!hadDefence) pDefence.reset();
    if (!hadGenerator) pGenerator.reset();
}

void cssFormation::vHashState(BodyHash& h) const {
    cssBodyTransform::vHashState(h);
    h.vInt(iFormation);
    h.vInt(iFormationUsage);
    h.vInt(static_cast<int32_t>(members.size()));
    for (cssBodyTransform* m : members) h.vInt(m ? m->iBodyTransformId : -1);
    h.vVector(rPosMean);
    h.vVector(rDirMean);
    h.vInt(bEnemyNear);
    h.vInt(bTurning);
}

// --- The fixed formation --------------------------------------------------------------------------

cssFixedFormation::cssFixedFormation(int owner, float spacing, int shape, const D3DVECTOR& position,
                                     const D3DVECTOR& facing, int snapped)
    : cssFormation(owner, shape, position, facing, std::vector<cssBodyTransform*>{}, snapped), fSlotSpacing(spacing) {}

cssFixedFormation::cssFixedFormation(int owner, float spacing, int shape, const D3DVECTOR& position,
                                     const D3DVECTOR& facing, const std::vector<cssUnitType*>& unitTypes,
                                     int transformType, int snapped)
    : cssFixedFormation(owner, spacing, shape, position, facing, snapped) {
    for (cssBodyTransform* b : FormationShipsOf(unitTypes, transformType, owner, position, facing)) bAddMember(b);
}

int cssFixedFormation::iGetFreeSlot() const {
    if (members.empty()) return -1;
    if (members.size() == 1 && (slotIndices.empty() || slotIndices[0] != 0)) return 0;
    std::vector<int32_t> used(slotIndices.begin(),
                              slotIndices.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(slotIndices.size(), 4096)));
    std::stable_sort(used.begin(), used.end());
    size_t i = 0;
    while (i < used.size() && (used[i] == -1 || used[i] == static_cast<int32_t>(i))) ++i;
    return static_cast<int>(i) <= iMemberCount() - 1 ? static_cast<int>(i) : -1;
}

bool cssFixedFormation::bAddMember(cssBodyTransform* body, int) {
    if (!body || bRefuseLoop(body)) return false;
    if (pGetMemberMission(body))
        FatalError("game/body", __LINE__, ERR_MESSAGE, 0, "cssFormation::bAddMember: Body already member of formation");
    vTakeReference(body);
    body->parent.vSet(this);
    members.push_back(body);
    const int s = iGetFreeSlot();
    slotIndices.push_back(s >= 0 ? s : iMemberCount() - 1);
    vSetFormation(body, slotIndices.back());
    vUpdateSpeeds();
    vBindShields();
    return true;
}

bool cssFixedFormation::bRemoveMember(cssBodyTransform* body) {
    if (!body) return false;
    for (auto* list : {&gathering, &ranked})
        for (cssBodyTransform*& b : *list)
            if (b == body) b = nullptr;
    vDropReference(body);
    if (body->parent.get() == this) body->parent.vSet(nullptr);
    const int e = iGetMemberIndex(body);
    if (e < 0) return false;
    // The others keep their slots: both arrays close the gap.
    members.erase(members.begin() + e);
    if (e < static_cast<int>(slotIndices.size())) slotIndices.erase(slotIndices.begin() + e);
    if (cssMission* m = pGetMemberMission(body)) body->vRemoveMission(m, true);
    if (iGetMemberIndex(body) < 0) vGiveBackOwnShield(body);
    vUpdateSpeeds();
    vBindShields();
    return true;
}

bool cssFixedFormation::bLoadMembers(cssStream& s) {
    if (!cssFormation::bLoadMembers(s)) return false;
    vRebuildSlotIndices();
    return true;
}

void cssFixedFormation::vRebuildSlotIndices() {
    const int count = iMemberCount();
    slotIndices.assign(static_cast<size_t>(count), -1);
    if (count == 0) return;
    // A slot index is never above the most members the formation held; the
    // search stops where iGetFreeSlot's copy does.
    constexpr int kSearch = 4096;
    std::vector<bool> taken(kSearch, false);
    const stcFormation& def = FormationDefinition(iFormation);
    const int n = def.iSlots, p = def.iSpecials;
    if (iFormation != FORMATION_NONE && n > 0)
        for (int i = 0; i < count; ++i) {
            const cssSlotKeeper* keeper = pGetSlotKeeper(members[static_cast<size_t>(i)]);
            if (!keeper) continue;
            // The held slot as a direction and a distance.
            stcSlotTemplate unit = keeper->Slot();
            const float held = unit.fDistance;
            unit.fDistance = 1.0f;
            const D3DVECTOR heldDir = unit.rOffset();
            for (int k = 0; k < kSearch; ++k) {
                if (taken[static_cast<size_t>(k)]) continue;
                D3DVECTOR v = def.prSlots[static_cast<size_t>(iFormationSlotOf(k, n, p))];
                const float d =
                    Magnitude(v * (fRadiusFactor * fSlotSpacing * static_cast<float>(iFormationRingOf(k, n, p))));
                if (std::fabs(d - held) > 1e-3f * std::max(1.0f, d)) continue;
                if (d > 1e-3f && fNormalize(v) > 0.0f && fDotProduct(v, heldDir) < 0.9999f) continue;
                slotIndices[static_cast<size_t>(i)] = k;
                taken[static_cast<size_t>(k)] = true;
                break;
            }
        }
    int next = 0;
    for (int32_t& k : slotIndices) {
        if (k >= 0) continue;
        while (next < kSearch && taken[static_cast<size_t>(next)]) ++next;
        k = next < kSearch ? next : static_cast<int32_t>(&k - slotIndices.data());
        if (next < kSearch) taken[static_cast<size_t>(next)] = true;
    }
}

float cssFixedFormation::fGetRadiusMaxWith(cssBodyTransform* body) {
    if (iGetFreeSlot() >= 0) return fRadiusMax;
    return cssFormation::fGetRadiusMaxWith(body);
}

float cssFixedFormation::fGetRadiusMaxWith(const cssBodyModel& model, float sx, float sy, float sz,
                                           const D3DVECTOR& position) {
    if (iGetFreeSlot() >= 0) return fRadiusMax;
    return cssFormation::fGetRadiusMaxWith(model, sx, sy, sz, position);
}

void cssFixedFormation::vSetFormation(cssBodyTransform* body, int k) {
    if (members.empty() || k < 0 || !body) return;
    if (iFormation == FORMATION_NONE) {
        vSetFormationById(FORMATION_NONE, 0);
    } else {
        const stcFormation& def = FormationDefinition(iFormation);
        if (def.bErroneous())
            FatalError("game/body", __LINE__, ERR_MESSAGE, 0,
                       "cssFormation::vSetFormation: Formation definition %s - %d erroneous", def.pcName.c_str(),
                       iFormation);
        const int n = def.iSlots, p = def.iSpecials;
        const D3DVECTOR v = def.prSlots.empty() ? D3DVECTOR(0, 0, 0)
                                                : def.prSlots[static_cast<size_t>(iFormationSlotOf(k, n, p))];
        const int ring = iFormationRingOf(k, n, p);
        stcSlotTemplate slot;
        slot.bRotating = 1;
        if (!bIsZero(v)) rGetAnglesToVector(slot.rAngles, v);
        // Here the length of the slot vector counts, the radii do not.
        slot.fDistance = Magnitude(v * (fRadiusFactor * fSlotSpacing * static_cast<float>(ring)));
        if (body->iMissionCount() > 0 && body->pGetMission(0)->iType == MISSION_FREE) body->vClearMissions(true);
        // A new belong mission every time (a body that joins twice holds two).
        const int32_t type = bIsSnapped ? MISSION_BELONG_POSsnap_FACEsnap : MISSION_BELONG;
        auto* m = new cssMission(type, this, this, nullptr, body);
        if (!bIsSnapped && (iFormationUsage == 2 || iFormationUsage == 3))
            if (cssCommand* c = m->prGetCommand(0)) c->iType = COMMAND_ORBIT_POSsnap_FACEsnap;
        body->iAddMission(m);
        for (cssOrder& o : m->orders)
            for (cssCommand& c : o.commands)
                if (auto* keeper = dynamic_cast<cssSlotKeeper*>(&c)) {
                    keeper->vInitSlot(slot, body, this);
                    keeper->vSetSnapped(bIsSnapped);
                }
    }
    vUpdateSize();
    if (auto* up = dynamic_cast<cssFormation*>(prGetParent(0))) up->vSetFormationById(up->iFormation, 1);
}
