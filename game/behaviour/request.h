// The request command: what a unit asks of itself, of a carrier, of a
// formation or of its own mission on its way through doors and interiors and
// on resource runs. Open or close a door, change a power level, take or free
// a docking slot or a silo, join or leave a formation, be sent to a door,
// have the undock or exit order put into the running mission, set another
// command's offsets from where the unit stands, be repaired and restocked,
// or have the orders of a resource run appended. Almost every request acts
// once and is done on the tick it acts.
#pragma once

#include <cstdint>

#include "game/behaviour/commanddecl.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_pools.h"

struct BodyNode;
class cssBodyDoor;
class cssBodyTransform;

class cssCommandRequest : public cssCommand, public cssPooled<POOL_COMMAND_REQUEST> {
public:
    static constexpr int kVersion = 2;

    // The second parameter: the door of a door animation, the event flag of
    // a power request, the ticks left of a full repair.
    int32_t iSpecial = 0;
    // The first parameter: the animation direction, the docking slot, the
    // silo, the power divisor or the membership flag.
    int32_t iDirection = 0;

    // (type, target, first parameter, second parameter, second object). A
    // door animation takes its carrier as the second object and the door as
    // the second parameter (its target stays null: the door is the
    // carrier's). The repair and resource requests take the target as their
    // second object too, and the repair wait as their second parameter.
    cssCommandRequest(int32_t type, cssWorldTransform* target, int32_t direction, int32_t special,
                      cssWorldTransform* second = nullptr);
    // The requests that set another command's offsets (COMMAND_REQUEST_INIT_COLOCATE,
    // COMMAND_REQUEST_INIT_REACH_STAY): the command is held by its id and
    // found again in the unit's queue when the request acts.
    cssCommandRequest(int32_t type, const cssCommand* target, int32_t direction, int32_t special);
    // Load constructor.
    cssCommandRequest(int32_t type, int32_t id, int32_t priority);
    ~cssCommandRequest() override;

    // The object the request acts on: the target, or the second object for
    // the kinds that act on it (door animation, silo, repair and resources).
    cssWorldTransform* prGetTarget() const override;
    cssWorldTransform* prGetSecond() const { return m_Move.pGet(); }
    // The id of the command an offset request sets (-1 for other kinds).
    int32_t iTargetCommandId() const { return m_iCommandId; }
    // That command in the unit's queue (the order that holds the request
    // first); null when it is not there.
    cssCommand* prFindTargetCommand(const cssTransformAI* body) const;
    // The door node of a door animation; null when the carrier or door is gone.
    BodyNode* pGetAlias() const;

    QEL_COMMAND_TARGET_OVERRIDES;

    // The record's pieces (the saved form is declared once in request.cpp).
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    using BaseBlock = BaseRecord;
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }
    // The target and the second object as saved, and taken from a record
    // read whole.
    cssObjectRef TargetReference() const;
    cssObjectRef SecondReference() const;
    void vTakeTarget(const cssObjectRef& ref);
    void vTakeSecond(const cssObjectRef& ref);
    void vSetCommandId(int32_t id) { m_iCommandId = id; }

private:
    bool bHoldsTarget() const;
    void vFreeSilo();
    bool bUpdDoorAnimation(cssTransformAI* body);
    void vBlowForcedDoor(cssTransformAI* body, const BodyNode* node) const;
    bool bUpdPower(cssTransformAI* body);
    bool bUpdMembership(cssTransformAI* body);
    bool bUpdInsertOrder(cssTransformAI* body, int value);
    bool bUpdDock(cssTransformAI* body);
    bool bUpdInitOffsets(cssTransformAI* body);
    bool bUpdRepairFull(cssTransformAI* body);
    bool bUpdResourceRun(cssTransformAI* body, int value);

    // The target: counted for the kinds that hold it, weak otherwise.
    cssHandle<cssWorldTransform> m_Target;
    cssHandle<cssWorldTransform> m_Move{cssHandle<cssWorldTransform>::Counted};
    int32_t m_iCommandId = -1;
};

// The nearest base of a body's owner (the players' search): kind 1 asks for
// one with room for the body (a drop-off), 0 for any that takes it in.
cssBodyTransform* Behaviour_prFindNearestBase(cssWorldTransform* body, int kind);

