// The registry of missions, orders and commands: one row per type of each
// level, holding everything the queue needs to know of the type in one
// place: its number and name, the class that runs it, the pool its objects
// come from, the constructor the loader makes a saved entry with, and how
// its record is saved. The name tables, the loader, the pushed commands and
// the unit behaviour's recipes all read these rows.
//
// The queue fills the rows of its own classes (the none and free commands,
// the stand-in, plain orders and missions); the unit behaviour installs the
// registry that adds its classes (qel::Installed<MissionRegistry>).
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"

class cssCommand;
class cssOrder;
class cssMission;

// How the entries of a type are saved.
enum class SavedRecord : int8_t {
    None,         // no class: nothing makes the type, and a saved entry of it is refused
    Own,          // the class writes and reads its own record
    Shared,       // the shared idle object: a saved entry loads the shared object
    Placeholder,  // the class is not built yet: its entries refuse to be saved, a saved one is refused
};

// The loader's constructors: an empty object of the class, to read its record into.
using CommandLoadConstructor = cssCommand* (*)(int32_t type, int32_t id, int32_t priority, const cssOrder& order);
using OrderLoadConstructor = cssOrder* (*)(int32_t type, int32_t priority);
using MissionLoadConstructor = cssMission* (*)(int32_t type);

template <class Make>
struct RegistryRow {
    int32_t iType = 0;
    const char* pcName = nullptr;   // the saved name of the type
    const char* pcClass = nullptr;  // the class that runs it (a placeholder's: the class to come); null: none
    int32_t iPool = -1;             // the pool of the class's objects (PoolIndex); -1: the heap
    Make pMake = nullptr;           // the loader's constructor; null: a saved entry is refused
    SavedRecord eRecord = SavedRecord::None;
};
using CommandRow = RegistryRow<CommandLoadConstructor>;
using OrderRow = RegistryRow<OrderLoadConstructor>;
using MissionRow = RegistryRow<MissionLoadConstructor>;

// The rows by type. The defaults answer the queue's own rows, whose names
// are the name tables of every registry (missiontypes.h); the unit
// behaviour installs the rows of its classes.
class MissionRegistry {
public:
    virtual ~MissionRegistry() = default;
    // The row of a type inside its table (the lookups below check the range).
    virtual const CommandRow& rCommandRow(int32_t type) const;
    virtual const OrderRow& rOrderRow(int32_t type) const;
    virtual const MissionRow& rMissionRow(int32_t type) const;
};

// The row of a type in the installed registry; null outside the table.
const CommandRow* pCommandRow(int32_t type);
const OrderRow* pOrderRow(int32_t type);
const MissionRow* pMissionRow(int32_t type);
