// The work done on a unit as a whole: a container raising a structure on a
// buildable rock, a docked unit taken apart for resources (and research),
// and a captured unit joining its new owner's forces.
#pragma once

#include <cstdint>
#include <vector>

#include "game/behaviour/commanddecl.h"
#include "game/bodies/body.h"
#include "game/scene/motion/command.h"

namespace qel {
template <class T>
class RecordDescription;
}

// COMMAND_BUILD, run on the builder. On a buildable rock a container hides
// itself and the rock becomes the structure (BuildObject follows it); once
// the structure is finished the container is used up, and a mine sends out
// its first cargo ship loaded from its own resources.
// Its block: the header (version 1), the base block, "  BuildObject : ".
class cssCommandBuild : public cssCommand {
public:
    cssCommandBuild(int32_t type, cssWorldTransform* target);
    cssCommandBuild(int32_t type, int32_t id, int32_t priority);
    cssWorldTransform* prGetTarget() const override { return m_Build.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    static const qel::RecordDescription<cssCommandBuild>& BuildRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    bool bRaiseStructure(cssBodyTransform* builder);
    void vFinish(cssBodyTransform* builder);

    cssHandle<cssWorldTransform> m_Build{cssHandle<cssWorldTransform>::Counted};
};

// COMMAND_DISMANTLE and COMMAND_DISMANTLE_RESEARCH: the body (a formation:
// each of its members) is paid out to its owner at "dismantle_factor" of its
// cost, a cargo ship's load with it, and leaves play; the research kind also
// teaches its owner a technology. Done in one update.
// COMMAND_INCORPORATE: the captured body (a formation: each member) joins
// its owner's forces when the owner has the support units and room for it.
// Done in one update. Both blocks: the header (version 1), the base block.
class cssCommandTakeOver : public cssCommand {
public:
    explicit cssCommandTakeOver(int32_t type) : cssCommand(type) {}
    cssCommandTakeOver(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}
    QEL_COMMAND_STEP_OVERRIDES;

    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    static void vDismantle(cssBodyTransform* b, bool research);
    static void vIncorporate(cssBodyTransform* b);
};

// The dismantle and incorporate classes by their own names.
class cssCommandDismantle : public cssCommandTakeOver {
public:
    using cssCommandTakeOver::cssCommandTakeOver;
};
class cssCommandIncorporate : public cssCommandTakeOver {
public:
    using cssCommandTakeOver::cssCommandTakeOver;
};

// A unit leaves its player for good without counting as lost: its player
// removes it and takes back the dead-unit count the removal booked (a unit
// of no valid player is simply destroyed).
void Behaviour_vRetireUnit(cssBodyTransform* body);
// A player number of the world's table that holds a player.
bool Behaviour_bValidOwner(int owner);
// The bodies a command acts through: a formation's distinct members (at
// most 512), any other body alone; none for something not a body.
std::vector<cssBodyTransform*> Behaviour_ActingBodies(cssTransformAI* body);
