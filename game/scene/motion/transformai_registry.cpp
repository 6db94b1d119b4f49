/*
 * Builds one table of rows for each of the command, order and mission types, and answers lookups
 * by type number. A caller goes through a range-checked free function, which asks the installed
 * registry; the default registry reads tables that are filled once, on first use, and are constant
 * afterwards. The returned pointers and references lead into those tables, so nobody frees them.
 */
#include "game/scene/motion/transformai_registry.h"

#include <array>

#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai_pools.h"

namespace {

// The unused order parameter is there so that the function fits CommandLoadConstructor; a row can
// then hold its address.
template <class C>
cssCommand* MakeQueueCommand(int32_t type, int32_t id, int32_t priority, const cssOrder&) {
    return new C(type, id, priority);
}
cssOrder* MakePlainOrder(int32_t type, int32_t priority) { return new cssOrder(type, priority); }
cssMission* MakePlainMission(int32_t type) { return new cssMission(type); }

// The queue's own rows: every type with its name; the none and free
// commands, the stand-in of the commands whose classes the unit behaviour
// brings, and plain orders and missions.
struct QueueRowTables {
    std::array<CommandRow, COMMAND_TYPE_COUNT> commands;
    std::array<OrderRow, ORDER_TYPE_COUNT> orders;
    std::array<MissionRow, MISSION_TYPE_COUNT> missions;

    QueueRowTables() {
// Turns each list entry into its quoted name and a comma. The names are then indexed by type
// number, so each list must keep the order of its type numbers.
#define QEL_NAME_TEXT(n) #n,
        static const char* const kMissionNames[] = {QEL_MISSION_TYPES(QEL_NAME_TEXT)};
        static const char* const kOrderNames[] = {QEL_ORDER_TYPES(QEL_NAME_TEXT)};
        static const char* const kCommandNames[] = {QEL_COMMAND_TYPES(QEL_NAME_TEXT)};
#undef QEL_NAME_TEXT
        // Only number and name are set here; a command type not overwritten below keeps a null
        // pMake and SavedRecord::None, so a saved entry of it is refused.
        for (int32_t t = 0; t < COMMAND_TYPE_COUNT; ++t) commands[t] = CommandRow{t, kCommandNames[t]};
        for (int32_t t = 0; t < ORDER_TYPE_COUNT; ++t)
            orders[t] = OrderRow{t, kOrderNames[t], "cssOrder", POOL_ORDER, &MakePlainOrder, SavedRecord::Own};
        for (int32_t t = 0; t < MISSION_TYPE_COUNT; ++t)
            missions[t] =
                MissionRow{t, kMissionNames[t], "cssMission", POOL_MISSION, &MakePlainMission, SavedRecord::Own};
        commands[COMMAND_NONE] = {COMMAND_NONE, kCommandNames[COMMAND_NONE], "cssCommandNone", -1,
                                  &MakeQueueCommand<cssCommandNone>, SavedRecord::Own};
        // A saved free command is the shared one; a pushed one gets its own object.
        commands[COMMAND_FREE] = {COMMAND_FREE, kCommandNames[COMMAND_FREE], "cssCommandFree", -1,
                                  &MakeQueueCommand<cssCommandFree>, SavedRecord::Shared};
        // One class serves all these types; the constructor receives the type, which tells them
        // apart.
        for (int32_t t : {COMMAND_MOV, COMMAND_REACH, COMMAND_REACH_NAVPOINT, COMMAND_RAM, COMMAND_DEPLOYED,
                          COMMAND_ORBIT, COMMAND_ORBIT_POSsnap_FACEno, COMMAND_ORBIT_POSsnap_FACEsnap, COMMAND_DEFEND})
            commands[t] = {t, kCommandNames[t], "cssCommandStandin", -1, &MakeQueueCommand<cssCommandStandin>,
                           SavedRecord::Own};
        // Must follow the loops, which set Own in every order and mission row.
        orders[ORDER_FREE].eRecord = SavedRecord::Shared;
        missions[MISSION_FREE].eRecord = SavedRecord::Shared;
    }
};

const QueueRowTables& rQueueRowTables() {
    static const QueueRowTables rows;
    return rows;
}

}  // namespace

// The index is not checked here; callers must pass a type inside the table.
const CommandRow& MissionRegistry::rCommandRow(int32_t type) const { return rQueueRowTables().commands[type]; }
const OrderRow& MissionRegistry::rOrderRow(int32_t type) const { return rQueueRowTables().orders[type]; }
const MissionRow& MissionRegistry::rMissionRow(int32_t type) const { return rQueueRowTables().missions[type]; }

// Negative types and COMMAND_TYPE_COUNT itself give null, before the registry is asked.
const CommandRow* pCommandRow(int32_t type) {
    return type >= 0 && type < COMMAND_TYPE_COUNT ? &qel::Installed<MissionRegistry>::get().rCommandRow(type)
                                                  : nullptr;
}
const OrderRow* pOrderRow(int32_t type) {
    return type >= 0 && type < ORDER_TYPE_COUNT ? &qel::Installed<MissionRegistry>::get().rOrderRow(type) : nullptr;
}
const MissionRow* pMissionRow(int32_t type) {
    return type >= 0 && type < MISSION_TYPE_COUNT ? &qel::Installed<MissionRegistry>::get().rMissionRow(type)
                                                  : nullptr;
}
