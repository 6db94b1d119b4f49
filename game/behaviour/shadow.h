// Shadowing and guarding. The shadow command keeps a body in a band just
// inside the range its sensors give against a target (COMMAND_SHADOW),
// closes in to that range and ends (COMMAND_APPROACH), or flies the attack
// run of a large ship (COMMAND_CAPITAL_ATTACK): it holds at weapon range and
// circles a large target by random attack points about it. The guard
// command does its work when it is built: a capital ship takes a guarding
// post, a formation breaks up into single guards, any other body makes or
// joins its owner's guard formation around the guarded object.
#pragma once

#include <cstdint>
#include <vector>

#include "game/behaviour/movecommands.h"

class cssCommandShadow : public cssCommandMove {
public:
    // Attempts at drawing a capital attack point before the last draw is
    // brought into the band.
    static constexpr int kMaxAttackPointDraws = 1000;

    int32_t iTargetsNbr = 0;
    TargetRef* aprTargets = nullptr;  // owned: iTargetsNbr entries, or none
    D3DVECTOR rOldVec{0.0f, 0.0f, 0.0f};
    float fOldRange = 0.0f;
    // Ticks spent waiting on a large target. The command's record leaves it
    // out (see Shadow_StayCounts below for a save that keeps it).
    int32_t iStayCount = 0;

    // (type, move target, face target, the capital attack's targets
    // (count entries; none: the move target alone), body).
    cssCommandShadow(int32_t type, cssWorldTransform* move, cssWorldTransform* face,
                     cssWorldTransform* const* targets, int count, cssTransformAI* body);
    cssCommandShadow(int32_t type, int32_t id, int32_t priority);
    ~cssCommandShadow() override;

    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_SHADOW, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_COMMAND_SHADOW, block, size); }

    void vSetTargets(cssWorldTransform* const* list, int count, cssTransformAI* body);
    void vPruneTargets(cssTransformAI* body);
    cssWorldTransform* prTargetAt(int i) const;
    bool bRefersTo(const cssWorldTransform* object) const override;

    // The range the body keeps from its target (sensors, weapons, radius).
    float fRange(cssTransformAI* body, cssWorldTransform* target) const;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    // A capital attack point about a target of range r, drawn from the game
    // stream (bounded: after kMaxAttackPointDraws draws the last is brought
    // into the band in the horizontal plane).
    static D3DVECTOR rDrawAttackPoint(float r, float span);

private:
    bool bShadowStep(float dt, cssTransformAI* body, cssWorldTransform* target, float r, float d);
    bool bCapitalStep(float dt, cssTransformAI* body, cssWorldTransform* target, float r, float d);
    // A new offset about the target when the direction or the range moved.
    void vRenewOffset(cssTransformAI* body, cssWorldTransform* target, float r, float factor, bool face);
    // The body is not steered this tick: it drifts, turns and moves on.
    void vHold(float dt, cssTransformAI* body, bool turn);
};

// The ticks each capital attack run in the body's queue has waited on its
// target, in queue order (missions, their orders, their commands). The
// command's record leaves them out, and a run that has waited restarts its
// count on a load: it draws its next attack point later than the running
// world would. A save that must go on exactly as the running world keeps
// these beside the records and gives them back once the queue is loaded.
std::vector<int32_t> Shadow_StayCounts(const cssTransformAI& body);
// False (and nothing changed) when the body's queue holds another number of
// capital attack runs than `counts`, or a count is negative.
bool Shadow_bRestoreStayCounts(cssTransformAI& body, const std::vector<int32_t>& counts);

// COMMAND_GUARD: acts when it is built, then stays as a marker until its order ends.
class cssCommandGuard : public cssCommand {
public:
    // (type, guarded object, point value, ignored, body).
    cssCommandGuard(int32_t type, cssWorldTransform* guarded, const cssTargetArg& point, cssTransformAI* body);
    cssCommandGuard(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}
    bool bUpd(float dt, cssTransformAI* body, int value) override;
};

