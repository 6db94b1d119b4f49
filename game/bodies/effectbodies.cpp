/*
 * Runs the short-lived bodies that mark hits and blasts: shield flashes, impacts and explosions,
 * built on a shared effect body that rides a parent at an offset. Construction or a respawn places
 * the effect and starts its node frames. After that the alias update steps those frames and the
 * body update reads their finished flag, along with the parent and attacker, to decide whether the
 * effect goes on. An explosion also grows a ring and damages what the ring touches. Ending goes
 * through the server of the effect's kind, so a body can be placed again. Each body saves its
 * fields and its references to other bodies separately.
 */
#include "game/bodies/effectbodies.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "game/bodies/beam.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/scene/motion/movejournal.h"
#include "platform/math/detm.h"

namespace {
constexpr int kShieldVersion = 1;
constexpr int kImpactVersion = 1;
constexpr int kExplosionVersion = 1;
constexpr int kUVRunning = ALIASMODE_UV_EXEC;  // 27: a frame animation that plays
const BodiesSettings& Bodies() { return g_Settings.Bodies; }

// Accepts a null body, so bIsProbe and the spaceport test can ask about a parent that may be gone;
// the answer is then -1.
int iUnitTypeId(const cssBodyTransform* b) { return b && b->pUnitType ? b->iGetUnitType() : -1; }
}  // namespace

// --- Node effects ---------------------------------------------------------------------------------

void vStartNodeFrames(BodyNode* node, int direction) {
    // Callers hand over the result of a component lookup unchecked, so a model without the wanted
    // node ends here quietly.
    if (!node) return;
    node->fx.iUVState = kUVRunning;
    node->fx.bFinished = 0;
    node->fx.iDirection = direction < 0 ? -1 : 1;
    // A backward run begins at the last frame, so it has the whole range to play before it passes
    // iFrameStart.
    node->fx.iFrame = direction < 0 ? node->fx.iFrameEnd : node->fx.iFrameStart;
}

// Moves a running animation on by one frame. The finished flag is set by the step that would leave
// the range, not by the one that reaches its edge: from frame 0 of 0 to 15, fifteen steps reach 15
// and the sixteenth stays at 15 and sets bFinished. The last frame is therefore held for one more
// step.
void vStepNodeFrame(BodyNode& node) {
    BodyNodeEffect& e = node.fx;
    if (e.iUVState != kUVRunning || e.bFinished) return;
    e.iFrame += e.iDirection;
    if (e.iFrame > e.iFrameEnd) {
        e.iFrame = e.iFrameEnd;
        e.bFinished = 1;
    } else if (e.iFrame < e.iFrameStart) {
        e.iFrame = e.iFrameStart;
        e.bFinished = 1;
    }
}

// Steps every node of the model, not just the dome, ring or flash that the body watches; nodes
// that are not running are left alone by vStepNodeFrame.
void vStepNodeFrames(cssBodyModel& model) {
    for (BodyNode& n : model.nodes) vStepNodeFrame(n);
}

namespace {
// A flat copy of a node's effect values. It lets the record be written when there is no node, and
// lets a load read all values before a node is changed.
struct NodeEffectFields {
    BodyNodeEffect fx;
    // The order of the fields here is their order in the stream, for writing and reading alike.
    // The description is built once, on first use.
    static const qel::RecordDescription<NodeEffectFields>& Record() {
        static const qel::RecordDescription<NodeEffectFields> record(
            1, {
                   qel::field<&NodeEffectFields::iUVState>(" iUVState: "),
                   qel::field<&NodeEffectFields::iFrame>(" iFrame: "),
                   qel::field<&NodeEffectFields::iFrameStart>(" iFrameStart: "),
                   qel::field<&NodeEffectFields::iFrameEnd>(" iFrameEnd: "),
                   qel::field<&NodeEffectFields::iDirection>(" iDirection: "),
                   qel::field<&NodeEffectFields::bFinished>(" bFinished: "),
                   qel::field<&NodeEffectFields::iTransState>(" iTransState: "),
                   qel::field<&NodeEffectFields::fValue>(" fValue: ", qel::kRecordEndsLine),
               });
        return record;
    }
    // These defaults are what gets written for a missing node: a finished forward animation over
    // frames 0 to 15.
    int32_t iUVState = 0, iFrame = 0, iFrameStart = 0, iFrameEnd = 15, iDirection = 1, bFinished = 1, iTransState = 0;
    float fValue = 1.0f;
};
}  // namespace

// Writes a full record even for a null node, so the stream has the same layout whether or not the
// model has the part. The reader can then go through it without knowing which case it was.
void vDumpNodeEffect(const BodyNode* node, cssStream& s) {
    NodeEffectFields f;
    if (node) {
        const BodyNodeEffect& e = node->fx;
        f.iUVState = e.iUVState, f.iFrame = e.iFrame, f.iFrameStart = e.iFrameStart, f.iFrameEnd = e.iFrameEnd;
        f.iDirection = e.iDirection, f.bFinished = e.bFinished, f.iTransState = e.iTransState, f.fValue = e.fValue;
    }
    // The version line is written by hand because vDumpFields is given only the fields to write;
    // bReadNodeEffect reads this number before it loads them.
    s << static_cast<int32_t>(1) << "\n";
    NodeEffectFields::Record().vDumpFields(f, s, 1);
}

namespace {
// A node's effect record read whole (its version line and fields), nothing
// taken yet.
bool bReadNodeEffect(cssStream& s, NodeEffectFields& f) {
    int32_t v = 0;
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, 1);
    return NodeEffectFields::Record().bLoadFields(f, s, v);
}

// Copies the values read into the node. With a null node they are dropped, although the stream has
// already moved past them.
void vTakeNodeEffect(BodyNode* node, const NodeEffectFields& f) {
    if (!node) return;
    BodyNodeEffect& e = node->fx;
    e.iUVState = f.iUVState, e.iFrame = f.iFrame, e.iFrameStart = f.iFrameStart, e.iFrameEnd = f.iFrameEnd;
    // The direction is brought back to -1 or 1. A stored 0 becomes 1, since with a step of 0 the
    // frame would never leave its range and the animation would never finish.
    e.iDirection = f.iDirection < 0 ? -1 : 1, e.bFinished = f.bFinished, e.iTransState = f.iTransState;
    e.fValue = f.fValue;
}
}  // namespace

// Succeeds for a null node too, as long as the record itself can be read; false means that the
// node was left unchanged.
bool bLoadNodeEffect(BodyNode* node, cssStream& s) {
    NodeEffectFields f;
    if (!bReadNodeEffect(s, f)) return false;
    vTakeNodeEffect(node, f);
    return true;
}

// --- The shared part ------------------------------------------------------------------------------

cssEffectBody::cssEffectBody(int kind, const cssBodyModel* model, cssUnitType* unitType, int owner,
                             std::vector<cssBodyTransform*>& list, const char* word)
    : cssBody(model, unitType, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)), m_pList(&list), m_pcWord(word) {
    // Made without an owner, so that no flash counts as a new unit; then it
    // belongs to the owner's side and is seen by it.
    const bool player = owner >= 0 && Players_Table().bHasPlayer(owner);
    iOwner = owner;
    iTeamId = player ? Players_Table().iTeam(owner) : -1;
    iRaceId = player ? Players_Table().iRace(owner) : -1;
    vKnownToOwnSide();
    iTransformType = kind;
    IsCollidable = 0;  // only the explosion records contacts
}

// Takes the body out of its owner's units and out of the list it was constructed with. That list
// is held by pointer and so must outlive the body. The "removed" line is written only if the body
// was still in the list.
cssEffectBody::~cssEffectBody() {
    Players_Units().vRemoveBody(iOwner, this, 0);
    prParent.vSet(nullptr);
    prAgressor.vSet(nullptr);
    auto it = std::find(m_pList->begin(), m_pList->end(), static_cast<cssBodyTransform*>(this));
    if (it != m_pList->end()) {
        m_pList->erase(it);
        StuffOut("%s removed: owner = %d, ID = %d", m_pcWord, iOwner, iIdentity);
    }
    // Explosions and impacts write no "destroyed" line; shields and scanners
    // write it after their "removed" one.
    if (iTransformType == TRANSFORMTYPE_SHIELD || iTransformType == TRANSFORMTYPE_SCANNER)
        StuffOut("%s destroyed: owner = %d, ID = %d", m_pcWord, iOwner, iIdentity);
}

// Lets go of parent and attacker as soon as the body is destroyed instead of waiting for the
// destructor, because a pooled body may be placed again through vRespawn and must not hold on to
// bodies from its earlier use.
void cssEffectBody::vOnDestroy() {
    cssBodyTransform::vOnDestroy();
    prParent.vSet(nullptr);
    prAgressor.vSet(nullptr);
}

// The virtual pServer picks the server, so this one method returns each kind of effect to its own
// pool.
bool cssEffectBody::bDestroy(bool force) { return bDestroyPooled(this, pServer(), force); }

// Used when an existing body is placed again, since only the constructor sets the side from an
// owner number. Owner, team and race all follow the parent; without a parent, or with an owner
// that is no player, team and race become -1.
void cssEffectBody::vTakeOwnerOf(cssBodyTransform* parent) {
    iOwner = parent ? parent->iOwner : -1;
    const bool player = parent && parent->iOwner >= 0 && Players_Table().bHasPlayer(parent->iOwner);
    iTeamId = player ? Players_Table().iTeam(parent->iOwner) : -1;
    iRaceId = player ? Players_Table().iRace(parent->iOwner) : -1;
    vKnownToOwnSide();
}

// Puts the body at the parent's position plus rPosOffset, or at rPosOffset itself when there is no
// parent. It updates only the translation matrix; the callers follow with vUpdWorldMatrix once
// turn and scale are set too.
void cssEffectBody::vRideParent() {
    const cssBodyTransform* p = prParent.get();
    vSetPosition(*this, (p ? p->TranslationVector : D3DVECTOR(0, 0, 0)) + rPosOffset);
    // The old position is set to the new one, so the jump to the parent leaves no difference
    // between the two.
    rPositionOld = TranslationVector;
    vUpdTranslationMatrix();
}

// Writes the version, the base body's references, the parent and, only for kinds where
// bSavesAttacker holds, the attacker. vLoadReferences must make the same test in the same place,
// or the two sides disagree on what follows.
void cssEffectBody::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(iReferencesVersion()) << "\n";
    cssBody::vSaveReferences(s);
    s << " prParent: " << BodyReference(prParent.get());
    if (bSavesAttacker()) s << " prAgressor: " << BodyReference(prAgressor.get());
    s << "\n";
    s.vSaveEnd();
}

void cssEffectBody::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, iReferencesVersion())) return;
    // Read whole before anything is taken.
    ReferencesRead body;
    if (!cssBody::bReadReferencesRecord(s, body)) {
        s.vSetFailed();
        return;
    }
    // References are read into locals first and turned into bodies only after the stream has been
    // checked, so a record that breaks off here changes neither the base body nor prParent.
    cssObjectRef parent, attacker;
    s >> parent;
    if (bSavesAttacker()) s >> attacker;
    if (s.bFailed()) return;
    cssBody::vTakeReferencesRecord(body);
    // Destroyed bodies resolve too; each found body gets a reference.
    prParent.vSet(pFindBodyByReference(parent));
    // A kind that saves no attacker keeps prAgressor as it was; it is not cleared here.
    if (bSavesAttacker()) prAgressor.vSet(pFindBodyByReference(attacker));
    s.vLoadEnd();
}

// --- Shield flash ---------------------------------------------------------------------------------

int32_t cssShield::iShieldCounter = 0;
// Counts constructions only. vRespawn advances iShieldCounter but not this, so the two drift apart
// once flashes are used again.
int64_t cssShield::iConstructed = 0;

// Makes a flash and places it at once, with the owner taken from the argument. New flashes go to
// the front of the list, so a walk meets the newest first.
cssShield::cssShield(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                     float y, float z, cssBodyTransform* attacker, cssBodyTransform* source)
    : cssEffectBody(TRANSFORMTYPE_SHIELD, model, unitType, owner, ShieldList(), "Shield") {
    ++iConstructed;
    iClassSerial = iShieldCounter++;
    vPlace(parent, attacker, source, x, y, z, false);
    ShieldList().insert(ShieldList().begin(), this);
}

// Makes a flash without a place: no parent, offset or started animation. The dome is looked up
// here because vPlace, which otherwise does it, is not called.
cssShield::cssShield(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssEffectBody(TRANSFORMTYPE_SHIELD, model, unitType, owner, ShieldList(), "Shield") {
    ++iConstructed;
    iClassSerial = iShieldCounter++;
    pDome = cssBodyComponentLookup::pvGetComponent(&this->model, "DOME", MESHALIAS_UV, -1);
    vSetDisplayed(Bodies().flag_shield);
    ShieldList().insert(ShieldList().begin(), this);
}

// Places a used flash again. Model, unit type and owner number are ignored: the body keeps its
// model, and its side comes from the parent. It gets a new serial but stays where it is in the
// list.
void cssShield::vRespawn(const cssBodyModel*, cssUnitType*, int, cssBodyTransform* parent, float x, float y, float z,
                         cssBodyTransform* attacker, cssBodyTransform* source) {
    prParent.vSet(nullptr);
    prAgressor.vSet(nullptr);
    vTakeOwnerOf(parent);
    iClassSerial = iShieldCounter++;
    vPlace(parent, attacker, source, x, y, z, true);
}

// Shared by construction and respawn. Without a parent only the offset, source, dome and display
// setting are set, and the animation is not started.
void cssShield::vPlace(cssBodyTransform* parent, cssBodyTransform* attacker, cssBodyTransform* source, float x,
                       float y, float z, bool respawn) {
    rPosOffset = D3DVECTOR(x, y, z);
    // Zero means "no override": vUpdAliases replaces the dome's translucency only while this is
    // non-zero.
    fIntensity = 0.0f;
    prSource.vSet(source);
    pDome = cssBodyComponentLookup::pvGetComponent(&model, "DOME", MESHALIAS_UV, -1);
    if (parent) {
        prParent.vSet(parent);
        // An attacker that is already destroyed is not kept, while prSource above takes the source
        // as it was given.
        prAgressor.vSet(attacker && !attacker->bDestroyed ? attacker : nullptr);
        vRideParent();
        // The offset doubles as the direction from the parent's centre to the hit, which is why
        // the dome can be turned by it directly.
        vOrientFromDirection(rPosOffset, &RotationMatrix);
        // 0.3 x the hit's distance from the centre, the distance capped at 6.
        const float s = 0.3f * std::min(Magnitude(rPosOffset), 6.0f);
        // An offset of (0, 3, 4) has length 5 and gives a scale of 1.5; a length of 10 is cut to 6
        // and gives 1.8.
        vSetScale(D3DVECTOR(s, s, s));
        vUpdWorldMatrix();
        vStartNodeFrames(pDome);
        // A used flash may still carry the translucency of its last showing, for instance one set
        // from fIntensity, so a respawn puts it back to the node's high value.
        if (respawn)
            if (BodyNode* t = cssBodyComponentLookup::pvGetComponent(&model, "DOME", MESHALIAS_TRANSLUSCENT, -1)) {
                t->fx.iTransState = ALIASMODE_TRANS_SETINTENSITY;
                t->fx.fValue = t->fx.fHigh;
            }
    }
    vSetDisplayed(Bodies().flag_shield);
    if (source && parent) Players_Events().vPostEvent(EVENT_SHIELD_HIT, parent->iOwner, parent);
}

// The base class releases only parent and attacker; the source is this class's own reference and
// has to be dropped here.
void cssShield::vOnDestroy() {
    cssEffectBody::vOnDestroy();
    prSource.vSet(nullptr);
}

cssBodyServer* cssShield::pServer() const { return ShieldServer; }

// Decides whether the flash lives on, then moves it with its parent. The tests run from the
// outside in: parent gone, no dome, beam no longer holding, animation finished. Each of them ends
// the flash and returns before the position is touched.
void cssShield::vUpdate(float, D3DMATRIX*) {
    if (bDestroyed) return;
    cssBodyTransform* parent = prParent.get();
    if (!parent || parent->bDestroyed) {
        bDestroy(false);
        return;
    }
    // A flash without a dome has nothing to show.
    if (!pDome) {
        bDestroy(false);
        return;
    }
    cssBodyTransform* attacker = prAgressor.get();
    // The transform type is tested before the cast, so beam is non-null only for an attacker in
    // play that really is a beam.
    auto* beam = attacker && !attacker->bDestroyed && attacker->iTransformType == TRANSFORMTYPE_BEAM
                     ? static_cast<cssBeam*>(attacker)
                     : nullptr;
    // Walks the beam's contacts until one is this parent and counts as eligible. If none does, the
    // beam has left the body and the flash ends early. A beam with an empty contact list skips the
    // test and the swing, so the flash then plays to its normal end.
    if (beam && beam->pContacts) {
        bool holds = false;
        for (stcContact* c = beam->pContacts; c && !holds; c = c->pNext)
            holds = c->prOther == parent && beam->bIsEligible(c);
        if (!holds) {
            bDestroy(false);
            return;
        }
        // While the beam holds the body the dome swings between frames 1 and 15.
        BodyNodeEffect& e = pDome->fx;
        // Restarting also clears bFinished, which keeps the finished test below from ending a held
        // flash. At frame 15 the run turns backward from 14; at frame 0 it turns forward from 1.
        if (e.iFrame >= 15) {
            vStartNodeFrames(pDome, -1);
            e.iFrame = 14;
        } else if (e.iFrame < 1) {
            vStartNodeFrames(pDome, 1);
            e.iFrame = 1;
        }
    }
    // The dome has played out. A blaster shot still in play starts it again from the first frame;
    // with any other attacker, or none, the flash is over.
    if (pDome->fx.bFinished) {
        if (attacker && !attacker->bDestroyed && attacker->iTransformType == TRANSFORMTYPE_BLASTER) {
            vStartNodeFrames(pDome);
        } else {
            bDestroy(false);
            return;
        }
    }
    if (beam) {
        // The beam's hit point moves while it holds the body, so offset and turn are worked out
        // again on each update. The scale stays as vPlace set it. A hit point of exactly zero is
        // taken as no hit.
        const D3DVECTOR hit = beam->rHitPoint;
        if (hit.x == 0.0f && hit.y == 0.0f && hit.z == 0.0f) {
            bDestroy(false);
            return;
        }
        // The hit point is in world coordinates. Taking off the parent's position gives the
        // offset, and vRideParent adds it back, which lands the flash on the hit.
        rPosOffset = hit - parent->TranslationVector;
        vOrientFromDirection(rPosOffset, &RotationMatrix);
    }
    vRideParent();
    vUpdWorldMatrix();
}

void cssShield::vUpdAliases(float dt) {
    // The dome's clock runs whether or not flashes are shown: how long a
    // flash lives is part of the world (the defences make one per shot).
    if (bDestroyed) return;
    if (BodyNode* t = cssBodyComponentLookup::pvGetComponent(&model, "DOME", MESHALIAS_TRANSLUSCENT, -1);
        t && fIntensity != 0.0f) {
        t->fx.iTransState = ALIASMODE_TRANS_SETINTENSITY;
        t->fx.fValue = fIntensity;
    }
    // This is what moves the dome towards bFinished, so the flash's length is counted in calls of
    // this method; dt plays no part in the stepping.
    vStepNodeFrames(model);
    cssBody::vUpdAliases(dt);
}

namespace {
// Joins the base body's record, the shield's offset and the dome's node effect into one
// description, used for both writing and loading.
const qel::RecordDescription<cssShield>& ShieldRecord() {
    static const qel::RecordDescription<cssShield> record = [] {
        qel::RecordParent<cssShield> body = heldBaseRecord<cssShield, cssBody>();
        // The dome's own record follows the fields.
        body.dumpAfter = [](const cssShield& o, cssStream& s) { vDumpNodeEffect(o.pDome, s); };
        // Reads the dome's values into storage of their own and leaves the shield untouched, so a
        // failed read changes nothing. The storage is passed on without its type, so takeAfterHeld
        // below must cast it back to the same NodeEffectFields.
        body.readAfterHeld = [](const cssShield&, cssStream& s, qel::RecordHeld& out) {
            auto dome = std::make_shared<NodeEffectFields>();
            if (!bReadNodeEffect(s, *dome)) return false;
            out = std::move(dome);
            return true;
        };
        body.takeAfterHeld = [](cssShield& o, void* held) {
            // The node pointer is not part of the record and is looked up again in the current
            // model; a model without a dome simply drops the values.
            o.pDome = cssBodyComponentLookup::pvGetComponent(&o.model, "DOME", MESHALIAS_UV, -1);
            vTakeNodeEffect(o.pDome, *static_cast<const NodeEffectFields*>(held));
        };
        return qel::RecordDescription<cssShield>(
            kShieldVersion, body, {qel::field<&cssShield::rPosOffset, cssShield>(" rPosOffset: ", qel::kRecordEndsLine)});
    }();
    return record;
}
}  // namespace

void cssShield::vDump(cssStream& s) { ShieldRecord().vDump(*this, s); }

void cssShield::vLoad(cssStream& s) {
    if (!ShieldRecord().bLoad(*this, s)) s.vSetFailed();
}

void cssShield::vLoadReferences(cssStream& s) {
    cssEffectBody::vLoadReferences(s);
    if (s.bFailed()) return;
    // The attacker stays as saved (destroyed or not); the flash shows its
    // attacker's shot again while that is in play.
    prSource.vSet(prAgressor.pLive());
}

// --- Impact ---------------------------------------------------------------------------------------

int32_t cssImpact::iImpactCounter = 0;

cssImpact::cssImpact(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent, float x,
                     float y, float z, cssBodyTransform* attacker, cssBodyTransform* source)
    : cssEffectBody(TRANSFORMTYPE_IMPACT, model, unitType, owner, ImpactList(), "Impact") {
    // The serial also becomes part of the impact's name. A respawn draws no new one, so a used
    // impact keeps both.
    iClassSerial = iImpactCounter++;
    vAppendNameNumber(iClassSerial);
    vPlace(parent, attacker, source, x, y, z);
    ImpactList().insert(ImpactList().begin(), this);
}

cssImpact::cssImpact(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssEffectBody(TRANSFORMTYPE_IMPACT, model, unitType, owner, ImpactList(), "Impact") {
    iClassSerial = iImpactCounter++;
    vAppendNameNumber(iClassSerial);
    ImpactList().insert(ImpactList().begin(), this);
}

void cssImpact::vRespawn(const cssBodyModel*, cssUnitType*, int, cssBodyTransform* parent, float x, float y, float z,
                         cssBodyTransform* attacker, cssBodyTransform* source) {
    prParent.vSet(nullptr);
    prAgressor.vSet(nullptr);
    vTakeOwnerOf(parent);
    vPlace(parent, attacker, source, x, y, z);
}

// Places a new or used impact: references and position first, then the size from the shot, then
// the flash from its first frame. Unlike the shield's, the attacker is kept without asking whether
// it is destroyed.
void cssImpact::vPlace(cssBodyTransform* parent, cssBodyTransform* attacker, cssBodyTransform* source, float x,
                       float y, float z) {
    rPosOffset = D3DVECTOR(x, y, z);
    prParent.vSet(parent);
    prAgressor.vSet(attacker);
    vRideParent();
    // Sized from the shot; the draws come in this order, the last one unused.
    const float a = attacker ? attacker->ScaleVector.x : 1.0f;
    // The size comes from the attacker's x scale. A small shot of 0.04 gives 1.4 with no random
    // part; a scale of 1, also used when there is no attacker, gives between 2 and 6. The small
    // case calls the generator once less, so the branch affects the draws that follow.
    float size;
    if (a < 0.05f)
        size = a * 35.0f;
    else
        size = fGetRandomFloat(0.5f, 1.5f) * 4.0f * a;
    (void)fGetRandomFloat(0.3f, 0.7f);
    vSetScale(D3DVECTOR(size, size, 1.0f));
    fTurnFactor = 0.0f;
    fGrowFactor = fGetRandomFloat(1.0f, 1.2f);
    vUpdWorldMatrix();
    bIsAccelerated = 0;
    bIsBreaked = 0;
    pFlash = cssBodyComponentLookup::pvGetComponent(&model, "IMPA", MESHALIAS_UV, -1);
    pBillboard = cssBodyComponentLookup::pvGetComponent(&model, "IMPA", MESHALIAS_BILLBOARD, -1);
    vStartNodeFrames(pFlash);
    vSetDisplayed(1);
    // The parent's owner is told only when a source was given; an impact placed without one stays
    // silent.
    if (source && parent) Players_Events().vPostEvent(EVENT_IMPACT, parent->iOwner, parent);
}

cssBodyServer* cssImpact::pServer() const { return ImpactServer; }

void cssImpact::vUpdate(float, D3DMATRIX*) {
    if (bDestroyed) return;
    // No flash (a model without "IMPA"): ends at once.
    if (!pFlash || pFlash->fx.bFinished) {
        bDestroy(false);
        return;
    }
    // The impact follows a living parent. When the parent is destroyed it stays at its last place
    // and plays to its end, where a shield flash would end at once.
    if (cssBodyTransform* p = prParent.get(); p && !p->bDestroyed) {
        vRideParent();
        vUpdWorldMatrix();
    }
}

void cssImpact::vUpdAliases(float dt) {
    if (bDestroyed) return;
    vStepNodeFrames(model);
    cssBody::vUpdAliases(dt);
}

// Shows at most one live impact per beam. Since the beam is stored as the attacker, a live impact
// that names it means this beam already has one, and null is returned, as it is when there is no
// impact server. The beam is also passed as the source, so vPlace posts the event.
cssImpact* cssImpact::pShowBeamHit(cssBodyTransform* body, cssBodyTransform* beam, const D3DVECTOR& offset) {
    if (!ImpactServer) return nullptr;
    for (cssBodyTransform* i : ImpactList())
        if (!i->bDestroyed && static_cast<cssImpact*>(i)->prAgressor.get() == beam) return nullptr;
    return cssBodyServer::pSpawnAt(qel::Installed<BodyEffects>::get().pGetModel(BodyEffects::MODEL_IMPACT, 0),
                                   nullptr, body->iOwner, body, offset.x, offset.y, offset.z, beam, beam);
}

const qel::RecordDescription<cssImpact>& cssImpact::Record() {
    static const qel::RecordDescription<cssImpact> record(
        kImpactVersion, heldBaseRecord<cssImpact, cssBody>(), {
                            qel::field<&cssImpact::rPosOffset, cssImpact>(" rPosOffset: "),
                            qel::field<&cssImpact::fTurnFactor>(" fTurnFactor: "),
                            qel::field<&cssImpact::fGrowFactor>(" fGrowFactor: ", qel::kRecordEndsLine),
                        });
    return record;
}

void cssImpact::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssImpact::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The node pointers are not in the record and are found again in the model.
    pFlash = cssBodyComponentLookup::pvGetComponent(&model, "IMPA", MESHALIAS_UV, -1);
    pBillboard = cssBodyComponentLookup::pvGetComponent(&model, "IMPA", MESHALIAS_BILLBOARD, -1);
    // Sets the flash running from whatever frame the node holds; vStartNodeFrames would move it
    // back to the first frame.
    if (pFlash) {
        pFlash->fx.iUVState = kUVRunning;
        pFlash->fx.bFinished = 0;
    }
}

// --- Explosion ------------------------------------------------------------------------------------

int32_t cssExplosion::iExplosionCounter = 0;
// Counts constructions. An explosion that is placed again advances neither this nor
// iExplosionCounter and keeps its serial and name.
int64_t cssExplosion::iConstructed = 0;

cssExplosion::cssExplosion(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent,
                           float x, float y, float z, float damage)
    : cssEffectBody(TRANSFORMTYPE_EXPLOSION, model, unitType, owner, ExplosionList(), "Explosion") {
    ++iConstructed;
    iClassSerial = iExplosionCounter++;
    vAppendNameNumber(iClassSerial);
    ExplosionList().insert(ExplosionList().begin(), this);
    vPlace(parent, x, y, z, damage);
}

cssExplosion::cssExplosion(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssEffectBody(TRANSFORMTYPE_EXPLOSION, model, unitType, owner, ExplosionList(), "Explosion") {
    ++iConstructed;
    iClassSerial = iExplosionCounter++;
    vAppendNameNumber(iClassSerial);
    vSetDisplayed(0);
    ExplosionList().insert(ExplosionList().begin(), this);
}

// Drops the parent and the references of the last blast before placing the next. Ownership needs
// no step here because vPlace takes it from the parent itself.
void cssExplosion::vRespawn(const cssBodyModel*, cssUnitType*, int, cssBodyTransform* parent, float x, float y,
                            float z, float damage) {
    prParent.vSet(nullptr);
    references.clear();
    vPlace(parent, x, y, z, damage);
}

// Copies from the parent whether the blast came from a mine, and the mine's group. It reads
// prParent, so it has to run after that is set, both in vPlace and after the references are
// loaded.
void cssExplosion::vMarkMineBlast() {
    const cssBodyTransform* parent = prParent.get();
    bFromMine = parent && parent->iTransformType == TRANSFORMTYPE_MINE ? 1 : 0;
    iMineGroup = bFromMine ? parent->iMineGroup : -1;
}

void cssExplosion::vLoadReferences(cssStream& s) {
    cssEffectBody::vLoadReferences(s);
    if (!s.bFailed()) vMarkMineBlast();
}

// Sets up the blast from its parent: side, place, ring size, growth and light. The owner given to
// the constructor is replaced by the parent's, and a random shift of up to half a unit on each
// axis is added to the offset.
void cssExplosion::vPlace(cssBodyTransform* parent, float x, float y, float z, float damage) {
    Damage = damage;
    rPosOffset = D3DVECTOR(x, y, z) + rGetRandomD3DVECTOR<D3DVECTOR>(-0.5f, 0.5f);
    prParent.vSet(parent);
    vMarkMineBlast();
    vTakeOwnerOf(parent);
    // A missile keeps its charge in its radius: the blast takes the radius.
    if (parent && parent->iTransformType == TRANSFORMTYPE_MISSILE && parent->fRadiusMax > 100.0f)
        parent->fRadiusMax /= 100.0f;
    // Read after the missile's radius has been cut down. A missile with 250 becomes 2.5, so the
    // ring starts at 6.25 and the light reaches 12.5. Without a parent the radius counts as 1.
    const float parentRadius = parent ? parent->fRadiusMax : 1.0f;
    const float s = 2.5f * parentRadius;
    vRideParent();
    vSetScale(D3DVECTOR(s, s, 1.0f));
    // The draws of the game stream in this order: offset, sign, size, r.
    const float sign = fGetRandomFloat(-0.5f, 0.5f) < 0.0f ? -1.0f : 1.0f;
    // The turn ends up between 7.5 and 12.5 in size, in either direction.
    fTurnFactor = sign * fGetRandomFloat(0.75f, 1.25f) * 10.0f;
    fGrowFactor = 1.0f;
    fScalingSpeedMax = 10000.0f;
    vSetSize(s, s, 1.0f);
    ScaleMatrix = D3DMatrixIdentity();
    const float r = fGetRandomFloat(1.0f, 1.0f);
    rScalingSpeed = D3DVECTOR(r, r, 1.0f);
    rScalingAccel = D3DVECTOR(0, 0, 0);
    fScalingAccelMax = bIsProbe() ? 0.0025f : 0.001f;
    vUpdWorldMatrix();
    pRing = cssBodyComponentLookup::pvGetComponent(&model, "RING", MESHALIAS_UV, -1);
    vStartNodeFrames(pRing);
    pLight = cssBodyComponentLookup::pvGetComponent(&model, "", MESHALIAS_LIGHT, -1);
    if (pLight) {
        pLight->fx.bLight = 1;
        pLight->fx.fLightRange = 5.0f * parentRadius;
    }
    vSetDisplayed(0);
    IsCollidable = 1;  // the collision pass records its contacts
    if (parent) {
        int player = parent->iOwner;
        // A spaceport's blast is reported to the first player found on its team instead of its
        // owner; if the team has no player, no event is posted.
        if (iUnitTypeId(parent) == SPACEPORT) {
            player = -1;
            for (int p = 0; p < Players_Table().iPlayerCount() && player < 0; ++p)
                if (Players_Table().bHasPlayer(p) && Players_Table().iTeam(p) == parent->iTeamId) player = p;
        }
        if (player >= 0) Players_Events().vPostEvent(EVENT_EXPLOSION, player, parent);
    }
}

// Asks the parent each time instead of storing the answer, so an explosion without a parent is
// treated as an ordinary one.
bool cssExplosion::bIsProbe() const { return iUnitTypeId(prParent.get()) == DESTRUCTION_PROBE; }

void cssExplosion::vOnDestroy() {
    cssEffectBody::vOnDestroy();
    references.clear();
}

cssBodyServer* cssExplosion::pServer() const { return ExplosionServer; }

// Ends a ring that has grown enough, then damages the bodies in contact, then grows the ring.
// Damage therefore uses the radius from before this update's growth.
void cssExplosion::vUpdate(float, D3DMATRIX*) {
    // The display switch only hides explosions: rings end and damage alike.
    if (bDestroyed) return;
    cssBodyTransform* parent = prParent.get();
    const bool probe = bIsProbe();
    const float parentRadius = parent ? parent->fRadiusMax : 0.0f;
    // A probe's ring ends at a fixed radius from the settings, any other at 30 times its parent's
    // radius. Further down, ordinary rings stop hurting from 15 times on: with a parent radius of
    // 2 they damage below 30 and vanish above 60.
    if (probe ? fRadiusMax > g_BodySettings.fProbeExplosionRadius
              : (fRadiusMax > 30.0f * parentRadius ||
                 (rScalingSpeed.x == 1.0f && rScalingSpeed.y == 1.0f && rScalingSpeed.z == 1.0f))) {
        bDestroy(false);
        return;
    }
    // The shock ring; the walk holds the contacts, which damage may destroy.
    const bool parentIsDebris = parent && parent->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS;
    std::vector<std::pair<BodyRef<cssBodyTransform>, float>> hits;
    for (stcContact* c = parentIsDebris ? nullptr : pContacts; c; c = c->pNext) {
        auto* other = dynamic_cast<cssBodyTransform*>(c->prOther);
        if (!other || other->bDestroyed || other == parent) continue;
        // Debris that came from the same parent as the blast is spared.
        if (other->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS && other->pGetParent() == parent) continue;
        // This is a range over the order of the type constants, both ends included; a type added
        // between fog and missile becomes a target.
        if (other->iTransformType < TRANSFORMTYPE_FOG || other->iTransformType > TRANSFORMTYPE_MISSILE) continue;
        float f = 1.0f;
        const float ro = other->fRadiusMax;
        // A body whose own radius reaches the centre of the blast keeps the full factor of 1. The
        // test compares squares, so the root is taken only where it is needed.
        if (ro * ro < c->fDist2) {
            const float span = fRadiusMax - ro;
            // A ring still smaller than the body it touches hits it whole.
            if (span > 0.0f) {
                // The factor falls from 1 where the body's edge meets the centre to 0 at the
                // ring's edge. With ring 50, body radius 10 and distance 30 it is 1 - 20 / 40 =
                // 0.5. A probe uses that value; other blasts square it to 0.25 and so fade faster.
                f = 1.0f - (detm::sqrtf(c->fDist2) - ro) / span;
                f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
                if (!probe) f *= f;
            }
        }
        if (!probe && !(fRadiusMax < 15.0f * parentRadius)) continue;
        hits.emplace_back(BodyRef<cssBodyTransform>(other), f);
    }
    // Damage to one body may destroy another further down the list, so each is checked again just
    // before its turn.
    for (auto& [ref, f] : hits)
        if (cssBodyTransform* other = ref.get(); other && !other->bDestroyed)
            other->bTakeDamage(f * Damage, this, 1, 1);
    // The explosion may itself have been destroyed during the damage calls; a destroyed one must
    // not grow any more.
    if (bDestroyed) return;
    // Growth is held while the lowest bit of the pause flags is set.
    if (!(g_iWorldPause & 1)) {
        // The ring's animation repeats as long as the blast lasts. Here its finished flag only
        // restarts it, whereas for an impact it ends the body.
        if (pRing && pRing->fx.bFinished) vStartNodeFrames(pRing);
        if (!bIsAccelerated) {
            // Growth goes into x and y only, with z at 0, so the ring stays flat.
            const float g = fScalingSpeedMax * fScaInc * fGrowFactor;
            rScalingSpeed = D3DVECTOR(g, g, 0.0f);
        } else {
            const float g = fScalingAccelMax * fScaInc * fGrowFactor;
            rScalingAccel = D3DVECTOR(g, g, 0.0f);
        }
        vUpdScaling();
        vUpdScaleMatrix();
    }
    vUpdTranslation(1.0f, nullptr);
    vUpdWorldMatrix();
}

void cssExplosion::vUpdAliases(float dt) {
    if (bDestroyed) return;
    if (pLight) {
        pLight->fx.bLight = 1;
        // The light widens with the ring; vPlace could only size it by the parent's radius.
        pLight->fx.fLightRange = 5.0f * fRadiusMax;
    }
    vStepNodeFrames(model);
    cssBody::vUpdAliases(dt);
}

const qel::RecordDescription<cssExplosion>& cssExplosion::Record() {
    static const qel::RecordDescription<cssExplosion> record(
        kExplosionVersion, heldBaseRecord<cssExplosion, cssBody>(), {
                               qel::field<&cssExplosion::Damage>(" Damage: "),
                               qel::field<&cssExplosion::rPosOffset, cssExplosion>(" rPosOffset: "),
                               qel::field<&cssExplosion::fTurnFactor>(" fTurnFactor: "),
                               qel::field<&cssExplosion::fGrowFactor>(" fGrowFactor: ", qel::kRecordEndsLine),
                           });
    return record;
}

void cssExplosion::vDump(cssStream& s) { Record().vDump(*this, s); }

// Restores the fields, then looks up the nodes again and lets the ring run on from the frame its
// node holds. The mine marks are not set here, since they depend on the parent, which
// vLoadReferences brings.
void cssExplosion::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The loader finds the ring under "EXPL" and falls back to "RING", the
    // name construction uses, so a model with either name works on both roads.
    pRing = cssBodyComponentLookup::pvGetComponent(&model, "EXPL", MESHALIAS_UV, -1);
    if (!pRing) pRing = cssBodyComponentLookup::pvGetComponent(&model, "RING", MESHALIAS_UV, -1);
    if (pRing) {
        pRing->fx.iUVState = kUVRunning;
        pRing->fx.bFinished = 0;
    }
    pLight = cssBodyComponentLookup::pvGetComponent(&model, "", MESHALIAS_LIGHT, -1);
    pBillboard = cssBodyComponentLookup::pvGetComponent(&model, "EXPL", MESHALIAS_BILLBOARD, -1);
}

// --- Checksum -------------------------------------------------------------------------------------

void cssEffectBody::vHashState(BodyHash& h) const {
    // The base class's values go in first, then each subclass adds its own. The order is part of
    // the checksum, so moving a line changes the result for the same state.
    cssBody::vHashState(h);
    h.vVector(rPosOffset);
    h.vBody(prParent.get());
}

void cssShield::vHashState(BodyHash& h) const {
    cssEffectBody::vHashState(h);
    h.vFloat(fIntensity);
    // A missing dome adds -1 twice, so the number of values stays the same with or without one.
    h.vInt(pDome ? pDome->fx.iFrame : -1);
    h.vInt(pDome ? pDome->fx.bFinished : -1);
}

void cssImpact::vHashState(BodyHash& h) const {
    cssEffectBody::vHashState(h);
    h.vFloat(fTurnFactor);
    h.vFloat(fGrowFactor);
    h.vInt(pFlash ? pFlash->fx.iFrame : -1);
}

void cssExplosion::vHashState(BodyHash& h) const {
    cssEffectBody::vHashState(h);
    h.vFloat(Damage);
    h.vFloat(fTurnFactor);
    h.vFloat(fGrowFactor);
    // Only the number of references enters the checksum, not which bodies they are.
    h.vInt(static_cast<int32_t>(references.size()));
    h.vInt(pRing ? pRing->fx.iFrame : -1);
}
