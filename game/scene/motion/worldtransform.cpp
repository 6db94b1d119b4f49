#include "game/scene/motion/worldtransform.h"

#include "game/foundation/vecmath.h"

cssWorldTransform* pGetIdentityWorldTransform() {
    static cssWorldTransform identity;
    return &identity;
}

void cssWorldTransform::vSetMassAndForces(float mass, float translationForce, float rotationForce, float scalingForce) {
    fMass = mass;
    fTranslationAccelMax = translationForce / mass;
    fRotationAccelMax = rotationForce / mass;
    fScalingAccelMax = scalingForce / mass;
}

void cssWorldTransform::vStop() {
    cssTranslation::vStop();
    cssRotation::vStop();
    cssScaling::vStop();
}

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
    if (bIsBreaked == 1 || bIsAccelerated == 1) vStop();  // through the virtual slot: derived classes keep it
    vUpdRotationMatrixByMode();
    vUpdTranslationMatrix();
    vUpdScaleMatrix();
    vPrepareWorldMatrix();
}

void cssWorldTransform::vPrepareWorldMatrix() {
    const bool plain = cssScaling::bIsIdentity == 1;
    for (int r = 0; r < 3; ++r) {
        const float f = plain ? 1.0f : ScaleVector[r];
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
    return vTransformPoint(w.RotationMatrix, w.TranslationVector, out, v);
}
D3DVECTOR& rDivideByOwnVector(const cssScaling& s, D3DVECTOR& out, const D3DVECTOR& v) {
    return rDivideByOwnVector(s.ScaleVector, out, v);
}
void vSetLookDirection(cssRotation& rot, const D3DVECTOR& forward, const D3DVECTOR& up, bool forwardIsUnit) {
    vSetLookDirection(rot.RotationMatrix, forward, up, forwardIsUnit);
}
void vSetWorldPosition(cssWorldTransform& w, const D3DVECTOR& position) {
    w.TranslationVector = position;
    w.WorldMatrix._41 = position.x;
    w.WorldMatrix._42 = position.y;
    w.WorldMatrix._43 = position.z;
    w.vUpdTranslationMatrix();
}

void cssWorldTransform::vDump(cssStream& s) {
    s << 1 << "\n" << "======== Begin WorldTransform" << " IsClip: " << IsClip << " IsCollidable: " << IsCollidable
      << " \n";
    cssTransform::vDump(s);
    cssTranslation::vDump(s);
    cssRotation::vDump(s);
    cssScaling::vDump(s);
    s << "========   End WorldTransform\n";
}

void cssWorldTransform::vLoad(cssStream& s) {
    // Keep the current state so that a record that breaks off half-way
    // leaves the object as it was (the caller refuses the file).
    cssStream backup;
    backup.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    cssWorldTransform::vDump(backup);
    vLoadRecord(s);
    if (!s.bFailed()) return;
    cssStream restore;
    restore.bOpenBuffer(STREAM_COMPACT, backup.pcGetData(), static_cast<size_t>(backup.iGetLength()), STREAM_SEPARATORS);
    vLoadRecord(restore);
}

void cssWorldTransform::vLoadRecord(cssStream& s) {
    int32_t version = 0, clip = 0, collidable = 0;
    s >> version;
    if (!s.bFailed()) bCheckSaveVersion(version, 1);
    s >> clip >> collidable;
    if (s.bFailed()) return;
    IsClip = clip;
    IsCollidable = collidable;
    cssTransform::vLoad(s);
    cssTranslation::vLoad(s);
    cssRotation::vLoad(s);
    cssScaling::vLoad(s);
}
