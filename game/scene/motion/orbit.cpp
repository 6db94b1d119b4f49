/*
 * Moves a body around a reference by turning a frame and reading the offset back out of it. The
 * setters fill a template, vInitOrbit copies it with vTakeOver and builds the frame from the plane
 * angles or from where the body stands, and vAdvance then turns the frame and adds to the turn
 * count. rOffset reads the frame without changing it, while rOffsetAfterStep runs a real step on a
 * throwaway copy. The record at the end extends the world transform's own.
 */
#include "game/scene/motion/orbit.h"
#include "game/scene/motion/radiusceiling.h"

#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "platform/math/detm.h"

namespace {
// Adds or removes one full turn at most, so an angle further out stays out of range: 13.0 becomes
// about 6.717, still more than a turn.
float fWrapOnce(float a) {
    if (a < 0.0f) return a + detm::kTwoPi;
    if (a >= detm::kTwoPi) return a - detm::kTwoPi;
    return a;
}
float fAbs(float v) { return v < 0.0f ? -v : v; }
}  // namespace

cssOrbit::cssOrbit(int32_t hasPos, int32_t face, float turnToDo, int32_t, int32_t)
    : bHasPos(hasPos), bFace(face), fTurnToDo(turnToDo) {
    iRotationMode = 1;
    bIsBreaked = 0;  // the turning rate is never braked away
    // The frame is never renormalised on a count of its own: the count is not
    // saved, and a reloaded orbit would renormalise on another step than one
    // that never stopped.
    iRenormCount = -1;
    TranslationVector = D3DVECTOR(0.0f, 0.0f, 2000.0f);
    rPositionOld = TranslationVector;
    vUpdTranslationMatrix();
}

cssOrbit::~cssOrbit() = default;

void cssOrbit::vSetDistance(float d) {
    TranslationVector = D3DVECTOR(0.0f, 0.0f, d);
    // The old position is set along with the new one, so a change of radius leaves no difference
    // between the two.
    rPositionOld = TranslationVector;
    vUpdTranslationMatrix();
}

void cssOrbit::vSetAngles(float x, float y, float z) {
    RotationVector = D3DVECTOR(fWrapOnce(x), fWrapOnce(y), fWrapOnce(z));
}

void cssOrbit::vSetAngularSpeed(float wx, float wy, float wz) {
    rRotationSpeed = D3DVECTOR(wx, wy, wz);
    // Takes the largest component by size, not the vector's length, and drops the sign, so the
    // count grows whichever way the orbit turns. A rate of (0, -0.0005, 0) gives 0.0005 / 2 pi,
    // about 0.00008 turns a step.
    float m = fAbs(wx);
    if (fAbs(wy) > m) m = fAbs(wy);
    if (fAbs(wz) > m) m = fAbs(wz);
    fTurnInc = m / detm::kTwoPi;
}

void cssOrbit::vTakeOver(const cssOrbit& t, bool withBase) {
    // Translation, with its step and limits.
    vCopyTranslation(t);
    fTrnInc = t.fTrnInc;
    fTranslationSpeedMax = t.fTranslationSpeedMax;
    fTranslationAccelMax = t.fTranslationAccelMax;
    // Rotation, with the whole matrix, its step and limits.
    vCopyRotation(t);
    RotationMatrix = t.RotationMatrix;
    fRotInc = t.fRotInc;
    fRotationSpeedMax = t.fRotationSpeedMax;
    fRotationAccelMax = t.fRotationAccelMax;
    // Scaling, with its motion.
    vCopyScaling(t);
    rScalingSpeed = t.rScalingSpeed;
    rScalingAccel = t.rScalingAccel;
    // The orbit's own values.
    fPlaneAngX = t.fPlaneAngX;
    fPlaneAngY = t.fPlaneAngY;
    bHasPos = t.bHasPos;
    bFace = t.bFace;
    bCreatePos = t.bCreatePos;
    bCreateRefPos = t.bCreateRefPos;
    bCreateRefRelativePos = t.bCreateRefRelativePos;
    fTurnToDo = t.fTurnToDo;
    fTurnDone = t.fTurnDone;
    fTurnInc = t.fTurnInc;
    // These values belong to the shared transform base; an orbit inside a command passes false and
    // keeps its command's flags, mass and radius.
    if (withBase) {
        bIsAccelerated = t.bIsAccelerated;
        bIsBreaked = t.bIsBreaked;
        fMass = t.fMass;
        rRadius = t.rRadius;
        Transform_vSetRadius(*this, t.fRadiusMax);
    }
}

void cssOrbit::vInitOrbit(const cssOrbit* tmpl, cssWorldTransform* body, cssWorldTransform* reference) {
    if (!reference || !body) {
        rRotationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
        return;
    }
    // With no template, or with itself as template, the orbit is fitted from the values it already
    // holds.
    if (tmpl && tmpl != this) vTakeOver(*tmpl, bOwnsTransformBase());
    // Must follow the takeover, which overwrites both bHasPos and the translation.
    if (!bHasPos) TranslationVector.z = Magnitude(body->TranslationVector - reference->TranslationVector);
    // The mode selects the order in which vRotate applies the angles, so it has to be settled
    // before the frame is built.
    if (body->iTransformType != TRANSFORMTYPE_ASTEROID) iRotationMode = 2;
    if (bCreatePos) {
        // Starting from identity drops any earlier frame; the plane is laid first and the orbit's
        // own angles are applied after it.
        RotationMatrix = D3DMatrixIdentity();
        vRotateY(fPlaneAngY);
        vRotateX(fPlaneAngX);
        vRotate(RotationVector);
        if (bCreateRefPos) {
            const D3DVECTOR offset = rMatrixRow(RotationMatrix, 2) * TranslationVector.z;
            D3DVECTOR point;
            // Only the point where the body is put is turned by the reference; the orbit's own
            // frame stays as built.
            if (bCreateRefRelativePos) {
                D3DVECTOR turned;
                point = reference->TranslationVector + ::vRotateVector(reference->RotationMatrix, turned, offset);
            } else {
                point = reference->TranslationVector + offset;
            }
            vSetWorldPosition(*body, point);
            body->rPositionOld = point;
        }
    } else {
        // The third row points from the reference to the body, so with a measured radius the row
        // times the radius gives back the body's present place. An offset of (300, -300, 400)
        // gives a radius of about 583.1.
        D3DVECTOR z = body->TranslationVector - reference->TranslationVector;
        fNormalize(z);
        D3DVECTOR y, x;
        rCrossProduct(y, z, rMatrixRow(body->RotationMatrix, 0) * -1.0f);
        fNormalize(y);
        rCrossProduct(x, y, z);
        fNormalize(x);
        vSetMatrixRow(RotationMatrix, 0, x);
        vSetMatrixRow(RotationMatrix, 1, y);
        vSetMatrixRow(RotationMatrix, 2, z);
        // The rows were written directly, so the identity flag has to be cleared by hand.
        cssRotation::bIsIdentity = 0;
    }
    // Reads the angles back from the finished matrix, so that RotationVector and rAnglesOld agree
    // with the frame.
    vGetEulerAngles(&RotationVector, EULER_XYZ_R);
    rAnglesOld = RotationVector;
    iRotationMode = 0;
}

D3DVECTOR cssOrbit::rOffset() const {
    D3DVECTOR out;
    return ::vRotateVector(RotationMatrix, out, TranslationVector);
}

void cssOrbit::vAdvance(D3DVECTOR* out, float dt) {
    cssWorldTransform::vUpdMotion(dt, nullptr);
    cssWorldTransform::vUpdWorldMatrix();
    fTurnDone += fTurnInc;  // once per step, whatever the time step
    if (out) *out = rOffset();
}

D3DVECTOR cssOrbit::rOffsetAfterStep(float dt) const {
    cssOrbit ahead(bHasPos, bFace, fTurnToDo);
    ahead.vTakeOver(*this, true);
    // vTakeOver does not assign this counter and the constructor sets it to -1, so it is copied
    // here to make the trial step match the real one.
    ahead.iRenormCount = iRenormCount;
    D3DVECTOR out;
    ahead.vAdvance(&out, dt);
    return out;
}

// --- The saved record -------------------------------------------------------------------------------

namespace {
const qel::RecordDescription<cssOrbit>& OrbitRecord() {
    using O = cssOrbit;
    using qel::field;
    constexpr unsigned E = qel::kRecordEndsLine;
    // The labels and their order are the saved format, and loading goes through the same
    // description as dumping.
    static const qel::RecordDescription<O> d =
        qel::RecordDescription<O>(1, qel::partParent<O, cssWorldTransform>(&cssWorldTransform::Record, false),
                                  {field<&O::bHasPos>("Orbit bHasPos: "), field<&O::bFace>(" bFace: "),
                                   field<&O::bCreatePos>(" bCreatePos: "),
                                   field<&O::bCreateRefPos>(" bCreateRefPos: ", E),
                                   field<&O::bCreateRefRelativePos>(" bCreateRefRelativePos: ", E),
                                   field<&O::fPlaneAngX>(" fPlaneAngX: "), field<&O::fPlaneAngY>(" fPlaneAngY: "),
                                   field<&O::fTurnToDo>(" fTurnToDo: "), field<&O::fTurnDone>(" fTurnDone: "),
                                   field<&O::fTurnInc>(" fTurnInc: "), qel::text<O>(" \n")})
            .lead(" ");
    return d;
}
}  // namespace

const qel::RecordDescription<cssOrbit>& cssOrbit::Record() { return OrbitRecord(); }

void cssOrbit::vDump(cssStream& s) { OrbitRecord().vDump(*this, s); }

void cssOrbit::vLoad(cssStream& s) {
    if (!OrbitRecord().bLoad(*this, s)) s.vSetFailed();
}
