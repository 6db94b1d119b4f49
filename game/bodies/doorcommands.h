// What the door component asks of the unit behaviour's commands (the
// behaviour installs it): the path of a door's formation on the colocate
// command that keeps it with its carrier, and the orders the docking gives.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssCommand;
class cssOrbit;
class cssOrder;
class cssTransformAI;
class cssWorldTransform;

class DoorCommands {
public:
    virtual ~DoorCommands() = default;
    // The formation stands at `start` in its carrier's frame and faces `end`
    // with the up axis when the flag is set.
    virtual void vSetColocatePath(cssCommand& colocate, const D3DVECTOR& start, const D3DVECTOR& end, int32_t flag,
                                  const D3DVECTOR& up) {}
    // A new order of a type for a body with its commands built (the order
    // factory's), the carrier its first target and the value its third.
    virtual cssOrder* pMakeOrder(int32_t type, cssWorldTransform* carrier, int32_t value, cssTransformAI* body);
    // The vacancy request of an interior at the end of an order, with its
    // state value.
    virtual void vAddVacancyRequest(cssOrder& order, cssWorldTransform* carrier, int interior, int32_t state,
                                    cssTransformAI* body) {}
    // The docking slot of the carrier that a command of a unit's queue will
    // give up (its vacancy request): the unit holds that slot until then.
    // -1 for any other command.
    virtual int iSlotToVacate(const cssCommand& command, const cssWorldTransform* carrier) { return -1; }
    // An orbit command fitted afresh from the template to the body where it
    // stands, its frame in world axes (not turning with what it circles).
    virtual void vSetOrbit(cssCommand& orbit, const cssOrbit& tmpl, cssTransformAI* body) {}
};
