#include "game/behaviour/planner.h"

#include "game/behaviour/missionclasses.h"
#include "game/behaviour/recipes.h"
#include "game/behaviour/registry.h"

bool BehaviourPlanner::bPlan(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                             cssTransformAI* object) {
    return Behaviour_bPlanMission(m, t1, t2, t3, object);
}

bool BehaviourPlanner::bIsUnplanned(int32_t) const { return false; }

bool BehaviourPlanner::bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object) {
    switch (c.iType) {
        case COMMAND_DEPLOYED:
            // Brakes before the motion update, so this tick's step already reflects it, and never
            // reports the command as done.
            object->cssTranslation::vBrake();
            object->cssWorldTransform::vUpdMotion(dt, nullptr);
            return false;
        default: return MissionPlanner::bRunCommand(c, dt, object);
    }
}

cssMission* BehaviourPlanner::prNewMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                           const cssTargetArg& t3, cssTransformAI* object) {
    return Behaviour_prNewMission(type, t1, t2, t3, object);
}

BehaviourPlanner& Behaviour_Planner() {
    static BehaviourPlanner planner;
    return planner;
}

void Behaviour_vInstall() {
    qel::Installed<MissionPlanner>::install(&Behaviour_Planner());
    Behaviour_vInstallRegistry();
}
