// The mission planner of the unit behaviour: the missions bodies need today
// are planned into their orders and commands (free, reach and reach nav
// point with straight steering, ram, colocate, deployed, defend); every
// other mission is queued and does nothing yet.
#pragma once

#include "game/scene/motion/transformai.h"

class BehaviourPlanner : public MissionPlanner {
public:
    bool bPlan(cssMission& m, cssWorldTransform* t1, cssWorldTransform* t2, cssWorldTransform* t3,
               cssTransformAI* object) override;
    bool bIsUnplanned(int32_t missionType) const override;
    bool bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object) override;
};

// Installs the planner for the program (tests use qel::Installed<MissionPlanner>::Scope).
void Behaviour_vInstall();
BehaviourPlanner& Behaviour_Planner();
