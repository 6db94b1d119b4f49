#include "game/bodies/turret.h"
#include "game/scene/motion/radiusceiling.h"

#include <cmath>
#include <cstdio>

#include "game/bodies/bodytuning.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/rotation.h"
#include "game/shell/config/settings.h"
#include "game/scene/motion/movejournal.h"

namespace {
constexpr float kTurretTwoPi = 6.2831855f;
constexpr int kTurretLevelVersion = 1;
constexpr int kMaxSavedTurretLevels = 256;

// An angle brought into [0, 2 pi), as the rotation keeps its angles.
float fTurretWrap(float a) {
    float w = std::fmod(a, kTurretTwoPi);
    if (w < 0.0f) w += kTurretTwoPi;
    return w;
}

// The angle kept inside [minimum, maximum] (through the wrap when the
// minimum is the larger); outside, it goes to the nearer limit.
float fTurretClampAngle(float a, float minimum, float maximum, bool* clamped) {
    *clamped = false;
    if (minimum == maximum) return fTurretWrap(minimum);
    const float span = minimum <= maximum ? maximum - minimum : kTurretTwoPi - (minimum - maximum);
    const float o = fTurretWrap(a - minimum);
    if (o <= span) return a;
    *clamped = true;
    return (o - span) < (kTurretTwoPi - o) ? fTurretWrap(maximum) : fTurretWrap(minimum);
}

const cssBodyModel* pTurretModelOf(const cssBodyTransform* body) {
    const auto* b = dynamic_cast<const cssBody*>(body);
    return b ? &b->model : nullptr;
}
}  // namespace

// --- One level -------------------------------------------------------------------------------

cssTurretLevel::cssTurretLevel(BodyNode* node, int parentLevel, int mount)
    : cssTransformAI(0), pNode(node), iParentLevel(parentLevel), iMount(mount) {
    if (node) {
        const bool pivot = node->rPivot.x != 0.0f || node->rPivot.y != 0.0f || node->rPivot.z != 0.0f;
        rPivot = pivot ? node->rPivot : (node->rMin + node->rMax) * 0.5f;
        RotationVector = D3DVECTOR(fTurretWrap(node->rAngleInit.x), fTurretWrap(node->rAngleInit.y),
                                   fTurretWrap(node->rAngleInit.z));
        rAnglesOld = RotationVector;
        Transform_vSetRadius(*this, Magnitude(node->rMax - node->rMin) * 0.5f);
        std::snprintf(acName, sizeof acName, "%s", node->name.c_str());
    }
    // The turn is rebuilt from the angles (X, then Y, then Z), so the arcs
    // can hold it.
    iRotationMode = 2;
    bIsAccelerated = 1;
    bIsBreaked = 1;
    bKeepLevel = 0;
    fRotationSpeedMax = kTurretTurnSpeed;
    fRotationAccelMax = kTurretTurnAccel;
    vUpdRotationMatrix();
}

bool cssTurretLevel::bHasXRange() const { return pNode && pNode->rAngleMin.x != pNode->rAngleMax.x; }
bool cssTurretLevel::bHasYRange() const { return pNode && pNode->rAngleMin.y != pNode->rAngleMax.y; }

bool cssTurretLevel::bAtLimit() const {
    if (!pNode) return false;
    auto at = [](float a, float mn, float mx) { return a == fTurretWrap(mn) || a == fTurretWrap(mx); };
    return (bHasXRange() && at(RotationVector.x, pNode->rAngleMin.x, pNode->rAngleMax.x)) ||
           (bHasYRange() && at(RotationVector.y, pNode->rAngleMin.y, pNode->rAngleMax.y));
}

D3DVECTOR cssTurretLevel::rRestForward() const {
    const cssRotation rest(pNode ? pNode->rAngleInit : D3DVECTOR(0, 0, 0));
    return rMatrixRow(rest.RotationMatrix, 2);
}

D3DVECTOR cssTurretLevel::rBaseForward() const {
    const cssRotation base(pNode ? pNode->rAngleMid : D3DVECTOR(0, 0, 0));
    return rMatrixRow(base.RotationMatrix, 2);
}

void cssTurretLevel::vKeepInArcs() {
    if (pNode) {
        const D3DVECTOR& mn = pNode->rAngleMin;
        const D3DVECTOR& mx = pNode->rAngleMax;
        for (int i = 0; i < 3; ++i) {
            bool clamped = false;
            RotationVector[i] = fTurretClampAngle(RotationVector[i], mn[i], mx[i], &clamped);
            if (clamped) {
                rRotationSpeed[i] = 0.0f;
                rRotationAccel[i] = 0.0f;
            }
        }
    }
    vUpdRotationMatrix();
}

void cssTurretLevel::vPlace(const cssBodyTransform* body, const cssTurretLevel* parent) {
    if (!body) return;
    const D3DMATRIX& frame = parent ? parent->WorldMatrix : body->RotationMatrix;
    const D3DVECTOR place = parent ? parent->rWorldPoint(body, rPivot) : [&] {
        D3DVECTOR p;
        ::vTransformPoint(body->RotationMatrix, body->TranslationVector, p, rPivot * body->ScaleVector);
        return p;
    }();
    for (int r = 0; r < 3; ++r) {
        D3DVECTOR row;
        vRotateByMatrix(row, rMatrixRow(RotationMatrix, r), frame);
        vSetMatrixRow(WorldMatrix, r, row);
    }
    vSetMatrixRow(WorldMatrix, 3, place);
    WorldMatrix._14 = WorldMatrix._24 = WorldMatrix._34 = 0.0f;
    WorldMatrix._44 = 1.0f;
    vSetPosition(*this, place);
    rTranslationSpeed = D3DVECTOR(0, 0, 0);
}

D3DVECTOR cssTurretLevel::rWorldPoint(const cssBodyTransform* body, const D3DVECTOR& bodyPoint) const {
    const D3DVECTOR scale = body ? body->ScaleVector : D3DVECTOR(1, 1, 1);
    D3DVECTOR p;
    vRotateByMatrix(p, (bodyPoint - rPivot) * scale, WorldMatrix);
    return p + rMatrixRow(WorldMatrix, 3);
}

D3DVECTOR cssTurretLevel::rWorldVector(const cssBodyTransform* body, const D3DVECTOR& bodyVector) const {
    const D3DVECTOR scale = body ? body->ScaleVector : D3DVECTOR(1, 1, 1);
    D3DVECTOR v;
    vRotateByMatrix(v, bodyVector * scale, WorldMatrix);
    return v;
}

void cssTurretLevel::vUpdLevel(float dt, const cssBodyTransform* body, const cssTurretLevel* parent) {
    // The face step reads where the level stands now.
    vPlace(body, parent);
    const D3DVECTOR before = RotationVector;
    vUpdMissions(dt, nullptr);
    // A level that no face command turns holds still.
    const cssCommand* c = pGetCurrentCommand();
    if (!c || c->iType != COMMAND_FACE) {
        RotationVector = before;
        rRotationSpeed = rRotationAccel = D3DVECTOR(0, 0, 0);
    }
    vKeepInArcs();
    // The steering's push lasts one tick (as for every moving object).
    rRotationAccel = D3DVECTOR(0, 0, 0);
    vPlace(body, parent);
}

void cssTurretLevel::vPauseTurning(int ticks) {
    if (fRotationAccelMax == 0.0f) return;
    fRotAccOrg = fRotationAccelMax;
    fRotSpdOrg = fRotationSpeedMax;
    fRotationAccelMax = 0.0f;
    fRotationSpeedMax = 0.0f;
    rRotationSpeed = rRotationAccel = D3DVECTOR(0, 0, 0);
    iPause = ticks;
    // A pause of no ticks gives the limits back on the next update.
    if (iPause <= 0) iPause = 0;
}

namespace {
using TL = cssTurretLevel;

// The saved level: its turn, its turning speeds and pause, its mission
// queue, the retarget count.
const qel::RecordDescription<TL>& TurretLevelRecord() {
    using qel::field;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    static const qel::RecordDescription<TL> d = [] {
        qel::RecordDescription<TL> r(
            kTurretLevelVersion,
            {field<&cssRotation::RotationVector, TL>(" RotationVector: "),
             field<&cssRotation::rAnglesOld, TL>(" rAnglesOld: ", kEnds),
             field<&cssRotation::rRotationSpeed, TL>(" rRotationSpeed: "),
             field<&cssRotation::rRotationAccel, TL>(" rRotationAccel: ", kEnds),
             field<&cssRotation::fRotationSpeedMax, TL>(" fRotationSpeedMax: "),
             field<&cssRotation::fRotationAccelMax, TL>(" fRotationAccelMax: ", kEnds),
             field<&cssTransformAI::iPause, TL>(" iPause: "), field<&cssTransformAI::fRotAccOrg, TL>(" fRotAccOrg: "),
             field<&cssTransformAI::fRotSpdOrg, TL>(" fRotSpdOrg: ", kEnds),
             // The queue is read whole into a list of its own and replaces
             // the level's own when the whole record was read.
             qel::held<TL, cssQueueRead>([](const TL& l, cssStream& s) { l.vSaveMissions(s); },
                                         [](const TL& l, cssStream& s, int, cssQueueRead& out) {
                                             return l.bReadMissions(s, out);
                                         },
                                         [](TL& l, cssQueueRead& read) { l.vTakeMissions(read, true); }),
             field<&TL::iRetargetFrames>(" iRetargetFrames: ", kEnds)});
        r.lead(" ");
        return r;
    }();
    return d;
}
}  // namespace

void cssTurretLevel::vSaveLevel(cssStream& s) const { TurretLevelRecord().vDump(*this, s); }

bool cssTurretLevel::bLoadLevel(cssStream& s) {
    qel::RecordRead read;
    if (!bReadLevel(s, read)) return false;
    vTakeLevel(read);
    return true;
}

bool cssTurretLevel::bReadLevel(cssStream& s, qel::RecordRead& out) { return TurretLevelRecord().bRead(*this, s, out); }

void cssTurretLevel::vTakeLevel(const qel::RecordRead& read) {
    TurretLevelRecord().vTake(*this, read);
    vUpdRotationMatrix();
}

// --- The levels of a body --------------------------------------------------------------------

void cssTurretLevels::vBuild(cssBodyModel* model, const std::vector<BodyNode*>& mounts) {
    levels.clear();
    if (!model) return;
    auto parentOf = [model](const BodyNode* n) -> BodyNode* {
        if (!n || n->iParent < 0 || static_cast<size_t>(n->iParent) >= model->nodes.size()) return nullptr;
        return &model->nodes[static_cast<size_t>(n->iParent)];
    };
    // The level of a part, made (with its parents first) when it is missing.
    auto levelOf = [&](auto&& self, BodyNode* n) -> int {
        for (size_t k = 0; k < levels.size(); ++k)
            if (levels[k]->pNode == n) return static_cast<int>(k);
        BodyNode* p = parentOf(n);
        // A part above the mount turns when it carries a body and is not the top part.
        const int parent = (p && p->bHasBody && parentOf(p)) ? self(self, p) : -1;
        levels.push_back(std::make_unique<cssTurretLevel>(n, parent, -1));
        return static_cast<int>(levels.size()) - 1;
    };
    for (size_t i = 0; i < mounts.size(); ++i) {
        BodyNode* m = mounts[i];
        BodyNode* p = parentOf(m);
        if (!m || !p || !p->bHasBody || !parentOf(p)) continue;
        // The mount's own part (it may already stand as the level of a gun
        // that another mount rides).
        levels[static_cast<size_t>(levelOf(levelOf, m))]->iMount = static_cast<int32_t>(i);
    }
}

cssTurretLevel* cssTurretLevels::pLevelOfNode(const BodyNode* node) const {
    if (!node) return nullptr;
    for (const auto& l : levels)
        if (l->pNode == node) return l.get();
    return nullptr;
}

cssTurretLevel* cssTurretLevels::pMountBody(int mount) const {
    for (const auto& l : levels)
        if (l->iMount == mount && mount >= 0) return l.get();
    return nullptr;
}

int cssTurretLevels::iIndexOf(const cssTransformAI* level) const {
    for (size_t k = 0; k < levels.size(); ++k)
        if (levels[k].get() == level) return static_cast<int>(k);
    return -1;
}

cssTurretLevel* cssTurretLevels::pParentOf(const cssTurretLevel* level) const {
    if (!level || level->iParentLevel < 0 || static_cast<size_t>(level->iParentLevel) >= levels.size()) return nullptr;
    return levels[static_cast<size_t>(level->iParentLevel)].get();
}

void cssTurretLevels::vUpdate(float dt, const cssBodyTransform* body) {
    // By index: a level's commands may give missions to other levels, never
    // add or remove levels.
    for (size_t k = 0; k < levels.size(); ++k) levels[k]->vUpdLevel(dt, body, pParentOf(levels[k].get()));
}

void cssTurretLevels::vPlaceAll(const cssBodyTransform* body) {
    for (size_t k = 0; k < levels.size(); ++k) levels[k]->vPlace(body, pParentOf(levels[k].get()));
}

cssTurretLevels::~cssTurretLevels() { vClear(); }

void cssTurretLevels::vClear() {
    // The weapon commands in the queues end without acting on the body.
    bTearingDown = true;
    vClearMissions();
    levels.clear();
    bTearingDown = false;
}

void cssTurretLevels::vClearMissions() {
    for (size_t k = 0; k < levels.size(); ++k) levels[k]->vClearMissions(true);
}

void cssTurretLevels::vSave(cssStream& s) const {
    s << " Turrets: " << static_cast<int32_t>(levels.size()) << "\n";
    for (const auto& l : levels) l->vSaveLevel(s);
}

cssTurretLevelsRead::cssTurretLevelsRead() = default;

cssTurretLevelsRead::~cssTurretLevelsRead() { vDrop(); }

void cssTurretLevelsRead::vDrop() {
    // The commands read for the levels only let go; the newest read goes
    // first, so the shared idle entries come back as they were before all.
    const bool tearing = pLevels && pLevels->bTearingDown;
    if (pLevels) pLevels->bTearingDown = true;
    while (!reads.empty()) reads.pop_back();
    if (pLevels) pLevels->bTearingDown = tearing;
    pLevels = nullptr;
}

bool cssTurretLevels::bLoad(cssStream& s) {
    cssTurretLevelsRead read;
    if (!bRead(s, read)) return false;
    vTake(read);
    return true;
}

bool cssTurretLevels::bRead(cssStream& s, cssTurretLevelsRead& out) {
    out.vDrop();
    int32_t n = 0;
    s >> n;
    if (s.bFailed() || n < 0 || n > kMaxSavedTurretLevels || static_cast<size_t>(n) != levels.size()) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: %d turret levels for a body of %d", n,
                       static_cast<int>(levels.size()));
        return false;
    }
    // Every level is read before any is taken; the commands a refused read
    // made only let go.
    const bool tearing = bTearingDown;
    bTearingDown = true;
    out.pLevels = this;
    for (auto& l : levels) {
        out.reads.push_back(std::make_unique<qel::RecordRead>());
        if (!l->bReadLevel(s, *out.reads.back())) {
            out.vDrop();
            bTearingDown = tearing;
            return false;
        }
    }
    bTearingDown = tearing;
    return true;
}

void cssTurretLevels::vTake(cssTurretLevelsRead& read) {
    // The commands the load replaces only let go.
    const bool tearing = bTearingDown;
    bTearingDown = true;
    for (size_t k = 0; k < levels.size() && k < read.reads.size(); ++k) levels[k]->vTakeLevel(*read.reads[k]);
    bTearingDown = tearing;
    read.vDrop();
}

void Turret_vPauseAfterKill(cssBodyTransform* shooter, const BodyNode* mount) {
    if (!shooter || !shooter->pWeapon || !mount) return;
    const cssTurretLevels& t = shooter->pWeapon->turrets;
    const cssBodyModel* model = pTurretModelOf(shooter);
    if (!model || t.bEmpty()) return;
    // The level holding the mount's part, and the one above it.
    cssTurretLevel* holder = t.pParentOf(t.pLevelOfNode(mount));
    const int ticks = g_Settings.Bodies.iBeamPause;
    for (int k = 0; k < 2 && holder; ++k, holder = t.pParentOf(holder)) holder->vPauseTurning(ticks);
}
