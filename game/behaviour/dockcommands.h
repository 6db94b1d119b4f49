// The commands and order recipes that move a unit through a carrier's doors
// and interiors: entering an interior and taking a plot, waiting to leave,
// leaving the plot and flying out, and the requests that take and free a
// carrier's docking slots on the way. The door component (game/bodies/
// doors.h) hands out the missions; these carry them out.
#pragma once

#include "game/scene/motion/transformai.h"

// COMMAND_REQUEST_*: a request to a carrier (the occupancy and vacancy of a
// docking slot, leaving a plot). Its block: the header (version 2), the base
// block, " iDirection: " (the slot), " id: " (the carrier) and " iSpecial: ".
class cssCommandRequest : public cssCommand {
public:
    int32_t iDirection = -1;
    int32_t iSpecial = 0;

    cssCommandRequest(int32_t type, cssWorldTransform* target, int32_t direction, int32_t special);
    cssCommandRequest(int32_t type, int32_t id, int32_t priority);
    cssWorldTransform* prGetTarget() const override { return m_Target.pGet(); }
    bool bRefersTo(const cssWorldTransform* object) const override;
    bool bReleaseDeadRefs() override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

private:
    cssHandle<cssWorldTransform> m_Target{cssHandle<cssWorldTransform>::Counted};
};

// COMMAND_WAITON_EXIT: holds its group until the carrier (Move_id) lets the
// parked unit out. Its block: the header (version 1), the base block,
// " iDoorId: " and " Move_id: ".
class cssCommandWait : public cssCommand {
public:
    int32_t iDoorId = -1;

    cssCommandWait(int32_t type, cssWorldTransform* move, int32_t doorId);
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
// Registers the classes with the load factory and installs the door
// component's view of the commands.
void Behaviour_vRegisterDockCommands();
