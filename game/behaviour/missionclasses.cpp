// The mission classes: their construction, what they do to the world when
// they end, their updates and their saved records.
#include "game/behaviour/missionclasses.h"

#include <algorithm>
#include <vector>

#include "game/behaviour/commandrecord.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/resourcecommands.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/formation.h"
#include "game/bodies/pathtable.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/portal.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/order.h"
#include "game/tables/records.h"

namespace {
// Mount modes for cssMissionArmed::vSetFlow: setting the hold puts each mount in mode 17, clearing
// it puts them back in 18.
constexpr int kMountEngaged = 18, kMountFree = 17;
constexpr int kEscortFormationUsage = 6;
// A load at or below this counts as an empty hold in iDockingCheck, so a rounding remainder does
// not keep a hauler docking.
constexpr float kEmptyHold = 0.0001f;
constexpr float kHiddenPower = 0.05f;

// Yields null for a null pointer, for an object of another class and for a type below
// TRANSFORMTYPE_BODYTRANSFORM, so callers need to test only the result.
cssBodyTransform* pOwnedBody(cssTransformAI* o) {
    auto* b = dynamic_cast<cssBodyTransform*>(o);
    return b && b->iTransformType >= TRANSFORMTYPE_BODYTRANSFORM ? b : nullptr;
}

// While a world ends or a saved game loads over it, an ending mission acts
// on nothing.
bool bQuietEnd() { return g_bDestroyingBodies || Behaviour_World().bLoading(); }

// A body's members when it is a formation (nothing otherwise).
std::vector<cssBodyTransform*> Members(cssBodyTransform* b) {
    // Members are fetched by index until the first null, so the list ends at the first gap. An
    // empty result means either no formation or one without members.
    auto* f = dynamic_cast<cssFormation*>(b);
    std::vector<cssBodyTransform*> out;
    if (!f) return out;
    for (int i = 0; cssBodyTransform* m = f->pGetMember(i); ++i) out.push_back(m);
    return out;
}

// The saved reference of a body and the body it names.
void vWriteRef(cssStream& s, const char* label, const cssBodyTransform* b) {
    s << label << BodyReference(b) << "\n";
}
// On a failed read the caller's reference keeps its old value.
bool bReadRef(cssStream& s, const char* label, BodyRef<cssBodyTransform>& into) {
    cssBodyTransform* b = nullptr;
    if (!bReadBodyReference(s, label, &b)) return false;
    into.vSet(b);
    return true;
}
// The value goes through a local, so a wrong label or a failed read leaves the caller's variable
// untouched. Labels must match the saved text to the space.
template <class V>
bool bReadValue(cssStream& s, const char* label, V& into) {
    if (!qel::bReadRecordLabel(s, label)) return false;
    V v{};
    s >> v;
    if (s.bFailed()) return false;
    into = v;
    return true;
}

// The class version first, then the whole plain mission.
void vSaveHead(const cssMission& m, cssStream& s, int version) {
    s << int32_t{version} << "\n";
    // The qualified call is needed: a virtual one would reach the derived vSave, which calls this
    // function again without end. The derived class then writes its own fields and closes them
    // with a second vSaveEnd.
    m.cssMission::vSave(s);
    s.vSaveEnd();
}
// False when the stream failed; another version warns and reads on.
bool bLoadHead(cssMission& m, cssStream& s, int current, int32_t* version) {
    // Mirrors vSaveHead step by step. The version is handed back so that the caller can decide
    // which of its own fields the record holds.
    s >> *version;
    if (s.bFailed()) return false;
    bCheckSaveVersion(*version, current);
    m.cssMission::vLoad(s);
    if (s.bFailed()) return false;
    s.vLoadEnd();
    return true;
}

// After its planning: a failed mission keeps the type asked for; the
// mission holds its body, linked to the target.
void vTakeBody(cssMission& m, int32_t type, BodyRef<cssBodyTransform>& me, cssTransformAI* body,
               cssWorldTransform* target) {
    // Must run after vPlan, since it reads bFailed. A body that is no cssBodyTransform leaves the
    // reference null, and the mission's destructor then has nothing to unlink.
    if (m.bFailed) m.iType = type;
    me.vSet(dynamic_cast<cssBodyTransform*>(body));
    Mission_vLinkNoColDamage(body, target);
}

// Chaining: a new mission of the type for the body; a failed plan is
// destroyed (and, when asked, the free mission queued in its place).
void vChainMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t3, cssTransformAI* body,
                   bool freeOnFailure) {
    // The body is used unchecked, so callers test it first. A failed mission never enters the
    // queue, which is why it has to be destroyed here.
    cssMission* next = Behaviour_prNewMission(type, t1, {}, t3, body);
    if (next->bFailed) {
        if (freeOnFailure) body->iAddMission(prSharedFreeMission());
        vDestroyEntry(next);
        return;
    }
    body->iAddMission(next);
}
}  // namespace

// Nothing changes unless both sides are bodies of at least TRANSFORMTYPE_BODYTRANSFORM. A
// formation is linked itself as well as through its members. The link replaces whatever target was
// set before.
void Mission_vLinkNoColDamage(cssTransformAI* body, cssWorldTransform* target) {
    cssBodyTransform* b = pOwnedBody(body);
    auto* t = dynamic_cast<cssBodyTransform*>(target);
    if (!b || !t || t->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return;
    b->prNoColDamage.vSet(t);
    for (cssBodyTransform* m : Members(b)) m->prNoColDamage.vSet(t);
}

// Clears whatever link is there, whichever mission set it. An ending mission must therefore
// consider whether a later one has already linked the same body.
void Mission_vUnlinkNoColDamage(cssTransformAI* body) {
    cssBodyTransform* b = pOwnedBody(body);
    if (!b) return;
    if (b->prNoColDamage.get()) b->prNoColDamage.vSet(nullptr);
    for (cssBodyTransform* m : Members(b))
        if (m->prNoColDamage.get()) m->prNoColDamage.vSet(nullptr);
}

// --- Scan ------------------------------------------------------------------------------------------

cssMissionAutoScan::cssMissionAutoScan(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                       const cssTargetArg& t3, cssTransformAI* body)
    : cssMission(type) {
    vPlan(t1, t2, t3, body);
    if (bFailed) iType = type;
    // A chained scan inherits only the cluster, from the scan mission passed as t3; its visited
    // list starts empty. With no mission in t3, or one of another class, the cluster stays null.
    prCluster.vSet(nullptr);
    prCheckedClusters.clear();
    if (auto* previous = dynamic_cast<cssMissionAutoScan*>(t3.pMission())) prCluster.vSet(previous->prCluster.get());
}

cssMissionAutoScan::~cssMissionAutoScan() {
    ++g_BehaviourTallies.iAutoScanClassDestroyed;
    prCluster.vSet(nullptr);
    prCheckedClusters.clear();
}

// Nothing is chained until the plain mission's update returns true. A destroyed cluster stops the
// chain: false is returned and no new scan is queued.
bool cssMissionAutoScan::bUpd(float dt, cssTransformAI* body, int value) {
    if (!cssMission::bUpd(dt, body, value)) return false;
    if (!body || body->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return false;
    if (cssBodyTransform* c = prCluster.get(); c && c->bDestroyed) return false;
    // Passing this mission as t3 lets the new one copy prCluster while this one still exists. With
    // false as the last argument, a failed plan queues nothing in its place.
    vChainMission(iType, {}, cssTargetArg::Mission(this), body, false);
    return true;
}

void cssMissionAutoScan::vSave(cssStream& s) const {
    vSaveHead(*this, s, kVersion);
    vWriteRef(s, "  prCluster : ", prCluster.get());
    // The count goes before the references because vLoad needs it to know how many to read.
    s << " prCheckedClusters: " << static_cast<int32_t>(prCheckedClusters.size());
    for (const BodyRef<cssBodyTransform>& c : prCheckedClusters) s << " " << BodyReference(c.get());
    s << "\n";
    s << "  fRadius : " << fRadius << "\n";
    s << "  rCenter : " << rCenter << "\n";
    s.vSaveEnd();
}

// The scan's own fields are read into locals and assigned only after vLoadEnd, so a record that
// fails halfway leaves them as they were. The plain mission part has been loaded by then.
void cssMissionAutoScan::vLoad(cssStream& s) {
    int32_t version = 0;
    if (!bLoadHead(*this, s, kVersion, &version)) return;
    BodyRef<cssBodyTransform> cluster;
    int32_t count = 0;
    if (!bReadRef(s, "  prCluster : ", cluster) || !bReadValue(s, " prCheckedClusters: ", count)) return;
    // Bounds the loop below against a damaged count: 4096 is still read, while 4097 or -1 fails
    // the stream.
    if (count < 0 || count > 4096) {
        vBehaviourReport("Saved scan mission: %d visited clusters; the load is refused", count);
        s.vSetFailed();
        return;
    }
    std::vector<BodyRef<cssBodyTransform>> visited;
    for (int32_t i = 0; i < count; ++i) {
        cssObjectRef r;
        // The reference is read even when its body no longer exists, which keeps the stream in
        // step. Such entries are dropped: three saved clusters with one gone load as two.
        s >> r;
        if (s.bFailed()) return;
        // Entries are kept in the order they were saved: a reloaded search
        // visits the clusters as the saved one would have.
        if (cssBodyTransform* c = pFindBodyByReference(r)) {
            visited.emplace_back();
            visited.back().vSet(c);
        }
    }
    float radius = 0.0f;
    D3DVECTOR centre{0.0f, 0.0f, 0.0f};
    if (!bReadValue(s, "  fRadius : ", radius) || !bReadValue(s, "  rCenter : ", centre)) return;
    s.vLoadEnd();
    prCluster.vSet(cluster.get());
    prCheckedClusters = std::move(visited);
    fRadius = radius;
    rCenter = centre;
}

// --- Jump ------------------------------------------------------------------------------------------

cssMissionJump::cssMissionJump(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                               cssTransformAI* body)
    : cssMission(type) {
    vPlan(t1, t2, t3, body);
}

cssMissionJump::~cssMissionJump() {
    // The portal hand-back, however the mission ended: the pair loses this
    // mission's use, and a portal that never opened counts as open, so that
    // it closes.
    auto* portal = dynamic_cast<cssPortal*>(prPortal.get());
    if (portal) {
        if (cssPortal* other = portal->pGetOther()) {
            other->ring.vClose();
            // Clamped so that the use count cannot go below zero: 1 becomes 0, and 0 stays 0.
            other->iParRef = std::max(0, other->iParRef - 1);
        }
        portal->iParRef = std::max(0, portal->iParRef - 1);
        if (!portal->bDone) portal->bDone = 1;
    }
    prPortal.vSet(nullptr);
}

void cssMissionJump::vSave(cssStream& s) const {
    vSaveHead(*this, s, kVersion);
    vWriteRef(s, "  prPortal : ", prPortal.get());
    s.vSaveEnd();
}

void cssMissionJump::vLoad(cssStream& s) {
    int32_t version = 0;
    if (!bLoadHead(*this, s, kVersion, &version)) return;
    BodyRef<cssBodyTransform> portal;
    if (!bReadRef(s, "  prPortal : ", portal)) return;
    s.vLoadEnd();
    prPortal.vSet(portal.get());
}

// --- Harvest ---------------------------------------------------------------------------------------

cssMissionHarvest::cssMissionHarvest(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                     const cssTargetArg& t3, cssTransformAI* body)
    : cssMission(type) {
    vPlan(t1, t2, t3, body);
    vTakeBody(*this, type, prMe, body, t1.pObject());
    // bChain passes the old base as t1, so the base carries over from trip to trip. Without an
    // object in t1 the mission has no base, which turns on the periodic check in iDockingCheck.
    prBase.vSet(dynamic_cast<cssBodyTransform*>(t1.pObject()));
    iUpdates = 0;
}

cssMissionHarvest::~cssMissionHarvest() {
    prBase.vSet(nullptr);
    cssBodyTransform* me = prMe.get();
    // A null prMe means there is no link to undo, or that iDockingCheck has left it to the mission
    // it queued.
    if (!me) return;
    // The mission that follows this one: the second of the queue while this
    // one still heads it, the head once the queue has let this one go.
    int self = -1;
    for (int i = 0; i < me->iMissionCount() && self < 0; ++i)
        if (me->pGetMission(i) == this) self = i;
    // With the queue at [this, next], self is 0 and entry 1 is taken. Once this mission has been
    // removed, self stays -1 and entry 0 is taken.
    const cssMission* next = me->pGetMission(self >= 0 ? self + 1 : 0);
    // A harvest mission that follows has already linked the body in its constructor. Unlinking
    // here would undo that link.
    if (!(next && next->iType == MISSION_HARVEST) && !bQuietEnd()) Mission_vUnlinkNoColDamage(me);
    prMe.vSet(nullptr);
}

// Called before planning anew, so that the next mission is not given a base with nothing left to
// harvest.
void cssMissionHarvest::vDropEmptyBase() {
    if (cssBodyTransform* b = prBase.get(); b && Resource_fHeld(b) <= 0.0f) prBase.vSet(nullptr);
}

// Returns true even when the new plan failed, as vChainMission has then queued the free mission
// instead. The body must not be null.
bool cssMissionHarvest::bChain(cssTransformAI* body) {
    vChainMission(iType, prBase.get(), {}, body, true);
    return true;
}

// Returns 1 when this mission is to end, either because a new one is queued or because the hold is
// empty and nothing is left to harvest. Otherwise it returns -1 and the docking goes on.
int cssMissionHarvest::iDockingCheck(cssTransformAI* body, cssBodyTransform* hauler) {
    const cssCommandFastDock* dock = nullptr;
    // Only the leading orders that share the current priority are searched; the first order of
    // another priority ends the search.
    const int32_t head = iGetCurrentPriority();
    for (const cssOrder& o : orders) {
        if (o.iPriority != head) break;
        if (auto* c = dynamic_cast<cssCommandFastDock*>(o.prFindActiveCommand(COMMAND_FAST_DOCK))) {
            dock = c;
            break;
        }
    }
    // Once the dock command has reached state 2 the docking is left to finish, whatever has become
    // of its target.
    if (!dock || dock->state >= 2) return -1;
    auto* T = dynamic_cast<cssBodyTransform*>(dock->dstBody.get());
    const float capacity = Resource_fCargoCapacity(hauler);
    const float load = Resource_fOnBoard(hauler);
    const bool plant = T && T->iGetUnitType() == MINING_PLANT;
    const bool debris = T && Resource_bIsDebris(T);
    // With a capacity of 100 and a load of 60, a plant that still holds something is no reason to
    // re-plan, but a target that is neither plant nor debris is, since there is room left. At a
    // load of 100 this reverses: the plant makes a plan due, the other target does not. Without a
    // base, a plan is also due at updates 400, 800 and so on.
    const bool due = (!prBase.get() && iUpdates % kReplanPeriod == 0) || !T || T->bDestroyed ||
                     (plant && Resource_fHeld(T) <= 0.0f) || (plant && load >= capacity) ||
                     (debris && T->fDebrisStrength <= 0.0f) || (!plant && !debris && load < capacity);
    if (!due) return -1;
    if (Players_Searches().prFindHarvestTarget(hauler, -1)) {
        vDropEmptyBase();
        hauler->iAddMission(Behaviour_prNewMission(iType, prBase.get(), {}, {}, body));
        // The new mission keeps the body linked: this one lets it be.
        prMe.vSet(nullptr);
        return 1;
    }
    // With no target to be found, a hauler that still carries cargo keeps its docking; only an
    // empty one ends the mission.
    return load <= kEmptyHold ? 1 : -1;
}

bool cssMissionHarvest::bUpd(float dt, cssTransformAI* body, int value) {
    // Counted before the docking check, so the first check sees 1 and the periodic re-plan cannot
    // come due on a new mission's first update.
    ++iUpdates;
    if (cssBodyTransform* b = prBase.get(); b && b->bDestroyed) prBase.vSet(nullptr);
    cssBodyTransform* hauler = prMe.get();
    // For a formation of this usage, the first member is the one whose cargo counts. A formation
    // without members gives null, and the docking check is skipped.
    if (hauler && hauler->iTransformType == TRANSFORMTYPE_FORMATION &&
        hauler->iGetFormationUsage() == kEscortFormationUsage) {
        auto* f = dynamic_cast<cssFormation*>(hauler);
        hauler = f ? f->pGetMember(0) : nullptr;
    }
    // Undocking: the first order that holds a fast undock.
    for (cssOrder& o : orders) {
        auto* undock = dynamic_cast<cssCommandFastUndock*>(o.prFindCommand(COMMAND_FAST_UNDOCK));
        if (!undock) continue;
        cssWorldTransform* carrier = undock->carrierBody.get();
        // The carrier was destroyed during undocking, so a new trip is planned at once. Without a
        // usable body the mission just ends.
        if (carrier && carrier->bDestroyed) {
            if (!body || body->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return true;
            return bChain(body);
        }
        // The flag is set at most once per undock command; after that the searches below are
        // skipped.
        if (undock->flags & 0x1) break;
        // A drop-off order in any queued mission of the body, not just this one, keeps the flag
        // clear. The harvest search runs only when there is none.
        bool dropping = false;
        if (body)
            for (const cssMission& m : body->Missions())
                dropping = dropping || m.prFindOrder(ORDER_REQUEST_DROP_OFF_RESOURCES) ||
                           m.prFindOrder(ORDER_DROP_OFF_RESOURCES);
        if (!dropping && !Players_Searches().prFindHarvestTarget(pOwnedBody(body), -1)) undock->flags |= 0x1;
        break;
    }
    if (hauler) {
        const int docking = iDockingCheck(body, hauler);
        if (docking > 0) return true;
    }
    if (!cssMission::bUpd(dt, body, value)) return false;
    if (!body || body->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return true;
    // The normal end of a trip: the base is dropped if exhausted, then the next trip is planned
    // with what remains.
    vDropEmptyBase();
    return bChain(body);
}

void cssMissionHarvest::vSave(cssStream& s) const {
    vSaveHead(*this, s, kVersion);
    vWriteRef(s, "  prBase : ", prBase.get());
    vWriteRef(s, "  prMe : ", prMe.get());
    s << "  iUpdates : " << iUpdates << "\n";
    s.vSaveEnd();
}

void cssMissionHarvest::vLoad(cssStream& s) {
    int32_t version = 0;
    if (!bLoadHead(*this, s, kVersion, &version)) return;
    BodyRef<cssBodyTransform> base, me;
    int32_t updates = 0;
    if (!bReadRef(s, "  prBase : ", base) || !bReadRef(s, "  prMe : ", me)) return;
    // Records of version 1 have no update count, so it starts at 0 for them.
    if (version > 1 && !bReadValue(s, "  iUpdates : ", updates)) return;
    s.vLoadEnd();
    prBase.vSet(base.get());
    prMe.vSet(me.get());
    iUpdates = updates;
}

// --- Hide ------------------------------------------------------------------------------------------

cssMissionHide::cssMissionHide(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                               cssTransformAI* body)
    : cssMission(type) {
    vPlan(t1, t2, t3, body);
    if (bFailed) iType = type;
    prMe.vSet(dynamic_cast<cssBodyTransform*>(body));
    // Arms the one-time search in bUpd for another body hiding in the same target.
    iFirst = 1;
    prTarget.vSet(dynamic_cast<cssBodyTransform*>(t1.pObject()));
    Mission_vLinkNoColDamage(body, t1.pObject());
}

cssMissionHide::~cssMissionHide() {
    cssBodyTransform* me = prMe.get();
    prMe.vSet(nullptr);
    if (!bQuietEnd()) {
        // The order matters: the unhide mission made by vLeaveHidingPlace links the body again in
        // its constructor, and unlinking afterwards would remove that link. prTarget is cleared
        // last because vLeaveHidingPlace reads it.
        if (me) Mission_vUnlinkNoColDamage(me);
        vLeaveHidingPlace();
    }
    prTarget.vSet(nullptr);
}

void cssMissionHide::vLeaveHidingPlace() {
    cssBodyTransform* place = prTarget.get();
    // Acts only when the front order is down to a single command and that command is a move. At an
    // earlier step the body simply drops the mission where it is.
    if (!place || place->bDestroyed || orders.empty() || orders.front().commands.size() != 1) return;
    auto* last = dynamic_cast<cssCommandMove*>(&orders.front().commands.front());
    if (!last) return;
    auto* b = dynamic_cast<cssBodyTransform*>(last->rBodyRefId.pGet());
    auto* c = dynamic_cast<cssBodyTransform*>(last->MovingObject());
    if (!b || !c || b->bDestroyed || c->bDestroyed || c->pathTable.bEmpty()) return;
    int slot = cssBodyTransform::iFindParkingSlot(b, c, 0, 1, -1);
    // Without a parking slot the first path is used.
    if (slot < 0) slot = 0;
    const BodyPath* way = c->pathTable.pGet(slot);
    if (!way || way->points.empty()) return;
    const int n = way->iLastIndex();
    // In the scenario editor the body is put at the end of the path at once, with no unhide
    // mission to fly it there.
    if (qel::Installed<DeveloperKeys>::get().bScenarioEditMode()) {
        // The path's outer end, scaled, turned and moved with the hiding place.
        const D3DVECTOR p = way->rPoint(n), &k = c->ScaleVector;
        Glide_vPlace(*b, Glide_rToWorld(*c, D3DVECTOR(p.x * k.x, p.y * k.y, p.z * k.z)));
    } else {
        // m is how many points at the path's outer end are kept, three by default. The loop looks
        // for the first point more than two body radii from the path's start, and keeps everything
        // from there on. With n = 6 and point 2 the first beyond that distance, m is 5 and points
        // 2 to 6 remain; if none qualifies, points 4 to 6 do.
        int m = 3;
        const D3DVECTOR P0 = way->rPoint(0);
        const D3DVECTOR& k = c->ScaleVector;
        for (int i = 1; n >= 1 && i <= n - 3; ++i) {
            const D3DVECTOR d = way->rPoint(i) - P0;
            // The offset is scaled per axis by the hiding place first, so that it compares with
            // the body's radius at the size the place really has.
            if (Magnitude(D3DVECTOR(d.x * k.x, d.y * k.y, d.z * k.z)) > 2.0f * b->fRadiusMax) {
                m = n - i + 1;
                break;
            }
        }
        std::vector<D3DVECTOR> points;
        for (int i = n - m + 1; i <= n; ++i)
            if (i >= 0) points.push_back(way->rPoint(i));
        const stcFollow path(1, 1, static_cast<int32_t>(points.size()), points.data());
        cssMission* out = Behaviour_prNewMission(MISSION_UNHIDE, c, c, cssTargetArg::Path(&path), b);
        out->iMissionSource = 2;
        // Takes the priority of the hide mission's front order, so the way out is queued at the
        // level the hiding had.
        b->vInsertMission(out, orders.front().iPriority);
    }
    // A formation has each member lit; a single body stands for itself.
    std::vector<cssBodyTransform*> lit = Members(b);
    if (lit.empty()) lit.push_back(b);
    for (cssBodyTransform* x : lit) {
        x->bSetPowerLevel(x, kHiddenPower, 1);
        if (x->iTransformType > TRANSFORMTYPE_SCRIPT)
            if (auto* body = dynamic_cast<cssBody*>(x)) Body_Effects().vAddFadeBody(body);
    }
}

const cssWorldTransform* Mission_pHidingPlace(const cssTransformAI* body) {
    const cssMission* hide = body ? body->prFindMission(MISSION_HIDE) : nullptr;
    if (!hide) return nullptr;
    // The hiding place is the mission's own target, whatever step of its
    // orders it stands at.
    if (const auto* hiding = dynamic_cast<const cssMissionHide*>(hide)) return hiding->prTarget.get();
    // Reached only when a mission of the hide type is not a cssMissionHide. Without a first
    // command the result is null.
    const cssCommand* first = hide->prGetCommand(0);
    return first ? pCommandTarget(*first) : nullptr;
}

bool cssMissionHide::bUpd(float dt, cssTransformAI* body, int value) {
    const cssCommand* first = prGetCommand(0);
    // The search runs once, on the first update at which the leading command is a follow. iFirst
    // is cleared whether or not another body is found, and it is saved, so a reload does not
    // repeat the search.
    if (iFirst == 1 && first && first->iType == COMMAND_FOLLOW) {
        iFirst = 0;
        for (cssBodyTransform* other : cssBodyTransform::AllBodyTransforms()) {
            if (other == body || other->bDestroyed) continue;
            for (const cssMission& m : other->Missions()) {
                if (m.iType != MISSION_HIDE) continue;
                const auto* hide = dynamic_cast<const cssMissionHide*>(&m);
                // The null test keeps two missions without a target from matching each other. On a
                // match the other body is given the free mission, and this update returns before
                // the plain mission's own.
                if (hide && hide->prTarget.get() && hide->prTarget.get() == prTarget.get()) {
                    other->prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
                    return true;
                }
                // Only the first hide mission in each body's queue is compared.
                break;
            }
        }
    }
    return cssMission::bUpd(dt, body, value);
}

void cssMissionHide::vSave(cssStream& s) const {
    vSaveHead(*this, s, kVersion);
    s << "  iFirst : " << iFirst << "\n";
    vWriteRef(s, "  prTarget : ", prTarget.get());
    vWriteRef(s, "  prMe : ", prMe.get());
    s.vSaveEnd();
}

void cssMissionHide::vLoad(cssStream& s) {
    int32_t version = 0;
    if (!bLoadHead(*this, s, kVersion, &version)) return;
    int32_t first = 0;
    BodyRef<cssBodyTransform> target, me;
    if (!bReadValue(s, "  iFirst : ", first) || !bReadRef(s, "  prTarget : ", target)) return;
    // prMe is read from version 1 records only; for another version it stays null, and the
    // destructor then unlinks nothing.
    if (version == 1 && !bReadRef(s, "  prMe : ", me)) return;
    s.vLoadEnd();
    iFirst = first;
    prTarget.vSet(target.get());
    prMe.vSet(me.get());
}

// --- Unhide and board ------------------------------------------------------------------------------

template <int Pool>
cssMissionLinked<Pool>::cssMissionLinked(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                         const cssTargetArg& t3, cssTransformAI* body)
    : cssMission(type) {
    vPlan(t1, t2, t3, body);
    vTakeBody(*this, type, prMe, body, t1.pObject());
}

template <int Pool>
cssMissionLinked<Pool>::~cssMissionLinked() {
    // Unlike the harvest mission, this one does not look at what follows in the queue: the link
    // goes whenever the mission ends, except in a quiet end.
    cssBodyTransform* me = prMe.get();
    if (me && !bQuietEnd()) Mission_vUnlinkNoColDamage(me);
    prMe.vSet(nullptr);
}

template <int Pool>
bool cssMissionLinked<Pool>::bUpd(float dt, cssTransformAI* body, int value) {
    return cssMission::bUpd(dt, body, value);
}

template <int Pool>
void cssMissionLinked<Pool>::vSave(cssStream& s) const {
    vSaveHead(*this, s, kVersion);
    vWriteRef(s, "  prMe : ", prMe.get());
    s.vSaveEnd();
}

template <int Pool>
void cssMissionLinked<Pool>::vLoad(cssStream& s) {
    int32_t version = 0;
    if (!bLoadHead(*this, s, kVersion, &version)) return;
    BodyRef<cssBodyTransform> me;
    if (version == 1 && !bReadRef(s, "  prMe : ", me)) return;
    s.vLoadEnd();
    prMe.vSet(me.get());
}

// The template's members are defined in this source file, so each pool used elsewhere needs its
// instantiation here, or the program will not link.
template class cssMissionLinked<POOL_MISSION_UNHIDE>;
template class cssMissionLinked<POOL_MISSION_BOARD>;

// --- Attack and defend -----------------------------------------------------------------------------

template <int Pool>
cssMissionArmed<Pool>::cssMissionArmed(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                       const cssTargetArg& t3, cssTransformAI* body)
    : cssMission(type) {
    vPlan(t1, t2, t3, body);
    if (bFailed) iType = type;
    // Tests the type asked for and runs after planning, so a defend mission gets these flags even
    // when its plan failed.
    if (type == MISSION_DEFEND) iMissionFlow |= FLOW_JOIN_HEAD | FLOW_PROTECTED;
}

template <int Pool>
void cssMissionArmed<Pool>::vSetFlow(int32_t mask, cssTransformAI* body, int set) {
    // The plain mission's flags change first, whatever the mask. The mounts are touched only when
    // the mask includes FLOW_HELD, so other flag changes leave the weapons alone.
    cssMission::vSetFlow(mask, body, set);
    if (!(mask & FLOW_HELD)) return;
    cssBodyTransform* b = pOwnedBody(body);
    if (!b || !b->pWeapon) return;
    // All mounts of the body's own weapon are switched; members of a formation are not visited.
    for (int i = 0; i < b->pWeapon->iMountCount; ++i) b->pWeapon->vSetMountMode(i, set ? kMountFree : kMountEngaged);
}

template class cssMissionArmed<POOL_MISSION_ATTACK>;
template class cssMissionArmed<POOL_MISSION_DEFEND>;

// --- The factory -----------------------------------------------------------------------------------

cssMission* Behaviour_prNewMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                   const cssTargetArg& t3, cssTransformAI* body) {
    // Some classes serve several types, so the type is passed on to the constructor. A mission
    // comes back even when its plan failed, with bFailed set for the caller to test. A new mission
    // class needs a case here, or its type gets a plain mission.
    switch (type) {
        case MISSION_AUTOSCAN:
        case MISSION_RESCANDEBRIS:
        case MISSION_SCANDEBRIS: return new cssMissionAutoScan(type, t1, t2, t3, body);
        case MISSION_JUMP: return new cssMissionJump(type, t1, t2, t3, body);
        case MISSION_HARVEST:
        case MISSION_ESCORT_HARVEST: return new cssMissionHarvest(type, t1, t2, t3, body);
        case MISSION_HIDE: return new cssMissionHide(type, t1, t2, t3, body);
        case MISSION_UNHIDE: return new cssMissionUnHide(type, t1, t2, t3, body);
        case MISSION_BOARD: return new cssMissionBoard(type, t1, t2, t3, body);
        case MISSION_ATTACK: return new cssMissionAttack(type, t1, t2, t3, body);
        case MISSION_DEFEND: return new cssMissionDefend(type, t1, t2, t3, body);
        default: return new cssMission(type, t1, t2, t3, body);
    }
}
