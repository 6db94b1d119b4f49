/*
 * Grows and shrinks an object by factors per axis and keeps its radius in step. Speeds are
 * multipliers with 1 as rest, while accelerations are added to them with 0 as rest. vBrake may set
 * an acceleration, vUpdScaling applies it to the speed and the speed to ScaleVector, and
 * vUpdScaleMatrix must follow before the matrix and the identity flag show the new scale.
 */
#include "game/foundation/record.h"
#include "game/scene/motion/radiusceiling.h"
#include "game/scene/motion/scaling.h"

#include "game/foundation/vecmath.h"

namespace {
inline float absf(float v) { return v < 0.0f ? -v : v; }
// Keeps a factor positive and finite: 0 or a negative value becomes 0.00001. A NaN fails both
// comparisons and passes through.
inline float clampFactor(float f) {
    if (f > 9.999999e30f) return 1e31f;
    if (f < 0.00001f) return 0.00001f;
    return f;
}
}  // namespace

// The limit nears 1 as the mass grows: a mass of 1 gives 1.2, a mass of 10 gives 1.02.
cssScaling::cssScaling() : fScalingAccelMax(0.2f / fMass + 1.0f) { vUpdRadius(); }

void cssScaling::vStop() {
    if (bIsAccelerated == 1)
        rScalingAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    else
        rScalingSpeed = D3DVECTOR(1.0f, 1.0f, 1.0f);
}

// Size, radius, speed and acceleration stay this object's own.
void cssScaling::vCopyScaling(const cssScaling& o) {
    ScaleVector = o.ScaleVector;
    ScaleMatrix = o.ScaleMatrix;
    bIsIdentity = o.bIsIdentity;
}

// The factors are taken as given, without clampFactor. Setting rScaleOld too leaves no change
// between old and new scale.
void cssScaling::vResetScale(float x, float y, float z) {
    ScaleVector = D3DVECTOR(x, y, z);
    rScaleOld = ScaleVector;
    vUpdRadius();
    vUpdScaleMatrix();
}

void cssScaling::vSetSize(float x, float y, float z) {
    rSize = D3DVECTOR(x, y, z);
    vUpdRadius();
}

// The largest factor scales all three axes: size (1, 2, 3) with scale (2, 1, 1) gives (2, 4, 6)
// and a radius of 6.
void cssScaling::vUpdRadius() {
    float m = ScaleVector.x;
    if (ScaleVector.y > m) m = ScaleVector.y;
    if (ScaleVector.z > m) m = ScaleVector.z;
    rRadius = rSize * m;
    float r = rRadius.x;
    if (rRadius.y > r) r = rRadius.y;
    if (rRadius.z > r) r = rRadius.z;
    // Goes through this call so that the radius ceiling rises with a growing object within a tick.
    Transform_vSetRadius(*this, r);
}

D3DMATRIX* cssScaling::pScaleMatrix(D3DMATRIX* m) const {
    // The flag is the one vUpdScaleMatrix last set; a scale changed since then does not count
    // while it is still 1.
    if (bIsIdentity == 1) return m;
    for (int c = 0; c < 4; ++c) {
        m->m[0][c] *= ScaleVector.x;
        m->m[1][c] *= ScaleVector.y;
        m->m[2][c] *= ScaleVector.z;
    }
    return m;
}

// The arguments give only the direction: with a scale of 2 and an increment of 1.1, 0.5 shrinks it
// to about 1.82 and 3 grows it to 2.2. An increment of 1 leaves the axis out.
void cssScaling::vStepScale(float dx, float dy, float dz) {
    const float d[3] = {dx, dy, dz};
    for (int i = 0; i < 3; ++i) {
        if (rScaleInc[i] == 1.0f) continue;
        rScaleOld[i] = ScaleVector[i];
        ScaleVector[i] = d[i] < 1.0f ? ScaleVector[i] / rScaleInc[i] : ScaleVector[i] * rScaleInc[i];
    }
    for (int i = 0; i < 3; ++i) ScaleVector[i] = clampFactor(ScaleVector[i]);
    vUpdRadius();
}

void cssScaling::vBrake() {
    if (bIsAccelerated != 1 || bIsBreaked != 1 || !bIsNullVector(rScalingAccel)) return;
    const D3DVECTOR& v = rScalingSpeed;
    if (v.x == 1.0f && v.y == 1.0f && v.z == 1.0f) return;
    float dev[3], worst = 0.0f;
    for (int i = 0; i < 3; ++i) {
        dev[i] = absf(v[i] - 1.0f);
        if (dev[i] > worst) worst = dev[i];
    }
    // So near to rest the speed is set to exactly 1, which the comparisons with 1 here and in
    // vUpdScaling rely on.
    if (worst <= 0.0001f) {
        rScalingSpeed = D3DVECTOR(1.0f, 1.0f, 1.0f);
        return;
    }
    // Each axis brakes by the same share of its deviation. With a limit of 1.2 and fScaInc 1, r is
    // 0.06, so speeds 1.2 and 0.9 get -0.012 and 0.006.
    const float r = fScalingAccelMax * fScaInc / 20.0f;
    for (int i = 0; i < 3; ++i) {
        if (v[i] == 1.0f) continue;
        const float a = dev[i] * r;
        rScalingAccel[i] = v[i] > 1.0f ? -a : a;
    }
}

void cssScaling::vUpdScaling() {
    rScaleOld = ScaleVector;
    D3DVECTOR& v = rScalingSpeed;
    const D3DVECTOR& a = rScalingAccel;
    if (bIsAccelerated == 1 && !bIsNullVector(a)) {
        for (int i = 0; i < 3; ++i) {
            float s = v[i] + a[i];
            if (s > fScalingSpeedMax) s = fScalingSpeedMax;
            // A growing axis stops at 1 before it can shrink: 1.05 with -0.1 becomes 1, and only
            // the next update takes it to 0.9, if the limit allows.
            const float floor = v[i] > 1.0f ? 1.0f : 1.0f / fScalingSpeedMax;
            v[i] = s > floor ? s : floor;
        }
    } else if (v.x == 1.0f && v.y == 1.0f && v.z == 1.0f) {
        return;
    }
    for (int i = 0; i < 3; ++i) ScaleVector[i] = clampFactor(ScaleVector[i] * v[i]);
    vUpdRadius();
}

// Only the diagonal is written; the other elements keep what they held.
void cssScaling::vUpdScaleMatrix() {
    ScaleMatrix._11 = ScaleVector.x;
    ScaleMatrix._22 = ScaleVector.y;
    ScaleMatrix._33 = ScaleVector.z;
    bIsIdentity = (ScaleVector.x == 1.0f && ScaleVector.y == 1.0f && ScaleVector.z == 1.0f) ? 1 : 0;
}

namespace {
// The saved record (the last two labels have no colon).
const qel::RecordDescription<cssScaling>& scalingRecord() {
    static const qel::RecordDescription<cssScaling> record(1, {
             qel::field<&cssScaling::bIsIdentity>(" bIsIdentity: "),
             qel::field<&cssScaling::fScaInc>(" fScaInc: "),
             qel::field<&cssScaling::fScalingSpeedMax>(" fScalingSpeedMax: "),
             qel::field<&cssScaling::fScalingAccelMax>(" fScalingAccelMax: "),
             qel::field<&cssScaling::rSize>(" rSize: ", qel::kRecordEndsLine),
             qel::field<&cssScaling::rScaleOld>(" rScaleOld: "),
             qel::field<&cssScaling::rScaleInc>(" rScaleInc: "),
             qel::field<&cssScaling::rScalingSpeed>(" rScalingSpeed: "),
             qel::field<&cssScaling::rScalingAccel>(" rScalingAccel: ", qel::kRecordEndsLine),
             qel::field<&cssScaling::ScaleVector>(" ScaleVector "),
             qel::field<&cssScaling::ScaleMatrix>(" ScaleMatrix ", qel::kRecordEndsLine),
    });
    return record;
}
}  // namespace

void cssScaling::vDump(cssStream& s) { scalingRecord().vDump(*this, s); }

// A failed read leaves the object as it was.
void cssScaling::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (bReadScaling(s, read)) vTakeScaling(read);
}

bool cssScaling::bReadScaling(cssStream& s, qel::RecordRead& out) { return scalingRecord().bRead(*this, s, out); }

void cssScaling::vTakeScaling(const qel::RecordRead& read) {
    scalingRecord().vTake(*this, read);
    // The record holds no radius, so it is worked out from the size and scale just stored.
    if (!bKeepsSavedDerivedValues()) vUpdRadius();
}


