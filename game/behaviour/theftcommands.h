// The commands that act on another body instead of steering: troops that
// capture a disabled enemy (commandos sabotage it instead), and a builder
// that repairs a disabled body of its side and brings it back to life.
#pragma once

#include <cstdint>

#include "game/behaviour/commanddecl.h"
#include "game/bodies/body.h"
#include "game/scene/motion/command.h"

namespace qel {
template <class T>
class RecordDescription;
}

// COMMAND_STEAL, run on the boarder (a formation: each of its members). The
// boarders hold still; troops of the victim's own side, or at a victim that
// is not disabled, give up (transports and pods are used up, commandos stay).
// At a disabled enemy each boarder wears its capture amount down by its
// capture rate and its energy by its disable rate; when nothing is left the
// transport's or pod's owner captures it, or a commando sabotages it.
// Its block: the header (version 1), the base block, "  StealObject : ",
// "  iMarkerRef : ".
class cssCommandSteal : public cssCommand {
public:
    int32_t iMarkerRef = -1;  // the attack spot on the victim, -1 none

    cssCommandSteal(int32_t type, cssWorldTransform* victim, int32_t marker = -1);
    cssCommandSteal(int32_t type, int32_t id, int32_t priority);
    cssWorldTransform* prGetTarget() const override { return m_Steal.pGet(); }
    // A boarding given up drops the victim (`to` null) or hands it on.
    bool bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) override;
    // A steal holds its attack spot on the victim.
    bool bBoardingSpot(int32_t* spot) const override {
        *spot = iMarkerRef;
        return true;
    }
    QEL_COMMAND_STEP_OVERRIDES;

    // Whether the first update's animation or particle script is still to come.
    bool bFirstUpdatePending() const { return m_bFirst != 0; }

    static const qel::RecordDescription<cssCommandSteal>& StealRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    // The first-update flag is not saved: it comes back from the base block's.
    void vTakeBaseBlock(const BaseBlock& r) {
        vTakeBase(r);
        m_bFirst = bFirstUpd;
    }

private:
    // One boarder's turn; true when the command is done.
    bool bBoard(cssBodyTransform* b, cssBodyTransform* victim);
    void vTake(cssBodyTransform* b, cssBodyTransform* victim);
    static void vSabotage(cssBodyTransform* commando, cssBodyTransform* victim);

    cssHandle<cssWorldTransform> m_Steal{cssHandle<cssWorldTransform>::Counted};
    int32_t m_bFirst = 1;
};

// COMMAND_REPAIR, run on the builder: while the disabled body can be
// reached, the builder's owner (the target's owner when it has one) adds the
// builder's repair to it each update, through a repair beam when the
// builder's type carries a repair tool; at full hull the body is re-enabled.
// Its block: the header (version 1), the base block, "  RepairObject : ",
// "  RepairBeam : ".
class cssCommandRepair : public cssCommand {
public:
    cssCommandRepair(int32_t type, cssWorldTransform* target);
    cssCommandRepair(int32_t type, int32_t id, int32_t priority);
    // The beam is told to end and let go, the target let go.
    ~cssCommandRepair() override;
    cssWorldTransform* prGetTarget() const override { return m_Repair.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    cssWorldTransform* prGetBeam() const { return m_Beam.pGet(); }

    static const qel::RecordDescription<cssCommandRepair>& RepairRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    void vMakeBeam(cssBodyTransform* builder, cssBodyTransform* target);

    cssHandle<cssWorldTransform> m_Repair{cssHandle<cssWorldTransform>::Counted};
    cssHandle<cssWorldTransform> m_Beam{cssHandle<cssWorldTransform>::Counted};
};
