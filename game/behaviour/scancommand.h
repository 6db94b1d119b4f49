// The scan command (COMMAND_SCAN, the last step of a science vessel's scan
// order): a scanner sweeps the scanned body for 100 ticks, after which the
// body counts as scanned for the scanning player's whole team, and enemy
// bodies hiding at it are flushed out.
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

class cssCommandScan : public cssCommand, public cssPooled<POOL_COMMAND_SCAN> {
public:
    // The ticks a scanner sweeps before the body counts as scanned.
    static constexpr float kScanTicks = 100.0f;

    // (type, body to scan); the further value of the order is ignored.
    cssCommandScan(int32_t type, cssWorldTransform* scanned);
    cssCommandScan(int32_t type, int32_t id, int32_t priority);
    ~cssCommandScan() override;
    cssWorldTransform* prGetTarget() const override { return prScanRef.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    // Its block: " " 1, " prScanRef: ", " prScanner: ", " fScanTime: ",
    // the base block.
    static const qel::RecordDescription<cssCommandScan>& Record();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    cssHandle<cssWorldTransform> prScanRef{cssHandle<cssWorldTransform>::Counted};
    cssHandle<cssWorldTransform> prScanner{cssHandle<cssWorldTransform>::Counted};
    float fScanTime = 0.0f;

private:
    void vEndScanner();
};
