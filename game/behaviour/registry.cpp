/*
 * Builds one table that gives, for a mission, order or command type, the class name, memory pool,
 * load constructor and kind of saved record. The constructor first copies the queue's own rows,
 * then the fill methods overwrite the rows of the types whose classes are included here, so a type
 * that isn't listed keeps the queue's row. Order and mission lookups read these arrays directly,
 * while a command lookup first asks whether a higher layer brings its own class. A single static
 * registry is built on first use, and the install function publishes it together with the command
 * views for targeting, formations and doors.
 */
#include "game/behaviour/registry.h"

#include <array>
#include <initializer_list>

#include "game/behaviour/attack.h"
#include "game/behaviour/belong.h"
#include "game/behaviour/colocate.h"
#include "game/behaviour/commandocommands.h"
#include "game/behaviour/commandsabove.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/defendcommands.h"
#include "game/behaviour/dockcommands.h"
#include "game/behaviour/escortcommands.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/minecommands.h"
#include "game/behaviour/missionclasses.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/portalcommand.h"
#include "game/behaviour/scancommand.h"
#include "game/behaviour/satellitecommand.h"
#include "game/behaviour/setposition.h"
#include "game/behaviour/request.h"
#include "game/behaviour/resourcecommands.h"
#include "game/behaviour/shadow.h"
#include "game/behaviour/theftcommands.h"
#include "game/behaviour/waitcommands.h"
#include "game/behaviour/workcommands.h"
#include "game/behaviour/weaponcommands.h"
#include "game/bodies/doorcommands.h"
#include "game/bodies/formation.h"
#include "game/bodies/targeting.h"

namespace {

// A constructor's address can't be taken, so each order class gets a plain function of this shape
// for its row's pMake. The object comes from new and belongs to the caller.
template <class O>
cssOrder* MakeRegistryOrder(int32_t type, int32_t priority) {
    return new O(type, priority);
}

// Type 11 is a nav point move inside a tow-to-nav-point order, a plain move elsewhere.
cssCommand* MakeTowReachCommand(int32_t type, int32_t id, int32_t priority, const cssOrder& order) {
    // The command type alone can't settle the class here, so the decision rests on the order that
    // the command is made for.
    if (order.iType == ORDER_TOW_REACH_NAVPOINT) return new cssCommandMoveNavPoint(type, id, priority);
    return new cssCommandMove(type, id, priority);
}

// Rows are indexed by type value and written only during construction. The lookups don't check the
// range, so a caller must pass a type from 0 up to, but not including, the matching COUNT.
class BehaviourRegistry final : public MissionRegistry {
public:
    BehaviourRegistry() {
        const MissionRegistry& queue = m_QueueRows;
        // These copies must come before the fill methods. Those set only the class, pool,
        // constructor and record kind, so a row's type number and name come from the copy, and
        // copying later would wipe out the filled rows.
        for (int32_t t = 0; t < COMMAND_TYPE_COUNT; ++t) m_Commands[t] = queue.rCommandRow(t);
        for (int32_t t = 0; t < ORDER_TYPE_COUNT; ++t) m_Orders[t] = queue.rOrderRow(t);
        for (int32_t t = 0; t < MISSION_TYPE_COUNT; ++t) m_Missions[t] = queue.rMissionRow(t);
        vFillCommands();
        vFillOrders();
        vFillMissions();
        // Every other mission is a plain one (the fast-docking missions
        // answer through their type alone).
    }

    // A class brought from above answers its own row.
    const CommandRow& rCommandRow(int32_t type) const override {
        // Asked on every lookup instead of being copied at construction, so the answer follows
        // what the layer above holds at that moment. A null answer falls back to the row stored
        // here.
        if (const CommandRow* above = Behaviour_CommandClassesAbove().pCommandRow(type)) return *above;
        return m_Commands[type];
    }
    const OrderRow& rOrderRow(int32_t type) const override { return m_Orders[type]; }
    const MissionRow& rMissionRow(int32_t type) const override { return m_Missions[type]; }

private:
    // Every command type that has a class of this library.
    void vFillCommands() {
// The class name and the constructor come from the same macro argument, so they can't drift apart.
// For example, the first use below becomes vCommands("cssCommandFace", POOL_COMMAND_FACE,
// &MakeLoadedCommand<cssCommandFace>, {COMMAND_FACE}).
#define QEL_COMMANDS(C, pool, ...) vCommands(#C, pool, &MakeLoadedCommand<C>, {__VA_ARGS__})
        QEL_COMMANDS(cssCommandFace, POOL_COMMAND_FACE, COMMAND_FACE);
        // The move part alone: the recipes make it, so a saved one loads as it.
        QEL_COMMANDS(cssCommandMov, POOL_COMMAND_MOV, COMMAND_MOV);
        // Nine types share this class. The row's constructor is handed the type as an argument, so
        // one function can serve them all.
        QEL_COMMANDS(cssCommandMove, POOL_COMMAND_MOVE, COMMAND_REACH, COMMAND_GUARDING, COMMAND_FOLLOW_CLOSE,
                     COMMAND_MOVETO, COMMAND_GOTO, COMMAND_RAM, COMMAND_FLYTHROUGH1, COMMAND_FLYTHROUGH2,
                     COMMAND_EVADE);
        QEL_COMMANDS(cssCommandMoveNavPoint, POOL_COMMAND_MOVE_NAVPOINT, COMMAND_REACH_NAVPOINT);
        // Written without the macro because the constructor picks between two classes. The row
        // names cssCommandMove, yet inside an ORDER_TOW_REACH_NAVPOINT order the object made is a
        // cssCommandMoveNavPoint, so a check against pcClass has to allow for that case.
        vCommands("cssCommandMove", POOL_COMMAND_MOVE, &MakeTowReachCommand, {COMMAND_TOW_REACH});
        QEL_COMMANDS(cssCommandOrbit, POOL_COMMAND_ORBIT, COMMAND_ORBIT, COMMAND_ORBIT_POSsnap_FACEno,
                     COMMAND_ORBIT_POSsnap_FACEsnap);
        QEL_COMMANDS(cssCommandJoinFormation, POOL_COMMAND_JOINFORMATION, COMMAND_JOINFORMATION);
        QEL_COMMANDS(cssCommandDeployed, POOL_COMMAND_DEPLOYED, COMMAND_DEPLOYED);
        QEL_COMMANDS(cssCommandFollow, POOL_COMMAND_FOLLOW, COMMAND_FOLLOW);
        QEL_COMMANDS(cssCommandShadow, POOL_COMMAND_SHADOW, COMMAND_SHADOW, COMMAND_APPROACH, COMMAND_CAPITAL_ATTACK);
        // A pool of -1 means the class has no item pool: the registry test expects every pool to
        // be empty after such an object is made and deleted.
        QEL_COMMANDS(cssCommandGuard, -1, COMMAND_GUARD);
        QEL_COMMANDS(cssCommandColocate, POOL_COMMAND_COLOCATE, COMMAND_COLOCATE);
        QEL_COMMANDS(cssCommandAttack, POOL_COMMAND_ATTACK, COMMAND_ATTACK);
        QEL_COMMANDS(cssCommandWeaponAttack, POOL_COMMAND_WEAPONATTACK, COMMAND_WEAPONATTACK);
        QEL_COMMANDS(cssCommandWeaponReset, POOL_COMMAND_WEAPONRESET, COMMAND_WEAPONRESET);
        QEL_COMMANDS(cssCommandDefend, -1, COMMAND_DEFEND);
        QEL_COMMANDS(cssCommandExplode, POOL_COMMAND_EXPLODE, COMMAND_EXPLODE);
        QEL_COMMANDS(cssCommandCloak, -1, COMMAND_CLOAK);
        // Covers every value between the two ends, both included, so a type inserted between them
        // in the enum becomes a cssCommandRequest without being named here. A later call for the
        // same type replaces the row, so specific request classes belong below this loop.
        for (int32_t t = COMMAND_REQUEST_UVANIM; t <= COMMAND_REQUEST_HARVEST_DROP_OFF_RESOURCES; ++t)
            QEL_COMMANDS(cssCommandRequest, POOL_COMMAND_REQUEST, t);
        QEL_COMMANDS(cssCommandWait, POOL_COMMAND_WAIT, COMMAND_WAITON_EXIT, COMMAND_WAITON_ALIAS, COMMAND_WAITON_FRAME,
                     COMMAND_WAITFOR_SECONDS, COMMAND_WAITON_ENEMY, COMMAND_WAITON_HARVESTER);
        QEL_COMMANDS(cssCommandEscort, -1, COMMAND_ESCORT);
        QEL_COMMANDS(cssCommandTow, -1, COMMAND_TOW);
        QEL_COMMANDS(cssCommandRequestTowRetire, -1, COMMAND_REQUEST_TOW_RETIRE);
        QEL_COMMANDS(cssCommandBuild, -1, COMMAND_BUILD);
        QEL_COMMANDS(cssCommandDismantle, -1, COMMAND_DISMANTLE, COMMAND_DISMANTLE_RESEARCH);
        QEL_COMMANDS(cssCommandIncorporate, -1, COMMAND_INCORPORATE);
        QEL_COMMANDS(cssCommandFastFollow, POOL_COMMAND_FAST_FOLLOW, COMMAND_FAST_FOLLOW);
        QEL_COMMANDS(cssCommandOpenPortal, POOL_COMMAND_OPEN_PORTAL, COMMAND_OPEN_PORTAL);
        QEL_COMMANDS(cssCommandDeployCommando, -1, COMMAND_DEPLOY_COMMANDO);
        QEL_COMMANDS(cssCommandExtractArtifact, -1, COMMAND_EXTRACT_ARTIFACT);
        QEL_COMMANDS(cssCommandDropOffArtifact, -1, COMMAND_DROP_OFF_ARTIFACT);
        QEL_COMMANDS(cssCommandScan, POOL_COMMAND_SCAN, COMMAND_SCAN);
        QEL_COMMANDS(cssCommandSetPosition, POOL_COMMAND_SET_POSITION, COMMAND_SET_POSITION);
        QEL_COMMANDS(cssCommandDeploySatellite, -1, COMMAND_DEPLOY_SATELLITE);
        QEL_COMMANDS(cssCommandFastDock, POOL_COMMAND_FAST_DOCK, COMMAND_FAST_DOCK);
        QEL_COMMANDS(cssCommandFastUndock, POOL_COMMAND_FAST_UNDOCK, COMMAND_FAST_UNDOCK);
        QEL_COMMANDS(cssCommandRepair, -1, COMMAND_REPAIR);
        QEL_COMMANDS(cssCommandSteal, -1, COMMAND_STEAL);
        QEL_COMMANDS(cssCommandPickUpResources, POOL_COMMAND_PICKUP_RESOURCES, COMMAND_PICK_UP_RESOURCES);
        QEL_COMMANDS(cssCommandDropOffResources, POOL_COMMAND_DROPOFF_RESOURCES, COMMAND_DROP_OFF_RESOURCES);
        QEL_COMMANDS(cssCommandDeploy, -1, COMMAND_DEPLOYING);
        QEL_COMMANDS(cssCommandDeployMines, -1, COMMAND_DEPLOYMINES);
        QEL_COMMANDS(cssCommandMinesweep, -1, COMMAND_MINESWEEP);
#undef QEL_COMMANDS

        // The script camera commands are the interface's (CommandClassesAbove).
        // The camera-move and park commands have no class: no order builds them.
    }

    // The order classes of their own; every other type is a plain order.
    void vFillOrders() {
// Takes a single type, unlike the command and mission macros, since each order class here serves
// just one.
#define QEL_ORDERS(O, pool, type) vOrder(type, #O, pool, &MakeRegistryOrder<O>)
        QEL_ORDERS(cssOrderMoveTo, POOL_ORDER_MOVETO, ORDER_MOVETO);
        QEL_ORDERS(cssOrderJoinFormation, POOL_ORDER_JOINFORMATION, ORDER_JOINFORMATION);
        QEL_ORDERS(cssOrderFastDock, POOL_ORDER_FAST_DOCK, ORDER_FAST_DOCK);
        QEL_ORDERS(cssOrderFastUndock, POOL_ORDER_FAST_UNDOCK, ORDER_FAST_UNDOCK);
#undef QEL_ORDERS
    }

    // The mission classes of their own.
    void vFillMissions() {
#define QEL_MISSIONS(M, pool, ...) vMissions(#M, pool, &MakeLoadedMission<M>, {__VA_ARGS__})
        // Three types load as the same class and share its pool; each still has its own row and
        // name.
        QEL_MISSIONS(cssMissionAutoScan, POOL_MISSION_AUTOSCAN, MISSION_AUTOSCAN, MISSION_RESCANDEBRIS,
                     MISSION_SCANDEBRIS);
        QEL_MISSIONS(cssMissionJump, POOL_MISSION_JUMP, MISSION_JUMP);
        QEL_MISSIONS(cssMissionHarvest, POOL_MISSION_HARVEST, MISSION_HARVEST, MISSION_ESCORT_HARVEST);
        QEL_MISSIONS(cssMissionHide, POOL_MISSION_HIDE, MISSION_HIDE);
        QEL_MISSIONS(cssMissionUnHide, POOL_MISSION_UNHIDE, MISSION_UNHIDE);
        QEL_MISSIONS(cssMissionBoard, POOL_MISSION_BOARD, MISSION_BOARD);
        QEL_MISSIONS(cssMissionAttack, POOL_MISSION_ATTACK, MISSION_ATTACK);
        QEL_MISSIONS(cssMissionDefend, POOL_MISSION_DEFEND, MISSION_DEFEND);
#undef QEL_MISSIONS
    }
    // The class name is kept as a pointer, so it must outlive the registry; the macros pass string
    // literals, which do.
    void vMissions(const char* cls, int32_t pool, MissionLoadConstructor make, std::initializer_list<int32_t> types) {
        for (int32_t t : types) {
            MissionRow& r = m_Missions[t];
            r.pcClass = cls;
            r.iPool = pool;
            r.pMake = make;
            r.eRecord = SavedRecord::Own;
        }
    }

    // Gives each listed type the same four values. If a type is listed twice, the last call wins
    // as a whole, since all four fields are replaced together.
    void vCommands(const char* cls, int32_t pool, CommandLoadConstructor make, std::initializer_list<int32_t> types) {
        for (int32_t t : types) {
            CommandRow& r = m_Commands[t];
            r.pcClass = cls;
            r.iPool = pool;
            r.pMake = make;
            r.eRecord = SavedRecord::Own;
        }
    }
    void vOrder(int32_t type, const char* cls, int32_t pool, OrderLoadConstructor make) {
        OrderRow& r = m_Orders[type];
        r.pcClass = cls;
        r.iPool = pool;
        r.pMake = make;
        // Own promises both a class name and a constructor; the registry test reports a row that
        // lacks either.
        r.eRecord = SavedRecord::Own;
    }

    // A plain MissionRegistry, so its lookups answer with the queue's rows and not with the
    // overrides above. As a member it is ready before the constructor's body reads it.
    MissionRegistry m_QueueRows;
    std::array<CommandRow, COMMAND_TYPE_COUNT> m_Commands;
    std::array<OrderRow, ORDER_TYPE_COUNT> m_Orders;
    std::array<MissionRow, MISSION_TYPE_COUNT> m_Missions;
};

}  // namespace

// Built on the first call and the same object afterwards, so the address that gets installed stays
// valid until the program's static objects are destroyed.
MissionRegistry& Behaviour_rRegistry() {
    static BehaviourRegistry registry;
    return registry;
}

// Lookups through Installed<MissionRegistry> reach this registry only once this has run.
void Behaviour_vInstallRegistry() {
    qel::Installed<MissionRegistry>::install(&Behaviour_rRegistry());
    Behaviour_vInstallPortalCommands();
    qel::Installed<TargetingCommands>::install(&Behaviour_rTargetingCommands());
    qel::Installed<FormationCommandView>::install(&Behaviour_rFormationCommandView());
    qel::Installed<DoorCommands>::install(&Behaviour_rDoorCommands());
}
