/*
 * Translates between type numbers and names for missions, orders and commands. A type is the index
 * of its registry row, so both directions read the same rows and agree, except that a repeated
 * name finds its first row.
 */
#include "game/scene/motion/missiontypes.h"

#include <cstring>

#include "game/scene/motion/transformai_registry.h"

// The names are the queue's registry rows' (every registry keeps them).
namespace {

// Built on the first call, so lookups do not depend on the order in which files initialise their
// globals.
const MissionRegistry& NameRows() {
    static const MissionRegistry rows;
    return rows;
}

// The member pointer picks the table; count must match it, as it bounds the scan. Names compare
// case-sensitively and must not be null.
template <class Row>
int iFindRowName(int count, const Row& (MissionRegistry::*row)(int32_t) const, const char* name) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp((NameRows().*row)(i).pcName, name) == 0) return i;
    return count;
}

}  // namespace

const char* pcMissionName(int type) {
    return type >= 0 && type < MISSION_TYPE_COUNT ? NameRows().rMissionRow(type).pcName : nullptr;
}
const char* pcOrderName(int type) {
    return type >= 0 && type < ORDER_TYPE_COUNT ? NameRows().rOrderRow(type).pcName : nullptr;
}
const char* pcCommandName(int type) {
    return type >= 0 && type < COMMAND_TYPE_COUNT ? NameRows().rCommandRow(type).pcName : nullptr;
}
int iFindMissionName(const char* name) {
    return iFindRowName(MISSION_TYPE_COUNT, &MissionRegistry::rMissionRow, name);
}
int iFindOrderName(const char* name) { return iFindRowName(ORDER_TYPE_COUNT, &MissionRegistry::rOrderRow, name); }
int iFindCommandName(const char* name) {
    return iFindRowName(COMMAND_TYPE_COUNT, &MissionRegistry::rCommandRow, name);
}
