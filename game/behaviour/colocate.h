// COMMAND_COLOCATE: keeps a unit at a fixed place and attitude in the frame
// of another object (a ship parked in a carrier's bay, a member snapped into
// a colocated formation, a part carried by its owner). It ends only when its
// move reference goes, or with its order.
#pragma once

#include "game/bodies/body.h"

namespace qel {
template <class T>
class RecordDescription;
}

class cssCommandColocate : public cssCommand, public cssPooled<POOL_COMMAND_COLOCATE> {
public:
    int32_t bSaveRef = 0;
    D3DVECTOR rRefMoveOffset{0.0f, 0.0f, 0.0f};
    D3DVECTOR rRefFaceOffset{0.0f, 0.0f, 0.0f};
    int32_t bRefFaceUp = 0;
    D3DVECTOR rRefFaceUp{0.0f, 1.0f, 0.0f};
    int32_t bFaceSnap = 1;
    int32_t bFaceSnapReturn = 0;

    // (type, move reference, face reference, counted, body (unused)).
    cssCommandColocate(int32_t type, cssWorldTransform* move, cssWorldTransform* face, int32_t saveRef,
                       cssTransformAI* body);
    cssCommandColocate(int32_t type, int32_t id, int32_t priority);
    ~cssCommandColocate() override;

    cssWorldTransform* prGetMoveRef() const { return m_Move.pGet(); }
    cssWorldTransform* prGetTarget() const override { return prGetMoveRef(); }
    cssWorldTransform* prGetFaceRef() const { return m_Face.pGet(); }

    bool bRefersTo(const cssWorldTransform* object) const override;
    // Both references that are `from` take `to`, held as they were held.
    bool bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) override;
    bool bReleaseDeadRefs() override;
    bool bCheckLevel(cssTransformAI* body) override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    // The saved record: the base block, the two references, then the
    // offsets and flags; read whole before it is taken.
    static const qel::RecordDescription<cssCommandColocate>& ColocateRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    // Counted or weak by bSaveRef: a command made without references holds
    // none, and still sees its objects go.
    cssHandle<cssWorldTransform> m_Move{cssHandle<cssWorldTransform>::Weak};
    cssHandle<cssWorldTransform> m_Face{cssHandle<cssWorldTransform>::Weak};
    void vHold(cssWorldTransform* move, cssWorldTransform* face);
};

