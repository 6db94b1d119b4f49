// The fast follow glide: carries a body along a fixed path given in another
// body's frame, at a constant path speed, without steering or physics. Each
// update puts the body on the next point of a spline through the path and
// turns it a little towards its direction of travel, so the glide follows
// the reference body when it moves or turns. The fast docking commands own
// their glides and update them themselves; a portal's jump order runs one
// like any other command.
#pragma once

#include "game/scene/motion/command.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_pools.h"

namespace qel {
template <class T>
class RecordDescription;
}

class cssCommandFastFollow : public cssCommand, public cssPooled<POOL_COMMAND_FAST_FOLLOW> {
public:
    static constexpr int kMaxMarkers = 24;

    TargetRef srcBody;  // the gliding body
    TargetRef dstBody;  // the body whose frame the path is given in
    int32_t numMarkers = 0;
    D3DVECTOR markers[kMaxMarkers] = {};  // entry 0: the start, taken on the first update
    float speed = 1.0f;                   // path length per update, world units
    float progress = 0.0f;                // 0 at the start, done at 1
    float progressDelta = 0.0f;

    // (moving body, reference body, point count, points, speed): at most 23
    // points are kept (a longer path is cut, with a report).
    cssCommandFastFollow(cssWorldTransform* body, cssWorldTransform* reference, int count, const D3DVECTOR* points,
                         float speed);
    // The empty command of pooling and loading.
    cssCommandFastFollow();
    cssCommandFastFollow(int32_t type, int32_t id, int32_t priority);
    // Made from a stream (the owning fast command's sub-command).
    explicit cssCommandFastFollow(cssStream& s);

    bool bRefersTo(const cssWorldTransform* object) const override;
    cssWorldTransform* prGetTarget() const override { return dstBody.get(); }
    // One step along the path; true when done. A path of no length, or a
    // speed that is not above 0, ends at once without moving the body.
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    // More than 24 stored markers cannot be held: the stream is marked
    // failed with a report.
    void vLoad(cssStream& s) override;

    // The saved record, read whole before it is taken.
    static const qel::RecordDescription<cssCommandFastFollow>& GlideRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    // The path point at t (0..1) in world coordinates now; the start point
    // before the first update. False without a reference body.
    bool bPointAt(float t, D3DVECTOR* out) const;
    // The start marker in world coordinates.
    D3DVECTOR rStartWorld() const;
};

// Points between the reference body's frame and the world.
D3DVECTOR Glide_rToWorld(const cssWorldTransform& reference, const D3DVECTOR& local);
D3DVECTOR Glide_rToLocal(const cssWorldTransform& reference, const D3DVECTOR& world);
// Sets a body's place (its old place too) and rebuilds its matrices.
void Glide_vPlace(cssWorldTransform& body, const D3DVECTOR& position);
