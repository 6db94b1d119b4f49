#include "game/bodies/towingformation.h"

#include <algorithm>

#include "game/bodies/aireactions.h"
#include "game/bodies/bodyhash.h"
#include "game/bodies/computer.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/tables/records.h"
#include "platform/math/detm.h"

namespace {

// The profiler's section of the tow AI ("Tow Formation").
constexpr int kTowProfileSection = 69;
// The spacing of a tow's members.
constexpr float kTowRadiusFactor = 0.65f;
// The limits a tug leaves the tow when it pulls enough: acceleration
// shares, speed shares.
constexpr float kTowAccelShare = 0.65f;
constexpr float kTowSpeedShare = 0.9f;
// The weight a tow without members pulls (nothing moves it).
constexpr float kEmptyTowWeight = 1000000.0f;
// A tug counts as close while within so many times the two radii.
constexpr float kTugCloseFactor = 10.0f;
// Each axis of a platform's new place lies this far from the tow at most
// (before the tow's own radius is added).
constexpr float kPlatformPlaceRange = 20000.0f;

bool bTowLiving(const cssBodyTransform* b) { return b && !b->bDestroyed; }

bool bIsPlatformType(int type) { return type >= GUN_PLATFORM && type <= MISSILE_PLATFORM; }


float fTowDistance(const D3DVECTOR& a, const D3DVECTOR& b) { return detm::sqrtf(SquareMagnitude(a - b)); }

// The head order and its first command of a mission (null when none).
cssCommand* pTowHeadCommand(const cssMission* m, const cssOrder** order) {
    const cssOrder* o = m && m->orders.size() > 0 ? m->orders.ptr(0) : nullptr;
    if (order) *order = o;
    return o ? o->prGetCommand(0) : nullptr;
}

}  // namespace

cssTowingFormation::cssTowingFormation(int owner, const D3DVECTOR& position, const D3DVECTOR& facing, int snapped)
    : cssFormation(owner, FORMATION_TOWING_LINE, position, facing, std::vector<cssUnitType*>{}, TRANSFORMTYPE_SHIP,
                   snapped) {
    iFormationUsage = kTowingFormationUsage;
    bIsSpacePortTow = 0;
    vUpdateSpeeds();
}

cssTowingFormation::cssTowingFormation(int owner) : cssFormation(owner) { iFormationUsage = kTowingFormationUsage; }

cssTowingFormation::~cssTowingFormation() = default;

bool cssTowingFormation::bAddMember(cssBodyTransform* body, int index) {
    if (!cssFormation::bAddMember(body, index)) return false;
    if (pGetTowed() == body) vColocateMember(body, 1);
    vUpdateSpeeds();
    return true;
}

float cssTowingFormation::fGetPull() const {
    float pull = 0.0f;
    for (int i = 1; i < iMemberCount(); ++i) {
        const cssBodyTransform* tug = members[static_cast<size_t>(i)];
        const cssWeaponStats* tractor = tug && tug->pUnitType ? tug->pUnitType->pTractor : nullptr;
        if (tractor) pull += tractor->fTowMass;
    }
    return pull;
}

float cssTowingFormation::fGetTowedWeight() const {
    const cssBodyTransform* towed = pGetTowed();
    return towed ? towed->fGetUnitWeight() : kEmptyTowWeight;
}

void cssTowingFormation::vUpdateSpeeds() {
    float ta = 1000.0f, ts = 10000.0f, ra = 1000.0f, rs = 10000.0f;
    for (int i = 1; i < iMemberCount(); ++i) {
        cssBodyTransform* tug = members[static_cast<size_t>(i)];
        if (!tug) continue;
        ta = std::min(ta, tug->fTranslationAccelMax);
        ts = std::min(ts, tug->fTranslationSpeedMax);
        ra = std::min(ra, tug->fRotationAccelMax);
        rs = std::min(rs, tug->fRotationSpeedMax);
        tug->fTrnInc = fTrnInc;
        tug->fRotInc = fRotInc;
        tug->fScaInc = fScaInc;
    }
    const float pull = fGetPull();
    const float weight = members.empty() ? kEmptyTowWeight : fGetTowedWeight();
    // Nothing to pull with (no tugs), or too heavy to pull: the tow stands.
    if (weight > pull || pull <= 0.0f || weight <= 0.0f) {
        fTranslationAccelMax = fTranslationSpeedMax = fRotationAccelMax = fRotationSpeedMax = 0.0f;
        return;
    }
    const float t = std::min(pull / weight / 10.0f, 1.0f);
    fTranslationAccelMax = t * ta * kTowAccelShare;
    fTranslationSpeedMax = t * ts * kTowSpeedShare;
    fRotationAccelMax = t * ra * kTowAccelShare;
    fRotationSpeedMax = t * rs * kTowSpeedShare;
}

void cssTowingFormation::vSetFormationById(int, int mode) {
    fRadiusFactor = kTowRadiusFactor;
    cssFormation::vSetFormationById(FORMATION_TOWING_LINE, mode);
}

void cssTowingFormation::vUpdateAI() {
    if (bDestroyed || !pComputer || pComputer->bHasDoctrine(this, DOCTRINE_NONE)) return;
    const ProfileSectionScope section(kTowProfileSection);
    if (!bIsFree(this)) return;
    const stcAIOrder* order = pComputer->pAIOrder.get();
    if (order && order->iAction == kTowAIActionTowed && iJoiningCount == 0 && !prFindMission(MISSION_RETIRE)) {
        // Going home is this tick's mission: a destination given after it
        // would replace it at once.
        prGiveMission(MISSION_RETIRE);
        return;
    }
    cssBodyTransform* towed = pGetTowed();
    if (!bTowLiving(towed)) return;
    for (int i = 1; i < iMemberCount(); ++i) {
        const cssBodyTransform* tug = members[static_cast<size_t>(i)];
        if (!tug) continue;
        const float close = kTugCloseFactor * (tug->fRadiusMax + towed->fRadiusMax);
        if (fTowDistance(tug->TranslationVector, towed->TranslationVector) > close) return;
    }
    const int type = towed->iGetUnitType();
    if (type == CONTAINER) {
        if (cssBodyTransform* rock = Players_Searches().prFindNearestAsteroid(this))
            prGiveMission(MISSION_BUILD, rock, rock);
        return;
    }
    if (!bIsPlatformType(type)) return;
    D3DVECTOR offset = rGetRandomD3DVECTOR<D3DVECTOR>(-kPlatformPlaceRange, kPlatformPlaceRange, __FILE__, __LINE__);
    for (int axis = 0; axis < 3; ++axis) offset[axis] += offset[axis] < 0.0f ? -fRadiusMax : fRadiusMax;
    D3DVECTOR at = TranslationVector + offset;
    AIServices().bClampToWorldBounds(at);
    if (cssNavPoint* point = NavPoint_pCreate(iOwner, at)) prGiveMission(MISSION_TOWREACHNAVPOINT, point, point);
}

bool cssTowingFormation::bUpdateFormation() {
    cssBodyTransform* towed = pGetTowed();
    if (!towed || !bIsPlatformType(towed->iGetUnitType())) return cssFormation::bUpdateFormation();
    if (!bUpdSystems()) return false;
    // A platform that carries its glass node is let go: every member leaves
    // (a mission given that way takes it out of the tow at once).
    const auto* ship = dynamic_cast<const cssShip*>(towed);
    if (ship && ship->pGlassNode) {
        while (cssBodyTransform* head = pGetMember(0)) {
            const int before = iMemberCount();
            head->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
            // A member the mission did not take out is taken out here, so
            // that the walk always ends.
            if (iMemberCount() == before && !bRemoveMember(head) && pGetMember(0) == head) break;
        }
    }
    return true;
}

void cssTowingFormation::vUpd(float dt) {
    cssFormation::vUpd(dt);
    if (bDestroyed || !bIsSpacePortTow) return;
    const cssMission* head = pGetMission(0);
    const bool waiting =
        head && (head->iType == MISSION_FREE || (head->iType == MISSION_DEFEND && iMissionCount() == 1));
    if (bDeliverAtPoint()) return;
    bDeliverIntoParking(waiting, dt);
}

bool cssTowingFormation::bDeliverAtPoint() {
    const cssMission* head = pGetMission(0);
    if (!head || head->iType != MISSION_REACH) return false;
    const cssOrder* order = nullptr;
    cssCommand* reach = pTowHeadCommand(head, &order);
    if (!order || order->iType != ORDER_REACH || !reach || reach->iType != COMMAND_REACH) return false;
    cssWorldTransform* targetTransform = nullptr;
    D3DVECTOR offset(0.0f, 0.0f, 0.0f);
    if (!Formation_CommandView().bMoveTargetOffset(*reach, &targetTransform, &offset)) return false;
    auto* target = dynamic_cast<cssBodyTransform*>(targetTransform);
    if (!target || target->bDestroyed) return false;
    const D3DVECTOR goal = target->TranslationVector + rTurned(offset, target->RotationMatrix);
    if (fTowDistance(TranslationVector, goal) > fRadiusMax) return false;

    cssBodyTransform* towed = pGetTowed();
    if (towed) {
        vPutDown(towed);
        // The towed body keeps the goal on its own: a reach of its own at
        // the same offset, behind whatever it has queued.
        auto* mission = new cssMission(MISSION_REACH, target, target, {}, towed);
        if (cssCommand* command = pTowHeadCommand(mission, nullptr))
            Formation_CommandView().vHoldAtOffset(*command, offset);
        towed->vInsertMission(mission, towed->iGetLastPriority());
    }
    vSendTugsAway();
    return true;
}

bool cssTowingFormation::bDeliverIntoParking(bool waiting, float dt) {
    const cssMission* head = pGetMission(0);
    if (!head || head->iType != MISSION_BELONG) return false;
    const cssCommand* orbit = pTowHeadCommand(head, nullptr);
    if (!orbit || orbit->iType != COMMAND_ORBIT) return false;
    auto* parking = dynamic_cast<cssFormation*>(orbit->prGetTarget());
    if (!parking || parking->bDestroyed || !parking->bIsKind(1, 1)) return false;
    // The tow's present slot in the parking: where its orbit puts it after
    // the coming step, the orbit itself left as it is.
    const auto* keeper = dynamic_cast<const cssSlotKeeper*>(orbit);
    const D3DVECTOR slot = keeper ? keeper->rSlotPointAfterStep(dt) : parking->TranslationVector;
    if (!waiting && fTowDistance(TranslationVector, slot) > fRadiusMax) return false;

    parking->bRemoveMember(this);
    if (cssBodyTransform* towed = pGetTowed()) {
        vPutDown(towed);
        parking->bAddMemberWithPriority(towed, -1, -1);
    }
    vSendTugsAway();
    return true;
}

void cssTowingFormation::vPutDown(cssBodyTransform* towed) {
    bRemoveMember(towed);
    // Carried until now, it stops where it is put: a body without a drive
    // of its own would otherwise drift on at the tow's speed for good.
    towed->rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
    towed->rTranslationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    towed->rPositionOld = towed->TranslationVector;
}

void cssTowingFormation::vSendTugsAway() {
    // The tugs leave one by one from the head of the list; a tug its own
    // tow command lets go of ends the tow early, so the list is taken first.
    std::vector<BodyRef<cssBodyTransform>> tugs;
    for (cssBodyTransform* m : members)
        if (m) tugs.emplace_back(m);
    for (const BodyRef<cssBodyTransform>& ref : tugs) {
        cssBodyTransform* tug = ref.pLive();
        if (!tug) continue;
        if (iGetMemberIndex(tug) >= 0) bRemoveMember(tug);
        tug->prGiveMission(MISSION_RETIRE);
    }
    vRemoveAllMembers();
    if (!bDestroyed) Players_Units().vRemoveBody(iOwner, this, 1);
}

void cssTowingFormation::vSetFormation(const std::vector<D3DVECTOR>& slots, int slotCount, int specials, int mode) {
    if (slotCount <= 0 || slotCount < specials || static_cast<int>(slots.size()) < slotCount) {
        FatalError("game/bodies", __LINE__, ERR_MESSAGE, 0, "cssFormation::vSetFormation: Formation definition %d erroneous",
                   iFormation);
        return;
    }
    if (members.empty() || bDestroyed) return;
    // The spacing comes from the tugs on the first ring only.
    float largest = 0.0f;
    for (int i = 1; i < slotCount && i < iMemberCount(); ++i) {
        const cssBodyTransform* m = members[static_cast<size_t>(i)];
        if (!bTowLiving(m)) break;
        largest = std::max(largest, m->fRadiusMax);
    }
    std::vector<stcSlotTemplate> layout;
    for (int i = 0; i < iMemberCount(); ++i) {
        cssBodyTransform* m = members[static_cast<size_t>(i)];
        if (!m) break;
        stcSlotTemplate slot;
        slot.bRotating = mode;
        const D3DVECTOR& v = slots[static_cast<size_t>(iFormationSlotOf(i, slotCount, specials))];
        const bool zero = v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
        if (!zero) rGetAnglesToVector(slot.rAngles, v);
        if (i < slotCount) {
            slot.fDistance = zero ? 0.0f : (largest + m->fRadiusMax) * fRadiusFactor;
        } else {
            const int ring = slotCount - specials > 0 ? slotCount - specials : slotCount;
            const stcSlotTemplate& innerSlot = layout[static_cast<size_t>(i - ring)];
            const cssBodyTransform* inner = members[static_cast<size_t>(i - ring)];
            slot.fDistance = innerSlot.fDistance + fRadiusFactor * (m->fRadiusMax + inner->fRadiusMax);
        }
        // Only the free mission goes, not the queue behind it.
        if (cssMission* first = m->iMissionCount() > 0 ? m->pGetMission(0) : nullptr; first && first->iType == MISSION_FREE)
            m->vRemoveMission(first, true);
        layout.push_back(slot);
    }
    for (size_t i = 0; i < layout.size(); ++i) {
        cssBodyTransform* m = members[i];
        if (bTowLiving(m)) vPlaceMember(m, layout[i], false);
    }
    vUpdateSize();
}

// --- Records --------------------------------------------------------------------------------------

namespace {
constexpr int kTowingFormationVersion = 1;
constexpr int kTowingFormationReferencesVersion = 1;
}  // namespace

const qel::RecordDescription<cssTowingFormation>& cssTowingFormation::Record() {
    static const qel::RecordDescription<cssTowingFormation> record(
        kTowingFormationVersion, heldBaseRecord<cssTowingFormation, cssFormation>(false),
        {qel::field<&cssTowingFormation::bIsSpacePortTow>(" bIsSpacePortTow: ", qel::kRecordEndsLine)});
    return record;
}

void cssTowingFormation::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssTowingFormation::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

void cssTowingFormation::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kTowingFormationReferencesVersion) << "\n";
    cssFormation::vSaveReferences(s);
}

void cssTowingFormation::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, kTowingFormationReferencesVersion)) return;
    cssFormation::vLoadReferences(s);
}

void cssTowingFormation::vHashState(BodyHash& h) const {
    cssFormation::vHashState(h);
    h.vInt(bIsSpacePortTow);
}
