// The wait command: holds its order's group until something happens. The
// waits built here are those the docking and the resource runs take: a
// parked unit waiting for its carrier to let it out, a unit waiting at a
// door for the door's animation to play, and a wait of a number of updates.
#pragma once

#include <cstdint>

#include "game/scene/motion/command.h"
#include "game/scene/motion/transformai.h"

namespace qel {
template <class T>
class RecordDescription;
}

// COMMAND_WAITON_EXIT: holds its group until the carrier (Move_id) lets the
// parked unit out. COMMAND_WAITON_ALIAS: until door iDoorId of the carrier
// has played its animation. COMMAND_WAITON_FRAME: for a number of updates.
// A wait of any other type never ends.
// Its block: the header (version 1), the base block, then " iDoorId: " and
// " Move_id: " (exit and door waits) or " iNumberOfFrames: " (frame waits).
class cssCommandWait : public cssCommand {
public:
    int32_t iDoorId = -1;
    int32_t iNumberOfFrames = 0;

    cssCommandWait(int32_t type, cssWorldTransform* move, int32_t doorId);
    // A frame wait of a number of updates.
    cssCommandWait(int32_t type, int32_t frames);
    cssCommandWait(int32_t type, int32_t id, int32_t priority);
    cssWorldTransform* prGetTarget() const override { return m_Move.pGet(); }
    bool bRefersTo(const cssWorldTransform* object) const override;
    bool bReleaseDeadRefs() override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    // The saved record, read whole before it is taken.
    static const qel::RecordDescription<cssCommandWait>& WaitRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    cssHandle<cssWorldTransform> m_Move{cssHandle<cssWorldTransform>::Counted};
};
