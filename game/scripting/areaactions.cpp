// The area actions: SET PLAYABLE AREA sets the box the game is limited to.
#include <cstdio>

#include "game/foundation/profiler.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/triggerclasses.h"

namespace {
// The action's profiler section.
constexpr int kSectionSetPlayableArea = 208;
}  // namespace

// Turns the centre and full diameters into two corners by going half a diameter each way: centre
// 100 with diameter 50 gives 75 to 125 on that axis. The player flags are not used, so the box is
// set whoever fired the trigger.
template <>
bool cssTableAction<cssSetPlayableAreaAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetPlayableArea);
    const auto& a = *static_cast<const cssSetPlayableAreaAction*>(this);
    const D3DVECTOR min(a.fCenterX - a.DiameterX / 2.0f, a.fCenterY - a.DiameterY / 2.0f,
                        a.fCenterZ - a.DiameterZ / 2.0f);
    const D3DVECTOR max(a.fCenterX + a.DiameterX / 2.0f, a.fCenterY + a.DiameterY / 2.0f,
                        a.fCenterZ + a.DiameterZ / 2.0f);
    Runner_Services().vSetPlayableArea(min, max);
    return true;
}

// The text is built in acDescribeBuffer and cut off if it is too long; a caller that wants to keep
// it must copy it before the buffer is written again.
template <>
const char* cssTableAction<cssSetPlayableAreaAction>::pcDescribe() {
    const auto& a = *static_cast<const cssSetPlayableAreaAction*>(this);
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer,
                  "   -Set Playable Area To Center CenterX \"%.7g\" CenterY \"%.7g\" CenterZ \"%.7g\" Diameter "
                  "DiameterX \"%.7g\" DiameterY \"%.7g\" DiameterZ \"%.7g\"",
                  static_cast<double>(a.fCenterX), static_cast<double>(a.fCenterY), static_cast<double>(a.fCenterZ),
                  static_cast<double>(a.DiameterX), static_cast<double>(a.DiameterY),
                  static_cast<double>(a.DiameterZ));
    return acDescribeBuffer;
}

void vAfterPlayableAreaLoad(cssSetPlayableAreaAction& a) {
    // A box read from a centred scenario is moved with it; its size stays.
    const D3DVECTOR offset = Scripting_FlowServices().rLoadOffset();
    // Only the centre moves: with an offset of 1000, a centre of 1500 becomes 500. Call this once
    // per load, as a second call would shift the box again.
    a.fCenterX -= offset.x;
    a.fCenterY -= offset.y;
    a.fCenterZ -= offset.z;
}
