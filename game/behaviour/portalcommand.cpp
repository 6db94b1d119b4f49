/*
 * Runs the jump command of a body or a formation, and saves and loads it. The first update of a
 * single body opens a portal, counts a user on both of its ends, hands the entry to the jump
 * mission and turns the body to it; later updates keep turning until the entry reports done. A
 * formation opens nothing itself and passes jump missions to its members. The nav point's user
 * count has to stay balanced through construction, loading and destruction.
 */
#include "game/behaviour/portalcommand.h"

#include <algorithm>

#include "game/behaviour/commandrecord.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/missionclasses.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/servers.h"
#include "game/foundation/installed.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai_names.h"

namespace {
// The glide of a jumping body into the entry portal's centre.
constexpr float kGlideToPortalSpeed = 0.2f;
}  // namespace

// Null and targets that are not nav points are ignored, since the cast then gives null. The count
// is held at zero: a release of 1 on a count of 0 leaves 0.
void cssCommandOpenPortal::vCountUser(cssWorldTransform* navPoint, int delta) {
    if (auto* nav = dynamic_cast<cssNavPoint*>(navPoint)) nav->iUseCount = std::max(0, nav->iUseCount + delta);
}

cssCommandOpenPortal::cssCommandOpenPortal(int32_t type, cssWorldTransform* navPoint) : cssCommand(type) {
    prNav.vSet(navPoint);
    vCountUser(navPoint, 1);
}

// Leaves the nav point empty and counts no user; vTakeNavReference does both when a saved record
// is taken over.
cssCommandOpenPortal::cssCommandOpenPortal(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssCommandOpenPortal::~cssCommandOpenPortal() {
    prPortal.vSet(nullptr);
    // The user is given back while prNav still names the nav point; cleared first, there would be
    // nothing left to count down.
    vCountUser(prNav.get(), -1);
    prNav.vSet(nullptr);
}

bool cssCommandOpenPortal::bRefersTo(const cssWorldTransform* object) const {
    return object && (object == prNav.get() || object == prPortal.get() || stcFace::bRefersTo(object));
}
bool cssCommandOpenPortal::bReleaseDeadRefs() { return stcFace::bReleaseDeadRefs(); }
bool cssCommandOpenPortal::bCheckLevel(cssTransformAI* body) {
    return bDoCheckLevel ? stcFace::bCheckLevel(body) : false;
}
// A retarget changes the facing alone; the nav point and a portal already opened stay as they are.
void cssCommandOpenPortal::vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform*,
                                      float, float, float, int, cssTransformAI*) {
    stcFace::vSetTarget(face, fx, fy, fz);
}

// Compares addresses, so it finds this very command and not another of the same type. On both
// outcomes the order is written: the holder, or null together with a null result.
cssMission* cssCommandOpenPortal::pHoldingMission(cssTransformAI* body, cssOrder** order) const {
    for (cssMission& m : body->Missions())
        for (cssOrder& o : m.orders)
            for (cssCommand& c : o.commands)
                if (&c == this) {
                    *order = &o;
                    return &m;
                }
    *order = nullptr;
    return nullptr;
}

bool cssCommandOpenPortal::bJumpMembers(cssTransformAI* body) {
    auto* formation = dynamic_cast<cssFormation*>(body);
    if (!formation) return true;
    // Wait while bodies are still on their way in.
    if (formation->iJoiningCount != 0) return false;
    // 512 entries, null at the start, so the loop below stops at the first unused one or at the
    // end of a full array.
    cssBodyTransform* members[kMostJumpers + 1] = {};
    formation->iGetAllMembers(members, kMostJumpers + 1, 0);
    cssWorldTransform* nav = prNav.get();
    for (cssBodyTransform* m : members) {
        if (!m) break;
        m->prGiveMission(MISSION_JUMP, nav, nav, {}, 1, 1);
    }
    return true;
}

bool cssCommandOpenPortal::bUpd(float dt, cssTransformAI* body, int value) {
    bFirstUpd = 0;
    if (!body) return true;
    if (body->iTransformType == TRANSFORMTYPE_FORMATION) return bJumpMembers(body);
    cssPortal* portal = prPortal.get();
    if (portal) {
        // The result of the turn is ignored: the portal's own state decides when the command ends.
        stcFace::bUpd(dt, body, value, bDoCheckLevel);
    } else {
        auto* jumper = dynamic_cast<cssBodyTransform*>(body);
        cssWorldTransform* nav = prNav.get();
        // Without a destination there is nowhere to jump to.
        if (!jumper || !nav) return true;
        portal = pOpenPortal(jumper, nav->TranslationVector);
        // A refused portal, for example from a drive that is still recharging, ends the command;
        // it does not try again on the next tick.
        if (!portal) return true;
        // Once this is set, later updates take the branch above and open no second portal.
        prPortal.vSet(portal);
        ++portal->iParRef;
        if (cssPortal* other = portal->pGetOther()) ++other->iParRef;
        cssOrder* order = nullptr;
        if (auto* jump = dynamic_cast<cssMissionJump*>(pHoldingMission(body, &order)))
            jump->prPortal.vSet(portal);
        stcFace::vSetTarget(portal, 0.0f, 0.0f, 0.0f);
        // The body's own values come before those of its unit type.
        const cssUnitState* stats = jumper->pUnitDyn ? jumper->pUnitDyn.get() : jumper->pUnitType;
        if (order && stats && stats->fJumpTime < 0.0f) {
            Body_Effects().vAddPortalSlot(jumper, portal);
            const D3DVECTOR centre(0.0f, 0.0f, 0.0f);
            // Added behind this command in the same order, so the glide waits until the entry is
            // open.
            order->iAddCommand(new cssCommandFastFollow(body, portal, 1, &centre, kGlideToPortalSpeed));
        }
    }
    // Open: the jumper's open-portal effect slot is freed.
    if (portal->bDone == 0) return false;
    // Also called for a jumper that took no slot above, so the effects have to accept a body
    // without one.
    if (auto* jumper = dynamic_cast<cssBodyTransform*>(body)) Body_Effects().vRemovePortalSlot(jumper);
    return true;
}

// --- Saved record ------------------------------------------------------------------------------------

namespace {
using OP = cssCommandOpenPortal;

cssObjectRef NavReference(const OP& c) { return BodyReference(dynamic_cast<cssBodyTransform*>(c.prNav.get())); }
// A loaded command counts as a user of its nav point again.
void vTakeNavReference(OP& c, const cssObjectRef& ref) {
    // The old nav point is released before the new one is counted, so loading over a command in
    // use keeps both counts right. A reference that finds nothing leaves prNav empty and counts
    // nobody.
    OP::vCountUser(c.prNav.get(), -1);
    cssBodyTransform* nav = pFindBodyByReference(ref);
    c.prNav.vSet(nav);
    OP::vCountUser(nav, 1);
}
cssObjectRef PortalReference(const OP& c) { return BodyReference(c.prPortal.get()); }
void vTakePortalReference(OP& c, const cssObjectRef& ref) {
    // A reference to a body of another kind gives null, and the next update then opens a portal
    // afresh.
    c.prPortal.vSet(dynamic_cast<cssPortal*>(pFindBodyByReference(ref)));
}

int32_t iVersionOf(const OP&) { return OP::kVersion; }

struct FaceRead {
    qel::RecordRead face;
};
void vDumpFace(const OP& c, cssStream& s) { c.stcFace::vSave(s); }
bool bReadFace(const OP& c, cssStream& s, int, FaceRead& out) { return const_cast<OP&>(c).stcFace::bReadSaved(s, out.face); }
void vTakeFace(OP& c, FaceRead& read) { c.stcFace::vTakeSaved(read.face); }
}  // namespace

const qel::RecordDescription<cssCommandOpenPortal>& cssCommandOpenPortal::Record() {
    constexpr unsigned E = qel::kRecordEndsLine;
    // Built once and used by both vSave and vLoad, so the two cannot disagree; the sequence of the
    // entries is the layout of the saved block.
    static const qel::RecordDescription<OP> record = qel::RecordDescription<OP>(
        kVersion,
        {
            qel::value<OP, cssObjectRef>(" prNav: ", &NavReference, &vTakeNavReference, E),
            qel::value<OP, cssObjectRef>(" prPortal: ", &PortalReference, &vTakePortalReference, E),
            // The base block's own version line.
            qel::value<OP, int32_t>(" ", &iVersionOf, nullptr, E),
            qel::held<OP, BaseBlock>([](const OP& c, cssStream& s) { c.vSaveBaseBlock(s); },
                                     [](const OP&, cssStream& s, int, BaseBlock& r) { return bReadBaseBlock(s, r); },
                                     [](OP& c, BaseBlock& r) { c.vTakeBaseBlock(r); }),
            qel::held<OP, FaceRead>(&vDumpFace, &bReadFace, &vTakeFace),
        }).lead(" ");
    return record;
}

void cssCommandOpenPortal::vSave(cssStream& s) const { Record().vDump(*this, s); }

void cssCommandOpenPortal::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

// --- The glide through a jump portal ---------------------------------------------------------------------

namespace {
class BehaviourPortalCommands final : public PortalCommands {
public:
    void vGlideThrough(cssOrder& jump, cssTransformAI* body, cssWorldTransform* reference, const D3DVECTOR& point,
                       float speed) override {
        // Emptied first, so the glide does not have to wait behind commands the jump order still
        // holds.
        jump.vClearCommands(true);
        jump.iAddCommand(new cssCommandFastFollow(body, reference, 1, &point, speed));
    }
};
}  // namespace

void Behaviour_vInstallPortalCommands() {
    static BehaviourPortalCommands commands;
    qel::Installed<PortalCommands>::install(&commands);
}
