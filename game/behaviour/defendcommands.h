// Three small commands that act on the body running them: the defend
// command (COMMAND_DEFEND) keeps the body's weapon mounts supplied with
// targets from its surroundings and stands them down while the body docks
// or moves through interiors; the explode command (COMMAND_EXPLODE)
// destroys its body; the cloak command (COMMAND_CLOAK) switches its body's
// cloak. On a formation the explode and cloak commands act on every member.
#pragma once

#include <cstdint>

#include "game/bodies/body.h"

class cssCommandDefend : public cssCommand {
public:
    static constexpr int kVersion = 1;

    int32_t iRetarget = 0;          // ticks since the mounts were last given targets
    cssHandle<cssBodyTransform> prDefender;  // the body that defends (no reference held)

    // (type, three values it ignores, defender).
    cssCommandDefend(int32_t type, cssBodyTransform* defender);
    cssCommandDefend(int32_t type, int32_t id, int32_t priority);
    ~cssCommandDefend() override;

    // The retarget period ("same_target_nbr_frames").
    static int iPeriod();
    // False while the body cannot fight: no computer, being captured, not
    // powered, docking in a docking formation, or running an interior,
    // exit-wait or docking-formation join mission in its head group.
    static bool bIsFreeToFight(const cssBodyTransform* body);
    // Every mount of the body (of each member of a formation) loses its target.
    static void vStandDown(cssBodyTransform* body);

    void vSetFlow(int32_t mask, cssTransformAI* body, int set) override;
    void vSetTarget(cssWorldTransform*, float, float, float, cssWorldTransform*, float, float, float, int,
                    cssTransformAI*) override {}
    bool bUpd(float dt, cssTransformAI* object, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    using BaseBlock = BaseRecord;
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }
};

// The target of the explode and cloak commands: a counted reference.
class cssCommandTargeted : public cssCommand {
public:
    BodyRef<cssBodyTransform> TargetObject;

    using cssCommand::cssCommand;
    bool bRefersTo(const cssWorldTransform* object) const override;
    bool bReleaseDeadRefs() override;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    using BaseBlock = BaseRecord;
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

protected:
    // The bodies the command acts on: every member of a formation (at most
    // 511), else the target itself; empty when the command is not to act.
    std::vector<cssBodyTransform*> Targets(int32_t ownType);
};

class cssCommandExplode : public cssCommandTargeted, public cssPooled<POOL_COMMAND_EXPLODE> {
public:
    static constexpr int kVersion = 1;

    cssCommandExplode(int32_t type, cssBodyTransform* target);
    cssCommandExplode(int32_t type, int32_t id, int32_t priority) : cssCommandTargeted(type, id, priority) {}
    bool bUpd(float dt, cssTransformAI* object, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
};

class cssCommandCloak : public cssCommandTargeted {
public:
    static constexpr int kVersion = 1;

    int32_t iCloak = 0;  // 1 switches the cloak on, 0 off

    cssCommandCloak(int32_t type, int32_t cloak, cssBodyTransform* target);
    cssCommandCloak(int32_t type, int32_t id, int32_t priority) : cssCommandTargeted(type, id, priority) {}
    bool bUpd(float dt, cssTransformAI* object, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    // Switches a body's cloak: only a body whose frame values give it a
    // cloaking time changes; switching on needs a computer that is not
    // disabled, stops the body's beams, restarts the cloak timer and posts
    // game event 4.
    static void vSetCloak(cssBodyTransform* body, bool on);
};
