// The satellite command (COMMAND_DEPLOY_SATELLITE, the last step of the
// deploy-satellite order): every heavy fighter with doors among the body or
// its formation's members sets out a spy satellite of its race, which
// circles the target when there is one to circle.
#pragma once

#include <cstdint>

#include "game/behaviour/commanddecl.h"
#include "game/bodies/body.h"
#include "game/scene/motion/command.h"

namespace qel {
template <class T>
class RecordDescription;
}

class cssUnitType;

class cssCommandDeploySatellite : public cssCommand {
public:
    static constexpr int kVersion = 1;
    // A formation's members looked at for heavy fighters.
    static constexpr int kMostDeployers = 512;

    // (type, target): the target is what the satellites circle; null or a
    // nav point leaves them where they come out.
    cssCommandDeploySatellite(int32_t type, cssWorldTransform* target);
    cssCommandDeploySatellite(int32_t type, int32_t id, int32_t priority);
    ~cssCommandDeploySatellite() override;
    cssWorldTransform* prGetTarget() const override { return prMineGroup.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    // Its block: " " 1, the base block, "  prMineGroup : " and a blank.
    static const qel::RecordDescription<cssCommandDeploySatellite>& Record();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    // The satellite design of a race: the first of its unit types that is a
    // spy satellite; null when it has none.
    static cssUnitType* pSatelliteTypeOf(int race);

    // The object the satellites circle (the field keeps its saved name).
    cssHandle<cssWorldTransform> prMineGroup{cssHandle<cssWorldTransform>::Counted};
};
