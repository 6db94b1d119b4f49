// The mission-queue base of every moving object: cameras and bodies derive
// from it. The queue here holds one idle mission (MISSION_FREE with
// COMMAND_FREE) that brakes and moves the object, plus single commands pushed
// at its head; the unit behaviour builds its missions, orders and commands on
// this base.
#pragma once

#include <cstdint>
#include <vector>

#include "game/scene/motion/worldtransform.h"

// Command types the camera looks at. The numbering is this stand-in's own.
enum CommandType : int32_t {
    COMMAND_NONE = 0,
    COMMAND_FREE,
    COMMAND_ORBIT,
    COMMAND_ORBIT_POSsnap_FACEno,
    COMMAND_MOVE,
    COMMAND_PARK,
};

class cssCommand {
public:
    int32_t iType = COMMAND_FREE;
    int32_t iFacing = 1;  // orbit commands: 0 turns the camera to its target first
    const char* pGetName() const;
};

class cssOrder {
public:
    std::vector<cssCommand> commands;
    const char* pGetName() const { return "ORDER_FREE"; }
};

class cssMission {
public:
    std::vector<cssOrder> orders;
    bool bIdle = true;
    const char* pGetName() const { return bIdle ? "MISSION_FREE" : "MISSION_COMMAND"; }
};

class cssTransformAI : public cssWorldTransform {
public:
    // (0: no identity number drawn, 1: this constructor builds the virtual base)
    cssTransformAI(int drawId = 0, int buildBase = 1);

    virtual void vNotifyLinks() {}
    virtual void vUpdAliases() {}

    cssCommand* pGetCurrentCommand();
    const char* pGetCurrentOrderName();

    // Per-tick update: runs the head missions; an idle object brakes and moves.
    virtual void vUpd(float dt);
    // The per-tick processing of the mission queue including the motion step.
    virtual void vUpdMissions(float dt, D3DMATRIX* frame);

    // Stand-in control for tests and scripts: put one command at the head /
    // drop the head mission (the idle mission comes back when the queue empties).
    void vPushCommand(int32_t type, int32_t facing);
    void vPopMission();

protected:
    std::vector<cssMission> missions;

private:
    void vEnsureIdle();
};
