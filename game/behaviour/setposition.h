// The set-position command (COMMAND_SET_POSITION, the set-position order's
// command): the body is put at the given place when the command is built;
// its first tick only reports it done.
#pragma once

#include <cstdint>

#include "game/behaviour/commanddecl.h"
#include "game/bodies/body.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/transformai_pools.h"

namespace qel {
template <class T>
class RecordDescription;
}

class cssCommandSetPosition : public cssCommand, public cssPooled<POOL_COMMAND_SET_POSITION> {
public:
    // (type, position, body): the body stands at the position from now on.
    cssCommandSetPosition(int32_t type, const D3DVECTOR& position, cssTransformAI* body);
    cssCommandSetPosition(int32_t type, int32_t id, int32_t priority);
    ~cssCommandSetPosition() override;
    cssWorldTransform* prGetTarget() const override { return prMe.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    // Its block: " " 1, " rPos: ", " prMe: ", the base block. A loaded
    // command puts its body at the saved place again, moved by the play
    // area's offset as every loaded object is.
    static const qel::RecordDescription<cssCommandSetPosition>& Record();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    D3DVECTOR rPos{0.0f, 0.0f, 0.0f};
    cssHandle<cssWorldTransform> prMe{cssHandle<cssWorldTransform>::Counted};

private:
    // The body at rPos: position, previous position and translation matrix.
    void vPlace();
};
