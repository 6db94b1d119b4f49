// The commands and order recipes that move a unit through a carrier's doors
// and interiors: entering an interior and taking a plot, waiting to leave,
// leaving the plot and flying out, and the requests that take and free a
// carrier's docking slots on the way. The door component (game/bodies/
// doors.h) hands out the missions; these carry them out.
#pragma once

#include "game/behaviour/request.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"

// COMMAND_WAITON_EXIT: holds its group until the carrier (Move_id) lets the
// parked unit out. COMMAND_WAITON_ALIAS: until door iDoorId of the carrier
// has played its animation. COMMAND_WAITON_FRAME: for a number of updates.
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

private:
    cssHandle<cssWorldTransform> m_Move{cssHandle<cssWorldTransform>::Counted};
};

// The door and interior recipes of the order factory (entering, docking in,
// leaving, the waits and requests on the way); false when the type is not
// one of them, else *built tells whether the order got its commands.
bool Behaviour_bCreateDockOrder(cssOrder& o, const cssTargetArg& t1, const cssTargetArg& t2,
                                const cssTargetArg& t3, cssTransformAI* body, bool* built);
// The door component's view of the commands; the registry's installer
// installs it.
class DoorCommands;
DoorCommands& Behaviour_rDoorCommands();
