/*
 * Keeps and advances a body's doctrine, capture and disabled state, upgrade progress, bonuses and
 * weapon targets, and saves and loads its AI order. vUpdate carries one body a step forward:
 * upgrade first, then the doctrine wait, then recovery from capture and disabling, which ends
 * through bSetBodyDisabled. Auras work across bodies instead: vRunAuraPass first resets the engine
 * limits and bonuses of the whole list, then lets sources hand theirs out along the proximity
 * lists, so those lists must be filled beforehand. Costs, events and doctrine tables go through
 * the Players_ services, and g_ComputerTuning holds the switches that fGetStat and vUpdateUpgrade
 * read.
 */
#include "game/bodies/computer.h"

#include "game/bodies/asteroid.h"

#include <algorithm>
#include <cmath>

#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/bodies/sensors.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"
#include "platform/math/detm.h"

ComputerTuning g_ComputerTuning;

// Names exist for places 0 to 19 only, fewer than the indexes fGetStat takes. Places 11 to 14 are
// the four engine bonuses, the same numbers vTakeAuraBonus treats apart from the rest.
const char* const kBonusNames[20] = {
    "BONUS_SHIELD_RECHARGE", "BONUS_SHIELD_BLOCK", "BONUS_ARMOR", "BONUS_HULL", "BONUS_BEAM_REFIRE",
    "BONUS_BEAM_DAMAGE", "BONUS_BLASTER_REFIRE", "BONUS_BLASTER_DAMAGE", "BONUS_MISSILE_REFIRE",
    "BONUS_MISSILE_DAMAGE", "BONUS_MINE_DAMAGE", "BONUS_MAX_SPEED", "BONUS_MAX_THRUST", "BONUS_MAX_ROT_SPEED",
    "BONUS_MAX_ROT_THRUST", "BONUS_ACTIVE_SENSOR", "BONUS_PASSIVE_SENSOR", "BONUS_CARGO", "BONUS_ECM",
    "BONUS_DEBRIS_HARVEST",
};

namespace {
// Pi / 180. The engine statistics give turning rates in degrees and the body holds them in
// radians: 90 becomes about 1.57 before the division by mass.
constexpr float kDegToRad = 0.017453292f;
}  // namespace

// Without a body or a sensor the range is 0, and vRunAuraPass then reaches no neighbour, since no
// squared distance lies below 0.
float ComputerServices::fFirstSensorRange(const cssBodyTransform* body) {
    return body && body->pSensor ? body->pSensor->fGetRange() : 0.0f;
}

// --- The AI order record ----------------------------------------------------------------------

stcAIOrder::stcAIOrder() = default;
stcAIOrder::stcAIOrder(const stcAIOrder& o) = default;
stcAIOrder& stcAIOrder::operator=(const stcAIOrder& o) = default;
stcAIOrder::~stcAIOrder() = default;

void stcAIOrder::vReleaseTarget() { prTarget.vSet(nullptr); }

// One description serves both vDump and bLoad, so labels, order and versions cannot drift apart.
// The target is not among these fields: it travels through ReferencesRecord.
const qel::RecordDescription<stcAIOrder>& stcAIOrder::Record() {
    using qel::field;
    using qel::kRecordEndsLine;
    // Built on the first call and kept for the life of the program.
    static const qel::RecordDescription<stcAIOrder> record(
        3, {
               field<&stcAIOrder::iAction>(" iAction: ", kRecordEndsLine),
               field<&stcAIOrder::iMembers>(" iMembers: ", kRecordEndsLine),
               field<&stcAIOrder::iEnemy>(" iEnemy: ", kRecordEndsLine),
               field<&stcAIOrder::rOrigin>(" rOrigin: ", kRecordEndsLine),
               field<&stcAIOrder::rDest>(" rDest: ", kRecordEndsLine),
               field<&stcAIOrder::iTypeBuilt>(" iTypeBuilt: ", kRecordEndsLine),
               field<&stcAIOrder::iNeeded>(" iNeeded: ", kRecordEndsLine, 2),
               field<&stcAIOrder::bReadyToJump>(" bReadyToJump: ", kRecordEndsLine, 3),
               field<&stcAIOrder::bCalledToDock>(" bCalledToDock: ", kRecordEndsLine, 3),
               field<&stcAIOrder::iToDock>(" iToDock: ", kRecordEndsLine, 3),
           });
    return record;
}

void stcAIOrder::vDump(cssStream& s) const {
    Record().vDump(*this, s);
    s.vSaveEnd();
}

bool stcAIOrder::bLoad(cssStream& s) {
    // A failed read returns before the flags are put right and before vLoadEnd, so the order may
    // be partly filled and should not be used.
    if (!Record().bLoad(*this, s)) return false;
    // The two flags are stored as "value != 0".
    bReadyToJump = bReadyToJump ? 1 : 0;
    bCalledToDock = bCalledToDock ? 1 : 0;
    s.vLoadEnd();
    return true;
}

// The target is a reference to another body, so it has a record of its own, which can be read at
// another time than the plain values.
const qel::RecordDescription<stcAIOrder>& stcAIOrder::ReferencesRecord() {
    static const qel::RecordDescription<stcAIOrder> record(
        1, {bodyReference<&stcAIOrder::prTarget>("", qel::kRecordEndsLine)});
    return record;
}

void stcAIOrder::vSaveReferences(cssStream& s) const {
    ReferencesRecord().vDump(*this, s);
    s.vSaveEnd();
}

bool stcAIOrder::bLoadReferences(cssStream& s) {
    if (!ReferencesRecord().bLoad(*this, s)) return false;
    s.vLoadEnd();
    return true;
}

bool stcAIOrder::bReadReferences(cssStream& s, cssObjectRef& out) {
    // The references record read with no order to fill: a body whose record
    // held an order it no longer has drops the target.
    const qel::RecordDescription<stcAIOrder>& d = ReferencesRecord();
    // The version stands in front of the values and is read by hand here, because there is no
    // order object for the description to load into.
    int32_t v = 0;
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, d.iVersion());
    std::vector<qel::RecordValue> values;
    // A version below 1 is read with the present layout. An empty list counts as a failure,
    // because front() below needs one value; out is left untouched on every failing path.
    if (!d.bReadValues(s, v < 1 ? d.iVersion() : v, values) || values.empty()) return false;
    out = std::get<cssObjectRef>(values.front());
    return true;
}

// Second half of bReadReferences: the reference becomes a body here, so the body it names must
// already be findable.
void stcAIOrder::vTakeReferences(const cssObjectRef& target) { prTarget.vSet(pFindBodyByReference(target)); }

// --- The computer -------------------------------------------------------------------------------

cssBodyComputer::cssBodyComputer() = default;

cssBodyComputer::cssBodyComputer(const cssBodyComputer& o) = default;
cssBodyComputer& cssBodyComputer::operator=(const cssBodyComputer& o) = default;

cssBodyComputer::~cssBodyComputer() {
    if (pAIOrder) pAIOrder->vReleaseTarget();
}

void cssBodyComputer::vInit() {
    iDoctrine = 0;
    std::fill(std::begin(afRetreatAtDamage), std::end(afRetreatAtDamage), 0.0f);
    std::fill(std::begin(aiRepairRange), std::end(aiRepairRange), 0);
    std::fill(std::begin(aiRefit), std::end(aiRefit), 0);
    prOrgDocPosition = D3DVECTOR(0, 0, 0);
    fAIRange = 0.0f;
    iCapture = 0;
    // Both amounts run up to 100, the undisturbed state. vUpdate raises them towards it when they
    // have been lowered.
    fCaptureAmount = 100.0f;
    fDisabledAmount = 100.0f;
    bIsDisabled = 0;
    bIsDisableable = 1;
    // 1 means that nothing is under construction: vUpdateUpgrade returns at once and vDestroyBody
    // leaves the body alone.
    fUpgradeProgress = 1.0f;
    fUpgradeCostSpent = 0.0f;
    iUnused = 0;
    bActive = 1;
    bRefit = bRepair = bAutoUndock = 1;
}

float cssBodyComputer::fGetStat(int i) const {
    // Callers pass 0..26; anything else reads as no bonus.
    if (i < 0 || i >= kBonusMax) return 0.0f;
    // With the override on, this entry reads exactly 1, whatever technology and power-ups have
    // added.
    if (i == BONUS_DEBRIS_HARVEST && g_ComputerTuning.bOverrideTree) return 1.0f;
    // The sources add up: an aura of 0.2, a technology bonus of 0.1 and a power-up of 0.05 give
    // 0.35. From kAuraCount on, auras have no share.
    if (i < kAuraCount) return afAuraBonus[i] + afTechBonus[i] + afPowerUpBonus[i];
    return afTechBonus[i] + afPowerUpBonus[i];
}

int cssBodyComputer::iChangeDoctrine(int d) {
    if (iDoctrine < 0 || iDoctrine > 9) return iDoctrine;
    iDoctrine = d;
    return d;
}

// A body without a valid owner has no doctrine at all, even when the numbers match. Doctrines 6 to
// 8 also count as the one their owner has put under them: with doctrine 7 and sub-doctrine 2 for
// it, the answer is true for both 7 and 2.
bool cssBodyComputer::bHasDoctrine(const cssBodyTransform* body, int d) const {
    const int owner = body ? body->iOwner : -1;
    if (owner < 0 || owner >= Players_Table().iPlayerCount()) return false;
    if (iDoctrine == d) return true;
    return iDoctrine >= 6 && iDoctrine <= 8 && Players_Computers().iSubDoctrine(owner, iDoctrine) == d;
}

namespace {
// Formation kinds that keep a shape of their own whatever the doctrine.
constexpr int32_t kTowingFormationKind = 4;
constexpr int32_t kEscortFormationKind = 6;
// At most so many members re-join a formation that changes its shape.
constexpr size_t kMaxRejoiningMembers = 1024;

// Turns off, for its life, the rule that a body given a new mission leaves
// its formations first; the rule comes back on every path.
struct KeepFormationsScope {
    // The initialiser runs before the constructor's body, so the value saved is the one from
    // before the rule is switched off. Nested scopes therefore unwind correctly, and copying is
    // forbidden so that each restores once.
    int32_t saved = Bodies_QueueServices().bDetachOnNewMission;
    KeepFormationsScope() { Bodies_QueueServices().bDetachOnNewMission = 0; }
    ~KeepFormationsScope() { Bodies_QueueServices().bDetachOnNewMission = saved; }
    KeepFormationsScope(const KeepFormationsScope&) = delete;
    KeepFormationsScope& operator=(const KeepFormationsScope&) = delete;
};

// The members of the formation in order, holes and members deleted since
// its last update left out (read through the formation's own references).
std::vector<cssBodyTransform*> RejoiningMembers(const cssFormation& f) {
    std::vector<cssBodyTransform*> out;
    for (cssBodyTransform* m : f.pGetMembers()) {
        if (out.size() >= kMaxRejoiningMembers) break;
        if (!m) continue;
        bool held = false;
        // Only addresses are compared and m is never followed, so a pointer left over from a
        // deleted body is dropped without being touched. Holes and dropped members do not count
        // towards the limit.
        for (const BodyRef<cssBodyTransform>& r : f.referenced) held = held || r.get() == m;
        if (held) out.push_back(m);
    }
    return out;
}
}  // namespace

// Fills the retreat, refit and repair tables from the owner's doctrine settings. An owner outside
// the player table gives false and leaves all three as they were.
bool cssBodyComputer::bTakeDoctrineTables(int owner) {
    if (owner < 0 || owner >= Players_Table().iPlayerCount()) return false;
    return Players_Doctrines().bDoctrineTables(owner, afRetreatAtDamage, aiRefit, aiRepairRange);
}

// The number is stored for any body, even a null one. Only a formation with a usage above 1 goes
// on to change its shape, and towing and escort formations get their fixed shape without any
// re-joining.
void cssBodyComputer::vSetDoctrine(cssBodyTransform* body, int d, int rejoin) {
    iDoctrine = d;
    auto* f = body && body->iTransformType == TRANSFORMTYPE_FORMATION ? dynamic_cast<cssFormation*>(body) : nullptr;
    if (!f || f->iFormationUsage <= 1) return;
    if (f->iFormationUsage == kTowingFormationKind) {
        f->vSetFormationById(FORMATION_TOWING_LINE, 1);
        return;
    }
    if (f->iFormationUsage == kEscortFormationKind) {
        f->vSetFormationById(FORMATION_ESCORT, 1);
        return;
    }
    // The shape the owner's doctrine table gives (an unowned formation
    // takes the viewing player's).
    const int player = f->iOwner >= 0 ? f->iOwner : Players_View().iViewingPlayer();
    f->vSetFormationById(Players_Doctrines().iDefaultFormation(player, d), 1);
    // The new shape is already set at this point; an empty formation, the scenario editor or a
    // zero rejoin merely leaves out sending the members to their places again.
    if (f->iMemberCount() == 0 || g_BodySettings.bScenarioEditMode || !rejoin) return;
    // The members join the new shape afresh: a join still under way is
    // dropped, then every member is sent to join again while it stays a
    // member, and the formation ranks them anew as they come in.
    const std::vector<cssBodyTransform*> members = RejoiningMembers(*f);
    // Works on the list taken above, so missions that change the formation's own list cannot
    // disturb the loop. Only a join at the head of the queue is removed.
    for (cssBodyTransform* m : members) {
        cssMission* head = m->pGetMission(0);
        if (head && head->iType == MISSION_JOINFORMATION) m->vRemoveMission(head, true);
    }
    {
        // Without this scope the join mission itself would first take each member out of its
        // formations, this one included. The rule is back before vSetMembers runs.
        KeepFormationsScope keep;
        for (cssBodyTransform* m : members) m->prGiveMission(MISSION_JOINFORMATION, f, f, {}, 0, 1);
    }
    f->vSetMembers(members);
}

namespace {
// A place of the body's path table held for boarding (holder 1).
bool bHasBoardingSlot(const cssBodyTransform* body) {
    return cssBodyTransform::iFindParkingSlot(body, body, 1, 1, -1) != -1;
}

// Holds (or lets go) every queued mission with the protected bit.
void vHoldProtectedMissions(cssBodyTransform* body, bool hold) {
    for (int i = 0; i < body->iMissionCount(); ++i) {
        cssMission* m = body->pGetMission(i);
        // Missions without the protected bit are left as they are, both when holding and when
        // letting go.
        if (m && (m->iMissionFlow & FLOW_PROTECTED)) m->vSetFlow(FLOW_HELD, hold);
    }
}
}  // namespace

void cssBodyComputer::vUpdate(cssBodyTransform* body) {
    if (g_BodySettings.bScenarioEditMode) return;
    // Bit 0 of the world pause stops the upgrade and the doctrine wait; the recovery further down
    // does not depend on it.
    if (!(g_iWorldPause & 1)) {
        if (!bIsDisabled) vUpdateUpgrade(body);
        if (!(g_iWorldPause & 1)) {
            // The wait moves one step towards zero from either side: 3 and -3 both reach 0 after
            // three updates, and the sign stays readable until then.
            if (iDoctrineWait > 0)
                --iDoctrineWait;
            else if (iDoctrineWait < 0)
                ++iDoctrineWait;
        }
    }
    // A negative capture amount suspends both recoveries, so a disabled body stays disabled while
    // it lasts.
    if (!body->frameStats.empty() && fCaptureAmount >= 0.0f) {
        const cssFrameDynamicStats& f = body->frameStats[0];
        fCaptureAmount = std::min(fCaptureAmount + f.fAntiCaptureRate, 100.0f);
        if (bIsDisabled) {
            fDisabledAmount += f.fAntiDisableRate;
            // Disabling starts the amount at 0, so with a rate of 0.5 the body comes back after
            // 200 updates.
            if (fDisabledAmount >= 100.0f) {
                bSetBodyDisabled(body, false, true);
                // Guards a badly damaged body from being marked disableable straight after
                // recovery; with more than a tenth of its hull left, the test at the end of this
                // same call sets the flag again.
                bIsDisableable = 0;
            } else {
                // Repeated on every update, so protected missions queued after the disabling are
                // held as well.
                vHoldProtectedMissions(body, true);
            }
        }
    }
    // The limit is strict: 101 of 1000 hull points set the flag, 100 or fewer leave it as it was.
    const float max = body->fMaxHull();
    // A frame without a maximum hull has no ratio.
    if (max > 0.0f && body->fHull() / max > 0.1f) bIsDisableable = 1;
}

// Advances construction by one step and settles the bill at the end. A finished body, or one
// without a unit type, returns at once.
void cssBodyComputer::vUpdateUpgrade(cssBodyTransform* body) {
    if (fUpgradeProgress >= 1.0f || !body->pUnitType) return;
    const int owner = body->iOwner;
    ComputerServices& services = Players_Computers();
    if (services.iVictoryState(owner) != 0) return;
    if (g_ComputerTuning.bFadeHalt && services.bIsFadeActive()) return;
    const float time = body->pUnitType->fTime;
    // A type without a build time is built in one step.
    const float d = (time > 0.0f ? g_ComputerTuning.fTickLength / time : 1.0f) * g_ComputerTuning.fBuildSpeedFactor;
    // Each step books a matching share of the cost. With a tick length of 0.05, a build time of 10
    // and a speed factor of 1, d is 0.005, so a cost of 400 books 2 a step over 200 steps.
    const float cost = body->pUnitType->fCost;
    PlayerResources& resources = Players_Resources();
    // A free build advances without looking at the unit class or the owner's resources, and books
    // no cost.
    if (g_ComputerTuning.bOverrideRes) {
        fUpgradeProgress += d;
    } else {
        if (body->iGetUnitClass() == SHIP_CAPITAL) return;
        // Too few resources only delay the step: progress and the booked cost stay, and the next
        // update tries again.
        if (resources.fAvailableResources(owner) < d * cost) return;
        // Only a running tally; the owner's resources are not touched until completion, when the
        // whole cost is taken at once.
        fUpgradeCostSpent += d * cost;
        fUpgradeProgress += d;
        // An asteroid base finishing its upgrade: a new mine from an
        // asteroid in state 3, else an upgraded base.
        if (fUpgradeProgress >= 1.0f && body->iTransformType == TRANSFORMTYPE_ASTEROID)
            Players_Events().vPostEvent(body->iGetAsteroidState() == 3 ? EVENT_NEW_MINE : EVENT_BASE_UPGRADED, owner, body);
    }
    // Rounding can bring the tally to the cost just before progress reaches 1: at a cost of 400, a
    // tally of 399.95 is within 0.1 and completes the upgrade. A zero cost is excluded, since its
    // empty tally would match on the first step.
    const bool paid = cost != 0.0f && std::fabs(fUpgradeCostSpent - cost) <= 0.1f;
    if (fUpgradeProgress < 1.0f && !paid) return;
    fUpgradeCostSpent = 0.0f;
    fUpgradeProgress = 1.0f;
    // A free build pays nothing at completion either, and resources never
    // fall below zero (only a step's share was checked while building).
    if (!g_ComputerTuning.bOverrideRes)
        resources.vSetResources(owner, std::max(0.0f, resources.fResources(owner) - cost));
    // iSUdiff reaches the owner's dead units only on completion, and not at all when bInstantSu is
    // set.
    if (!g_ComputerTuning.bInstantSu) services.vSetDeadUnits(owner, services.iGetDeadUnits(owner) + iSUdiff);
}

// Acts only on a body still under construction; a finished one is left standing.
void cssBodyComputer::vDestroyBody(cssBodyTransform* body) {
    if (fUpgradeProgress >= 1.0f) return;
    fUpgradeCostSpent = 0.0f;
    // A mine or base whose construction stops falls back a level first.
    if (auto* rock = body->iTransformType == TRANSFORMTYPE_ASTEROID ? dynamic_cast<cssAsteroid*>(body) : nullptr)
        rock->vBreakUp(0);
    // An unowned body has no player list to leave, so it is destroyed directly.
    if (body->iOwner < 0)
        body->bDestroy(false);
    else
        Players_Units().vRemoveBody(body->iOwner, body, 0);
}

// --- Auras ------------------------------------------------------------------------------------

void cssBodyComputer::vApplyEngineBonus(cssBodyTransform* body) {
    // First half of the aura pass: takes the last pass's increases back. A bonus other than zero
    // marks a limit that was raised, and it returns to the engine's base value, for example from
    // 120 to 100 after a bonus of 0.2.
    cssBodyEngine* engine = body->pEngine.get();
    if (engine && engine->pEngineDynStats) {
        const cssEngineDynamicStats& e = *engine->pEngineDynStats;
        const float m = body->fMass;
        if (afAuraBonus[BONUS_MAX_SPEED] != 0.0f) body->fSpeedValue = e.fSpeed;
        if (afAuraBonus[BONUS_MAX_THRUST] != 0.0f) body->fThrustValue = e.fThrust;
        if (m != 0.0f) {
            if (afAuraBonus[BONUS_MAX_ROT_SPEED] != 0.0f) body->fRotSpeedValue = e.fRotSpeed * kDegToRad / m;
            if (afAuraBonus[BONUS_MAX_ROT_THRUST] != 0.0f) body->fRotThrustValue = e.fRotThrust * kDegToRad / m;
        }
    }
    // Must follow the tests above, which read the old bonuses to know what to reset. Bodies
    // without an engine are cleared too.
    std::fill(std::begin(afAuraBonus), std::end(afAuraBonus), 0.0f);
}

void cssBodyComputer::vTakeAuraBonus(const float v[kAuraCount], cssBodyTransform* R, const cssBodyTransform* S) {
    if (R->iGetUnitClass() != S->iGetUnitClass()) return;
    const bool sameTeam = R->iTeamId == S->iTeamId;
    auto take = [&](int k) {
        if (((sameTeam && v[k] > 0.0f) || (!sameTeam && v[k] < 0.0f)) && std::fabs(afAuraBonus[k]) < std::fabs(v[k]))
            afAuraBonus[k] = v[k];
    };
    for (int k = 0; k <= 10; ++k) take(k);
    for (int k = 15; k <= 17; ++k) take(k);
    cssBodyEngine* engine = R->pEngine.get();
    if (!engine || !engine->pEngineDynStats) return;
    const cssEngineDynamicStats& e = *engine->pEngineDynStats;
    // The engine bonuses are taken only past the check above, so a body without engine statistics
    // keeps them at zero.
    for (int k = 11; k <= 14; ++k) take(k);
    const float m = R->fMass;
    // The limits grow on every call: once per source in range.
    if (const float a = afAuraBonus[BONUS_MAX_SPEED]; a != 0.0f) R->fSpeedValue += a * e.fSpeed;
    // With a base thrust of 50, a first source of 0.2 lifts the limit to 60. A second source of
    // 0.1 leaves the bonus at 0.2, but its call adds another 10, making 70.
    if (const float a = afAuraBonus[BONUS_MAX_THRUST]; a != 0.0f) R->fThrustValue += a * e.fThrust;
    if (m != 0.0f) {
        if (const float a = afAuraBonus[BONUS_MAX_ROT_SPEED]; a != 0.0f)
            R->fRotSpeedValue += a * e.fRotSpeed * kDegToRad / m;
        if (const float a = afAuraBonus[BONUS_MAX_ROT_THRUST]; a != 0.0f)
            R->fRotThrustValue += a * e.fRotThrust * kDegToRad / m;
    }
}

void cssBodyComputer::vRunAuraPass(const std::vector<cssBodyTransform*>& all,
                                   const std::vector<std::vector<cssBodyTransform*>>& playerBodies) {
    // This loop has to finish before any aura is handed out: resetting a body later would wipe out
    // what an earlier source had given it.
    for (cssBodyTransform* b : all)
        if (b->pComputer) b->pComputer->vApplyEngineBonus(b);
    ComputerServices& services = Players_Computers();
    float aura[kAuraCount];
    for (const auto& bodies : playerBodies) {
        for (cssBodyTransform* r : bodies) {
            if (!r->pComputer || r->bDestroyed || !services.bGetAuraValues(r, aura)) continue;
            // A source is its own teammate and of its own class, so it takes the positive part of
            // its aura itself, with or without neighbours.
            r->pComputer->vTakeAuraBonus(aura, r, r);
            const float range = services.fFirstSensorRange(r);
            for (stcProximity* p = r->pGetProximities(); p; p = p->pNext) {
                auto* q = dynamic_cast<cssBodyTransform*>(p->prOther);
                // Squares are compared to save a root. A neighbour exactly at the range is
                // outside, and one missing from the proximity list gets nothing, however large the
                // sensor range.
                if (!q || q->bDestroyed || !q->pComputer || p->fDist2 >= range * range) continue;
                if (q->iTransformType != TRANSFORMTYPE_SHIP && q->iTransformType != TRANSFORMTYPE_SATELLITE) continue;
                q->pComputer->vTakeAuraBonus(aura, q, r);
            }
        }
    }
}

// Answers from the proximity list alone, so a body not listed there is not found. Gives null when
// nothing qualifies.
cssBodyTransform* cssBodyComputer::pGetNearestEnemy(cssBodyTransform* body, float range) {
    cssBodyTransform* best = nullptr;
    float bestDist = 0.0f;
    for (stcProximity* p = body->pGetProximities(); p; p = p->pNext) {
        auto* q = dynamic_cast<cssBodyTransform*>(p->prOther);
        // Here a body exactly at the range still counts, unlike in the aura pass.
        if (!q || q->bDestroyed || p->fDist2 > range * range) continue;
        const int k = q->iTransformType;
        // The kinds are compared as a span of numbers, so the order of the TRANSFORMTYPE_ values
        // matters. An asteroid counts only when it belongs to a team.
        const bool kind = (k >= TRANSFORMTYPE_SPACEPORT && k <= TRANSFORMTYPE_MISSILE) ||
                          (k == TRANSFORMTYPE_ASTEROID && q->iTeamId >= 0);
        if (!kind || q->iTeamId == body->iTeamId) continue;
        // The comparison is strict, so of two enemies at the same distance the earlier in the list
        // is kept.
        if (!best || p->fDist2 < bestDist) {
            best = q;
            bestDist = p->fDist2;
        }
    }
    return best;
}

// --- Weapons -------------------------------------------------------------------------------------

bool cssBodyComputer::bSetMountTarget(cssBodyTransform* body, int i, cssBodyTransform* target) {
    // False means the mount cannot be used: no live body, no such mount, or no statistics for it.
    // True does not promise that an order was given.
    const cssBodyWeapon* w = body ? body->pWeapon.get() : nullptr;
    if (!body || body->bDestroyed || !w || w->ppMounts.empty() || i < 0 || i >= w->iMountCount) return false;
    if (!w->pGetStats(i) || !w->pGetWeaponMount(i)) return false;
    // The turret body of the mount: the body on the mount's part. A mount on
    // the hull has none; the attack command fires it itself.
    cssTurretLevel* M = w->pGetMountBody(i);
    if (!M) return true;
    cssCommand* head = M->pGetCurrentCommand();
    const bool attacking = head && head->iType == COMMAND_WEAPONATTACK;
    if (target && !target->bDestroyed) {
        // Three cases: an idle turret gets a new attack mission, one attacking something else is
        // re-pointed, and one already on this target is left alone, so calling again does not
        // restart its attack.
        if (!attacking) {
            M->prGiveMission(MISSION_WEAPONATTACK, target, target, body, 1, 1);
        } else if (head->prGetTarget() != target) {
            // Re-points the running weapon attack (target, the weapon-carrying
            // body as the move object, the turret body).
            head->vSetTarget(target, 0.0f, 0.0f, 0.0f, body, 0.0f, 0.0f, 0.0f, 0, M);
        }
        return true;
    }
    // Without a live target the turret is reset only if it is still attacking, or is neither ready
    // nor aimed at its carrier; a resting one gets no further missions.
    if (attacking || (!w->bIsMountReady(i) && !w->bIsMountAimedAt(i, body)))
        M->prGiveMission(MISSION_WEAPONRESET, nullptr, body, nullptr, 1, 1);
    return true;
}

bool cssBodyComputer::bSetAllMountTargets(cssBodyTransform* body, cssBodyTransform* target) {
    const cssBodyWeapon* w = body ? body->pWeapon.get() : nullptr;
    if (!w || w->iMountCount == 0) return true;
    bool all = true;
    // The call stands before "&& all" on purpose: the other way round, the first failing mount
    // would keep the later ones from getting their target.
    for (int i = 0; i < w->iMountCount; ++i) all = bSetMountTarget(body, i, target) && all;
    return all;
}

void cssBodyComputer::vFireAtContact(cssBodyTransform* body, cssBodyTransform* target) {
    if (!body || !target || target->iTransformType < 1) return;
    const stcContact* contact = nullptr;
    // The target has to be in the body's contact list; a target merely nearby is not fired at.
    for (const stcContact* c = body->pContacts; c && !contact; c = c->pNext)
        if (c->prOther == target) contact = c;
    if (!contact) return;
    if (target->iTransformType >= 3) {
        const cssBodyComputer* tc = target->pComputer.get();
        if (!tc) return;
        // Holds fire on a disabled target that this owner has marked for capture. The owner is
        // checked first because it indexes the table, so an unowned body does not hold back.
        if (tc->bIsDisabled && body->iOwner >= 0 && body->iOwner < 8 && tc->abBeCaptured[body->iOwner]) return;
    }
    cssBodyWeapon* w = body->pWeapon.get();
    if (!w) return;
    const float d = detm::sqrtf(contact->fDist2);
    // Every kind whose band holds the distance fires, in this order, not just the first. Both ends
    // count: at 300, a band of 100 to 300 fires and one of 301 to 600 does not.
    for (int kind : {0, 2, 3, 1, 7, 8, 9, 6}) {
        float lo = 0.0f, hi = 0.0f;
        if (w->bGetRangeBand(kind, &lo, &hi) && lo <= d && d <= hi) w->iFireAll(body, target, kind);
    }
}

// --- Disabling ----------------------------------------------------------------------------------

bool bSetBodyDisabled(cssBodyTransform* body, bool disable, bool check) {
    // Asking for the state the body already has succeeds without repeating any effect. False means
    // there is no computer, or that the boarding check refused.
    cssBodyComputer* c = body->pComputer.get();
    if (!c) return false;
    if (disable) {
        if (c->bIsDisabled) return true;
        if (check) {
            // Only a body a commando can board (a parking place held for
            // boarding) may be disabled; large carriers and cruisers always.
            const int type = body->iGetUnitType();
            const bool large = type == BATTLE_CRUISER || type == BATTLE_CRUISER2 || type == LIGHT_CARRIER ||
                               type == LIGHT_CARRIER2;
            if (!large && !bHasBoardingSlot(body)) return false;
        }
        vHoldProtectedMissions(body, true);
        c->bIsDisabled = 1;
        // Starts the count that vUpdate raises to 100 before it enables the body again.
        c->fDisabledAmount = 0.0f;
        body->bSetPowerLevel(body, -0.05f, 1);
        body->prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
        if (auto* b = dynamic_cast<cssBody*>(body); b && b->pDoor) {
            // The bodies held in the interiors are lost with the carrier.
            for (cssBody* q : b->pDoor->ParkedBodies(512)) q->bDestroy(false);
        }
        Players_Computers().vShowDisabledEffect(body, true);
        Players_Events().vPostEvent(EVENT_POWERED_DOWN, body->iOwner, body);
        Players_Events().vPostEvent(EVENT_DISABLED, body->iOwner, body);
        return true;
    }
    // The check argument plays no part in enabling.
    if (!c->bIsDisabled) return true;
    // Releases all protected missions in the queue, including those vUpdate held after the
    // disabling.
    vHoldProtectedMissions(body, false);
    c->fDisabledAmount = 100.0f;
    c->bIsDisabled = 0;
    // The same amount as in the disabling branch with the sign turned, so the two must be changed
    // together.
    body->bSetPowerLevel(body, 0.05f, 1);
    Players_Computers().vShowDisabledEffect(body, false);
    return true;
}
