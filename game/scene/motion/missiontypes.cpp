#include "game/scene/motion/missiontypes.h"

#include <cstring>

namespace {

#define QEL_NAME_TEXT(n) #n,
const char* const kMissionNames[MISSION_TYPE_COUNT + 1] = {QEL_MISSION_TYPES(QEL_NAME_TEXT) nullptr};
const char* const kOrderNames[ORDER_TYPE_COUNT + 1] = {QEL_ORDER_TYPES(QEL_NAME_TEXT) nullptr};
const char* const kCommandNames[COMMAND_TYPE_COUNT + 1] = {QEL_COMMAND_TYPES(QEL_NAME_TEXT) nullptr};
#undef QEL_NAME_TEXT

int iFindName(const char* const* table, int count, const char* name) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(table[i], name) == 0) return i;
    return count;
}


}  // namespace

const char* pcMissionName(int type) { return type >= 0 && type < MISSION_TYPE_COUNT ? kMissionNames[type] : nullptr; }
const char* pcOrderName(int type) { return type >= 0 && type < ORDER_TYPE_COUNT ? kOrderNames[type] : nullptr; }
const char* pcCommandName(int type) { return type >= 0 && type < COMMAND_TYPE_COUNT ? kCommandNames[type] : nullptr; }
int iFindMissionName(const char* name) { return iFindName(kMissionNames, MISSION_TYPE_COUNT, name); }
int iFindOrderName(const char* name) { return iFindName(kOrderNames, ORDER_TYPE_COUNT, name); }
int iFindCommandName(const char* name) { return iFindName(kCommandNames, COMMAND_TYPE_COUNT, name); }
