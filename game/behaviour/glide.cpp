/*
 * Moves one body along a spline whose points are held in a reference body's local frame, so the
 * path travels and turns with that reference. Progress runs from 0 to 1: the first update records
 * the body's own position as the path's start and derives a fixed step, and later updates advance
 * by that step, place the body and ease its facing towards the direction of travel. Saving and
 * loading share one record description, which carries progress and step too, so a loaded glide
 * resumes midway.
 */
#include "game/behaviour/glide.h"

#include <cmath>

#include "game/behaviour/commandrecord.h"
#include "game/bodies/servers.h"
#include "game/foundation/matrix.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/quaternion.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/movejournal.h"

namespace {
constexpr int32_t kGlideVersion = 1;
// A path shorter than this has no length to glide along.
constexpr float kGlideShortest = 1e-6f;


// Null, or a transform that is not a cssBodyTransform, reaches BodyReference as null because of
// the dynamic_cast.
cssObjectRef GlideReference(cssWorldTransform* w) { return BodyReference(dynamic_cast<cssBodyTransform*>(w)); }
}  // namespace

D3DVECTOR Glide_rToWorld(const cssWorldTransform& reference, const D3DVECTOR& local) {
    return reference.TranslationVector + rTurned(local, reference.RotationMatrix);
}

// Inverts Glide_rToWorld by dotting the offset with each matrix row, which holds only while the
// rotation is orthonormal. With a first row of (0, 0, -1), a world offset of (0, 0, -5) gives
// local x = 5.
D3DVECTOR Glide_rToLocal(const cssWorldTransform& reference, const D3DVECTOR& world) {
    const D3DVECTOR d = world - reference.TranslationVector;
    const D3DMATRIX& r = reference.RotationMatrix;
    return D3DVECTOR(d.x * r._11 + d.y * r._12 + d.z * r._13, d.x * r._21 + d.y * r._22 + d.z * r._23,
                     d.x * r._31 + d.y * r._32 + d.z * r._33);
}

// The old position is set along with the new one, so the jump leaves no difference between them.
// The matrices are rebuilt last because the position has to be in place first.
void Glide_vPlace(cssWorldTransform& body, const D3DVECTOR& position) {
    vSetPosition(body, position);
    body.rPositionOld = position;
    body.vUpdTranslationMatrix();
    body.vUpdWorldMatrix();
}

cssCommandFastFollow::cssCommandFastFollow(cssWorldTransform* body, cssWorldTransform* reference, int count,
                                           const D3DVECTOR* points, float glideSpeed)
    : cssCommand(COMMAND_FAST_FOLLOW), speed(glideSpeed) {
    srcBody.vSet(body);
    dstBody.vSet(reference);
    // Slot 0 is reserved for the start that bUpd fills in, so one slot fewer is open to callers: 3
    // points give numMarkers = 4.
    if (count > kMaxMarkers - 1) {
        vBehaviourReport("cssCommandFastFollow: a path of %d points is cut to %d", count, kMaxMarkers - 1);
        count = kMaxMarkers - 1;
    }
    if (count < 0 || !points) count = 0;
    for (int i = 0; i < count; ++i) markers[i + 1] = points[i];
    numMarkers = count + 1;
}

cssCommandFastFollow::cssCommandFastFollow() : cssCommand(COMMAND_FAST_FOLLOW, 0, 0) {}

cssCommandFastFollow::cssCommandFastFollow(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssCommandFastFollow::cssCommandFastFollow(cssStream& s) : cssCommand(COMMAND_FAST_FOLLOW, 0, 0) { vLoad(s); }

bool cssCommandFastFollow::bRefersTo(const cssWorldTransform* object) const {
    return object && (srcBody.get() == object || dstBody.get() == object);
}

// Returns false and leaves *out untouched when there is no reference or no marker. A lone marker
// is returned as it stands, without a spline.
bool cssCommandFastFollow::bPointAt(float t, D3DVECTOR* out) const {
    const cssWorldTransform* ref = dstBody.get();
    if (!ref || numMarkers < 1) return false;
    D3DVECTOR local = markers[0];
    if (numMarkers >= 2) bSplineInterpolate(numMarkers, markers, t, local);
    *out = Glide_rToWorld(*ref, local);
    return true;
}

D3DVECTOR cssCommandFastFollow::rStartWorld() const {
    const cssWorldTransform* ref = dstBody.get();
    return ref ? Glide_rToWorld(*ref, markers[0]) : markers[0];
}

// Returns true once the glide is over, including when either body is gone. The elapsed time is
// ignored, so speed is distance per update.
bool cssCommandFastFollow::bUpd(float, cssTransformAI*, int) {
    bFirstUpd = 0;
    cssWorldTransform* body = srcBody.pLive();
    cssWorldTransform* ref = dstBody.pLive();
    if (!body || !ref) return true;
    // Zero progress identifies the first update; a glide loaded midway skips this and keeps its
    // saved start and step.
    if (progress == 0.0f) {
        markers[0] = Glide_rToLocal(*ref, body->TranslationVector);
        float length = 0.0f;
        // Sums straight lines between markers, not the curve's own length.
        for (int i = 1; i < numMarkers; ++i) length += Magnitude(markers[i] - markers[i - 1]);
        // No length, or no speed to cover it: the glide is over before it starts.
        if (!(length > kGlideShortest) || !(speed > 0.0f) || !std::isfinite(length / speed)) {
            progressDelta = 1.0f;
            return true;
        }
        // A length of 50 at speed 2 takes 25 updates, a step of 0.04.
        progressDelta = 1.0f / (length / speed);
    }
    // Repeated for loaded glides, whose step did not pass through the checks above.
    if (!std::isfinite(progressDelta) || !(progressDelta > 0.0f)) return true;
    D3DVECTOR p0 = body->TranslationVector;
    // Both ends of the step use the reference's current pose, so travel leaves out the reference's
    // own movement.
    if (progress != 0.0f) bPointAt(progress, &p0);
    progress += progressDelta;
    if (progress >= 1.0f) return true;
    D3DVECTOR p1;
    bPointAt(progress, &p1);
    const D3DVECTOR travel = p1 - p0;
    // A step this short gives no usable direction, so the facing stays as it is.
    if (Magnitude(travel) >= 1e-8f) {
        D3DMATRIX facing = D3DMatrixIdentity();
        pBuildLookAtMatrix(&facing, travel, D3DVECTOR(0.0f, 1.0f, 0.0f));
        cssQuaternion from, to, turned;
        from.vFromMatrix(body->RotationMatrix);
        to.vFromMatrix(facing);
        // A quaternion and its negative are the same rotation; flipping the sign makes the blend
        // take the shorter way round.
        if (from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z < 0.0f)
            to = cssQuaternion(-to.w, -to.x, -to.y, -to.z);
        // Turns a tenth of the way towards the travel direction on each update, so corners are
        // rounded off gradually.
        QuaternionSlerp(&turned, 0.1f, from, to);
        D3DMATRIX m = D3DMatrixIdentity();
        turned.pToMatrix(&m);
        for (int r = 0; r < 3; ++r) vSetMatrixRow(body->RotationMatrix, r, rMatrixRow(m, r));
        // The Euler angles are derived again from the blended matrix so that both describe the
        // same facing.
        EulerFromMatrix(&body->RotationVector, &body->RotationMatrix, EULER_XYZ_R);
        body->rAnglesOld = body->RotationVector;
    }
    Glide_vPlace(*body, p1);
    body->rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
    body->rTranslationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    body->rAppliedAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    return false;
}

namespace {
using GlideCommand = cssCommandFastFollow;

// The path: its marker count, then each marker.
struct GlidePath {
    int32_t count = 0;
    D3DVECTOR markers[GlideCommand::kMaxMarkers] = {};
};

void vDumpGlidePath(const GlideCommand& c, cssStream& s) {
    s << "  numMarkers     : " << c.numMarkers << "\n";
    // The label is written literally as "markers[i]", so only the order of the lines tells which
    // marker is which.
    for (int i = 0; i < c.numMarkers && i < GlideCommand::kMaxMarkers; ++i)
        s << "  markers[i] : " << c.markers[i] << "\n";
}

// Fills a separate GlidePath, so a read that fails partway leaves the command's markers alone.
bool bReadGlidePath(const GlideCommand&, cssStream& s, int, GlidePath& out) {
    if (!qel::bReadRecordLabel(s, "  numMarkers     : ")) return false;
    s >> out.count;
    if (s.bFailed()) return false;
    // Must come before the loop, which uses the count to index a fixed array.
    if (out.count < 0 || out.count > GlideCommand::kMaxMarkers) {
        vBehaviourReport("cssCommandFastFollow: %d saved path markers, at most %d can be held", out.count,
                         GlideCommand::kMaxMarkers);
        return false;
    }
    for (int i = 0; i < out.count; ++i) {
        if (!qel::bReadRecordLabel(s, "  markers[i] : ")) return false;
        s >> out.markers[i];
    }
    return !s.bFailed();
}

void vTakeGlidePath(GlideCommand& c, GlidePath& path) {
    for (int i = 0; i < path.count; ++i) c.markers[i] = path.markers[i];
    c.numMarkers = path.count;
}

// A body pointer is saved as a reference and looked up again on load.
template <TargetRef GlideCommand::*P>
qel::RecordField<GlideCommand> GlideBodyField(const char* label) {
    return qel::value<GlideCommand, cssObjectRef>(
        label, [](const GlideCommand& c) { return GlideReference((c.*P).get()); },
        [](GlideCommand& c, const cssObjectRef& ref) { (c.*P).vSet(pFindBodyByReference(ref)); },
        qel::kRecordEndsLine);
}
}  // namespace

const qel::RecordDescription<cssCommandFastFollow>& cssCommandFastFollow::GlideRecord() {
    using C = cssCommandFastFollow;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    // Built once, on the first call. Labels and field order define the saved layout, so changing
    // either affects existing saves.
    static const qel::RecordDescription<C> d(
        kGlideVersion, CommandBaseParent<C>(true),
        {GlideBodyField<&C::srcBody>("  srcBody        : "), GlideBodyField<&C::dstBody>("  dstBody        : "),
         qel::field<&C::speed>("  speed          : ", kEnds), qel::field<&C::progress>("  progress       : ", kEnds),
         qel::field<&C::progressDelta>("  progressDelta  : ", kEnds),
         qel::held<C, GlidePath>(&vDumpGlidePath, &bReadGlidePath, &vTakeGlidePath)});
    return d;
}

void cssCommandFastFollow::vSave(cssStream& s) const { GlideRecord().vDump(*this, s); }

void cssCommandFastFollow::vLoad(cssStream& s) {
    // A failed load is passed on through the stream, the only sign of it the stream constructor
    // can give.
    if (!GlideRecord().bLoad(*this, s)) s.vSetFailed();
}
