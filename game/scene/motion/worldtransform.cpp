/*
 * Joins translation, rotation and scaling into one object with a single world matrix. In an update
 * vUpdTranslationScaling brakes whatever has no command, vUpdMotion advances the three parts, and
 * vUpdWorldMatrix clears the commands and rebuilds the matrices, so a command must be given before
 * the first of these. The free functions pass an object's own matrices and vectors to the vector
 * math. Saving writes the parts in a fixed order, and loading reads them all before storing one.
 */
#include "game/scene/motion/worldtransform.h"

#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/movejournal.h"

// The same object is handed to each caller through a non-const pointer, so a change made through
// it reaches them all. It must not be deleted.
cssWorldTransform* pGetIdentityWorldTransform() {
    static cssWorldTransform identity;
    return &identity;
}

// Mass must not be zero, since it divides all three forces. A translation force of 10 on mass 2
// gives a limit of 5.
void cssWorldTransform::vSetMassAndForces(float mass, float translationForce, float rotationForce, float scalingForce) {
    fMass = mass;
    fTranslationAccelMax = translationForce / mass;
    fRotationAccelMax = rotationForce / mass;
    fScalingAccelMax = scalingForce / mass;
}

// A radius on a threshold falls in the larger class: 45 gives 1 and 150 gives 2.
int cssWorldTransform::iGetSizeClass() const {
    constexpr float kSmallBelow = 45.0f, kMediumBelow = 150.0f;
    return fRadiusMax < kSmallBelow ? 0 : fRadiusMax < kMediumBelow ? 1 : 2;
}

void cssWorldTransform::vStop() {
    cssTranslation::vStop();
    cssRotation::vStop();
    cssScaling::vStop();
}

// Both arguments are ignored, so a call is one whole update whatever the time step.
// vUpdTranslation ignores the matrix it is given too, so the rotation does not turn the path.
void cssWorldTransform::vUpdMotion(float, D3DMATRIX*) {
    vUpdRotation();
    vUpdTranslation(1.0f, &RotationMatrix);
    vUpdScaling();
}

void cssWorldTransform::vUpdTranslationScaling(float) {
    cssTranslation::vBrake();
    cssScaling::vBrake();
}

void cssWorldTransform::vUpdWorldMatrix() {
    // Runs after the motion step has used the commands, so an acceleration lasts one update. In
    // speed mode with bIsBreaked 1 the translation speed itself is cleared.
    if (bIsBreaked == 1 || bIsAccelerated == 1) vStop();  // through the virtual slot: derived classes keep it
    vUpdRotationMatrixByMode();
    vUpdTranslationMatrix();
    vUpdScaleMatrix();
    // Reads the rotation and translation matrices, so it must come after they are rebuilt.
    vPrepareWorldMatrix();
}

void cssWorldTransform::vPrepareWorldMatrix() {
    // The qualifier matters because cssTranslation has a bIsIdentity of its own.
    const bool plain = cssScaling::bIsIdentity == 1;
    for (int r = 0; r < 3; ++r) {
        const float f = plain ? 1.0f : ScaleVector[r];
        // Scales whole rows, so the scale acts along the object's own axes before rotation: a
        // ScaleVector of (2, 1, 1) doubles only the first row. The translation row stays unscaled.
        for (int c = 0; c < 3; ++c) WorldMatrix.m[r][c] = plain ? RotationMatrix.m[r][c] : RotationMatrix.m[r][c] * f;
        WorldMatrix.m[r][3] = 0.0f;
    }
    WorldMatrix._41 = TranslationMatrix._41;
    WorldMatrix._42 = TranslationMatrix._42;
    WorldMatrix._43 = TranslationMatrix._43;
    WorldMatrix._44 = 1.0f;
}

D3DVECTOR& vRotateVector(const cssRotation& rot, D3DVECTOR& out, const D3DVECTOR& v) {
    return vRotateVector(rot.RotationMatrix, out, v);
}
D3DVECTOR& rRotateVector(const cssRotation& rot, D3DVECTOR& out, const D3DVECTOR& v) {
    return rRotateVector(rot.RotationMatrix, out, v);
}
D3DVECTOR& vTranslatePoint(const cssTranslation& tr, D3DVECTOR& out, const D3DVECTOR& v) {
    return vTranslatePoint(tr.TranslationVector, out, v);
}
D3DVECTOR& vTransformPoint(const cssWorldTransform& w, D3DVECTOR& out, const D3DVECTOR& v) {
    // Scale does not enter here, and the position comes from the vector, not from WorldMatrix.
    return vTransformPoint(w.RotationMatrix, w.TranslationVector, out, v);
}
D3DVECTOR& rDivideByOwnVector(const cssScaling& s, D3DVECTOR& out, const D3DVECTOR& v) {
    return rDivideByOwnVector(s.ScaleVector, out, v);
}
void vSetLookDirection(cssRotation& rot, const D3DVECTOR& forward, const D3DVECTOR& up, bool forwardIsUnit) {
    vSetLookDirection(rot.RotationMatrix, forward, up, forwardIsUnit);
}
void vSetWorldPosition(cssWorldTransform& w, const D3DVECTOR& position) {
    vSetPosition(w, position);
    // Written directly so that WorldMatrix shows the new place without waiting for the next
    // vUpdWorldMatrix.
    w.WorldMatrix._41 = position.x;
    w.WorldMatrix._42 = position.y;
    w.WorldMatrix._43 = position.z;
    w.vUpdTranslationMatrix();
}

namespace {
// The records of the base, translation, rotation and scaling, read whole
// before any is taken.
struct WorldParts {
    qel::RecordRead transform, translation, rotation, scaling;
};

bool bReadParts(const cssWorldTransform& o, cssStream& s, WorldParts& parts) {
    auto& w = const_cast<cssWorldTransform&>(o);  // the reads change nothing
    // The reads follow the order in which the dump writes the parts, and the first failure skips
    // the rest. Change both orders together.
    return w.bReadTransform(s, parts.transform) && w.bReadTranslation(s, parts.translation) &&
           w.bReadRotation(s, parts.rotation) && w.bReadScaling(s, parts.scaling);
}

void vTakeParts(cssWorldTransform& w, WorldParts& parts) {
    w.vTakeTransform(parts.transform);
    w.vTakeTranslation(parts.translation);
    w.vTakeRotation(parts.rotation);
    w.vTakeScaling(parts.scaling);
}

// The world record: the two switches between its begin and end lines
// around the records of the base, translation, rotation and scaling.
const qel::RecordDescription<cssWorldTransform>& WorldRecord() {
    using W = cssWorldTransform;
    static const qel::RecordDescription<W> d = [] {
        qel::RecordParent<W> parts;
        parts.bFirst = false;
        parts.dump = [](const W& o, cssStream& s) {
            W& w = const_cast<W&>(o);
            s << " \n";
            // The qualified names bypass virtual dispatch; a plain vDump call would come back to
            // cssWorldTransform::vDump and recurse without end.
            w.cssTransform::vDump(s);
            w.cssTranslation::vDump(s);
            w.cssRotation::vDump(s);
            w.cssScaling::vDump(s);
            s << "========   End WorldTransform\n";
        };
        parts.vHold<WorldParts>(&bReadParts, &vTakeParts);
        return qel::RecordDescription<W>(1, parts,
                                         {qel::field<&W::IsClip>("======== Begin WorldTransform IsClip: "),
                                          qel::field<&W::IsCollidable>(" IsCollidable: ")});
    }();
    return d;
}
}  // namespace

const qel::RecordDescription<cssWorldTransform>& cssWorldTransform::Record() { return WorldRecord(); }

void cssWorldTransform::vDump(cssStream& s) { WorldRecord().vDump(*this, s); }

// The record is read whole before anything is taken: one that breaks off
// half-way leaves the object as it was (the caller refuses the file).
void cssWorldTransform::vLoad(cssStream& s) {
    // vLoad returns nothing, so the stream's failed state is how the caller learns of a bad
    // record.
    if (!WorldRecord().bLoad(*this, s)) s.vSetFailed();
}
