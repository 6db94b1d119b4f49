// The mission planner of the unit behaviour: every mission type is planned
// into its orders and every order built into its commands (recipes.h);
// the defend and deployed commands still run on the stand-in until their
// classes come.
#pragma once

#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/transformai.h"

class BehaviourPlanner : public MissionPlanner {
public:
    bool bPlan(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
               cssTransformAI* object) override;
    bool bIsUnplanned(int32_t missionType) const override;
    bool bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object) override;
    // The mission classes of their own types (missionclasses.h).
    cssMission* prNewMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                             cssTransformAI* object) override;
};

// Installs the planner and the registry (Behaviour_vInstallRegistry) for
// the program (tests use qel::Installed<MissionPlanner>::Scope).
void Behaviour_vInstall();
BehaviourPlanner& Behaviour_Planner();
