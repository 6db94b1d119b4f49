// The computer players' scenarios: a skirmish of two computer players whose
// planning sends their main forces into a battle that the system triggers
// end, the same on real bases where both research and build through their
// build queues, and eight computer players in four teams planning over a
// large world.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeAIFleets();

// What other scenarios of computer players share: a personality of the
// aggressive (or the defensive) kind, and the part of a computer player the
// lab's saved world leaves out (its working record and sightings), written
// and read beside the world.
struct AIPersonality;
class cssPlayer;
class cssStream;
void Lab_vAIPersonality(AIPersonality& p, bool aggressive);
void Lab_vSaveComputerPlayer(cssStream& s, const cssPlayer& p);
bool Lab_bLoadComputerPlayer(cssStream& s, cssPlayer& p);
std::unique_ptr<LabScenario> LabMakeAIEight();
std::unique_ptr<LabScenario> LabMakeAISkirmishFull();
std::unique_ptr<LabScenario> LabMakeAIExpansion();
std::unique_ptr<LabScenario> LabMakeAIBattle();
std::unique_ptr<LabScenario> LabMakeAISkirmish();
