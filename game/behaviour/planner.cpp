#include "game/behaviour/planner.h"

#include "game/behaviour/belong.h"

#include "game/behaviour/colocate.h"
#include "game/behaviour/dockcommands.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/behaviour/shadow.h"

bool BehaviourPlanner::bPlan(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                             cssTransformAI* object) {
    return Behaviour_bPlanMission(m, t1, t2, t3, object);
}

bool BehaviourPlanner::bIsUnplanned(int32_t) const { return false; }

bool BehaviourPlanner::bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object) {
    switch (c.iType) {
        case COMMAND_DEPLOYED:
            object->cssTranslation::vBrake();
            object->cssWorldTransform::vUpdMotion(dt, nullptr);
            return false;
        default: return MissionPlanner::bRunCommand(c, dt, object);
    }
}

BehaviourPlanner& Behaviour_Planner() {
    // The planner's commands load through the factory from the first use on.
    static const bool registered = (Behaviour_vRegisterCommandClasses(), Behaviour_vRegisterMoveCommands(),
                                    Behaviour_vRegisterFormationCommands(), Behaviour_vRegisterFollowCommands(),
                                    Behaviour_vRegisterShadowCommands(), Behaviour_vRegisterDockCommands(), true);
    (void)registered;
    static const bool fastRegistered = (Behaviour_vRegisterFastDockCommands(), true);
    (void)fastRegistered;
    static BehaviourPlanner planner;
    return planner;
}

void Behaviour_vInstall() { qel::Installed<MissionPlanner>::install(&Behaviour_Planner()); }
