/*
 * Runs portals as linked pairs: a body that comes close enough to one is set down at the other.
 * pOpenPortal makes both ends, and from then on vUpd drives each end by itself: it checks the
 * links, grows the gate, pushes neighbours apart, then either passes bodies or shrinks until the
 * portal destroys itself. The two ends share state directly, as a passage writes into the
 * partner's ring, no-teleport list, timer and parent. Saving takes two records, one for the
 * portal's own values and one for its references to other bodies, which can be resolved only once
 * those bodies exist.
 */
#include "game/bodies/portal.h"

#include <algorithm>
#include <cmath>

#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/doors.h"
#include "game/bodies/playerevents.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/satellite.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/ticks.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/movejournal.h"
#include "game/scene/motion/transformai_names.h"
#include "game/tables/tables.h"
#include "platform/math/detm.h"

namespace {
constexpr int kPortalVersion = 3;
constexpr int kPortalReferencesVersion = 1;
// Game events: a portal opened; a body passed through one.
constexpr int kEventPortalOpened = 5;
constexpr int kEventBodyJumped = 12;
// The parking formation in front of an open portal: a centred line.
constexpr int kParkingShape = 10;
// The satellites of this model kind, and the asteroids above this class
// (mining facilities and bases), push portals aside.
constexpr int kPushingSatelliteKind = 32;
constexpr int32_t kPushingAsteroidClass = 2;
// A saved ring holds at most this many beams to read (more is a damaged record).
constexpr int32_t kMostSavedBeams = 4096;
// A saved no-teleport list holds at most this many bodies.
constexpr int32_t kMostNoTeleport = 65536;

bool bTiny(float v) { return v > -1e-8f && v < 1e-8f; }

// The step is proportional to the present radius, so growth speeds up and shrinking slows down:
// radius 200 at rate 0.5 gives 10. The floor kLeastStep keeps a small gate from creeping.
float fGrowthStep(float radius, float rate) { return std::max(radius * rate / 10.0f, cssPortal::kLeastStep); }

// The loader's parking formation, and the one an opening portal makes: kind
// 1 (docking, parking or portal group), not collidable.
cssFormation* pNewParking(int owner, int shape, const D3DVECTOR& position, const D3DVECTOR& facing) {
    // The formation starts without members. The callers put the returned pointer into a BodyRef at
    // once, and whoever holds it must destroy the formation when it is dropped.
    auto* f = new cssFormation(owner, shape, position, facing, std::vector<cssBodyTransform*>{}, 0);
    f->iFormationUsage = 1;
    f->IsCollidable = 0;
    return f;
}

}  // namespace

// --- The ring record -------------------------------------------------------------------------------

void CUIHighlightRing::vReset() {
    for (Beam& b : beams) b = Beam{};
    state = kClosed;
    timer = 0;
    matrix = D3DMatrixIdentity();
}

// Lays the beams out evenly on a circle around position, in the plane facing towards. Anything
// left from an earlier ring is reset first, so calling it again while the ring is open starts it
// over.
void CUIHighlightRing::vCreate(float radius, const D3DVECTOR& position, const D3DVECTOR& towards) {
    vReset();
    D3DVECTOR forward = towards - position;
    // With both points in the same place there is no direction to normalize, so the ring faces
    // along +z.
    if (bTiny(forward.x) && bTiny(forward.y) && bTiny(forward.z)) forward = D3DVECTOR(0.0f, 0.0f, 1.0f);
    fNormalize(forward);
    vSetLookDirection(matrix, forward, D3DVECTOR(0.0f, 1.0f, 0.0f), true);
    const D3DVECTOR side(matrix._11, matrix._12, matrix._13);
    const D3DVECTOR up(matrix._21, matrix._22, matrix._23);
    matrix._41 = position.x;
    matrix._42 = position.y;
    matrix._43 = position.z;
    constexpr float kTurn = 6.2831853f / kMaxBeams;
    for (int i = 0; i < kMaxBeams; ++i) {
        // The angle runs from the side axis towards the up axis: beam 0 lies on side, and a beam a
        // quarter of the way round lies on up. The deterministic sine and cosine keep the result
        // the same on different machines.
        const float c = detm::cosf(kTurn * static_cast<float>(i)), s = detm::sinf(kTurn * static_cast<float>(i));
        Beam& b = beams[i];
        b.hor = side * c + up * s;
        b.pos = position + b.hor * radius;
        b.dir = forward;
        b.max_length = radius;
        b.speed = radius / 10.0f;
    }
    state = kOpen;
}

// --- Portal ------------------------------------------------------------------------------------------

int32_t cssPortal::iPortalCounter = 0;

// A function-local static is built at the first call, so the list exists whenever the first portal
// enters itself. The pointers do not own the portals; the constructor adds them and the destructor
// takes them out.
std::vector<cssPortal*>& cssPortal::AllPortals() {
    static std::vector<cssPortal*> list;
    return list;
}

// The portal starts almost shut and without a partner. The caller must link a partner with
// vSetOther before the first vUpd, because bCheckLinks destroys a portal that has none.
cssPortal::cssPortal(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
                     const D3DVECTOR& facing, float growRate, float radiusMax, float lifetime,
                     cssBodyTransform* parent)
    : cssBody(model, unitType, owner, 1, position, facing) {
    iTransformType = TRANSFORMTYPE_PORTAL;
    iPortalId = iPortalCounter++;
    // Nothing collides with a portal; it only learns who is near.
    bIsClickable = 1;
    IsCollidable = 1;
    bIsInvincible = 1;
    vAppendNameNumber(iPortalId);
    fGateRadius = radiusMax;
    fGrowRate = growRate;
    // A negative lifetime ties the portal to its parent instead of a clock: the link is kept and
    // the timer is 0, which means no time limit. With a lifetime of 0 or more, the parent gives
    // its race and is not kept.
    if (lifetime < 0.0f) {
        prParent.vSet(parent);
        lifetime = 0.0f;
    }
    // Until the gate is fully open this is a duration; vOpen then turns it into the update number
    // at which the portal closes.
    lTimer = static_cast<int32_t>(lifetime);
    if (parent) iRaceId = parent->iRaceId;
    // The gate starts at a hundredth of its full radius but at least at 1: a gate of 500 starts at
    // 5, one of 50 at 1. bClose shrinks back to the same size.
    fRealRadius = std::max(fGateRadius / 100.0f, 1.0f);
    vSetScaleXYZ(fRealRadius, fRealRadius, fRealRadius);
    ring.vReset();
    // A door component of its own when its model made none.
    if (!pDoor) {
        doorComponent = std::make_unique<cssBodyDoor>(&this->model, iGetUnitType(), acName);
        pDoor = doorComponent.get();
    }
    vUpdWorldMatrix();
    vSetDisplayed(1);
    // The gate shows green.
    vSetTranslucentColour(D3DVECTOR(0.0f, 1.0f, 0.0f));
    AllPortals().insert(AllPortals().begin(), this);
    Players_Events().vPostEvent(kEventPortalOpened, owner, this);
}

// The player's lists are told with destroy 0, since the body is already going. The portal must
// also leave AllPortals here, or vMakeRoom of another portal would follow a dangling pointer.
cssPortal::~cssPortal() {
    Players_Units().vRemoveBody(iOwner, this, 0);
    prOther.vSet(nullptr);
    auto& list = AllPortals();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Portal removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    noTeleport.clear();
    vDropParking();
    prParent.vSet(nullptr);
    StuffOut("Portal destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

// The links to partner and parent are given up as soon as the portal is destroyed, without waiting
// for its deletion.
void cssPortal::vOnDestroy() {
    cssBody::vOnDestroy();
    prOther.vSet(nullptr);
    prParent.vSet(nullptr);
}

D3DVECTOR cssPortal::rForward() const { return D3DVECTOR(RotationMatrix._31, RotationMatrix._32, RotationMatrix._33); }
D3DVECTOR cssPortal::rSide() const { return D3DVECTOR(RotationMatrix._11, RotationMatrix._12, RotationMatrix._13); }

// A portal that is still opening is not closing, whatever its timer says, because lTimer is only a
// duration until then. After that it closes when its deadline is reached, when iParentJumped is
// set, or when it has a parent and iParRef is 0.
bool cssPortal::bIsClosing() const {
    if (!bDone) return false;
    if (lTimer != 0 && UpdateCounter >= lTimer) return true;
    if (iParentJumped != 0) return true;
    return prParent.get() && iParRef == 0;
}

// Only the width and depth follow the radius; the height is the full gate radius from the first
// step. A gate of 100 at radius 20 is therefore scaled 20, 100, 20, a tall slit that widens.
void cssPortal::vScaleTo(float radius) {
    fRealRadius = radius;
    vSetScaleXYZ(fRealRadius, fGateRadius, fRealRadius);
    vUpdWorldMatrix();
}

// The old position is set along with the new one, so the shift does not show up as a difference
// between the two. The translation matrix must be renewed before the world matrix that is built
// from it.
void cssPortal::vMoveBy(const D3DVECTOR& offset) {
    const D3DVECTOR at = TranslationVector + offset;
    vSetPosition(*this, at);
    rPositionOld = at;
    vUpdTranslationMatrix();
    vUpdWorldMatrix();
}

// Parked bodies are released from the formation before it is destroyed. Calling this again without
// a parking line does nothing, which bClose relies on because it calls it in each closing update.
void cssPortal::vDropParking() {
    cssFormation* f = parking.get();
    if (!f) return;
    // One member at a time, from a copy: the removal changes the list.
    const std::vector<cssBodyTransform*> members = f->pGetMembers();
    for (cssBodyTransform* m : members)
        if (m) f->bRemoveMember(m);
    parking.vSet(nullptr);
    if (!f->bDestroyed) f->bDestroy(false);
}

// Returns false once it has destroyed the portal, and vUpd must then stop at once. A portal
// without a partner is useless and goes, as does one whose parent was destroyed.
bool cssPortal::bCheckLinks() {
    cssPortal* other = prOther.get();
    if (!other) {
        bDestroy(false);
        return false;
    }
    // The portal outlives its partner by one update: the link is cleared now, and the next call
    // finds it null and destroys this end too.
    if (other->bDestroyed) prOther.vSet(nullptr);
    if (cssBodyTransform* parent = prParent.get(); parent && parent->bDestroyed) {
        prParent.vSet(nullptr);
        bDestroy(false);
        return false;
    }
    return true;
}

// Called once per update until bDone is set. The growth is capped at the gate radius, so the
// comparison is sure to end; the update after the full size is reached makes the parking line and
// starts the timer.
void cssPortal::vOpen() {
    if (fRealRadius < fGateRadius) {
        vScaleTo(std::min(fRealRadius + fGrowthStep(fRealRadius, fGrowRate), fGateRadius));
        return;
    }
    bIsClickable = 1;
    const D3DVECTOR forward = rForward();
    cssFormation* f = pNewParking(iOwner, kParkingShape, TranslationVector + forward * (3.0f * fGateRadius),
                                  TranslationVector + forward * (6.0f * fGateRadius));
    parking.vSet(f);
    bDone = 1;
    // The duration becomes a deadline: 300 at update 1000 gives 1300. Zero must stay zero, as it
    // stands for no time limit. Since bDone is now set, this conversion does not run twice.
    if (lTimer != 0) lTimer = UpdateCounter + lTimer;
}

// Other portals are moved away from this one, but from satellites and asteroids this portal itself
// moves away. It runs in each update, during opening and closing as well.
void cssPortal::vMakeRoom() {
    const D3DVECTOR side = rSide();
    for (cssPortal* p : AllPortals()) {
        if (p == this || p->bDestroyed) continue;
        // The squares are added, not the radii: gates of 30 and 40 react when their centres are
        // closer than 50 (900 + 1600 = 2500). The other portal is then set 70 away along this
        // one's side axis, wherever it stood before.
        const float reach = p->fGateRadius * p->fGateRadius + fGateRadius * fGateRadius;
        if (reach > SquareMagnitude(p->TranslationVector - TranslationVector))
            p->vMoveBy(TranslationVector + side * (p->fGateRadius + fGateRadius) - p->TranslationVector);
    }
    for (cssSatellite* s : cssSatellite::Satellites()) {
        if (s->bDestroyed || s->iGetUnitType() != kPushingSatelliteKind) continue;
        // Twice the satellite's radius counts here. The portal is shifted by the full sum from
        // where it stands, not to a fixed distance from the satellite, and a later update shifts
        // it again if that was not enough.
        const float r2 = 2.0f * s->fRadiusMax;
        if (r2 * r2 + fGateRadius * fGateRadius > SquareMagnitude(s->TranslationVector - TranslationVector))
            vMoveBy(rSide() * (r2 + fGateRadius));
    }
    // Moving this portal destroys nothing: the lists are walked as they stand.
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (b->iTransformType != TRANSFORMTYPE_ASTEROID || b->bDestroyed) continue;
        if (b->iGetAsteroidState() <= kPushingAsteroidClass) continue;
        const float r2 = 2.0f * b->fRadiusMax;
        if (r2 * r2 + fGateRadius * fGateRadius > SquareMagnitude(b->TranslationVector - TranslationVector))
            vMoveBy(rSide() * (r2 + fGateRadius));
    }
}

// Returns true while the portal is still shrinking and false once it has destroyed itself.
// Dropping the parking line first also stops the partner from sending bodies here, because vPass
// needs a parking line at both ends.
bool cssPortal::bClose() {
    bIsClickable = 0;
    vDropParking();
    const float least = fGateRadius / 100.0f;
    if (fRealRadius > least && fRealRadius > 1.0f) {
        vScaleTo(bFastShrink ? kFastShrink * fRealRadius
                             : fRealRadius - fGrowthStep(fRealRadius, fGrowRate));
        return true;
    }
    prOther.vSet(nullptr);
    bDestroy(false);
    return false;
}

// Handles the bodies near this end: lights the ring for those that approach, moves those that are
// inside to the partner, and gives them their onward orders.
void cssPortal::vPass() {
    cssPortal* other = prOther.get();
    // A parking line exists from the end of opening until closing begins, so this test lets bodies
    // pass only while both ends are fully open.
    if (!parking.get() || !other || !other->parking.get()) return;
    bool entering = false;
    // The proximity list as the last collision pass left it; the passes
    // below move bodies, not the list.
    std::vector<cssBodyTransform*> near;
    {
        constexpr int kBatch = 64;
        stcProximityItem batch[kBatch];
        ProximityWalk walk(*this);
        for (int n; (n = walk.iNext(batch, kBatch)) > 0;)
            for (int i = 0; i < n; ++i) {
                cssWorldTransform* w = batch[i].prOther;
                if (!w) continue;
                const int kind = w->iTransformType;
                if (kind == TRANSFORMTYPE_FORMATION || kind == TRANSFORMTYPE_SHIP || kind == TRANSFORMTYPE_CHARACTER)
                    near.push_back(static_cast<cssBodyTransform*>(w));
            }
    }
    // Taken once before the loop, because the passage of the parent clears prParent and sets
    // lTimer while the loop is still running.
    const bool timedOrParented = lTimer != 0 || prParent.get();
    for (cssBodyTransform* k : near) {
        // A portal tied to a parent lets nobody else through.
        if (prParent.get() && k != prParent.get()) continue;
        // Gone bodies leave the no-teleport list; note K's own entry.
        noTeleport.erase(std::remove_if(noTeleport.begin(), noTeleport.end(),
                                        [](const BodyRef<cssBodyTransform>& r) {
                                            return !r.get() || r.get()->bDestroyed;
                                        }),
                         noTeleport.end());
        // Searched after the clean-up above, because erasing from the vector invalidates earlier
        // iterators.
        auto entry = std::find_if(noTeleport.begin(), noTeleport.end(),
                                  [k](const BodyRef<cssBodyTransform>& r) { return r.get() == k; });
        // A body larger than the gate cannot pass, and the distances below would turn negative for
        // it.
        if (k->bDestroyed || k->fRadiusMax > fGateRadius) continue;
        const float dist = Magnitude(k->TranslationVector - TranslationVector);
        // A timed or parented portal lights its ring for any fitting body in the proximity list.
        // Otherwise the body must be within twice the passing distance: with a gate of 100 and a
        // body of 20, the ring lights below 160 and the body passes at 80 or less.
        if (lTimer != 0 || prParent.get() || 2.0f * (fGateRadius - k->fRadiusMax) > dist) {
            entering = true;
            if (!bCanEnter) continue;
            ring.vCreate(2.0f * fGateRadius, TranslationVector, k->TranslationVector);
        }
        if (!bCanEnter) continue;
        if (dist > fGateRadius - k->fRadiusMax) {
            // Not fully inside: once it has left, it may pass again.
            if (entry != noTeleport.end()) noTeleport.erase(entry);
            continue;
        }
        // The body has arrived here from the partner and has not been outside since. Without this
        // test it would be sent straight back.
        if (entry != noTeleport.end()) continue;
        // K passes.
        AIReactionServices& area = AIServices();
        // If either end lies outside the play area, the body loses its speed and does not drift on
        // after the passage.
        if (!area.bIsInPlayArea(TranslationVector) || !area.bIsInPlayArea(other->TranslationVector))
            k->rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
        ring.vClose();
        // Out of a timed or parented portal the body comes half its radius in front of the exit's
        // centre. Otherwise it keeps its offset from the centre: 10 to the side of this gate
        // becomes 10 to the side of the other, along the same world axis.
        const D3DVECTOR arrival = timedOrParented ? other->TranslationVector + other->rForward() * (k->fRadiusMax / 2.0f)
                                                  : other->TranslationVector + (k->TranslationVector - TranslationVector);
        vSetPosition(*k, arrival);
        k->rPositionOld = arrival;
        k->vUpdTranslationMatrix();
        k->vUpdWorldMatrix();
        const bool parented = prParent.get() != nullptr;
        // Must be cleared before prParent is dropped below: without a parent the test at the top
        // of the loop no longer holds back the remaining bodies, and this flag does.
        if (parented) bCanEnter = 0;
        Players_Events().vPostEvent(kEventBodyJumped, k->iOwner, k);
        other->ring.vCreate(1.8f * other->fGateRadius, other->TranslationVector, other->parking.get()->TranslationVector);
        other->noTeleport.emplace_back(k);
        // A body with a parent of its own has been moved but gets no orders here.
        if (k->pGetParent()) continue;
        if (timedOrParented) {
            if (cssOrder* jump = k->prFindActiveOrder(ORDER_JUMP)) {
                // The division by fRealRadius cancels the gate's scale along its depth: a body of
                // 20 at a gate of 100 gives 1.0, and 1.0 times 100 is again five body radii.
                const D3DVECTOR point(0.0f, 0.0f, 5.0f * k->fRadiusMax / fRealRadius);
                Portal_Commands().vGlideThrough(*jump, k, other, point, 0.07f);
            }
            if (parented) {
                // The jump is over, so both ends lose the parent and change to a common deadline
                // kCloseAfterJump updates away, then shrink quickly. While the parent link stood,
                // iParRef could still have closed them earlier.
                prParent.vSet(nullptr);
                other->prParent.vSet(nullptr);
                lTimer = other->lTimer = UpdateCounter + kCloseAfterJump;
                bFastShrink = other->bFastShrink = 1;
            }
        } else {
            // On through the exit, then into the parking line in front of it:
            // the join waits behind the fly-through instead of replacing it.
            k->prGiveMission(MISSION_FLYTHROUGH1, other, other, {}, 1, 1);
            k->prGiveMission(MISSION_JOINFORMATION, other->parking.get(), other->parking.get(), {}, 0, 1);
        }
    }
    if (ring.state == CUIHighlightRing::kOpen && !entering) ring.vClose();
}

// The order matters: the links are checked before anything uses them, and opening comes before
// passing, so a gate that finishes opening can pass bodies in the same update. After bClose
// returns false the portal is destroyed and the base update must not run.
void cssPortal::vUpd(float dt, D3DMATRIX* frame) {
    if (bDestroyed) {
        prOther.vSet(nullptr);
        return;
    }
    if (!bCheckLinks()) return;
    if (!bDone) vOpen();
    vMakeRoom();
    if (bIsClosing()) {
        if (!bClose()) return;
    } else if (bDone) {
        vPass();
    }
    cssBody::vUpd(dt, frame);
}

// References go in as body ids, with -1 for none, because pointers differ between runs. The order
// of the values is part of the hash, so two games can be compared only when both use the same
// order.
void cssPortal::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iId);
    h.vFloat(fGateRadius);
    h.vFloat(fRealRadius);
    h.vFloat(fGrowRate);
    h.vInt(bDone);
    h.vInt(lTimer);
    h.vInt(iParentJumped);
    h.vInt(bCanEnter);
    h.vInt(iParRef);
    h.vInt(bFastShrink);
    h.vInt(ring.state);
    const cssPortal* other = prOther.get();
    h.vInt(other ? other->iBodyTransformId : -1);
    const cssBodyTransform* parent = prParent.get();
    h.vInt(parent ? parent->iBodyTransformId : -1);
    const cssFormation* f = parking.get();
    h.vInt(f ? f->iBodyTransformId : -1);
    h.vInt(static_cast<int32_t>(noTeleport.size()));
    for (const BodyRef<cssBodyTransform>& r : noTeleport) h.vInt(r.get() ? r.get()->iBodyTransformId : -1);
}

// --- Records ------------------------------------------------------------------------------------------

namespace {

using PortalRec = cssPortal;

// The parking formation's own record after its flag. A read formation that
// the rest of the record then refuses goes again.
struct ParkingRead {
    // This holder owns the formation until vTakeParking moves it into the portal. Copying is
    // forbidden because two holders would each try to destroy the same formation.
    BodyRef<cssFormation> formation;
    ParkingRead() = default;
    ParkingRead(const ParkingRead&) = delete;
    ParkingRead& operator=(const ParkingRead&) = delete;
    ~ParkingRead() {
        if (cssFormation* f = formation.get(); f && !f->bDestroyed) f->bDestroy(false);
    }
};

void vDumpParking(const PortalRec& p, cssStream& s) {
    cssFormation* f = p.pGetParking();
    s << " Parking: " << static_cast<int32_t>(f ? 1 : 0) << "\n";
    if (f) f->vDump(s);
}

// Returns true with an empty holder when the flag is 0, so that a portal saved without a parking
// line ends up without one.
bool bReadParking(const PortalRec&, cssStream& s, int, ParkingRead& out) {
    int32_t flag = 0;
    if (!qel::bReadRecordLabel(s, " Parking: ")) return false;
    s >> flag;
    if (s.bFailed()) return false;
    if (flag == 0) return true;
    cssFormation* f = pNewParking(-1, 0, D3DVECTOR(0.0f, 0.0f, 0.0f), D3DVECTOR(0.0f, 0.0f, 1.0f));
    // Handed to the holder before loading, so a failed vLoad still gets the formation destroyed.
    out.formation.vSet(f);
    f->vLoad(s);
    if (s.bFailed()) return false;
    // The record holds the kind it was saved with; a parking line stays one.
    f->iFormationUsage = 1;
    f->IsCollidable = 0;
    return true;
}

// The holder must let go of the formation, or its destructor would destroy the line the portal has
// just taken. The line the portal had before is destroyed.
void vTakeParking(PortalRec& p, ParkingRead& read) {
    cssFormation* old = p.parking.get();
    p.parking.vSet(read.formation.get());
    read.formation.vSet(nullptr);
    if (old && old != p.parking.get() && !old->bDestroyed) old->bDestroy(false);
}

// The ring is read into this copy first and reaches the portal through vTakeRing.
struct RingRead {
    CUIHighlightRing ring;
};

void vDumpRing(const PortalRec& p, cssStream& s) {
    s << " MAX_BEAMS: " << static_cast<int32_t>(CUIHighlightRing::kMaxBeams) << "\n";
    for (const CUIHighlightRing::Beam& b : p.ring.beams) {
        s << " pos: " << b.pos << "\n";
        s << " dir: " << b.dir << "\n";
        s << " hor: " << b.hor << "\n";
        s << " length: " << b.length << "\n";
        s << " max_length: " << b.max_length << "\n";
        s << " speed: " << b.speed << "\n";
    }
    s << " state: " << p.ring.state << "\n";
    s << " timer: " << p.ring.timer << "\n";
    s << " matrix: " << p.ring.matrix << "\n";
}

// The beam count comes from the record and is checked before the loop. With fewer beams than
// kMaxBeams, the remaining ones keep their default values.
bool bReadRing(const PortalRec&, cssStream& s, int, RingRead& out) {
    int32_t n = -1;
    if (!qel::bReadRecordLabel(s, " MAX_BEAMS: ")) return false;
    s >> n;
    if (!s.bFailed() && (n < 0 || n > kMostSavedBeams))
        s.vFail("the portal ring's beam count %d is out of range (0 to %d)", n, kMostSavedBeams);
    if (s.bFailed()) return false;
    for (int32_t i = 0; i < n; ++i) {
        CUIHighlightRing::Beam b;
        // Each comma reads a value, drops the result and goes on to the next label, and the &&
        // stops at the first label that does not match. A value that could not be read is caught
        // by bFailed after the speed.
        const bool read = qel::bReadRecordLabel(s, " pos: ") && (s >> b.pos, qel::bReadRecordLabel(s, " dir: ")) &&
                          (s >> b.dir, qel::bReadRecordLabel(s, " hor: ")) &&
                          (s >> b.hor, qel::bReadRecordLabel(s, " length: ")) &&
                          (s >> b.length, qel::bReadRecordLabel(s, " max_length: ")) &&
                          (s >> b.max_length, qel::bReadRecordLabel(s, " speed: "));
        if (!read) return false;
        s >> b.speed;
        if (s.bFailed()) return false;
        // Beams past the ring's room are read and dropped.
        if (i < CUIHighlightRing::kMaxBeams) out.ring.beams[i] = b;
    }
    if (!qel::bReadRecordLabel(s, " state: ")) return false;
    s >> out.ring.state;
    if (!qel::bReadRecordLabel(s, " timer: ")) return false;
    s >> out.ring.timer;
    if (!qel::bReadRecordLabel(s, " matrix: ")) return false;
    s >> out.ring.matrix;
    return !s.bFailed();
}

void vTakeRing(PortalRec& p, RingRead& read) { p.ring = read.ring; }

// Holds bare references, because the bodies they name are looked up only when the list is taken
// over.
struct NoTeleportRead {
    std::vector<cssObjectRef> refs;
};

void vDumpNoTeleport(const PortalRec& p, cssStream& s) {
    s << "NoTeleCount " << static_cast<int32_t>(p.noTeleport.size()) << "\n";
    for (const BodyRef<cssBodyTransform>& r : p.noTeleport) s << BodyReference(r.get()) << "\n";
}

bool bReadNoTeleport(const PortalRec&, cssStream& s, int, NoTeleportRead& out) {
    int32_t n = -1;
    if (!qel::bReadRecordLabel(s, "NoTeleCount ")) return false;
    s >> n;
    if (!s.bFailed() && (n < 0 || n > kMostNoTeleport))
        s.vFail("the portal's no-teleport count %d is out of range (0 to %d)", n, kMostNoTeleport);
    if (s.bFailed()) return false;
    for (int32_t i = 0; i < n; ++i) {
        cssObjectRef ref;
        s >> ref;
        if (s.bFailed()) return false;
        out.refs.push_back(ref);
    }
    return true;
}

void vTakeNoTeleport(PortalRec& p, NoTeleportRead& read) {
    p.noTeleport.clear();
    // A reference that finds no body is left out, so the loaded list can be shorter than the saved
    // one.
    for (const cssObjectRef& ref : read.refs)
        if (cssBodyTransform* b = pFindBodyByReference(ref)) p.noTeleport.emplace_back(b);
}

cssObjectRef OtherReference(const PortalRec& p) { return BodyReference(p.prOther.get()); }
// A reference to something other than a portal gives a null partner, and bCheckLinks then destroys
// this portal in its next update.
void vTakeOtherReference(PortalRec& p, const cssObjectRef& ref) {
    p.prOther.vSet(dynamic_cast<cssPortal*>(pFindBodyByReference(ref)));
}

}  // namespace

// The order and the exact labels, with their leading or trailing spaces, are the save format. The
// label fRadiusMax holds fGateRadius, not the radius of the same name that the body has.
const qel::RecordDescription<cssPortal>& cssPortal::Record() {
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<cssPortal> record(
        kPortalVersion, heldBaseRecord<PortalRec, cssBody>(),
        {
            qel::field<&PortalRec::iPortalId>("iPortalId ", E),
            qel::field<&PortalRec::iId>("iId ", E),
            qel::field<&PortalRec::fGateRadius>("fRadiusMax ", E),
            qel::field<&PortalRec::fRealRadius>("fRealRadius ", E),
            qel::field<&PortalRec::fGrowRate>("fGrowRate ", E),
            qel::field<&PortalRec::bDone>("bDone ", E),
            qel::field<&PortalRec::lTimer>("lTimer ", E | qel::kRecordUnsigned),
            qel::field<&PortalRec::iParentJumped>("iParentJumped ", E),
            qel::field<&PortalRec::bCanEnter>("bCanEnter ", E),
            qel::held<PortalRec, ParkingRead>(&vDumpParking, &bReadParking, &vTakeParking),
            qel::field<&PortalRec::iParRef>(" iParRef: ", E, 2),
            qel::held<PortalRec, RingRead>(&vDumpRing, &bReadRing, &vTakeRing, 2),
            qel::field<&PortalRec::bFastShrink>(" bFastShrink: ", E, 3),
        });
    return record;
}

// Kept apart from Record because partner, parent and no-teleport bodies may be loaded later than
// this portal.
const qel::RecordDescription<cssPortal>& cssPortal::ReferencesRecord() {
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<cssPortal> record(
        kPortalReferencesVersion, referencesParent<PortalRec, cssBody>(),
        {
            qel::value<PortalRec, cssObjectRef>("prOther: ", &OtherReference, &vTakeOtherReference, E),
            qel::held<PortalRec, NoTeleportRead>(&vDumpNoTeleport, &bReadNoTeleport, &vTakeNoTeleport),
            bodyReference<&PortalRec::prParent>("prParent: ", E),
        });
    return record;
}

void cssPortal::vDump(cssStream& s) { Record().vDump(*this, s); }

// The timer needs no conversion: an open portal was saved with its deadline, one still opening
// with its duration, and bDone tells which it is.
void cssPortal::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // Any non-zero flag reads as set.
    bDone = bDone != 0 ? 1 : 0;
    bFastShrink = bFastShrink != 0 ? 1 : 0;
    // The scale stays as the body record kept it: an opening or closing
    // portal is a slit (its height the full radius), and made round here it
    // would go on differently from the saved game.
    vUpdWorldMatrix();
}

void cssPortal::vSaveReferences(cssStream& s) const { ReferencesRecord().vDump(*this, s); }

void cssPortal::vLoadReferences(cssStream& s) {
    if (!ReferencesRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- The jump -------------------------------------------------------------------------------------------

const cssBodyModel* Portal_pModel(int index) { return Body_Effects().pGetModel(BodyEffects::MODEL_PORTAL, index); }

cssUnitType* Portal_pUnitType(const cssBodyModel* model) {
    return model ? pGetUnitTypeByModelName(model->name.c_str(), kWorldObjectCategory) : nullptr;
}

// A portal can be a target for any body, even one without a jump drive. A navigation point needs a
// type that can jump and whose fJumpTime is exactly -1, the setting that ties the portals to the
// jumping body.
bool Body_bCanHyperjump(const cssBodyTransform* body, const cssBodyTransform* target) {
    if (!body || !target) return false;
    if (target->iTransformType == TRANSFORMTYPE_PORTAL) return true;
    if (target->iTransformType != TRANSFORMTYPE_NAVPOINT) return false;
    const cssUnitType* type = body->pUnitType;
    if (!type || type->bJump == 0 || type->fJumpTime != -1.0f) return false;
    const cssUnitState* jump = body->pUnitDyn ? body->pUnitDyn.get() : type;
    // A lLastJump of 0 counts as never having jumped, so the drive is ready at once.
    return jump->lLastJump == 0 || UpdateCounter >= jump->lLastJump + jump->lJumpRecharge;
}

// Opens an entry in front of the body and an exit at the destination, and returns the entry. Null
// means nothing was opened: there is no body or type, the type cannot jump, the drive is
// recharging or there is no model.
cssPortal* pOpenPortal(cssBodyTransform* body, const D3DVECTOR& destination) {
    if (!body || !body->pUnitType || body->pUnitType->bJump == 0) return nullptr;
    cssUnitState* jump = body->pUnitDyn ? body->pUnitDyn.get() : body->pUnitType;
    // After a jump at update 1000 with a recharge of 500, this refuses up to and including 1500
    // and opens again from 1501.
    if (jump->lLastJump != 0 && jump->lLastJump + jump->lJumpRecharge >= UpdateCounter) return nullptr;
    const cssBodyModel* model = Portal_pModel(jump->iPortalID);
    // Without a portal model no pair opens, and the drive is not spent.
    if (!model) return nullptr;
    jump->lLastJump = UpdateCounter;
    D3DVECTOR d = destination - body->TranslationVector;
    const float length = Magnitude(d);
    // A destination at the body's own position leaves d near zero instead of dividing by it; the
    // entry then opens practically on the body.
    if (!(length > -1e-8f && length < 1e-8f)) d = d * (1.0f / length);
    // The gate is twice the body's radius, so the body fits. A body of 20 gets a gate of 40, and
    // the entry stands five gate radii, 200, towards the destination.
    const float radius = 2.0f * body->fRadiusMax;
    cssUnitType* type = Portal_pUnitType(model);
    auto* entry = new cssPortal(model, type, body->iOwner, body->TranslationVector + d * (5.0f * radius),
                                body->TranslationVector, jump->fJumpGrowth, radius, jump->fJumpTime, body);
    auto* exit = new cssPortal(model, type, body->iOwner, destination, body->TranslationVector, jump->fJumpGrowth,
                               radius, jump->fJumpTime, body);
    // A parent is kept only for a negative fJumpTime. The exit of such a pair is one-way.
    if (entry->prParent.get()) exit->bCanEnter = 0;
    entry->vSetOther(exit);
    exit->vSetOther(entry);
    // The entry's rows: forward along the jump, side across it.
    D3DVECTOR forward = d;
    if (bTiny(d.x) && bTiny(d.y) && bTiny(d.z)) forward = D3DVECTOR(0.0f, 0.0f, 1.0f);
    D3DVECTOR side, up;
    rCrossProduct(side, D3DVECTOR(0.0f, 1.0f, 0.0f), forward);
    // A jump straight up or down is parallel to the world's up axis, so the cross product vanishes
    // and gives no side. The z axis then serves as the helper.
    if (fNormalize(side) < 0.0001f) {
        rCrossProduct(up, forward, D3DVECTOR(0.0f, 0.0f, 1.0f));
        rCrossProduct(side, up, forward);
        fNormalize(side);
    } else {
        rCrossProduct(up, forward, side);
    }
    // Side, up and forward go into rows one to three, where rSide and rForward read them. The
    // world matrix has to be rebuilt afterwards.
    D3DMATRIX& r = entry->RotationMatrix;
    r._11 = side.x, r._12 = side.y, r._13 = side.z;
    r._21 = up.x, r._22 = up.y, r._23 = up.z;
    r._31 = forward.x, r._32 = forward.y, r._33 = forward.z;
    entry->vUpdWorldMatrix();
    // The exit looks the same way as the jump, so its parking line lies beyond the destination and
    // bodies continue in their direction of travel.
    vSetLookDirection(*exit, d, D3DVECTOR(0.0f, 1.0f, 0.0f), false);
    exit->vUpdWorldMatrix();
    return entry;
}
