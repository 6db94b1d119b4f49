// The numbers of mission, order and command types with their names, and the
// flow bits the three levels share.
#pragma once

#include <cstdint>

#include "game/scene/motion/transformai_names.h"

#define QEL_NAME_ENUM(n) n,
enum MissionType : int32_t { QEL_MISSION_TYPES(QEL_NAME_ENUM) MISSION_TYPE_COUNT };
enum OrderType : int32_t { QEL_ORDER_TYPES(QEL_NAME_ENUM) ORDER_TYPE_COUNT };
enum CommandType : int32_t { QEL_COMMAND_TYPES(QEL_NAME_ENUM) COMMAND_TYPE_COUNT };
#undef QEL_NAME_ENUM

// The names by type; null outside the table.
const char* pcMissionName(int type);
const char* pcOrderName(int type);
const char* pcCommandName(int type);
// The type of a name (first equal entry); the count of the table when none.
int iFindMissionName(const char* name);
int iFindOrderName(const char* name);
int iFindCommandName(const char* name);

// Flow bits of missions, orders and commands.
enum : int32_t { FLOW_HELD = 0x01, FLOW_PROTECTED = 0x04, FLOW_JOIN_HEAD = 0x20, FLOW_JOIN_TAIL = 0x40 };
