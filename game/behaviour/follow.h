// The follow steering: a path of markers that a body passes one after the
// other, forward or backward, in world space or carried by a followed
// object (a carrier, a door, a formation) so that the path moves and turns
// with it; and the follow command that walks such a path, either placing
// the body on one marker per tick (fast mode) or steering it through the
// markers with its own speed and thrust.
#pragma once

#include <cstdint>

#include "game/behaviour/steering.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_pools.h"

class stcFollow {
public:
    static constexpr int kMaxLineMarkers = 1024;
    // A saved or densified path never holds more markers than this.
    static constexpr int kMaxMarkers = 1 << 20;

    int32_t iCurrentMarker = 0;
    int32_t bMarkersDir = 1;
    int32_t bIsMarkerRelative = 0;
    int32_t iMarkersNbr = 0;
    D3DVECTOR* pMarkers = nullptr;  // owned; iMarkersNbr entries or absent
    float rMarkersMeanDist = 0.0f;
    float* pMarkersDist = nullptr;  // owned; iMarkersNbr entries or absent
    D3DVECTOR rMarkersScale{1.0f, 1.0f, 1.0f};
    D3DVECTOR rMarkersOffset{0.0f, 0.0f, 0.0f};
    int32_t iFastMode = 0;
    int32_t bMode = 0;

    // Empty: a straight 3-marker line with its distances.
    stcFollow();
    // A template: (direction, relative flag, count, markers), copied.
    stcFollow(int32_t dir, int32_t relative, int32_t count, const D3DVECTOR* markers);
    virtual ~stcFollow();
    stcFollow(const stcFollow&) = delete;
    stcFollow& operator=(const stcFollow&) = delete;

    // Refills the path from a template (none: an empty forward path).
    void vCopyFrom(const stcFollow* from, int32_t fastMode, const cssWorldTransform* followed);
    void vSetMarkers(int32_t dir, int32_t relative, int32_t count, const D3DVECTOR* markers);
    static D3DVECTOR* pCopyMarkers(int32_t count, const D3DVECTOR* markers);
    void vFreeMarkers();
    int iComputeDistances();
    // Replaces the markers by a densified copy (fast mode: about one
    // shortest-leg fraction per tick).
    void vInsertMarkers(int32_t count, const D3DVECTOR* markers, const cssWorldTransform* followed);
    int iMakeLine(int32_t count);
    // The index a walk starts from.
    int32_t iStartMarker() const { return bMarkersDir ? 0 : iMarkersNbr - 1; }

    virtual void vSave(cssStream& s) const;
    // Reads whole, then takes: a refused block leaves the path as it was.
    virtual void vLoad(cssStream& s);
    // The block read into a fresh path (false: refused), and the saved
    // values taken from one (its markers move over).
    bool bReadSaved(cssStream& s);
    void vTakeSaved(stcFollow& from);
    // The block's description, read whole before it is taken.
    static const qel::RecordDescription<stcFollow>& Record();
};

// The added-marker count a followed body carries from its model's
// navigation chains (the bodies answer once they carry chains); -1: none.
int Follow_iBodyAddedMarkers(const cssWorldTransform* followed);

// COMMAND_FOLLOW.
class cssCommandFollow : public cssCommand, public stcFollow, public stcMove, public stcFace,
                         public cssPooled<POOL_COMMAND_FOLLOW> {
public:
    // (type, followed object, face object, template path, body, fast mode).
    cssCommandFollow(int32_t type, cssWorldTransform* followed, cssWorldTransform* face, const stcFollow* path,
                     cssTransformAI* body, int32_t fastMode);
    cssCommandFollow(int32_t type, int32_t id, int32_t priority);

    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_FOLLOW, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_COMMAND_FOLLOW, block, size); }

    cssWorldTransform* Followed() const { return MovingObject(); }
    cssWorldTransform* prGetTarget() const override { return MovingObject(); }

    bool bRefersTo(const cssWorldTransform* object) const override;
    bool bReleaseDeadRefs() override;
    bool bCheckLevel(cssTransformAI* body) override;
    void vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move, float mx, float my,
                    float mz, int value, cssTransformAI* body) override;
    // Re-targets with a new template path (fast mode off, no followed object).
    void vSetTargetPath(cssWorldTransform* face, const D3DVECTOR& faceOffset, cssWorldTransform* move,
                        const D3DVECTOR& moveOffset, const stcFollow* path, cssTransformAI* body);
    void vRestart(cssTransformAI* body, int value) override;
    void vRestartPath(cssTransformAI* body, const stcFollow* path);
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    // The saved record: the base block, then the facing, move and path parts.
    static const qel::RecordDescription<cssCommandFollow>& FollowCommandRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    D3DVECTOR rGetMarkerPosition(int index) const;
    bool bNextMarker();
    float fGetLegLength(float distance) const;
    float fGetTurnCosine(const D3DVECTOR& dir) const;
    D3DVECTOR rGetLegDirection(const D3DVECTOR& dflt, const D3DVECTOR* point, float length) const;

private:
    bool bUpdFast(float dt, cssTransformAI* body);
    bool bUpdSteered(float dt, cssTransformAI* body);
    int32_t iPrevMarker() const { return bMarkersDir ? iCurrentMarker - 1 : iCurrentMarker + 1; }
    bool bAtStart() const { return iCurrentMarker == iStartMarker(); }
};

