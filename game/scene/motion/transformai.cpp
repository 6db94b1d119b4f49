#include "game/scene/motion/transformai.h"

const char* cssCommand::pGetName() const {
    switch (iType) {
        case COMMAND_NONE: return "COMMAND_NONE";
        case COMMAND_FREE: return "COMMAND_FREE";
        case COMMAND_ORBIT: return "COMMAND_ORBIT";
        case COMMAND_ORBIT_POSsnap_FACEno: return "COMMAND_ORBIT_POSsnap_FACEno";
        case COMMAND_MOVE: return "COMMAND_MOVE";
        case COMMAND_PARK: return "COMMAND_PARK";
        default: return nullptr;
    }
}

cssTransformAI::cssTransformAI(int, int) { vEnsureIdle(); }

void cssTransformAI::vEnsureIdle() {
    if (!missions.empty()) return;
    cssMission idle;
    idle.orders.resize(1);
    idle.orders[0].commands.resize(1);
    missions.push_back(idle);
}

cssCommand* cssTransformAI::pGetCurrentCommand() {
    if (missions.empty() || missions[0].orders.empty() || missions[0].orders[0].commands.empty()) return nullptr;
    return &missions[0].orders[0].commands[0];
}

const char* cssTransformAI::pGetCurrentOrderName() {
    if (missions.empty() || missions[0].orders.empty()) return nullptr;
    return missions[0].orders[0].pGetName();
}

void cssTransformAI::vUpd(float dt) { vUpdMissions(dt, nullptr); }

void cssTransformAI::vUpdMissions(float dt, D3DMATRIX*) {
    // The stand-in runs no commands: every object is idle and drifts or brakes.
    vUpdTranslationScaling(dt);
    cssWorldTransform::vUpdMotion(dt, nullptr);
}

void cssTransformAI::vPushCommand(int32_t type, int32_t facing) {
    cssMission m;
    m.bIdle = false;
    m.orders.resize(1);
    cssCommand c;
    c.iType = type;
    c.iFacing = facing;
    m.orders[0].commands.push_back(c);
    missions.insert(missions.begin(), m);
}

void cssTransformAI::vPopMission() {
    if (!missions.empty()) missions.erase(missions.begin());
    vEnsureIdle();
}
