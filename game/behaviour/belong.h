// The commands that keep a body on its slot of a formation: the orbit
// command of a belong mission (COMMAND_ORBIT and its two snapped kinds) and
// the join-formation command that brings a body in. These are the least
// that moves members into their slots: they steer straight for the slot
// (or place the body on it when snapped) and face the formation's way.
#pragma once

#include "game/bodies/formation.h"

class cssCommandOrbit : public cssCommandStandin, public cssSlotKeeper {
public:
    stcSlotTemplate slot;
    int32_t bSnapped = 0;
    int32_t bHasSlot = 0;  // until a formation gives a slot the body drifts on

    // (type, reference, body).
    cssCommandOrbit(int32_t type, cssWorldTransform* reference);
    cssCommandOrbit(int32_t type, int32_t id, int32_t priority);

    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_ORBIT, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_COMMAND_ORBIT, block, size); }

    void vInitSlot(const stcSlotTemplate& slot, cssTransformAI* body, cssWorldTransform* formation) override;
    const stcSlotTemplate& Slot() const override { return slot; }
    void vSetSnapped(int32_t snapped) override { bSnapped = snapped ? 1 : 0; }

    // The slot's place in the world now.
    D3DVECTOR rGoal() const;
    bool bReleaseDeadRefs() override;
    bool bCheckLevel(cssTransformAI* body) override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
};

// COMMAND_JOINFORMATION: flies to the formation and joins it (the formation
// counts it as joining while it flies).
class cssCommandJoinFormation : public cssCommandStandin {
public:
    int32_t bCounted = 0;

    explicit cssCommandJoinFormation(cssWorldTransform* formation);
    cssCommandJoinFormation(int32_t type, int32_t id, int32_t priority);
    ~cssCommandJoinFormation() override;

    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_JOINFORMATION, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_COMMAND_JOINFORMATION, block, size); }

    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

private:
    void vCount(bool on);
};

// Registers the two classes with the load factory.
void Behaviour_vRegisterFormationCommands();
