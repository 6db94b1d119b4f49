// The open-portal command (COMMAND_OPEN_PORTAL, the jump order's command): a
// body opens a pair of portals to a nav point and turns to the entry until
// it is open; a formation hands every member a jump mission of its own once
// nobody is still joining it.
#pragma once

#include "game/behaviour/commanddecl.h"
#include "game/behaviour/steering.h"
#include "game/bodies/portal.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/transformai_pools.h"

class cssCommandOpenPortal : public cssCommand, public stcFace, public cssPooled<POOL_COMMAND_OPEN_PORTAL> {
public:
    // Version of both the command's own block and its face part's head.
    static constexpr int kVersion = 1;
    // A formation's members flattened for their jump missions.
    static constexpr int kMostJumpers = 511;

    // The nav point to jump to counts the command as a user while it exists.
    TargetRef prNav;
    BodyRef<cssPortal> prPortal;

    // (type, nav point, three values it ignores).
    cssCommandOpenPortal(int32_t type, cssWorldTransform* navPoint);
    cssCommandOpenPortal(int32_t type, int32_t id, int32_t priority);
    ~cssCommandOpenPortal() override;

    QEL_COMMAND_TARGET_OVERRIDES;

    // The saved block: " " 1, " prNav: ", " prPortal: ", " " 1, the base
    // block, the face part's block.
    static const qel::RecordDescription<cssCommandOpenPortal>& Record();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    // The nav point's user count raised or lowered by one.
    static void vCountUser(cssWorldTransform* navPoint, int delta);

private:
    bool bJumpMembers(cssTransformAI* formation);
    // The mission of the body's queue whose orders hold this command, and the order.
    cssMission* pHoldingMission(cssTransformAI* body, cssOrder** order) const;
};

// Installs the portals' glide through a jump portal.
void Behaviour_vInstallPortalCommands();
