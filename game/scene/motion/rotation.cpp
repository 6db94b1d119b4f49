/*
 * Turns an object by angular speed and acceleration, keeps its matrix in step with its Euler
 * angles and steers it towards points or angles. A steering call writes a command for an axis into
 * rRotationAccel or rRotationSpeed, whichever bIsAccelerated selects; vUpdRotation moves
 * RotationVector by it, and vUpdRotationMatrixByMode then brings the matrix after. In mode 0 the
 * matrix takes only the difference from rAnglesOld, so each step needs its matrix update before
 * the next step overwrites that value.
 */
#include "game/foundation/record.h"
#include "game/scene/motion/rotation.h"

#include "game/foundation/vecmath.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/foundation/dxmath.h"
#include "platform/math/detm.h"

namespace {
// Added to every caller's tolerance, so that a tolerance of 0 still leaves a goal that can be
// reached.
constexpr float kFaceTolerance = 0.0008726646f;  // 0.05 degree
inline float absf(float v) { return v < 0.0f ? -v : v; }
inline bool nearZero(float v) { return v > -kNullTolerance && v < kNullTolerance; }
// Normalises unless the length lies within 1e-8 of zero (then unchanged).
void normalizeRow(D3DVECTOR& v) { fNormalize(v); }
}  // namespace

// The limit is a force over the mass, as in vSetForce: a mass of 2 halves it. fMass must not be 0.
cssRotation::cssRotation() : fRotationAccelMax(0.004363323f / fMass) {}

cssRotation::cssRotation(const D3DVECTOR& angles) : cssRotation() {
    RotationVector = angles;
    rAnglesOld = angles;
    vUpdRotationMatrix();
}

// Without computeAngles both RotationVector and rAnglesOld stay zero, so an update in mode 0 adds
// no turn to the matrix set here.
cssRotation::cssRotation(const D3DVECTOR& forward, const D3DVECTOR& up, bool forwardIsUnit, bool computeAngles)
    : cssRotation() {
    vSetLookDirection(RotationMatrix, forward, up, forwardIsUnit);
    if (computeAngles) vGetEulerAngles(&RotationVector, EULER_XYZ_R);
}

// An accelerated object loses only its acceleration and keeps its speed, which vUpdRotation then
// brakes if bIsBreaked is 1. A speed-driven one stands still at once.
void cssRotation::vStop() {
    if (bIsAccelerated == 1)
        rRotationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    else
        rRotationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
}

// Takes one update as the unit of time: the angle moves by v + a / 2 and the speed becomes v + a.
// An axis with speed but no acceleration is braked by at most b: with b 0.01 and v 0.025, a
// becomes -0.01, the angle moves by 0.02 and the speed falls to 0.015.
void cssRotation::vUpdRotation() {
    D3DVECTOR& a = rRotationAccel;
    D3DVECTOR& v = rRotationSpeed;
    const float b = fRotationAccelMax * fRotInc;
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        if (bIsAccelerated == 0 || a[i] != 0.0f) {
            any = true;
        } else if (v[i] != 0.0f) {
            any = true;
            // A speed smaller than b is dropped at once, since a whole braking step would turn it
            // round. A speed of exactly b takes the step and ends at 0.
            if (bIsBreaked == 1) {
                if (-b < v[i] && v[i] < b)
                    v[i] = 0.0f;
                else
                    a[i] = v[i] > 0.0f ? -b : b;
            }
        }
    }
    // Set even when nothing turns, so that the matrix update in mode 0 finds no difference left
    // from an earlier step.
    rAnglesOld = RotationVector;
    if (!any) return;
    D3DVECTOR d, w;
    for (int i = 0; i < 3; ++i) {
        d[i] = v[i] + a[i] * 0.5f;
        w[i] = v[i] + a[i];
    }
    const float wl = Magnitude(w);
    // The whole vector is scaled, which keeps the axis of the turn: (0.3, 0.4, 0) under a limit of
    // 0.25 becomes (0.15, 0.2, 0). A limit of 0 or below means none. The angle step d is already
    // taken, so the cut shows from the next update on.
    if (wl > fRotationSpeedMax && fRotationSpeedMax > 0.0f) w = w * (fRotationSpeedMax / wl);
    rRotationSpeed = w;
    for (int i = 0; i < 3; ++i) RotationVector[i] = fWrapAngle(RotationVector[i] + d[i]);
}

// The third row keeps its direction and loses only its length error; the other two are rebuilt at
// right angles to it by cross products. The order matters: the first row needs the new third, the
// second needs both. The fourth row and column are not touched.
void cssRotation::vRenormalize() {
    D3DVECTOR r1 = rMatrixRow(RotationMatrix, 0), r2 = rMatrixRow(RotationMatrix, 1), r3 = rMatrixRow(RotationMatrix, 2);
    normalizeRow(r3);
    rCrossProduct(r1, r2, r3);
    normalizeRow(r1);
    rCrossProduct(r2, r3, r1);
    normalizeRow(r2);
    vSetMatrixRow(RotationMatrix, 0, r1);
    vSetMatrixRow(RotationMatrix, 1, r2);
    vSetMatrixRow(RotationMatrix, 2, r3);
}

void cssRotation::vUpdRotationMatrixByMode() {
    // A negative count switches the renormalising off. From 0 it takes 120 calls to count up, and
    // the next call renormalises; the starting value of 120 makes the first call do so.
    if (iRenormCount >= 0) {
        if (iRenormCount < 120) {
            ++iRenormCount;
        } else {
            vRenormalize();
            iRenormCount = 0;
        }
    }
    switch (iRotationMode) {
        case 0: {
            // A step across the full circle gives a large difference but the same turn: 6.2 plus
            // 0.2 wraps to about 0.117, and the difference of about -6.083 is 0.2 less one full
            // turn.
            const D3DVECTOR delta = RotationVector - rAnglesOld;
            if (!nearZero(delta.x) || !nearZero(delta.y) || !nearZero(delta.z)) {
                vRotate(delta);
                rAnglesOld = RotationVector;  // applied once: the update is idempotent
            }
            break;
        }
        case 1: vUpdRotationMatrixYXZ(); break;
        case 2: vUpdRotationMatrix(); break;
        default: break;
    }
}

// Built afresh from the angles, so gathered rounding errors and any turn not held in
// RotationVector are lost. Setting rAnglesOld leaves mode 0 nothing to apply a second time.
void cssRotation::vUpdRotationMatrix() {
    RotationMatrix = D3DMatrixIdentity();
    rAnglesOld = RotationVector;
    if (RotationVector.x != 0.0f) vRotateX(RotationVector.x);
    if (RotationVector.y != 0.0f) vRotateY(RotationVector.y);
    if (RotationVector.z != 0.0f) vRotateZ(RotationVector.z);
    // The comparison is exact: even the smallest angle clears the flag.
    bIsIdentity = (RotationVector.x == 0.0f && RotationVector.y == 0.0f && RotationVector.z == 0.0f) ? 1 : 0;
}

// Turns about different axes do not commute, so the same angles generally give another matrix here
// than in vUpdRotationMatrix.
void cssRotation::vUpdRotationMatrixYXZ() {
    RotationMatrix = D3DMatrixIdentity();
    rAnglesOld = RotationVector;
    if (RotationVector.y != 0.0f) vRotateY(RotationVector.y);
    if (RotationVector.x != 0.0f) vRotateX(RotationVector.x);
    if (RotationVector.z != 0.0f) vRotateZ(RotationVector.z);
    bIsIdentity = (RotationVector.x == 0.0f && RotationVector.y == 0.0f && RotationVector.z == 0.0f) ? 1 : 0;
}

// Adds the turn to the present matrix in the order the mode's rebuild uses, and leaves
// RotationVector and rAnglesOld to the caller.
void cssRotation::vRotate(const D3DVECTOR& delta) {
    if (iRotationMode == 1) {
        if (delta.y != 0.0f) vRotateY(delta.y);
        if (delta.x != 0.0f) vRotateX(delta.x);
    } else {
        if (delta.x != 0.0f) vRotateX(delta.x);
        if (delta.y != 0.0f) vRotateY(delta.y);
    }
    if (delta.z != 0.0f) vRotateZ(delta.z);
}

// Jumps to the direction without steering or speed limits. The matrix is built in X, Y, Z order
// whatever iRotationMode says.
void cssRotation::vSetAnglesToPoint(const D3DVECTOR& from, const D3DVECTOR& to) {
    D3DVECTOR a;
    rGetAnglesToVector(a, to - from);
    a = D3DVECTOR(fWrapAngle(a.x), fWrapAngle(a.y), fWrapAngle(a.z));
    RotationVector = a;
    rAnglesOld = a;
    vUpdRotationMatrix();
}

void cssRotation::vGetLocalAnglesTo(D3DVECTOR* out, const D3DVECTOR& from, const D3DVECTOR& to, float* length) const {
    D3DVECTOR l;
    rRotateVector(RotationMatrix, l, to - from);
    rGetAnglesToVector(*out, l);
    // A rotation keeps lengths, so this is the distance between the two points as long as the
    // matrix is orthonormal.
    if (length) *length = Magnitude(l);
}

void cssRotation::vCopy(const cssRotation& o) {
    // Only the 3x3 part is copied; the fourth row and column stay this object's own.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) RotationMatrix.m[r][c] = o.RotationMatrix.m[r][c];
    RotationVector = o.RotationVector;
    rAnglesOld = o.rAnglesOld;
    bIsIdentity = o.bIsIdentity;
}

// The mode goes along with rAnglesOld, so a difference not yet applied to the matrix is applied
// here as it would be in the other.
void cssRotation::vCopyRotation(const cssRotation& o) {
    vCopy(o);
    iRotationMode = o.iRotationMode;
    rRotationSpeed = o.rRotationSpeed;
    rRotationAccel = o.rRotationAccel;
}

void cssRotation::vGetTransposed(D3DMATRIX* out) const { DXMath_pTranspose(out, &RotationMatrix); }

// Sets the 3x3 part to RotationMatrix x m. The product is gathered in r first, because each row is
// still read while its elements are formed. RotationVector does not follow, so a later rebuild
// from the angles discards this turn.
void cssRotation::vMultiply3(const D3DMATRIX& m) {
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = RotationMatrix.m[i][0] * m.m[0][j] + RotationMatrix.m[i][1] * m.m[1][j] +
                      RotationMatrix.m[i][2] * m.m[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) RotationMatrix.m[i][j] = r[i][j];
}

// Sets m to m x RotationMatrix, 3x3 part only.
void cssRotation::vRotateVectorRec(D3DMATRIX* m) const {
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m->m[i][0] * RotationMatrix.m[0][j] + m->m[i][1] * RotationMatrix.m[1][j] +
                      m->m[i][2] * RotationMatrix.m[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->m[i][j] = r[i][j];
}

// Sets m to RotationMatrix x m: the same factors as in vRotateVectorRec, in the other order.
void cssRotation::vInverseRotateVectorRec(D3DMATRIX* m) const {
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = RotationMatrix.m[i][0] * m->m[0][j] + RotationMatrix.m[i][1] * m->m[1][j] +
                      RotationMatrix.m[i][2] * m->m[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->m[i][j] = r[i][j];
}

// Steers one axis: d holds the remaining angles, b the braking acceleration, t the tolerance.
// Answers 1 when the axis is on its goal and then writes no command, so the old one stands;
// otherwise it writes a command and answers 0.
int cssRotation::iTurnAxis(int i, const D3DVECTOR& d, float b, float t) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const float v = rRotationSpeed[i];
    // The present speed widens the tolerance, so a fast object counts as arrived earlier.
    const float e = absf(v) + t;
    const float c = absf(d[i]);
    // The other two angles must lie within a quarter turn, or an object with its goal behind it
    // could pass as facing on this axis.
    if (c <= e) return (absf(d[j]) <= 1.5707964f && absf(d[k]) <= 1.5707964f) ? 1 : 0;
    // Guards the division by c below.
    if (c < 1e-8f) return 0;
    // A positive turn lessens a positive remaining angle. One update moves
    // the angle by v + a / 2 (by the speed alone when speed-driven): move is
    // the command that lands the object on its goal within the update, full
    // the largest command.
    const float sign = d[i] > 0.0f ? 1.0f : -1.0f;
    const float full = fRotInc * (bIsAccelerated == 1 ? fRotationAccelMax : fRotationSpeedMax * 10.0f);
    // Solves v + a / 2 = d for a. With d 0.1 and v 0.08 move is 0.04; a command of 0.06 would
    // carry the object 0.11, past its goal, and is cut to 0.04 below.
    const float move = bIsAccelerated == 1 ? 2.0f * (d[i] - v) : d[i];
    // q runs from 0 at the edge of the tolerance towards 1 far away, and its square fades the
    // command: e 0.05 and c 0.1 give q 0.5 and a quarter of full.
    const float q = 1.0f - e / c;
    const float g = q * q;
    const float h = g * b;
    float cmd;
    if (absf(h) < 1e-8f) {
        // Just outside the tolerance the command below fades to nothing and
        // the object would stop short of facing for good: it takes the step
        // that lands it on its goal, as far as its limit allows.
        const float most = absf(full);
        cmd = move > most ? most : (move < -most ? -most : move);
    } else {
        // T is the number of updates in which h uses up the speed, D the angle at which braking
        // begins. With v 0.02 and h 0.01, T is 2 and D 0.06: at d 0.1 the object still speeds up,
        // at 0.05 it brakes.
        const float T = absf(v / h);
        const float D = d[i] > 0.0f ? T * (v + h * T / 2.0f) : T * (v - h * T / 2.0f);
        cmd = full * (d[i] <= D ? -g : g);
        // A command that would carry the object past its goal within the
        // update is cut to land on it: a strong turner (one whose
        // acceleration is near the angle left) would otherwise swing past
        // and back for good.
        if (sign * cmd > sign * move) cmd = sign * move < -absf(cmd) ? -sign * absf(cmd) : move;
    }
    if (bIsAccelerated == 1)
        rRotationAccel[i] = cmd;
    else
        rRotationSpeed[i] = cmd;
    return 0;
}

int cssRotation::bTurnTowards(const D3DVECTOR& d, float tolerance) {
    const float b = fRotationAccelMax * fRotInc;
    const float t = tolerance + kFaceTolerance;
    // Each axis is steered before the answers are joined; a chained && would leave later axes
    // without a command. An axis that need not be leveled counts as facing.
    const int z = (bKeepLevel == 1 && SceneConfig_iUpSwitch(g_SceneConfig.body_Ybehaviour)) ? iTurnAxisZ(d, b, t) : 1;
    const int y = iTurnAxisY(d, b, t);
    const int x = iTurnAxisX(d, b, t);
    return (x && y && z) ? 1 : 0;
}

bool cssRotation::bLocalGoal(const D3DVECTOR* target, const D3DVECTOR* position, const D3DVECTOR* offset,
                             float* distance, D3DVECTOR& local) const {
    // Nothing is written on this path, and the steerings then answer 1, as if facing.
    if (!target || !position) return false;
    D3DVECTOR v = *target;
    if (offset) v += *offset;
    v -= *position;
    rRotateVector(RotationMatrix, local, v);
    if (distance) *distance = Magnitude(local);
    return true;
}

int cssRotation::iFaceTarget(const D3DVECTOR* target, const D3DVECTOR* position, float* distance, D3DVECTOR* anglesOut,
                             const D3DVECTOR* offset, float tolerance, const cssRotation* reference) {
    D3DVECTOR l, angles;
    if (!bLocalGoal(target, position, offset, distance, l)) return 1;
    rGetAnglesToVector(angles, l);
    if (SceneConfig_bLimitAngles()) {
        for (int i = 0; i < 3; ++i) {
            const float m = rDeltaAnglesMax[i];
            // A negative limit leaves the axis free. With 0.5 an angle of 0.8 is steered as 0.5;
            // with 0 the axis has nothing left to turn.
            if (m >= 0.0f) {
                if (angles[i] < -m) angles[i] = -m;
                if (angles[i] > m) angles[i] = m;
            }
        }
    }
    const bool level = bKeepLevel == 1 && SceneConfig_iUpSwitch(g_SceneConfig.body_Ybehaviour);
    if (level) {
        D3DVECTOR r1 = rMatrixRow(RotationMatrix, 0), r2 = rMatrixRow(RotationMatrix, 1), r3 = rMatrixRow(RotationMatrix, 2);
        const cssRotation* ref = reference;
        // The reference counts only while none of the three angle limits is set.
        if (ref && rDeltaAnglesMax.x < 0.0f && rDeltaAnglesMax.y < 0.0f && rDeltaAnglesMax.z < 0.0f) {
            D3DVECTOR t;
            r1 = rRotateVector(ref->RotationMatrix, t, r1);
            r2 = rRotateVector(ref->RotationMatrix, t, r2);
            r3 = rRotateVector(ref->RotationMatrix, t, r3);
        }
        // For orthonormal rows this is the cosine of the first axis's tilt out of the level, and
        // the sign of r2.y tells upright from overturned. Rolled by 0.3, r1.y is 0.296 and r2.y
        // 0.955, so alpha is 0.3 and roll -0.3. A pure pitch gives 1 and no roll.
        float f = detm::sqrtf(r2.y * r2.y + r3.y * r3.y);
        // Rounding can lift the root above 1, where the arc cosine has no value.
        if (f > 1.0f) f = 1.0f;
        if (r2.y < 0.0f) f = -f;
        float alpha;
        if (f >= 1.0f)
            alpha = 0.0f;
        else if (f <= -1.0f)
            alpha = 3.14f;
        else
            alpha = detm::acosf(f);
        const float roll = -alpha * (r1.y >= 0.0f ? 1.0f : -1.0f);
        // Replaces the angle found above, its limit included; body_Yhover is added in the
        // direction of the roll.
        angles.z = roll + (roll >= 0.0f ? 1.0f : -1.0f) * g_SceneConfig.body_Yhover;
    }
    if (anglesOut) *anglesOut = angles;
    const float b = fRotationAccelMax * fRotInc;
    const float t = tolerance + kFaceTolerance;
    const int z = level ? iTurnAxisZ(angles, b, t) : 1;
    const int y = iTurnAxisY(angles, b, t);
    const int x = iTurnAxisX(angles, b, t);
    return (x && y && z) ? 1 : 0;
}

int cssRotation::iTurnTowardsA(const D3DVECTOR* target, const D3DVECTOR* position, float* distance, D3DVECTOR* angles,
                               const D3DVECTOR* offset, float tolerance) {
    D3DVECTOR l;
    if (!bLocalGoal(target, position, offset, distance, l)) return 1;
    // The two other angles are 0, so the quarter-turn test in iTurnAxis passes and this axis alone
    // decides.
    const D3DVECTOR a(fGetAngleYZ(l), 0.0f, 0.0f);
    if (angles) *angles = a;
    return iTurnAxisX(a, fRotationAccelMax * fRotInc, tolerance + kFaceTolerance);
}

int cssRotation::iTurnTowardsB(const D3DVECTOR* target, const D3DVECTOR* position, float* distance, D3DVECTOR* angles,
                               const D3DVECTOR* offset, float tolerance) {
    D3DVECTOR l;
    if (!bLocalGoal(target, position, offset, distance, l)) return 1;
    const D3DVECTOR a(0.0f, fGetAngleXZ(l), 0.0f);
    if (angles) *angles = a;
    return iTurnAxisY(a, fRotationAccelMax * fRotInc, tolerance + kFaceTolerance);
}

namespace {
// The saved record. The limits are saved; a load keeps the object's own
// unless the object keeps its saved limits (the second description).
qel::RecordDescription<cssRotation> MakeRotationRecord(unsigned limits) {
    // The order of the fields and their labels make up the saved form, so a change here changes
    // what is written and read.
    return qel::RecordDescription<cssRotation>(1, {
             qel::field<&cssRotation::bIsIdentity>(" bIsIdentity: "),
             qel::field<&cssRotation::iRotationMode>(" iRotationMode: "),
             qel::field<&cssRotation::fRotInc>(" fRotInc: "),
             qel::field<&cssRotation::fRotationSpeedMax>(" fRotationSpeedMax: ", limits),
             qel::field<&cssRotation::fRotationAccelMax>(" fRotationAccelMax: ", limits | qel::kRecordEndsLine),
             qel::field<&cssRotation::rAnglesOld>(" rAnglesOld: "),
             qel::field<&cssRotation::rAnglesInc>(" rAnglesInc: "),
             qel::field<&cssRotation::rDeltaAnglesMax>(" rDeltaAnglesMax: ", qel::kRecordDropped | qel::kRecordEndsLine),
             qel::field<&cssRotation::rAnglesToFace>(" rAnglesToFace: "),
             qel::field<&cssRotation::rRotationSpeed>(" rRotationSpeed: "),
             qel::field<&cssRotation::rRotationAccel>(" rRotationAccel: ", qel::kRecordEndsLine),
             qel::field<&cssRotation::RotationVector>(" RotationVector: "),
             qel::field<&cssRotation::RotationMatrix>(" RotationMatrix: ", qel::kRecordEndsLine),
    });
}
const qel::RecordDescription<cssRotation>& rotationRecord(bool keepLimits = false) {
    // Both descriptions are built once, at the first call, and differ only in what a load does
    // with the speed and acceleration limits.
    static const qel::RecordDescription<cssRotation> dropping = MakeRotationRecord(qel::kRecordDropped);
    static const qel::RecordDescription<cssRotation> keeping = MakeRotationRecord(0u);
    return keepLimits ? keeping : dropping;
}
}  // namespace

void cssRotation::vDump(cssStream& s) { rotationRecord().vDump(*this, s); }

void cssRotation::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (bReadRotation(s, read)) vTakeRotation(read);
}

bool cssRotation::bReadRotation(cssStream& s, qel::RecordRead& out) const {
    return rotationRecord(bKeepsSavedDerivedValues()).bRead(const_cast<cssRotation&>(*this), s, out);
}

// Must choose the same description as bReadRotation did, so bKeepsSavedDerivedValues may not
// change its answer between the two steps.
void cssRotation::vTakeRotation(const qel::RecordRead& read) {
    rotationRecord(bKeepsSavedDerivedValues()).vTake(*this, read);
}


