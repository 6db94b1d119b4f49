#include "game/scene/motion/missionservices.h"

#include <cstdarg>
#include <cstdio>

#include "game/foundation/qelerror.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"

namespace {
int g_iReports = 0;
char g_acLastReport[256] = "";
}  // namespace

void vBehaviourReport(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // A report longer than 255 characters is cut to fit, still zero-terminated; each report
    // overwrites the one before.
    std::vsnprintf(g_acLastReport, sizeof g_acLastReport, fmt, args);
    va_end(args);
    ++g_iReports;
    // Passed as an argument, not as the format, so a percent sign in the finished text is not read
    // again.
    DebugOut("%s", g_acLastReport);
}
int iBehaviourReportCount() { return g_iReports; }
const char* pcLastBehaviourReport() { return g_acLastReport; }

PlayAreaRecord g_PlayArea;
int32_t iLastAIIdentity = 1;
BehaviourTallies g_BehaviourTallies;
void vResetAIIdentities() { iLastAIIdentity = 1; }

// --- The default planner -----------------------------------------------------------------------------------

bool MissionPlanner::bPlan(cssMission& m, const cssTargetArg&, const cssTargetArg&, const cssTargetArg&,
                           cssTransformAI*) {
    if (m.iType == MISSION_FREE) {
        m.iAddOrder(prSharedFreeOrder());
        return true;
    }
    // A type without orders still counts as planned: returning false would turn the mission into
    // MISSION_NONE instead of leaving it queued.
    m.bUnplanned = bIsUnplanned(m.iType) ? 1 : 0;
    return true;
}

bool MissionPlanner::bIsUnplanned(int32_t missionType) const {
    return missionType != MISSION_NONE && missionType != MISSION_FREE;
}

cssMission* MissionPlanner::prNewMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                         const cssTargetArg& t3, cssTransformAI* object) {
    return new cssMission(type, t1, t2, t3, object);
}

cssMission* prNewMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                         cssTransformAI* object) {
    return qel::Installed<MissionPlanner>::get().prNewMission(type, t1, t2, t3, object);
}

bool MissionPlanner::bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object) {
    if (!object) return false;
    if (c.iType == COMMAND_DEFEND) {
        // The defend runs beside the unit's other missions and moves nothing
        // itself; alone in the queue it lets the unit drift on, as the free
        // mission would.
        if (object->iMissionCount() == 1) {
            object->vUpdTranslationScaling(dt);
            object->cssWorldTransform::vUpdMotion(dt, nullptr);
        }
        // Never reported as done, so the defend does not end by itself here.
        return false;
    }
    // A command nobody runs yet: the object moves on.
    object->cssWorldTransform::vUpdMotion(dt, nullptr);
    return false;
}
