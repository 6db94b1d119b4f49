// The commands and order recipes that move a unit through a carrier's doors
// and interiors: entering an interior and taking a plot, waiting to leave,
// leaving the plot and flying out, and the requests that take and free a
// carrier's docking slots on the way. The door component (game/bodies/
// doors.h) hands out the missions; these carry them out.
#pragma once

#include "game/behaviour/request.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"

// The door and interior recipes of the order factory (entering, docking in,
// leaving, the waits and requests on the way); false when the type is not
// one of them, else *built tells whether the order got its commands.
bool Behaviour_bCreateDockOrder(cssOrder& o, const cssTargetArg& t1, const cssTargetArg& t2,
                                const cssTargetArg& t3, cssTransformAI* body, bool* built);
// The door component's view of the commands; the registry's installer
// installs it.
class DoorCommands;
DoorCommands& Behaviour_rDoorCommands();
