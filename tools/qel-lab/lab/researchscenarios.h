// The players' research scenarios: teammates research their trees, sharing
// research and resources, and gain the designs it unlocks; and spies report
// on their opponents every 50 ticks until every outcome has come up.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeResearch();
std::unique_ptr<LabScenario> LabMakeSpy();

class cssStream;
// Every player's research tree (the ".rst" form) and then every player's
// record, for a scenario whose players research, build or change hands;
// the load links the trees and gives the bodies their technology rows anew.
bool Lab_bSavePlayers(cssStream& s, int players);
bool Lab_bLoadPlayers(cssStream& s, int players);
