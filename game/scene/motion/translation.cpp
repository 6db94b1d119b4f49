/*
 * Moves a body one update at a time and works out the command that brings it to a target. With
 * bIsAccelerated set to 1 a command is an acceleration, otherwise it is the speed itself. The
 * expected order in an update is command, brake, step, then stop: the controller writes
 * rTranslationAccel, vBrake fills it only if it is null, vUpdTranslation turns it into speed and
 * position, and vStop clears it. The matrix follows the position only when vUpdTranslationMatrix
 * runs. Saving and loading go through a table of fields, and a load is read completely before it
 * is stored.
 */
#include "game/foundation/record.h"
#include "game/scene/motion/translation.h"

#include "game/foundation/vecmath.h"
#include "game/scene/motion/movejournal.h"
#include "platform/math/detm.h"

namespace {
inline float absf(float v) { return v < 0.0f ? -v : v; }
inline bool nearZero(float v) { return v > -kNullTolerance && v < kNullTolerance; }
}  // namespace

// fMass belongs to the base, which is constructed first, so it can be read here. The limit is not
// recomputed when fMass changes later; vSetForce does that.
cssTranslation::cssTranslation() : fTranslationAccelMax(1.05f / fMass) {}

// Clears the command, not necessarily the motion: in accelerated mode the speed stays and the body
// coasts on, while in speed mode the speed is the command and the body halts.
void cssTranslation::vStop() {
    if (bIsAccelerated == 1)
        rTranslationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    else
        rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
}

void cssTranslation::vUpdTranslationMatrix() {
    TranslationMatrix._41 = TranslationVector.x;
    TranslationMatrix._42 = TranslationVector.y;
    TranslationMatrix._43 = TranslationVector.z;
    // The comparison is exact, so even a tiny offset counts as a translation.
    bIsIdentity = (TranslationVector.x == 0.0f && TranslationVector.y == 0.0f && TranslationVector.z == 0.0f) ? 1 : 0;
}

void cssTranslation::vCopyPosition(const cssTranslation& o) {
    TranslationMatrix._41 = o.TranslationMatrix._41;
    TranslationMatrix._42 = o.TranslationMatrix._42;
    TranslationMatrix._43 = o.TranslationMatrix._43;
    TranslationMatrix._44 = o.TranslationMatrix._44;
    vSetPosition(*this, o.TranslationVector);
    rPositionOld = o.rPositionOld;
}

void cssTranslation::vCopyTranslation(const cssTranslation& o) {
    vSetPosition(*this, o.TranslationVector);
    TranslationMatrix = o.TranslationMatrix;
    bIsIdentity = o.bIsIdentity;
    rPositionOld = o.rPositionOld;
    rTranslationSpeed = o.rTranslationSpeed;
    rTranslationAccel = o.rTranslationAccel;
}

// Moves by the mean of the old and new speed. From speed 1 with acceleration 0.5 the new speed is
// 1.5 and the position advances 1.25. Without acceleration the body moves by its speed alone, and
// the speed limit is not applied. The acceleration stays set until vStop clears it.
void cssTranslation::vUpdTranslation(float, const D3DMATRIX*) {
    const D3DVECTOR a = rTranslationAccel;
    const D3DVECTOR v = rTranslationSpeed;
    rAppliedAccel = a;
    if (bIsAccelerated == 0 || bIsNullVector(a)) {
        vSetPosition(*this, TranslationVector + v);
        return;
    }
    D3DVECTOR w = v + a;
    const float wl = Magnitude(w);
    // A limit of zero or less means no cap. Otherwise the direction is kept and only the length is
    // cut; wl is above a positive limit here, so the division is sound.
    if (wl > fTranslationSpeedMax && fTranslationSpeedMax > 0.0f) w = w / wl * fTranslationSpeedMax;
    vSetPosition(*this, TranslationVector + v + (w - v) * 0.5f);
    rTranslationSpeed = w;
}

void cssTranslation::vBrake() {
    if (bIsAccelerated != 1 || bIsBreaked != 1) return;
    if (!bIsNullVector(rTranslationAccel)) return;
    const D3DVECTOR v = rTranslationSpeed;
    if (bIsNullVector(v)) return;
    const float v2 = SquareMagnitude(v);
    // One step can cancel the whole speed, so the body stops exactly: speed 0.5 under a limit of 1
    // gets -0.5, moves 0.25 and stands still.
    if (fTranslationAccelMax * fTranslationAccelMax >= v2) {
        rTranslationAccel = -v;
        return;
    }
    D3DVECTOR n = v;
    fNormalize(n);
    D3DVECTOR a = -n * (fTranslationAccelMax * fTrnInc);
    // No axis may brake by more than its own speed, or it would reverse. With speed 3, limit 1 and
    // fTrnInc 4 the brake would be -4 and is cut to -3.
    for (int i = 0; i < 3; ++i) {
        const float lim = absf(v[i]);
        if (a[i] < -lim) a[i] = -lim;
        if (a[i] > lim) a[i] = lim;
    }
    rTranslationAccel = a;
}

int cssTranslation::iSteerTo(const D3DVECTOR& P, float r, const D3DVECTOR& V, float x, float* q) {
    const D3DVECTOR D = P - TranslationVector;
    float L;
    // The cache has three states: zero means already arrived, negative asks for a fresh
    // measurement that is stored, and positive is used as the distance unchanged. This method
    // never lowers a positive value, so the caller must keep it current.
    if (!q) {
        L = Magnitude(D);
    } else if (*q == 0.0f) {
        return 1;
    } else if (*q < 0.0f) {
        L = Magnitude(D);
        *q = L;
    } else {
        L = *q;
    }
    // Also keeps the divisions by L below away from zero.
    if (absf(L) < 1e-8f || L <= r || L <= r + x) return 1;
    const float A = fTrnInc * fTranslationAccelMax;
    // u holds magnitudes only; the signs are chosen per axis later. R is each axis's share of the
    // radius: an offset of (30, 40, 0) with radius 5 gives u (0.6, 0.8, 0) and R (3, 4, 0). It is
    // taken before u is scaled down near the target.
    D3DVECTOR u(absf(D.x) / L, absf(D.y) / L, absf(D.z) / L);
    const D3DVECTOR R = u * r;
    const D3DVECTOR& v = rTranslationSpeed;
    const D3DVECTOR w = v - V;
    const float k = (Magnitude(V) + (L - r)) / (fTranslationSpeedMax * fTranslationAccelMax);
    if (k > 0.0f && k <= 1.0f) u = u * k;
    D3DVECTOR c;
    int arrived = 0;
    for (int i = 0; i < 3; ++i) {
        const float ai = u[i] * A;
        const float T = absf(ai) >= 1e-8f ? absf(w[i] / ai) : 0.0f;
        // Distance at which the axis switches from thrust to reverse, growing with the square of
        // the relative speed. For w 1 and ai 0.5, T is 2 and Sp is 3: with 10 units left the
        // command is forward, with 3 or less it is backward. Sm mirrors this for negative speeds.
        const float Sp = (ai * 0.5f * T + w[i]) * T;
        const float Sm = (w[i] - ai * 0.5f * T) * T;
        if (absf(D[i]) <= R[i]) {
            c[i] = 0.0f;
            ++arrived;
            continue;
        }
        const float e = D[i] >= 0.0f ? D[i] - R[i] : D[i] + R[i];
        const float S = w[i] >= 0.0f ? Sp : Sm;
        c[i] = e <= S ? -u[i] : u[i];
    }
    if (arrived == 3) return 1;
    bool braking = false;
    if ((bDoesStopJiggle == 1 || bDoesBreakFast == 1) && !bIsNullVector(v)) {
        const float s = Magnitude(v);
        D3DVECTOR n = v;
        if (!nearZero(s)) n = v / s;
        const float m = fDotProduct(n, c);
        // Takes away part of the thrust along the motion and leaves the sideways part whole; a
        // factor of 0.4 keeps 60 percent of the forward share.
        if (bDoesStopJiggle == 1 && m > 0.0f) c = c - n * (m * fFwdThrustFactor);
        if (bDoesBreakFast == 1 && m < 0.0f && s > 0.001f &&
            (L / fTranslationSpeedMax > fDisRatioMax || s / fTranslationSpeedMax > fSpdRatioMin)) {
            D3DVECTOR dir = v;
            if (!nearZero(s)) dir = v / s;
            c = -dir * fAccMultiplier;
            braking = true;
        }
    }
    if (bIsAccelerated == 1) {
        rTranslationAccel = c * (fTrnInc * fTranslationAccelMax);
        // The strong brake stops the body; it never turns it round (a brake
        // larger than the speed would send the body back at full speed, and
        // the next tick's brake forward again, for ever).
        if (braking && SquareMagnitude(rTranslationAccel) >= SquareMagnitude(v)) rTranslationAccel = -v;
    } else {
        rTranslationSpeed = c * (fTranslationSpeedMax * fTrnInc);
    }
    return 0;
}

// Steers in the target's frame: a body at 10 with speed 3 and a target at 110 with speed 2 become
// a body at -100 with speed 1 and a target resting at the origin. The jiggle and fast-brake tests
// in iSteerTo therefore see the relative speed. All shifted fields must be restored;
// rTranslationAccel is left as the result.
int cssTranslation::iMoveTo(const D3DVECTOR& target, float radius, const D3DVECTOR& targetSpeed, float extraRadius,
                            float* distanceCache) {
    const D3DVECTOR keptPos = TranslationVector, keptOld = rPositionOld, keptSpeed = rTranslationSpeed;
    const D3DMATRIX keptMatrix = TranslationMatrix;
    const int32_t keptIdentity = bIsIdentity;
    TranslationVector = TranslationVector - target;
    rPositionOld = TranslationVector;
    vUpdTranslationMatrix();
    // In speed mode the command is written to the speed, which the restore
    // below would undo; keep the commanded speed and add the target's back.
    rTranslationSpeed = rTranslationSpeed - targetSpeed;
    const int result = iSteerTo(D3DVECTOR(0.0f, 0.0f, 0.0f), radius, D3DVECTOR(0.0f, 0.0f, 0.0f), extraRadius,
                                distanceCache);
    const D3DVECTOR commandedSpeed = rTranslationSpeed;
    TranslationVector = keptPos;
    rPositionOld = keptOld;
    TranslationMatrix = keptMatrix;
    bIsIdentity = keptIdentity;
    rTranslationSpeed = keptSpeed;
    // An acceleration is the same in both frames, but a speed is not: 3 commanded relative to a
    // target moving at 2 becomes 5.
    if (bIsAccelerated == 0 && result == 0) rTranslationSpeed = commandedSpeed + targetSpeed;
    return result;
}

namespace {
// The saved record. The limits are saved; a load keeps the object's own
// unless the object keeps its saved limits (the second description).
qel::RecordDescription<cssTranslation> MakeTranslationRecord(unsigned limits) {
    return qel::RecordDescription<cssTranslation>(1, {
             qel::field<&cssTranslation::bIsIdentity>(" bIsIdentity: "),
             qel::field<&cssTranslation::fTrnInc>(" fTrnInc: "),
             qel::field<&cssTranslation::fTranslationSpeedMax>(" fTranslationSpeedMax: ", limits),
             qel::field<&cssTranslation::fTranslationAccelMax>(" fTranslationAccelMax: ", limits | qel::kRecordEndsLine),
             qel::field<&cssTranslation::rPositionOld>(" rPositionOld: "),
             qel::field<&cssTranslation::rPositionInc>(" rPositionInc: "),
             qel::field<&cssTranslation::rTranslationSpeed>(" rTranslationSpeed: "),
             qel::field<&cssTranslation::rTranslationAccel>(" rTranslationAccel: ", qel::kRecordEndsLine),
             qel::field<&cssTranslation::TranslationVector>(" TranslationVector: "),
             qel::field<&cssTranslation::TranslationMatrix>(" TranslationMatrix: ", qel::kRecordEndsLine),
             qel::field<&cssTranslation::bDoesStopJiggle>(" bDoesStopJiggle: ", qel::kRecordEndsLine),
             qel::field<&cssTranslation::bDoesBreakFast>(" bDoesBreakFast: ", qel::kRecordEndsLine),
             qel::field<&cssTranslation::fFwdThrustFactor>(" fFwdThrustFactor: ", qel::kRecordEndsLine),
             qel::field<&cssTranslation::fDisRatioMax>(" fDisRatioMax: ", qel::kRecordEndsLine),
             qel::field<&cssTranslation::fSpdRatioMin>(" fSpdRatioMin: ", qel::kRecordEndsLine),
             qel::field<&cssTranslation::fAccMultiplier>(" fAccMultiplier: ", qel::kRecordEndsLine),
    });
}
const qel::RecordDescription<cssTranslation>& translationRecord(bool keepLimits = false) {
    static const qel::RecordDescription<cssTranslation> dropping = MakeTranslationRecord(qel::kRecordDropped);
    static const qel::RecordDescription<cssTranslation> keeping = MakeTranslationRecord(0u);
    return keepLimits ? keeping : dropping;
}
}  // namespace

void cssTranslation::vDump(cssStream& s) { translationRecord().vDump(*this, s); }

void cssTranslation::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (bReadTranslation(s, read)) vTakeTranslation(read);
}

bool cssTranslation::bReadTranslation(cssStream& s, qel::RecordRead& out) {
    // The read and vTakeTranslation each choose the description anew, so bKeepsSavedDerivedValues
    // must give the same answer for both.
    return translationRecord(bKeepsSavedDerivedValues()).bRead(*this, s, out);
}

void cssTranslation::vTakeTranslation(const qel::RecordRead& read) {
    translationRecord(bKeepsSavedDerivedValues()).vTake(*this, read);
}



cssMoveJournal& cssMoveJournal::rGet() {
    static cssMoveJournal journal;
    return journal;
}
