// The mission planner and the order factory: what every mission type means
// as orders, and every order type as commands (classes, command types,
// groups and operations). Command classes that are not built yet stand as
// pending placeholders: they keep their type, targets, group and operation,
// never finish, and refuse to be saved. The registry's row of a type names
// the class to come (game/behaviour/registry.h).
#pragma once

#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"

// A command whose class is not built yet.
class cssCommandPending : public cssCommand {
public:
    const char* pcClass;  // the class that will run the command
    TargetRef prTarget1, prTarget2, prTarget3;

    cssCommandPending(const char* className, int32_t type, cssWorldTransform* t1 = nullptr,
                      cssWorldTransform* t2 = nullptr, cssWorldTransform* t3 = nullptr);
    // The class its row in the registry names (the type's name when none).
    explicit cssCommandPending(int32_t type, cssWorldTransform* t1 = nullptr, cssWorldTransform* t2 = nullptr,
                               cssWorldTransform* t3 = nullptr);

    bool bRefersTo(const cssWorldTransform* object) const override;
    // The first target; a fast dock's is its carrier (the second).
    cssWorldTransform* prGetTarget() const override;
    // The first target alone moves to the new object.
    bool bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) override;
    // Never done: the body moves on as it moves.
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    // Refused with a message; the stream is marked failed.
    void vSave(cssStream& s) const override;
};

// Plans a mission's orders from its type (the mission's own planning step):
// false when planning failed.
bool Behaviour_bPlanMission(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                            cssTransformAI* body);
// Builds an order's commands from its type; false for the types that build nothing.
bool Behaviour_bCreateOrder(cssOrder& o, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                            cssTransformAI* body);
// A new order of a type with its commands built.
cssOrder* Behaviour_prMakeOrder(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                const cssTargetArg& t3, cssTransformAI* body);
// The acknowledgement event a body posts for a mission type (-1: none).
int Behaviour_iAcknowledgement(int32_t missionType, const cssTransformAI* body);
