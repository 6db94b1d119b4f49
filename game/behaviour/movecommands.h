// The face command and the move family: a body steered to a point or an
// object by its move part (with avoidance) while its facing part turns it.
// COMMAND_GOTO turns before it thrusts, COMMAND_RAM aims through its target
// and ends on impact, the two fly-throughs drive at full thrust at (or just
// ahead of) their target.
#pragma once

#include "game/behaviour/commanddecl.h"
#include "game/behaviour/steering.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_pools.h"

// COMMAND_FACE: the command base and one facing part.
class cssCommandFace : public cssCommand, public stcFace, public cssPooled<POOL_COMMAND_FACE> {
public:
    cssCommandFace(int32_t type, cssWorldTransform* face);
    cssCommandFace(int32_t type, int32_t id, int32_t priority);

    QEL_COMMAND_TARGET_OVERRIDES;
};

// COMMAND_MOV: the move part alone, no facing.
class cssCommandMov : public cssCommand, public stcMove, public cssPooled<POOL_COMMAND_MOV> {
public:
    cssCommandMov(int32_t type, cssWorldTransform* move, const float* limits = nullptr);
    cssCommandMov(int32_t type, int32_t id, int32_t priority);

    cssWorldTransform* prGetTarget() const override { return MovingObject(); }

    QEL_COMMAND_TARGET_OVERRIDES;
};

// The move family: move and face; the step depends on the type.
class cssCommandMove : public cssCommand, public stcMove, public stcFace, public cssPooled<POOL_COMMAND_MOVE> {
public:
    int32_t bReturnWhenFaced = 0;
    int32_t bFaceBeforeMove = 1;
    int32_t iTolerence = 0;
    cssHandle<cssTransformAI> rBodyRefId;  // weak: the body that carries the command
    int32_t iRamLocked = 0;

    // (type, move target, face target, optional (fMaxSpeed, fMaxAccel), body).
    cssCommandMove(int32_t type, cssWorldTransform* move, cssWorldTransform* face, const float* limits,
                   cssTransformAI* body);
    cssCommandMove(int32_t type, int32_t id, int32_t priority);
    ~cssCommandMove() override;

    cssWorldTransform* prGetTarget() const override { return MovingObject(); }
    bool bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) override;

    QEL_COMMAND_TARGET_OVERRIDES;

    // The shared face-and-move step; true when done.
    bool bFaceAndMove(float dt, cssTransformAI* body, int value, int wait);
    bool bGoto(float dt, cssTransformAI* body);
    bool bRam(float dt, cssTransformAI* body);
    bool bFlyThrough1(float dt, cssTransformAI* body);
    bool bFlyThrough2(float dt, cssTransformAI* body);

    // The move record: the base block, the move and face parts and the
    // move's own fields. The base block is read on its own and taken with
    // the rest.
    static const qel::RecordDescription<cssCommandMove>& MoveRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

protected:
    void vSaveMove(cssStream& s) const;
    // Reads whole, then takes.
    void vLoadMove(cssStream& s);
    // The move record read whole without changing the command (false:
    // refused), and taken: a command that saves more after it reads all
    // before it takes.
    bool bReadMove(cssStream& s, qel::RecordRead& r);
    void vTakeMove(const qel::RecordRead& r);

private:
    // The target's goal point: its position plus the offset (scaled, and
    // turned when relative).
    D3DVECTOR rOffsetGoal(const cssWorldTransform& target) const;
    bool bImpact(cssTransformAI* body, cssWorldTransform* target) const;
    // The first fly-through clears its target's capture mark for the body's owner.
    void vClearCaptureMark(const cssTransformAI* body) const;
};

// A move command that keeps count on the nav point it heads for.
class cssCommandMoveNavPoint : public cssCommandMove {
public:
    cssHandle<cssWorldTransform> prNavpoint;  // weak

    cssCommandMoveNavPoint(int32_t type, cssWorldTransform* navPoint, cssWorldTransform* face, const float* limits,
                           cssTransformAI* body);
    cssCommandMoveNavPoint(int32_t type, int32_t id, int32_t priority);
    ~cssCommandMoveNavPoint() override;

    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_MOVE_NAVPOINT, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_COMMAND_MOVE_NAVPOINT, block, size); }

    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
};

// The count of move commands heading for a nav point (the nav points' own
// count until the nav point class carries it).
int NavPoint_iHeadingCount(const cssWorldTransform* navPoint);

