/*
 * Walks a body along a path of markers that hang off a followed object or stand on their own. The
 * path part owns two heap arrays, the markers and a table of leg lengths, and knows how to copy,
 * thicken, save and load them. The command joins that path with a move target and a face target.
 * On an update, bUpd first lets go of a destroyed target, ends on an empty or finished path, and
 * then either places the body on the current marker or steers it there by acceleration. Both ways
 * share iCurrentMarker, which bNextMarker steps along the direction set by bMarkersDir.
 */
#include "game/behaviour/follow.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "game/behaviour/behaviourconfig.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/steermath.h"
#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/movejournal.h"

using namespace steer;

namespace {

float fClamp(float v, float lo, float hi) { return std::clamp(v, lo, hi); }
const D3DVECTOR kUnitScale(1.0f, 1.0f, 1.0f);

}  // namespace

// Bodies carry no navigation chains of their own yet: the setting decides.
int Follow_iBodyAddedMarkers(const cssWorldTransform*) { return -1; }

// --- The marker path ------------------------------------------------------------------------------

stcFollow::stcFollow() {
    // The default path is a line along z with markers at -1, 0 and 1, so the table below becomes
    // 0, 1, 1 and the mean leg length 1.
    iMakeLine(3);
    iComputeDistances();
}

// A negative count is taken as 0. The legs are not measured here; that waits for
// iComputeDistances.
stcFollow::stcFollow(int32_t dir, int32_t relative, int32_t count, const D3DVECTOR* markers)
    : bMarkersDir(dir), bIsMarkerRelative(relative), iMarkersNbr(count < 0 ? 0 : count) {
    pMarkers = pCopyMarkers(iMarkersNbr, markers);
    // The count has to follow a null array down to 0, because bNextMarker goes by the count alone.
    if (!pMarkers) iMarkersNbr = 0;
}

stcFollow::~stcFollow() { vFreeMarkers(); }

// The caller owns the returned array and frees it with delete[]. No markers gives null, not an
// empty array.
D3DVECTOR* stcFollow::pCopyMarkers(int32_t count, const D3DVECTOR* markers) {
    if (count <= 0 || !markers) return nullptr;
    auto* out = new D3DVECTOR[static_cast<size_t>(count)];
    for (int32_t i = 0; i < count; ++i) out[i] = markers[i];
    return out;
}

// The count is left alone, so a caller that keeps using the path must set iMarkersNbr afterwards.
// Nulling both pointers makes a second call harmless.
void stcFollow::vFreeMarkers() {
    delete[] pMarkers;
    pMarkers = nullptr;
    delete[] pMarkersDist;
    pMarkersDist = nullptr;
}

// The source must be another object, since this path's arrays are freed before the source is read.
// bMode is not copied.
void stcFollow::vCopyFrom(const stcFollow* from, int32_t fastMode, const cssWorldTransform* followed) {
    vFreeMarkers();
    rMarkersScale = kUnitScale;
    rMarkersOffset = kZero;
    iCurrentMarker = 0;
    bIsMarkerRelative = 0;
    iMarkersNbr = 0;
    rMarkersMeanDist = 0.0f;
    bMarkersDir = 1;
    iFastMode = fastMode;
    // Without a source the path stays as reset above: no markers, unit scale, forward direction.
    if (!from) return;
    iCurrentMarker = from->iCurrentMarker;
    bMarkersDir = from->bMarkersDir;
    bIsMarkerRelative = from->bIsMarkerRelative;
    if (fastMode) {
        // Fast mode thickens the path, weighing its legs by the followed object's scale. A source
        // without markers passes 0, on which vInsertMarkers returns at once and the path stays
        // empty.
        vInsertMarkers(from->pMarkers ? from->iMarkersNbr : 0, from->pMarkers, followed);
        delete[] pMarkersDist;
        pMarkersDist = nullptr;
    } else {
        iMarkersNbr = from->pMarkers ? from->iMarkersNbr : 0;
        pMarkers = pCopyMarkers(iMarkersNbr, from->pMarkers);
        iComputeDistances();
    }
    rMarkersScale = from->rMarkersScale;
    rMarkersOffset = from->rMarkersOffset;
}

// The markers must not point into this path's own array, which is freed first. iCurrentMarker and
// the mean length keep their old values, and the table is gone until iComputeDistances runs again.
void stcFollow::vSetMarkers(int32_t dir, int32_t relative, int32_t count, const D3DVECTOR* markers) {
    vFreeMarkers();
    bMarkersDir = dir;
    bIsMarkerRelative = relative;
    iMarkersNbr = count < 0 ? 0 : count;
    pMarkers = pCopyMarkers(iMarkersNbr, markers);
    if (!pMarkers) iMarkersNbr = 0;
    rMarkersScale = kUnitScale;
    rMarkersOffset = kZero;
}

// Entry i holds the length of the leg from marker i - 1 to marker i, in raw marker units without
// any scale. Entry 0 has no leg and stays 0, so the mean divides by the count less one.
int stcFollow::iComputeDistances() {
    if (!pMarkers || iMarkersNbr <= 0) return iMarkersNbr;
    // One marker has no leg; leaving here avoids a division by zero in the mean.
    if (iMarkersNbr == 1) {
        delete[] pMarkersDist;
        pMarkersDist = nullptr;
        rMarkersMeanDist = 0.0f;
        return iMarkersNbr;
    }
    // The table always holds iMarkersNbr entries: a steered walk refreshes it
    // every tick in place.
    if (!pMarkersDist) pMarkersDist = new float[static_cast<size_t>(iMarkersNbr)];
    pMarkersDist[0] = 0.0f;
    float sum = 0.0f;
    for (int32_t i = 1; i < iMarkersNbr; ++i) {
        pMarkersDist[i] = Len(pMarkers[i] - pMarkers[i - 1]);
        sum += pMarkersDist[i];
    }
    rMarkersMeanDist = sum / static_cast<float>(iMarkersNbr - 1);
    return iMarkersNbr;
}

// Rebuilds the path with extra markers, more of them on longer legs: the configured number times
// the whole part of leg length over shortest leg. With 2 configured and legs of 1 and 3, the legs
// gain 2 and 6, so 3 markers become 11. The source must not be this path's own array. A count of 0
// or less returns before anything is freed.
void stcFollow::vInsertMarkers(int32_t n, const D3DVECTOR* m, const cssWorldTransform* followed) {
    if (n <= 0) return;
    vFreeMarkers();
    if (!m) {
        pMarkers = new D3DVECTOR[static_cast<size_t>(n)]();
        iMarkersNbr = n;
        return;
    }
    const D3DVECTOR scale = followed ? followed->ScaleVector : kUnitScale;
    // The shortest leg of non-zero length: a leg of no length gets no markers.
    float shortest = 1e9f;
    for (int32_t j = 1; j < n; ++j) {
        // Lengths are taken in the followed object's scale, so an uneven scale can change which
        // leg is the shortest.
        const float len = Len(MulAxes(m[j] - m[j - 1], scale));
        if (len > 0.0f && len < shortest) shortest = len;
    }
    // A negative answer hands the choice to the configuration, and a negative configuration counts
    // as no extra markers.
    int k = Follow_iBodyAddedMarkers(followed);
    if (k < 0) k = g_BehaviourConfig.added_markers;
    if (k < 0) k = 0;
    // Markers inserted per leg; the whole path stays within kMaxMarkers.
    int64_t total = n;
    auto added = [&](int32_t j) -> int64_t {
        const float len = Len(MulAxes(m[j] - m[j - 1], scale));
        if (len <= 0.0f) return 0;
        const float ratio = len / shortest;
        // The cap comes before the cast because converting a float too large for the integer type
        // is undefined.
        const int64_t whole = ratio >= 1e9f ? int64_t{1000000000} : static_cast<int64_t>(ratio);
        return static_cast<int64_t>(k) * whole;
    };
    for (int32_t j = 1; j < n; ++j) total += added(j);
    const int64_t room = kMaxMarkers - n;
    const int64_t inserted = total - n;
    // When the extra markers exceed the room left, each leg's share shrinks in proportion. With 40
    // wanted and room for 10, a leg that asked for 12 gets 3. Division rounds down, so the shares
    // together cannot pass the room.
    auto fit = [&](int64_t d) -> int32_t {
        if (inserted <= room || inserted <= 0) return static_cast<int32_t>(d);
        return static_cast<int32_t>(d * (room > 0 ? room : 0) / inserted);
    };
    int64_t count = n;
    // Rounding can leave fewer markers than the limit, so the array size is summed from the same
    // fitted shares that the fill loop below uses. The two must stay in step or the writes run
    // past the array.
    for (int32_t j = 1; j < n; ++j) count += fit(added(j));
    pMarkers = new D3DVECTOR[static_cast<size_t>(count)];
    int32_t w = 0;
    for (int32_t j = 1; j < n; ++j) {
        const int32_t d = fit(added(j));
        const D3DVECTOR a = m[j - 1], leg = m[j] - m[j - 1];
        pMarkers[w++] = a;
        // Dividing by d + 1 keeps the new markers strictly inside the leg: three of them land at
        // 1/4, 2/4 and 3/4. The leg's end is written as the start of the next leg.
        for (int32_t t = 1; t <= d; ++t)
            pMarkers[w++] = a + leg * (static_cast<float>(t) / static_cast<float>(d + 1));
    }
    // The loop writes only the start of each leg, so the final marker is added here. For a path of
    // one marker this is the only write.
    pMarkers[w++] = m[n - 1];
    iMarkersNbr = w;
}

// Spreads the markers evenly along z from -1 to 1; five of them stand at -1, -0.5, 0, 0.5 and 1.
// The minimum of 3 also keeps c - 1 above zero. The old distance table is dropped and not rebuilt
// here.
int stcFollow::iMakeLine(int32_t count) {
    const int32_t c = count < 3 ? 3 : (count > kMaxLineMarkers ? kMaxLineMarkers : count);
    vFreeMarkers();
    pMarkers = new D3DVECTOR[static_cast<size_t>(c)];
    for (int32_t i = 0; i < c; ++i)
        pMarkers[i] = D3DVECTOR(0.0f, 0.0f, (static_cast<float>(i) / static_cast<float>(c - 1) - 0.5f) * 2.0f);
    iMarkersNbr = c;
    return c;
}

// The saved block: the version, the walk, then the count with the markers
// and the distance table (each behind its presence flag), then scale,
// offset and the two mode flags.
namespace {

// Labels and order must match what bReadPath expects. The table is written from entry 1, since
// entry 0 is 0 and the reader fills it in itself.
void vDumpPath(const stcFollow& f, cssStream& s) {
    s << " iMarkersNbr: " << f.iMarkersNbr << "\n";
    s << static_cast<int32_t>(f.pMarkers ? 1 : 0) << "\n";
    if (f.pMarkers)
        for (int32_t i = 0; i < f.iMarkersNbr; ++i) s << "Marker: " << f.pMarkers[i] << " \n";
    s << " rMarkersMeanDist: " << f.rMarkersMeanDist;
    s << " " << static_cast<int32_t>(f.pMarkersDist ? 1 : 0) << "\n";
    if (f.pMarkersDist)
        for (int32_t i = 1; i < f.iMarkersNbr; ++i) s << "Marker dist: " << f.pMarkersDist[i] << " \n";
}

// The path as read, taken whole with the rest of the block.
struct FollowPathRead {
    int32_t count = 0;
    // Held by unique_ptr so that a read that breaks off midway frees what it had allocated.
    std::unique_ptr<D3DVECTOR[]> markers;
    float mean = 0.0f;
    std::unique_ptr<float[]> dist;
};

// Fills only the holder and leaves the path itself alone, so a failed read costs the path nothing.
bool bReadPath(const stcFollow&, cssStream& s, int, FollowPathRead& out) {
    int32_t n = 0, hasMarkers = 0, hasDist = 0;
    if (!qel::bReadRecordLabel(s, " iMarkersNbr: ")) return false;
    s >> n >> hasMarkers;
    // A count no path can hold is refused (the stream would run out anyway).
    if (s.bFailed() || n < 0 || n > stcFollow::kMaxMarkers) return false;
    out.count = n;
    if (hasMarkers == 1 && n > 0) {
        out.markers = std::make_unique<D3DVECTOR[]>(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            if (!qel::bReadRecordLabel(s, "Marker: ")) break;
            s >> out.markers[static_cast<size_t>(i)];
        }
    }
    // The result rests on the stream's failed flag, so a missing label is turned into a failure
    // here.
    if (!qel::bReadRecordLabel(s, " rMarkersMeanDist: ")) s.vSetFailed();
    s >> out.mean >> hasDist;
    // The table is taken only for two markers or more, as a shorter path has no legs.
    if (!s.bFailed() && hasDist == 1 && n > 1) {
        out.dist = std::make_unique<float[]>(static_cast<size_t>(n));
        out.dist[0] = 0.0f;
        for (int32_t i = 1; i < n; ++i) {
            if (!qel::bReadRecordLabel(s, "Marker dist: ")) break;
            s >> out.dist[static_cast<size_t>(i)];
        }
    }
    return !s.bFailed();
}

// The old arrays go first, then release() hands the new ones to the path, which from then on frees
// them in vFreeMarkers.
void vTakePath(stcFollow& f, FollowPathRead& read) {
    f.vFreeMarkers();
    f.iMarkersNbr = read.count;
    f.pMarkers = read.markers.release();
    f.rMarkersMeanDist = read.mean;
    f.pMarkersDist = read.dist.release();
}

const qel::RecordDescription<stcFollow>& FollowRecord() {
    using F = stcFollow;
    // Built on the first call and shared by later ones. The held entry groups the three functions
    // above, which write, read and install the markers with their table.
    static const qel::RecordDescription<F> d = [] {
        qel::RecordDescription<F> r(1, {qel::field<&F::iCurrentMarker>("iCurrentMarker: "),
                                        qel::field<&F::bMarkersDir>(" bMarkersDir: "),
                                        qel::field<&F::bIsMarkerRelative>(" bIsMarkerRelative: "),
                                        qel::held<F, FollowPathRead>(&vDumpPath, &bReadPath, &vTakePath),
                                        qel::field<&F::rMarkersScale>(" rMarkersScale: "),
                                        qel::field<&F::rMarkersOffset>(" rMarkersOffset: "),
                                        qel::field<&F::iFastMode>(" iFastMode: "),
                                        qel::field<&F::bMode>(" bMode: ", qel::kRecordEndsLine)});
        r.lead(" ");
        return r;
    }();
    return d;
}

}  // namespace

const qel::RecordDescription<stcFollow>& stcFollow::Record() { return FollowRecord(); }

void stcFollow::vSave(cssStream& s) const { FollowRecord().vDump(*this, s); }

// A failure is also marked on the stream, so a caller that looks only at the stream notices it.
bool stcFollow::bReadSaved(cssStream& s) {
    if (FollowRecord().bLoad(*this, s)) return true;
    s.vSetFailed();
    return false;
}

// Count and arrays are swapped rather than copied. The source ends up with the old arrays and
// frees them in its destructor, so nothing is owned twice.
void stcFollow::vTakeSaved(stcFollow& from) {
    iCurrentMarker = from.iCurrentMarker;
    bMarkersDir = from.bMarkersDir;
    bIsMarkerRelative = from.bIsMarkerRelative;
    std::swap(iMarkersNbr, from.iMarkersNbr);
    std::swap(pMarkers, from.pMarkers);
    rMarkersMeanDist = from.rMarkersMeanDist;
    std::swap(pMarkersDist, from.pMarkersDist);
    rMarkersScale = from.rMarkersScale;
    rMarkersOffset = from.rMarkersOffset;
    iFastMode = from.iFastMode;
    bMode = from.bMode;
}

// Reads into a temporary first, so a failed load leaves this path as it was.
void stcFollow::vLoad(cssStream& s) {
    stcFollow read;
    if (read.bReadSaved(s)) vTakeSaved(read);
}

// --- The follow command ---------------------------------------------------------------------------

cssCommandFollow::cssCommandFollow(int32_t type, cssWorldTransform* followed, cssWorldTransform* face,
                                   const stcFollow* path, cssTransformAI* body, int32_t fastMode)
    : cssCommand(type), stcMove(followed, nullptr), stcFace(face) {
    vCopyFrom(path, fastMode, followed);
    stcFace::bIsOffsetRelative = 1;
    // Must come after vCopyFrom, which brings over the source's own position in the walk.
    iCurrentMarker = iStartMarker();
    if (fastMode && body && body->iTransformType == TRANSFORMTYPE_FORMATION) {
        // A formation follower: whether its members ride along in another
        // mission than their plain belonging.
        const auto* f = dynamic_cast<const cssFormation*>(body);
        cssBodyTransform* first = f ? f->pGetMember(0) : nullptr;
        const cssMission* m = first ? f->pGetMemberMission(first) : nullptr;
        // A formation without a first member, or whose first member has no mission, gives 0.
        bMode = m && m->iType != MISSION_BELONG ? 1 : 0;
    }
}

// The path begins as the default line of three markers until vLoad replaces it.
cssCommandFollow::cssCommandFollow(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

// The command answers as the base does, whichever part it is asked through.
bool cssCommandFollow::bRefersTo(const cssWorldTransform* object) const { return cssCommand::bRefersTo(object); }

bool cssCommandFollow::bReleaseDeadRefs() {
    // Only the followed object's death ends the walk.
    cssWorldTransform* f = MovingObject();
    // Having no followed object is not a death: the path is then walked without one.
    if (!f || !f->bDestroyed) return false;
    // The offset is passed back in, so only the target is dropped.
    stcMove::vSetTarget(nullptr, rRefMoveOffset.x, rRefMoveOffset.y, rRefMoveOffset.z);
    return true;
}

bool cssCommandFollow::bCheckLevel(cssTransformAI* body) { return cssCommand::bCheckLevel(body); }

void cssCommandFollow::vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move,
                                  float mx, float my, float mz, int, cssTransformAI* body) {
    vSetTargetPath(face, D3DVECTOR(fx, fy, fz), move, D3DVECTOR(mx, my, mz), nullptr, body);
}

// Without a path the current markers and the place in the walk are kept. With one, the walk goes
// on from that path's iCurrentMarker, and the copy's 0 switches fast mode off.
void cssCommandFollow::vSetTargetPath(cssWorldTransform* face, const D3DVECTOR& faceOffset, cssWorldTransform* move,
                                      const D3DVECTOR& moveOffset, const stcFollow* path, cssTransformAI*) {
    if (path) vCopyFrom(path, 0, nullptr);
    stcMove::vSetTarget(move, moveOffset.x, moveOffset.y, moveOffset.z);
    stcFace::vSetTarget(face, faceOffset.x, faceOffset.y, faceOffset.z);
}

// Does nothing, so the walk carries on from its current marker.
void cssCommandFollow::vRestart(cssTransformAI*, int) {}

void cssCommandFollow::vRestartPath(cssTransformAI*, const stcFollow* path) {
    if (path) vCopyFrom(path, 0, nullptr);
}

// Applies the path's scale, then the followed object's scale, its rotation if the markers are
// relative, and its position. Marker (0, 0, 1) with path scale 10, object scale 2 and object at
// (100, 0, 0), unrotated, gives (100, 0, 20). rMarkersOffset counts only without a followed
// object. An index outside the path yields the object's position, or the offset.
D3DVECTOR cssCommandFollow::rGetMarkerPosition(int index) const {
    const cssWorldTransform* f = MovingObject();
    if (!pMarkers || index < 0 || index >= iMarkersNbr) return f ? f->TranslationVector : rMarkersOffset;
    const D3DVECTOR m = MulAxes(pMarkers[index], rMarkersScale);
    if (!f) return m + rMarkersOffset;
    D3DVECTOR v = MulAxes(m, f->ScaleVector);
    if (bIsMarkerRelative) v = rTurned(v, f->RotationMatrix);
    return v + f->TranslationVector;
}

// True means the step left the path: forward on 3 markers, the step from 2 to 3 ends the walk.
// iCurrentMarker then stays out of range, which bUpd checks for.
bool cssCommandFollow::bNextMarker() {
    if (bMarkersDir) return ++iCurrentMarker >= iMarkersNbr;
    return --iCurrentMarker < 0;
}

// The given distance stands in where there is no leg behind the marker. Rotation is left out
// because it does not change a length.
float cssCommandFollow::fGetLegLength(float distance) const {
    const int32_t prev = iPrevMarker();
    if (bAtStart() || !pMarkers || prev < 0 || prev >= iMarkersNbr || iCurrentMarker < 0 ||
        iCurrentMarker >= iMarkersNbr)
        return distance;
    D3DVECTOR v = MulAxes(pMarkers[iCurrentMarker] - pMarkers[prev], rMarkersScale);
    if (const cssWorldTransform* f = MovingObject()) v = MulAxes(v, f->ScaleVector);
    return Len(v);
}

// The cosine of the bend at the current marker: 1 runs straight on, 0 is a right angle, -1 turns
// back. At the start no leg arrives yet, so dir takes its place.
float cssCommandFollow::fGetTurnCosine(const D3DVECTOR& dir) const {
    const int32_t next = bMarkersDir ? iCurrentMarker + 1 : iCurrentMarker - 1;
    if (next < 0 || next >= iMarkersNbr) return 1.0f;  // the last marker
    const D3DVECTOR here = rGetMarkerPosition(iCurrentMarker);
    const D3DVECTOR leaving = Unit(rGetMarkerPosition(next) - here);
    if (bAtStart()) return fClamp(Dot(dir, leaving), -1.0f, 1.0f);
    const D3DVECTOR arriving = Unit(here - rGetMarkerPosition(iPrevMarker()));
    return fClamp(Dot(leaving, arriving), -1.0f, 1.0f);
}

D3DVECTOR cssCommandFollow::rGetLegDirection(const D3DVECTOR& dflt, const D3DVECTOR* point, float length) const {
    const int32_t prev = iPrevMarker();
    if (bAtStart() || !pMarkers || prev < 0 || prev >= iMarkersNbr || iCurrentMarker < 0 ||
        iCurrentMarker >= iMarkersNbr)
        return dflt;
    D3DVECTOR v;
    float divisor;
    if (!point) {
        v = pMarkers[iCurrentMarker] - pMarkers[prev];
        float big = rMarkersScale.x;
        if (rMarkersScale.y > big) big = rMarkersScale.y;
        if (rMarkersScale.z > big) big = rMarkersScale.z;
        divisor = big * (pMarkersDist ? pMarkersDist[iCurrentMarker] : 0.0f);
    } else {
        // Both ends are in world space, so the direction includes the followed object's rotation.
        // The caller's length must be that of the same stretch for the result to be a unit vector.
        v = *point - rGetMarkerPosition(prev);
        divisor = length;
    }
    // A zero divisor falls back on the vector's own length. If that is near zero too, the vector
    // is returned undivided.
    if (divisor == 0.0f) divisor = Len(v);
    return bNear(divisor) ? v : v / divisor;
}

bool cssCommandFollow::bUpd(float dt, cssTransformAI* body, int) {
    if (bReleaseDeadRefs()) return true;
    if (!body) return false;
    // bUpdFast clears bFirstUpd and bUpdSteered does not, which is why a steered walk measures its
    // legs again on later ticks.
    if (bFirstUpd && (!iFastMode || bMarkersDir)) iComputeDistances();
    // An empty path, or a walk already past its end, has nothing to follow.
    if (!pMarkers || iCurrentMarker < 0 || iCurrentMarker >= iMarkersNbr) {
        bMovingDone = 1;
        return true;
    }
    // Both updates index pMarkers with iCurrentMarker unchecked and rely on the test above.
    return iFastMode ? bUpdFast(dt, body) : bUpdSteered(dt, body);
}

// Moves the body one marker per call whatever dt is, so the number of markers sets how long the
// walk takes.
bool cssCommandFollow::bUpdFast(float dt, cssTransformAI* body) {
    bFirstUpd = 0;
    cssWorldTransform* f = MovingObject();
    // Fast mode places the body on a followed object's markers; without one
    // there is nothing to place it on.
    if (!f) {
        bMovingDone = 1;
        return true;
    }
    // Only the followed object's scale is used here; rMarkersScale and rMarkersOffset play no
    // part, unlike in rGetMarkerPosition.
    D3DVECTOR w = MulAxes(pMarkers[iCurrentMarker], f->ScaleVector);
    if (bIsMarkerRelative)
        w = rTurned(w, f->RotationMatrix);
    else
        stcFace::bIsOffsetRelative = 0;
    w += f->TranslationVector;
    // Must be taken before vSetPosition moves the body. It is the step of this call, not divided
    // by dt.
    body->rTranslationSpeed = w - body->TranslationVector;
    vSetPosition(*body, w);
    body->rPositionOld = w;
    body->vUpdTranslationMatrix();
    // The body looks ahead to the next marker on its way. When neither case applies, the previous
    // face offset stays.
    if (bMarkersDir && iCurrentMarker < iMarkersNbr - 1)
        rRefFaceOffset = pMarkers[iCurrentMarker + 1];
    else if (!bMarkersDir && iCurrentMarker > 1)
        rRefFaceOffset = pMarkers[iCurrentMarker - 1];
    if (stcFace::prRefFace()) bFaceTarget(dt, body, 0);
    body->cssRotation::vUpdRotation();
    body->cssScaling::vUpdScaling();
    if (!bNextMarker()) return false;
    if (!bMarkersDir && body->iTransformType != TRANSFORMTYPE_WORLDTRANSFORM) {
        const cssMission* head = body->pGetMission(0);
        if (head && (head->iType == MISSION_HIDE || head->iType == MISSION_DOCK_INTERIOR)) {
            // The body leaves with the motion of the point where it stopped.
            const D3DVECTOR local = IntoFrame(body->TranslationVector - f->TranslationVector, f->RotationMatrix);
            // A point on a turning object moves with the object plus its spin crossed with the arm
            // to the point. The arm is taken in the object's frame and the result turned back to
            // world axes. This replaces the per-call step stored above.
            body->rTranslationSpeed = f->rTranslationSpeed + rTurned(Cross(f->rRotationSpeed, local), f->RotationMatrix);
            body->rTranslationAccel = kZero;
        }
    }
    bMovingDone = 1;
    return true;
}

// Picks the tolerance around the current marker, sets an acceleration while the body is outside
// it, then turns, avoids and moves the body. Returns true only when the last marker in the walking
// direction is reached.
bool cssCommandFollow::bUpdSteered(float dt, cssTransformAI* body) {
    cssWorldTransform* f = MovingObject();
    const D3DVECTOR V = body->rTranslationSpeed;
    const float aMax = body->fTranslationAccelMax, sMax = body->fTranslationSpeedMax;
    const bool start = bAtStart();

    // The speed of the point the body heads for.
    D3DVECTOR vref = kZero;
    if (f) {
        vref = f->rTranslationSpeed;
        // A relative marker swings with the object, so the spin adds to its speed. The marker is
        // scaled but not yet turned, because the cross product is taken in the object's frame.
        if (bIsMarkerRelative) {
            const D3DVECTOR m = MulAxes(MulAxes(pMarkers[iCurrentMarker], rMarkersScale), f->ScaleVector);
            vref += rTurned(Cross(f->rRotationSpeed, m), f->RotationMatrix);
        }
    }
    const D3DVECTOR vrel = V - vref;

    const D3DVECTOR T = rGetMarkerPosition(iCurrentMarker);
    rPositionNew = T;
    const D3DVECTOR D = T - body->TranslationVector;
    const float d = Len(D);
    const D3DVECTOR Du = Unit(D);
    const float L = fGetLegLength(d);

    // A sharp turn starts a whole leg early, a straight run a quarter leg.
    float tol;
    if (start) {
        // The first marker has no leg behind it, so a quarter of the mean leg length serves,
        // judged by the x scales alone and never under 0.5. A mean of 40 at scale 1 gives 10.
        tol = rMarkersScale.x * rMarkersMeanDist * (f ? f->ScaleVector.x : 1.0f) / 4.0f;
        if (tol < 0.5f) tol = 0.5f;
    } else {
        const float c = fClamp(fGetTurnCosine(Du), 0.0f, 1.0f);
        // For a leg of 100, a straight run gives 25, a 45 degree bend about 47 and a right angle
        // 100. Sharper turns are clamped to the right angle, so the tolerance stays within one
        // leg.
        tol = ((1.0f - c) * 0.75f + 0.25f) * L;
    }
    stcMove::fTolerance = tol;

    const bool reached = d < tol;
    if (reached) {
        bMovingDone = 1;
    } else {
        // From this speed, full braking stops the body in half the leg: with aMax 4 and a leg of
        // 100 it is 20, and 20 * 20 / (2 * 4) is 50.
        const float vBrake = detm::sqrtf(aMax * L);
        const D3DVECTOR Wl = start ? Du : rGetLegDirection(Du, &T, L);
        const float sAlong = Dot(V, Wl);
        // The marker's own speed along the leg is added, so a body chasing a moving marker is not
        // held back by it.
        float limit = vBrake + Dot(vref, Wl);
        if (limit > sMax) limit = sMax;
        D3DVECTOR acc;
        // Too fast along the leg: all acceleration goes into braking, and sideways errors wait.
        if (sAlong > limit) {
            acc = -Wl * aMax;
        } else if (start) {
            const float lrel = Len(vrel);
            const float c5 = (bZero(vrel) || d == 0.0f) ? 1.0f : fClamp(Dot(Unit(vrel), Du), -1.0f, 1.0f);
            // S is the part of the relative velocity that does not point at the marker. Its factor
            // k is never positive, so S * k works against the sideways motion, and what k leaves
            // of aMax pushes towards the marker.
            const D3DVECTOR S = vrel - Du * (c5 * lrel);
            float k = d == 0.0f ? 0.0f : -(Sq(S) * 0.5f) / (d * 0.1f);
            if (k < -aMax || k > aMax) k = -aMax;
            const float ak = k < 0.0f ? -k : k;
            acc = S * k + Du * (aMax - ak);
        } else {
            const float c1 = fClamp(Dot(Du, Wl), -1.0f, 1.0f);
            const D3DVECTOR Dalong = Wl * (c1 * d);
            // Dperp points from the body to the line of the leg. The relative velocity across the
            // leg is split likewise: closing is the speed towards that line, negative when leaving
            // it, and X is the sideways rest.
            const D3DVECTOR Dperp = D - Dalong;
            const D3DVECTOR Au = bNear(c1 * d) ? kZero : Unit(Dalong);
            const D3DVECTOR Pu = UnitOrZero(Dperp);
            const float dPerp = Len(Dperp);
            const D3DVECTOR Vperp = vrel - Wl * Dot(vrel, Wl);
            const D3DVECTOR Qu = UnitOrZero(Vperp);
            const float c4 = fClamp(Dot(Pu, Qu), -1.0f, 1.0f);
            const float closing = Len(Vperp) * c4;
            const D3DVECTOR X = Vperp - Pu * closing;
            const D3DVECTOR Xu = UnitOrZero(X);
            const float drift = Len(X);
            float along, towards, driftW;
            if (c4 < 0.0f) {
                // Moving away from the line: the weights stand as 1 : 4 : 2, mostly pulling back
                // to it. Their squares add up to 1, so with perpendicular directions the total is
                // aMax.
                along = 0.218218f * aMax;
                towards = 0.872872f * aMax;
                driftW = -0.436436f * aMax;
            } else if (closing == 0.0f) {
                // No motion towards the line yet: weights of 4 : 1 : 1, again with squares adding
                // up to 1, favour progress along the leg.
                along = 0.942809f * aMax;
                towards = 0.235702f * aMax;
                driftW = -0.235702f * aMax;
            } else {
                // The braking that ends the approach just on the line, speed squared over twice
                // the distance: closing at 4 from 8 away gives -1.
                towards = dPerp == 0.0f ? 0.0f : -(closing * closing * 0.5f) / dPerp;
                // If hardly any braking is needed and the line is still further off than a tenth
                // of the distance to the marker, a gentle push towards it is used instead.
                if ((towards < 0.0f ? -towards : towards) < 0.01f && d * 0.1f < dPerp) towards = 0.1f * aMax;
                if (towards > aMax) towards = aMax;
                if (towards < -aMax) towards = -aMax;
                const float at = towards < 0.0f ? -towards : towards;
                // Drift is damped with what the approach leaves, and the leg gets the remainder,
                // so the three sizes add up to aMax. With aMax 10, towards -1, drift 2 and dPerp
                // 8, driftW is -5 and along is 4.
                driftW = dPerp == 0.0f ? 0.0f : -(drift * drift) / (dPerp * 0.1f);
                const float room = aMax - at;
                if (driftW > room) driftW = room;
                if (driftW < -room) driftW = -room;
                along = aMax - at - (driftW < 0.0f ? -driftW : driftW);
            }
            acc = Au * along + Pu * towards + Xu * driftW;
        }
        // On the tick that reaches the marker this is skipped, and the body goes on with the
        // acceleration it already had.
        body->rTranslationAccel = acc;
    }

    // Facing the marker (or away from it).
    cssWorldTransform* face = stcFace::prRefFace();
    if (face) {
        D3DVECTOR target = T, own = body->TranslationVector;
        if (bFaceAway) {
            target = body->TranslationVector;
            own = T;
        }
        const D3DVECTOR none = kZero;
        bFacingDone = body->iFaceTarget(&target, &own, &fFaceDistance, &rDeltaAng, &none, stcFace::fTolerance);
    }

    if (g_SteeringTuning.bIsBodyAvoiding && bIsAvoiding) {
        if (start) {
            bUseOffsetDir = 0;
            if (f)
                vAddAvoidance(body, T, f, IntoFrame(T - f->TranslationVector, f->RotationMatrix));
            else
                vAddAvoidance(body, T, nullptr, rRefMoveOffset);
        } else if (f) {
            // On later legs the offset is passed in world axes and rOffsetDir carries the leg's
            // direction; at the start the offset is in the object's frame and no direction is
            // used.
            bUseOffsetDir = 1;
            D3DVECTOR dir = IntoFrame(rGetLegDirection(Du, &T, L), f->RotationMatrix);
            // Dividing by the object's scale changes the length, so the direction is made a unit
            // vector again.
            rOffsetDir = Unit(DivAxes(dir, f->ScaleVector));
            vAddAvoidance(body, T, f, T - f->TranslationVector);
        } else {
            vAddAvoidance(body, T, nullptr, rRefMoveOffset);
        }
    }

    body->cssTranslation::vUpdTranslation(dt, nullptr);
    if (face) body->cssRotation::vUpdRotation();
    body->cssScaling::vUpdScaling();

    // bNextMarker runs only when the marker was reached, so a tick advances by one marker at most.
    // At markers along the way bMovingDone is cleared again below; it stays set only at the end.
    if (reached && bNextMarker()) return true;
    bMovingDone = 0;
    return false;
}

// The command's block: its version, the base block, then the facing part,
// the move part and the path, each read whole and taken with the rest.
const qel::RecordDescription<cssCommandFollow>& cssCommandFollow::FollowCommandRecord() {
    using C = cssCommandFollow;
    // Each lambda gives the command as one of its bases, so that base's own record handles its
    // part of the block.
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(1, CommandBaseParent<C>(true),
                                    {qel::part<C, stcFace>(&stcFace::Record, [](C& c) -> stcFace& { return c; }),
                                     qel::part<C, stcMove>(&stcMove::Record, [](C& c) -> stcMove& { return c; }),
                                     qel::part<C, stcFollow>(&stcFollow::Record, [](C& c) -> stcFollow& { return c; })});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandFollow::vSave(cssStream& s) const { FollowCommandRecord().vDump(*this, s); }

void cssCommandFollow::vLoad(cssStream& s) {
    // Nothing is returned here, so the stream's failed flag is how a caller learns of a bad block.
    if (!FollowCommandRecord().bLoad(*this, s)) s.vSetFailed();
}
