// The plans of every mission type and the recipes of every order type,
// compared with one table: the orders a mission plans, and for each order
// its commands with their class, command type, group (priority), operation
// and the targets and settings that decide what they do.
#include <gtest/gtest.h>

#include <string>

#include "game/behaviour/attack.h"
#include "game/behaviour/belong.h"
#include "game/behaviour/colocate.h"
#include "game/behaviour/commandocommands.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/minecommands.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/defendcommands.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/portalcommand.h"
#include "game/behaviour/recipes.h"
#include "game/behaviour/theftcommands.h"
#include "game/behaviour/scancommand.h"
#include "game/behaviour/satellitecommand.h"
#include "game/behaviour/setposition.h"
#include "game/behaviour/recipes_test_support.h"
#include "game/behaviour/resourcecommands.h"
#include "game/behaviour/dockcommands.h"
#include "game/behaviour/escortcommands.h"
#include "game/behaviour/workcommands.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/shadow.h"
#include "game/behaviour/waitcommands.h"
#include "game/bodies/mine.h"
#include "game/bodies/simulation.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

namespace {

// The plan and recipe table: a row per order type (targets A, B and none,
// carried out by the ship S; "" builds nothing).
const char* const kRecipes[ORDER_TYPE_COUNT] = {
    /* 0 ORDER_NONE */ "cssCommandNone COMMAND_NONE p0 op1",
    /* 1 ORDER_FREE */ "cssCommandFree COMMAND_FREE p0 op1",
    /* 2 ORDER_FACE */ "cssCommandFace COMMAND_FACE p0 op1 f=B",
    /* 3 ORDER_MOV */ "cssCommandMov COMMAND_MOV p0 op1 m=B",
    /* 4 ORDER_EXPLODE */ "cssCommandExplode COMMAND_EXPLODE p0 op1 t=S",
    /* 5 ORDER_CLOAK */ "cssCommandCloak COMMAND_CLOAK p0 op1 t=S",
    /* 6 ORDER_FOLLOW */ "cssCommandFollow COMMAND_FOLLOW p0 op1 m=A f=B",
    /* 7 ORDER_REACH */ "cssCommandMove COMMAND_REACH p0 op1 m=A f=B",
    /* 8 ORDER_GUARDING */ "cssCommandMove COMMAND_GUARDING p0 op1 m=A f=B",
    /* 9 ORDER_FOLLOW_CLOSE */ "cssCommandMove COMMAND_FOLLOW_CLOSE p0 op1 m=A f=B",
    /* 10 ORDER_REACH_NAVPOINT */ "cssCommandMoveNavPoint COMMAND_REACH_NAVPOINT p0 op1 m=A f=B",
    /* 11 ORDER_TOW_REACH */ "cssCommandMove COMMAND_TOW_REACH p0 op1 m=A f=B",
    /* 12 ORDER_TOW_REACH_NAVPOINT */ "cssCommandMoveNavPoint COMMAND_TOW_REACH p0 op1 m=A f=B",
    /* 13 ORDER_JOINFORMATION */ "cssCommandJoinFormation COMMAND_JOINFORMATION p0 op1 t=A",
    /* 14 ORDER_MOVETO */ "cssCommandMove COMMAND_MOVETO p0 op1 m=A f=B; cssCommandOrbit COMMAND_ORBIT p1 op1 t=A f=B",
    /* 15 ORDER_GOTO */ "cssCommandMove COMMAND_GOTO p0 op1 m=A f=B; cssCommandOrbit COMMAND_ORBIT p1 op1 t=A f=B",
    /* 16 ORDER_RAM */ "cssCommandMove COMMAND_FLYTHROUGH1 p0 op1 m=A f=B",
    /* 17 ORDER_KAMIKAZE */
    "cssCommandMove COMMAND_FLYTHROUGH1 p0 op1 m=A f=B; cssCommandExplode COMMAND_EXPLODE p1 op1 t=S",
    /* 18 ORDER_FLYTHROUGH1 */ "cssCommandMove COMMAND_FLYTHROUGH1 p0 op1 m=A f=B",
    /* 19 ORDER_FLYTHROUGH2 */ "cssCommandMove COMMAND_FLYTHROUGH2 p0 op1 m=A f=B",
    /* 20 ORDER_PATROL */ "",  // A is no list of points (the list case below)
    /* 21 ORDER_SHADOW */ "cssCommandShadow COMMAND_SHADOW p0 op1 m=A f=B",
    /* 22 ORDER_GUARD */ "cssCommandGuard COMMAND_GUARD p0 op1",
    /* 23 ORDER_DEPLOYED */ "cssCommandDeployed COMMAND_DEPLOYED p0 op1 m=A",
    /* 24 ORDER_EVADE */ "cssCommandMove COMMAND_EVADE p0 op1 m=A f=B",
    /* 25 ORDER_ORBIT */ "cssCommandOrbit COMMAND_ORBIT p0 op1 t=A f=B",
    /* 26 ORDER_ORBIT_POSsnap_FACEno */ "cssCommandOrbit COMMAND_ORBIT_POSsnap_FACEno p0 op1 t=A f=B",
    /* 27 ORDER_ORBIT_POSsnap_FACEsnap */ "cssCommandOrbit COMMAND_ORBIT_POSsnap_FACEsnap p0 op1 t=A f=B",
    /* 28 ORDER_BELONG */ "cssCommandOrbit COMMAND_ORBIT p0 op1 t=A f=B",
    /* 29 ORDER_BELONG_POSsnap_FACEno */
    "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandOrbit COMMAND_ORBIT_POSsnap_FACEno p1 op1 t=A f=B",
    /* 30 ORDER_BELONG_POSsnap_FACEsnap */
    "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandOrbit COMMAND_ORBIT_POSsnap_FACEsnap p1 op1 t=A f=B",
    /* 31 ORDER_WAITON_ALIAS */ "cssCommandWait COMMAND_WAITON_ALIAS p0 op1 t=A d=-1 n=0",
    /* 32 ORDER_WAITON_FRAME */ "cssCommandWait COMMAND_WAITON_FRAME p0 op1 t=- d=-1 n=0",
    /* 33 ORDER_WAITFOR_SECONDS */ "cssCommandWait COMMAND_WAITFOR_SECONDS p0 op1 t=- d=-1 n=0",
    /* 34 ORDER_WAITON_ENEMY */ "cssCommandWait COMMAND_WAITON_ENEMY p0 op1 t=- d=-1 n=0",
    /* 35 ORDER_WAITON_EXIT */ "cssCommandWait COMMAND_WAITON_EXIT p0 op1 t=A d=-1 n=0",
    /* 36 ORDER_WAITON_HARVESTER */
    "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandWait COMMAND_WAITON_HARVESTER p0 op2 t=A d=-1 n=0",
    /* 37 ORDER_REQUEST_UVANIM */ "cssCommandRequest COMMAND_REQUEST_UVANIM p0 op1 t=A d=0 s=0",
    /* 38 ORDER_REQUEST_POWER */ "cssCommandRequest COMMAND_REQUEST_POWER p0 op1 t=- d=1 s=1",
    /* 39 ORDER_REQUEST_IMPULSE */ "cssCommandRequest COMMAND_REQUEST_IMPULSE p0 op1 t=- d=1 s=-1",
    /* 40 ORDER_REQUEST_MEMBERSHIP */ "cssCommandRequest COMMAND_REQUEST_MEMBERSHIP p0 op1 t=A d=0 s=-1",
    /* 41 ORDER_REQUEST_UNDOCK */ "cssCommandRequest COMMAND_REQUEST_UNDOCK p0 op1 t=A d=0 s=-1",
    /* 42 ORDER_REQUEST_DOCK */ "cssCommandRequest COMMAND_REQUEST_DOCK p0 op1 t=A d=0 s=-1",
    /* 43 ORDER_REQUEST_ENTER_INTERIOR */ "cssCommandRequest COMMAND_REQUEST_ENTER_INTERIOR p0 op1 t=A d=0 s=-1",
    /* 44 ORDER_REQUEST_EXIT_INTERIOR */ "cssCommandRequest COMMAND_REQUEST_EXIT_INTERIOR p0 op1 t=A d=0 s=-1",
    /* 45 ORDER_REQUEST_HARVEST_PICK_UP */ "cssCommandRequest COMMAND_REQUEST_HARVEST_PICK_UP p0 op1 t=A d=1 s=100",
    /* 46 ORDER_REQUEST_HARVEST_DROP_OFF */ "cssCommandRequest COMMAND_REQUEST_HARVEST_DROP_OFF p0 op1 t=A d=1 s=100",
    /* 47 ORDER_REQUEST_DROP_OFF_RESOURCES */ "cssCommandRequest COMMAND_REQUEST_DROP_OFF_RESOURCES p0 op1 t=A d=1 s=100",
    /* 48 ORDER_REQUEST_HARVEST_DROP_OFF_RESOURCES */ "cssCommandRequest COMMAND_REQUEST_HARVEST_DROP_OFF_RESOURCES p0 op1 t=A d=1 s=100",
    /* 49 ORDER_PICK_UP_RESOURCES */ "cssCommandRequest COMMAND_REQUEST_INIT_REACH_STAY p0 op1 t=- d=1 s=-1 c=#1; cssCommandMove COMMAND_REACH p1 op1 m=A f=A; cssCommandWait COMMAND_WAITON_FRAME p1 op1 t=- d=-1 n=100; cssCommandPickUpResources COMMAND_PICK_UP_RESOURCES p1 op2 (A,-,-); cssCommandRequest COMMAND_REQUEST_INIT_COLOCATE p1 op2 t=- d=1 s=-1 c=#5; cssCommandColocate COMMAND_COLOCATE p1 op1 m=A f=A",
    /* 50 ORDER_PICK_UP_DEBRIS_RESOURCES */
    "cssCommandMove COMMAND_REACH p0 op1 m=A f=A face-forever; "
    "cssCommandPickUpResources COMMAND_PICK_UP_RESOURCES p0 op2 (A,-,-)",
    /* 51 ORDER_DROP_OFF_RESOURCES */ "cssCommandRequest COMMAND_REQUEST_INIT_REACH_STAY p0 op1 t=- d=1 s=-1 c=#1; cssCommandMove COMMAND_REACH p1 op1 m=A f=A; cssCommandWait COMMAND_WAITON_FRAME p1 op1 t=- d=-1 n=100; cssCommandDropOffResources COMMAND_DROP_OFF_RESOURCES p1 op2 (-,-,-); cssCommandRequest COMMAND_REQUEST_INIT_COLOCATE p1 op2 t=- d=1 s=-1 c=#5; cssCommandColocate COMMAND_COLOCATE p1 op1 m=A f=A",
    /* 52 ORDER_WAIT_ON_REPAIR */ "cssCommandRequest COMMAND_REQUEST_INIT_REACH_STAY p0 op1 t=- d=1 s=-1 c=#1; cssCommandMove COMMAND_REACH p1 op1 m=A f=A; cssCommandWait COMMAND_WAITON_FRAME p1 op1 t=- d=-1 n=100; cssCommandRequest COMMAND_REQUEST_INIT_COLOCATE p1 op2 t=- d=1 s=-1 c=#4; cssCommandColocate COMMAND_COLOCATE p1 op1 m=A f=A",
    /* 53 ORDER_COLOCATE */ "cssCommandColocate COMMAND_COLOCATE p0 op1 m=A f=B",
    /* 54 ORDER_CAMERA_MOVE */ "",
    /* 55 ORDER_CAMERA_SET */ "",  // the interface's camera commands: none without it
    /* 56 ORDER_EXIT_INTERIOR */ "cssCommandMove COMMAND_REACH p0 op2 m=A f=B tol=0; cssCommandRequest COMMAND_REQUEST_POWER p0 op2 t=S d=10 s=0; cssCommandRequest COMMAND_REQUEST_OCCUPANCY p0 op2 t=A d=0 s=-1; cssCommandFree COMMAND_FREE p1 op1; cssCommandRequest COMMAND_REQUEST_VACANCY p1 op2 t=A d=0 s=-1; cssCommandRequest COMMAND_REQUEST_POWER p1 op1 t=S d=20 s=-1",
    /* 57 ORDER_ENTER_INTERIOR */ "",
    /* 58 ORDER_UNDOCK_INTERIOR */ "cssCommandRequest COMMAND_REQUEST_MEMBERSHIP p0 op1 t=- d=0 s=-1; cssCommandRequest COMMAND_REQUEST_OCCUPANCY p0 op2 t=A d=0 s=-1",
    /* 59 ORDER_DOCK_INTERIOR */ "",
    /* 60 ORDER_GOSCAN */
    "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandMove COMMAND_REACH p1 op1 m=A f=B; "
    "cssCommandScan COMMAND_SCAN p1 op2 (A,-,-)",
    /* 61 ORDER_ATTACK */ "cssCommandAttack COMMAND_ATTACK p0 op1",
    /* 62 ORDER_CAPITAL_ATTACK */ "cssCommandShadow COMMAND_CAPITAL_ATTACK p0 op1 m=A f=B",
    /* 63 ORDER_WEAPONATTACK */ "",  // the fixture ship has no weapon mount
    /* 64 ORDER_WEAPONRESET */ "",  // the fixture ship has no weapon mount
    /* 65 ORDER_DEFEND */ "cssCommandDefend COMMAND_DEFEND p0 op1 d=S",
    /* 66 ORDER_ESCORT */ "cssCommandEscort COMMAND_ESCORT p0 op1 (A,S,-)",
    /* 67 ORDER_DEPLOYING */ "cssCommandDeploy COMMAND_DEPLOYING p0 op1 w=-1",
    /* 68 ORDER_REATTACH */ "cssCommandNone COMMAND_NONE p0 op1",
    /* 69 ORDER_DEPLOYMINES */
    "cssCommandMove COMMAND_REACH p0 op1 m=G f=G tol=50; cssCommandDeployMines COMMAND_DEPLOYMINES p1 op1 (G,A); "
    "cssCommandOrbit COMMAND_ORBIT p1 op1 t=G f=G",
    /* 70 ORDER_MINESWEEP */
    "cssCommandMove COMMAND_REACH p0 op1 m=A f=B tol=25; cssCommandMinesweep COMMAND_MINESWEEP p1 op1 (A); "
    "cssCommandOrbit COMMAND_ORBIT p1 op1 t=A f=A",
    /* 71 ORDER_DEPLOY_SATELLITE */
    "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandDeploySatellite COMMAND_DEPLOY_SATELLITE p1 op1 (A,-,-)",
    /* 72 ORDER_TOW */ "cssCommandTow COMMAND_TOW p0 op1 (A,S,-)",
    /* 73 ORDER_REQUEST_TOW_RETIRE */ "cssCommandRequestTowRetire COMMAND_REQUEST_TOW_RETIRE p0 op1 (A,-,-)",
    /* 74 ORDER_STEAL */ "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandDeployCommando COMMAND_DEPLOY_COMMANDO p1 op1 (A,-,0)",
    /* 75 ORDER_REPAIR */
    "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandMove COMMAND_REACH p1 op1 m=A f=B; "
    "cssCommandRepair COMMAND_REPAIR p1 op2 (A,-,-)",
    /* 76 ORDER_HIDE */ "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandRequest COMMAND_REQUEST_POWER p1 op1 t=S d=-20 s=1; cssCommandMove COMMAND_REACH p2 op1 m=A f=B",
    /* 77 ORDER_UNHIDE */ "cssCommandFollow COMMAND_FOLLOW p0 op1 m=A f=B",
    /* 78 ORDER_EXTRACT_ARTIFACT */ "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandDeployCommando COMMAND_DEPLOY_COMMANDO p1 op1 (A,-,0)",
    /* 79 ORDER_DROP_OFF_ARTIFACT */ "cssCommandDropOffArtifact COMMAND_DROP_OFF_ARTIFACT p0 op1 (A,-,-)",
    /* 80 ORDER_BUILD */ "cssCommandMove COMMAND_REACH p0 op1 m=A f=B; cssCommandBuild COMMAND_BUILD p1 op1 (A,-,-)",
    /* 81 ORDER_DISMANTLE */ "cssCommandDismantle COMMAND_DISMANTLE p0 op1",
    /* 82 ORDER_DISMANTLE_RESEARCH */ "cssCommandDismantle COMMAND_DISMANTLE_RESEARCH p0 op1",
    /* 83 ORDER_INCORPORATE */ "cssCommandIncorporate COMMAND_INCORPORATE p0 op1",
    /* 84 ORDER_JUMP */ "cssCommandOpenPortal COMMAND_OPEN_PORTAL p0 op1 t=A",
    /* 85 ORDER_SET_POSITION */ "",  // no point to stand at: nothing is built
    /* 86 ORDER_CAMERA_TRACK */ "",
    /* 87 ORDER_CAMERA_ORBIT */ "",
    /* 88 ORDER_FAST_DOCK */ "",
    /* 89 ORDER_FAST_UNDOCK */ "",
    /* 90 ORDER_PARK */ "",
};

// The plans: a row per mission type (targets A and B, a fighter S, fast
// docking off); "fails" when planning fails and the mission becomes MISSION_NONE.
const char* const kPlans[MISSION_TYPE_COUNT] = {
    "ORDER_NONE", "ORDER_FREE", "ORDER_FACE", "ORDER_MOV", "ORDER_EXPLODE", "ORDER_CLOAK", "ORDER_FOLLOW",
    "ORDER_REACH", "ORDER_GUARDING", "ORDER_FOLLOW_CLOSE", "ORDER_TOW_REACH", "ORDER_MOVETO", "ORDER_GOTO",
    "ORDER_RAM", "ORDER_KAMIKAZE", "ORDER_FLYTHROUGH1", "ORDER_FLYTHROUGH2", "ORDER_EVADE", "ORDER_REACH_NAVPOINT",
    "ORDER_JOINFORMATION", "ORDER_TOW_REACH_NAVPOINT", "ORDER_PATROL", "ORDER_SHADOW", "ORDER_GUARD",
    /* 24 MISSION_AVOID */ "ORDER_REACH", "ORDER_ORBIT", "ORDER_ORBIT_POSsnap_FACEno",
    "ORDER_ORBIT_POSsnap_FACEsnap", "ORDER_BELONG", "ORDER_BELONG_POSsnap_FACEno", "ORDER_BELONG_POSsnap_FACEsnap",
    "ORDER_COLOCATE", "ORDER_WAITON_ALIAS", "ORDER_WAITON_FRAME", "ORDER_WAITFOR_SECONDS", "ORDER_WAITON_ENEMY",
    "ORDER_WAITON_EXIT", "ORDER_REQUEST_UVANIM", "ORDER_REQUEST_POWER", "ORDER_REQUEST_IMPULSE",
    "ORDER_REQUEST_MEMBERSHIP", "ORDER_REQUEST_UNDOCK", "ORDER_REQUEST_DOCK",
    /* 43 MISSION_CAMERA_MOVE */ "fails", "ORDER_CAMERA_SET", "ORDER_ENTER_INTERIOR",
    /* 46 MISSION_DOCK_INTERIOR */ "ORDER_ENTER_INTERIOR ORDER_DOCK_INTERIOR",
    /* 47 MISSION_DOCK */ "ORDER_REACH ORDER_REQUEST_ENTER_INTERIOR",
    /* 48 MISSION_DOCK_RESEARCH */ "ORDER_REACH ORDER_REQUEST_ENTER_INTERIOR ORDER_FREE",
    /* 49 MISSION_DOCK_INCORPORATE */ "ORDER_REACH ORDER_REQUEST_ENTER_INTERIOR ORDER_INCORPORATE",
    "ORDER_EXIT_INTERIOR",
    /* 51 MISSION_UNDOCK */ "ORDER_REQUEST_UNDOCK ORDER_REQUEST_EXIT_INTERIOR",
    /* 52 MISSION_DOCK_GARAGE */ "ORDER_REACH ORDER_REQUEST_ENTER_INTERIOR ORDER_FREE",
    /* 53-55: S is parked in no carrier and A has no garages */ "fails", "fails", "fails",
    /* 56 MISSION_REFIT */ "ORDER_REQUEST_ENTER_INTERIOR ORDER_REQUEST_EXIT_INTERIOR",
    /* 57-60 */ "ORDER_GOSCAN", "ORDER_GOSCAN", "ORDER_GOSCAN", "ORDER_GOSCAN", "ORDER_ATTACK",
    "ORDER_CAPITAL_ATTACK", "ORDER_WEAPONATTACK", "ORDER_WEAPONRESET", "ORDER_DEFEND", "ORDER_ESCORT",
    /* 67 MISSION_HARVEST (not a cargo ship) */ "fails",
    /* 68 MISSION_ESCORT_HARVEST (a hold without room: home at once) */
    "ORDER_REQUEST_HARVEST_DROP_OFF_RESOURCES",
    "ORDER_DEPLOYED", "ORDER_DEPLOYING", "ORDER_REATTACH", "ORDER_DEPLOYMINES", "ORDER_MINESWEEP",
    "ORDER_DEPLOY_SATELLITE", "ORDER_TOW", "ORDER_REQUEST_TOW_RETIRE",
    /* 77 MISSION_BOARD (another team) */ "ORDER_STEAL", "ORDER_HIDE", "ORDER_UNHIDE", "ORDER_EXTRACT_ARTIFACT",
    "ORDER_BUILD",
    /* 82 MISSION_RETIRE (base A) */ "ORDER_REACH ORDER_REQUEST_ENTER_INTERIOR ORDER_DISMANTLE ORDER_FREE",
    "ORDER_JUMP", "ORDER_SET_POSITION", "ORDER_CAMERA_TRACK", "ORDER_CAMERA_ORBIT",
    /* 87, 88: one order of the class each */ "ORDER_FAST_DOCK", "ORDER_FAST_UNDOCK", "ORDER_PARK",
    /* 90 MISSION_LAUNCH_MISSILE */ "ORDER_REACH_NAVPOINT ORDER_EXPLODE",
};

// The fixture turns commands, orders and missions into text that can be compared with the rows of
// the two tables. Build makes one order and Plan one mission, both for the ship S; Describe and
// Name write out what came of them. An entry is destroyed as soon as its text is taken, so the
// tests compare strings and hold no pointers into it. A changed text format has to be changed in
// the tables as well.
class Recipes : public RecipeWorld {
protected:
    // The other unit types the tests give ships: they live until the
    // fixture has cleared the world whose ships point at them.
    TestUnitType capital{SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f};
    // The harvest plan depends on the ship's unit type: the table's S fails it, while a ship of
    // this type gets its orders.
    TestUnitType cargo{SHIP_MINING, CARGO1, 100.0f, 1.0f, 3.0f, 3.0f, 3.0f};
    // This type and the two below share class and sizes and differ in the unit type alone, so a
    // different acknowledgement between two of them for the same mission comes from the unit type
    // and not from the class.
    TestUnitType frigate{SHIP_CORVETTE, 60, 100.0f, 1.0f, 3.0f, 3.0f, 3.0f};
    TestUnitType heavy{SHIP_CORVETTE, HEAVY_FIGHTER, 100.0f, 1.0f, 3.0f, 3.0f, 3.0f};
    TestUnitType probe{SHIP_CORVETTE, DESTRUCTION_PROBE, 100.0f, 1.0f, 3.0f, 3.0f, 3.0f};

    // The body of this destructor runs before the members above are destroyed, and those go before
    // the base class. Clearing the world here is what lets its ships go while their unit types
    // still exist; left to the base class it would come too late.
    ~Recipes() override { world.vClear(); }

    // Objects are told apart by address, not by type or place. Null gives "-", which the rows use
    // for a slot without a target, and S, A and B are looked up before the names a test adds.
    std::string Name(const cssWorldTransform* w) const {
        if (!w) return "-";
        if (w == S) return "S";
        if (w == A) return "A";
        if (w == B) return "B";
        // A recipe makes the mine group itself while the order is built, so the fixture has no
        // pointer to compare with and goes by the transform type. Every mine group therefore reads
        // as G, whichever one it is.
        if (w && w->iTransformType == TRANSFORMTYPE_MINEGROUP) return "G";
        // A linear search that takes the first match. An object that is also S, A or B never gets
        // here, so a name given to it in the list would have no effect.
        for (const auto& [object, name] : extra)
            if (object == w) return name;
        // An object nobody named is kept apart from "-", so a command that aims at an unexpected
        // object fails the comparison and does not pass for one without a target.
        return "?";
    }
    // Names for the objects a single test adds, empty by default. It has to be filled before the
    // first Build that can meet them, or they read as "?". The pointers are only compared, never
    // followed.
    std::vector<std::pair<const cssWorldTransform*, std::string>> extra;

    // Finds the class by trying one dynamic_cast after another. A cast also succeeds for every
    // class derived from the one asked for, so a derived class has to stand before its base in
    // this chain, or it is printed as the base. A class without a branch leaves the name empty;
    // the text then starts with a space and equals no row.
    std::string Describe(const cssCommand& c) const {
        std::string cls, detail;
        // One class serves all the request orders, so the command type, the direction and the
        // special value are what tell their rows apart.
        if (const auto* r = dynamic_cast<const cssCommandRequest*>(&c)) {
            cls = "cssCommandRequest";
            // The place that may follow counts from zero. In the row of ORDER_PICK_UP_RESOURCES
            // the first request ends in c=#1, the reach move right after it, and the later one in
            // c=#5, the colocate at the end. The place is printed because it stays the same from
            // build to build, whatever the identifier is.
            detail = " t=" + Name(r->prGetTarget()) + " d=" + std::to_string(r->iDirection) +
                     " s=" + std::to_string(r->iSpecial);
            // An offset request names the command it sets by its place in the order.
            if (r->iTargetCommandId() >= 0 && describing)
                for (size_t i = 0; i < describing->commands.size(); ++i)
                    if (describing->commands[i].Command == r->iTargetCommandId()) detail += " c=#" + std::to_string(i);
        } else if (const auto* w = dynamic_cast<const cssCommandWait*>(&c)) {
            cls = "cssCommandWait";
            // The frame count tells a real wait from a bare one: a plain ORDER_WAITON_FRAME
            // without a third target prints n=0, while the wait inside the resource orders prints
            // n=100.
            detail = " t=" + Name(w->prGetTarget()) + " d=" + std::to_string(w->iDoorId) + " n=" + std::to_string(w->iNumberOfFrames);
        } else if (const auto* e = dynamic_cast<const cssCommandEscort*>(&c)) {
            cls = "cssCommandEscort";
            // Two real slots, the escorted target and the unit that escorts, so targets A and B
            // give (A,S,-): B is not used. The last dash is fixed text that keeps the three-slot
            // form of the pending commands; nothing is compared there.
            detail = " (" + Name(e->prGetTarget()) + "," + Name(e->pGetUnit()) + ",-)";
        } else if (const auto* t = dynamic_cast<const cssCommandTow*>(&c)) {
            cls = "cssCommandTow";
            // The same form as the escort: the towed target first, then the towing unit, then a
            // fixed dash.
            detail = " (" + Name(t->prGetTarget()) + "," + Name(t->pGetUnit()) + ",-)";
        } else if (const auto* r = dynamic_cast<const cssCommandRequestTowRetire*>(&c)) {
            cls = "cssCommandRequestTowRetire";
            // Only the first slot is read from the command. Both dashes are fixed text, here and
            // in the other branches that print one name followed by two dashes, so a second target
            // gained by such a class would go unnoticed until its branch prints it.
            detail = " (" + Name(r->prGetTarget()) + ",-,-)";
        } else if (const auto* b = dynamic_cast<const cssCommandBuild*>(&c)) {
            cls = "cssCommandBuild";
            detail = " (" + Name(b->prGetTarget()) + ",-,-)";
        } else if (const auto* r = dynamic_cast<const cssCommandRepair*>(&c)) {
            cls = "cssCommandRepair";
            detail = " (" + Name(r->prGetTarget()) + ",-,-)";
        } else if (dynamic_cast<const cssCommandDismantle*>(&c)) {
            // No detail is needed to keep the two dismantling orders apart: they share this class,
            // and the command type printed below differs, COMMAND_DISMANTLE against
            // COMMAND_DISMANTLE_RESEARCH.
            cls = "cssCommandDismantle";
        } else if (dynamic_cast<const cssCommandIncorporate*>(&c)) {
            cls = "cssCommandIncorporate";
        } else if (const auto* jump = dynamic_cast<const cssCommandOpenPortal*>(&c)) {
            cls = "cssCommandOpenPortal";
            // The jump keeps its target in a field of its own, so the branch reads that field; the
            // table expects the order's first target, A, in it.
            detail = " t=" + Name(jump->prNav.get());
        } else if (const auto* scan = dynamic_cast<const cssCommandScan*>(&c)) {
            cls = "cssCommandScan";
            detail = " (" + Name(scan->prScanRef.pGet()) + ",-,-)";
        } else if (const auto* sat = dynamic_cast<const cssCommandDeploySatellite*>(&c)) {
            cls = "cssCommandDeploySatellite";
            // For an ordinary target this field holds the order's first target, so the row reads
            // (A,-,-) and not G. With a nav point as the first target it is empty and prints
            // (-,-,-).
            detail = " (" + Name(sat->prMineGroup.pGet()) + ",-,-)";
        } else if (const auto* place = dynamic_cast<const cssCommandSetPosition*>(&c)) {
            cls = "cssCommandSetPosition";
            // This is the body that gets placed, not a target: the order built with targets A and
            // B still prints m=S.
            detail = " m=" + Name(place->prMe.pGet());
        } else if (const auto* d = dynamic_cast<const cssCommandDeploy*>(&c)) {
            cls = "cssCommandDeploy";
            detail = " w=" + std::to_string(d->iWhich);
        } else if (const auto* lay = dynamic_cast<const cssCommandDeployMines*>(&c)) {
            cls = "cssCommandDeployMines";
            // Group and place are two different objects: the table's row reads (G,A), with G the
            // mine group the recipe made and A the order's first target, where the mines go.
            detail = " (" + Name(lay->prGetTarget()) + "," + Name(lay->pPlace()) + ")";
        } else if (const auto* sweep = dynamic_cast<const cssCommandMinesweep*>(&c)) {
            cls = "cssCommandMinesweep";
            detail = " (" + Name(sweep->prGetTarget()) + ")";
        } else if (const auto* deploy = dynamic_cast<const cssCommandDeployCommando*>(&c)) {
            cls = "cssCommandDeployCommando";
            // The third slot is a number here, the marker reference, and not an object. The table
            // expects 0 for both orders that send a commando, ORDER_STEAL and
            // ORDER_EXTRACT_ARTIFACT.
            detail = " (" + Name(deploy->prGetTarget()) + ",-," + std::to_string(deploy->iMarkerRef) + ")";
        } else if (const auto* extract = dynamic_cast<const cssCommandExtractArtifact*>(&c)) {
            cls = "cssCommandExtractArtifact";
            detail = " (" + Name(extract->prGetTarget()) + ",-,-)";
        } else if (const auto* drop = dynamic_cast<const cssCommandDropOffArtifact*>(&c)) {
            cls = "cssCommandDropOffArtifact";
            detail = " (" + Name(drop->prGetTarget()) + ",-,-)";
        } else if (const auto* p = dynamic_cast<const cssCommandPending*>(&c)) {
            // A pending command prints the class it stands for and not its own. A row can
            // therefore stay as it is once the real class is built, provided that class gets a
            // branch that prints the same three slots.
            cls = p->pcClass;
            detail = " (" + Name(p->prTarget1.get()) + "," + Name(p->prTarget2.get()) + "," +
                     Name(p->prTarget3.get()) + ")";
        } else if (const auto* pick = dynamic_cast<const cssCommandPickUpResources*>(&c)) {
            cls = "cssCommandPickUpResources";
            detail = " (" + Name(pick->TargetObject.get()) + ",-,-)";
        } else if (dynamic_cast<const cssCommandDropOffResources*>(&c)) {
            cls = "cssCommandDropOffResources";
            // All three slots are fixed text, so this branch checks nothing about a target. In the
            // row of ORDER_DROP_OFF_RESOURCES the carrier A shows only in the move and the
            // colocate around this command.
            detail = " (-,-,-)";
        } else if (const auto* fd = dynamic_cast<const cssCommandFastDock*>(&c)) {
            cls = "cssCommandFastDock";
            // The docking ship comes first and the body it docks at second: S entering A prints
            // (S,A,-).
            detail = " (" + Name(fd->srcBody.get()) + "," + Name(fd->dstBody.get()) + ",-)";
        } else if (const auto* fu = dynamic_cast<const cssCommandFastUndock*>(&c)) {
            cls = "cssCommandFastUndock";
            // The other way round from docking: the carrier comes first and the leaving ship
            // second, so S leaving A prints (A,S,-).
            detail = " (" + Name(fu->carrierBody.get()) + "," + Name(fu->undockBody.get()) + ",-)";
        } else if (const auto* j = dynamic_cast<const cssCommandJoinFormation*>(&c)) {
            cls = "cssCommandJoinFormation";
            detail = " t=" + Name(j->MovingObject());
        } else if (const auto* d = dynamic_cast<const cssCommandDeployed*>(&c)) {
            cls = "cssCommandDeployed";
            detail = " m=" + Name(d->MovingObject());
        } else if (const auto* sh = dynamic_cast<const cssCommandShadow*>(&c)) {
            // ORDER_SHADOW and ORDER_CAPITAL_ATTACK both build this class with the same targets;
            // only the command type in the text tells them apart.
            cls = "cssCommandShadow";
            detail = " m=" + Name(sh->MovingObject()) + " f=" + Name(sh->prRefFace());
        } else if (const auto* fo = dynamic_cast<const cssCommandFollow*>(&c)) {
            cls = "cssCommandFollow";
            // The followed object is asked for by its own method here, where the neighbouring
            // branches use MovingObject.
            detail = " m=" + Name(fo->Followed()) + " f=" + Name(fo->prRefFace());
        } else if (dynamic_cast<const cssCommandGuard*>(&c)) {
            cls = "cssCommandGuard";
        } else if (const auto* m = dynamic_cast<const cssCommandMove*>(&c)) {
            // The nav point move derives from the plain move, so both land in this branch and the
            // second cast picks the name. Which of them a recipe chose matters: it depends on
            // whether the target is a nav point.
            cls = dynamic_cast<const cssCommandMoveNavPoint*>(&c) ? "cssCommandMoveNavPoint" : "cssCommandMove";
            detail = " m=" + Name(m->MovingObject()) + " f=" + Name(m->prRefFace());
            // A tolerance of 1 is taken as the usual one and left out, which keeps most rows
            // short. Others are cut to whole numbers: 50 prints tol=50, and anything from 0 up to
            // but not including 1 prints tol=0, as in the row of ORDER_EXIT_INTERIOR.
            if (m->stcMove::fTolerance != 1.0f) detail += " tol=" + std::to_string(static_cast<int>(m->stcMove::fTolerance));
            // Printed only when set. In the table this separates the move of
            // ORDER_PICK_UP_DEBRIS_RESOURCES from the reach move that the other pick-up order
            // builds with the same targets.
            if (m->stcFace::bForever) detail += " face-forever";
        } else if (const auto* f = dynamic_cast<const cssCommandFace*>(&c)) {
            cls = "cssCommandFace";
            detail = " f=" + Name(f->prRefFace());
        } else if (const auto* v = dynamic_cast<const cssCommandMov*>(&c)) {
            cls = "cssCommandMov";
            detail = " m=" + Name(v->MovingObject());
        } else if (const auto* k = dynamic_cast<const cssCommandColocate*>(&c)) {
            cls = "cssCommandColocate";
            detail = " m=" + Name(k->prGetMoveRef()) + " f=" + Name(k->prGetFaceRef());
        } else if (dynamic_cast<const cssCommandAttack*>(&c)) {
            cls = "cssCommandAttack";
        } else if (dynamic_cast<const cssCommandWeaponAttack*>(&c)) {
            cls = "cssCommandWeaponAttack";
        } else if (const auto* x = dynamic_cast<const cssCommandExplode*>(&c)) {
            cls = "cssCommandExplode";
            // The target is the ship that carries out the order: with targets A and B the rows of
            // ORDER_EXPLODE and ORDER_KAMIKAZE both expect t=S.
            detail = " t=" + Name(x->TargetObject.get());
        } else if (const auto* k = dynamic_cast<const cssCommandCloak*>(&c)) {
            cls = "cssCommandCloak";
            detail = " t=" + Name(k->TargetObject.get());
        } else if (const auto* d = dynamic_cast<const cssCommandDefend*>(&c)) {
            cls = "cssCommandDefend";
            // The ship shown is the one that defends, hence S. What it defends is not part of the
            // text, so a wrong charge would not show in the table.
            detail = " d=" + Name(d->prDefender.pGet());
        } else if (const auto* o = dynamic_cast<const cssCommandOrbit*>(&c)) {
            cls = "cssCommandOrbit";
            // Centre and facing are printed, but not distance, spin or facing along the orbit. The
            // mine orders depend on those, so the test of the variants checks them on the command
            // itself.
            detail = " t=" + Name(o->MovingObj.get()) + " f=" + Name(o->prRefFace());
        } else if (dynamic_cast<const cssCommandStandin*>(&c)) {
            // No row holds this text, so an order that yields such a command fails the comparison.
            cls = "stand-in";
        } else if (dynamic_cast<const cssCommandNone*>(&c)) {
            cls = "cssCommandNone";
        } else if (dynamic_cast<const cssCommandFree*>(&c)) {
            cls = "cssCommandFree";
        }
        // The common part of every command: class, command type, group after p, operation after
        // op, then the detail, which brings its own leading space. A reach move to A facing B in
        // the first group reads "cssCommandMove COMMAND_REACH p0 op1 m=A f=B".
        return cls + " " + c.pGetName() + " p" + std::to_string(c.iPriority) + " op" + std::to_string(c.iCommandOp) +
               detail;
    }
    // The order whose commands are being written, needed to turn a command's identifier into its
    // place. It is mutable because the const Describe sets it. It is not cleared afterwards and
    // Build destroys the order, so commands are to be described through the overload for orders,
    // which sets it anew.
    mutable const cssOrder* describing = nullptr;
    // Joins the commands in the order's own sequence, with "; " between them. An order without
    // commands gives the empty string, which is how the table writes a type that builds nothing.
    std::string Describe(const cssOrder& o) const {
        // Has to be set before the loop, since the first command may already be a request that
        // points at a later one.
        describing = &o;
        std::string text;
        for (const cssCommand& c : o.commands) text += (text.empty() ? "" : "; ") + Describe(c);
        return text;
    }
    // The order is made for S but is not put into any of its missions, so it is never run and has
    // to be destroyed here. Building alone can still act on S: ORDER_SET_POSITION moves the ship
    // at once.
    std::string Build(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3 = {}) {
        cssOrder* o = Behaviour_prMakeOrder(type, t1, t2, t3, S);
        // Taken before the order goes, because the text is read from its commands.
        const std::string text = Describe(*o);
        vDestroyEntry(o);
        return text;
    }
    // Planning happens inside the mission's constructor, which returns no result. A failed plan
    // shows only in the type, which has then changed to MISSION_NONE. An empty plan that succeeded
    // gives "" and so stays distinct from "fails".
    std::string Plan(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2) {
        cssMission* m = new cssMission(type, t1, t2, {}, S);
        std::string text = m->iType != type ? "fails" : "";
        // MISSION_NONE itself always comes through here: its type is the same whether or not
        // planning worked, so its row can only be judged by the order it lists.
        if (m->iType == type)
            for (const cssOrder& o : m->orders) text += (text.empty() ? "" : " ") + std::string(o.pGetName());
        // Destroyed only after the names are read, since the orders belong to the mission.
        vDestroyEntry(m);
        return text;
    }
};

TEST_F(Recipes, EveryOrderTypeBuildsTheCommandsOfTheTable) {
    // The type number is the index into the table, so the rows must keep the sequence of the order
    // types. The array takes its size from ORDER_TYPE_COUNT: a row too few still compiles and
    // leaves a null pointer at the end, so a new type needs its row at once. The checks do not
    // stop the loop, and one run reports every row that differs.
    for (int type = 0; type < ORDER_TYPE_COUNT; ++type)
        EXPECT_EQ(Build(type, A, B), kRecipes[type]) << pcOrderName(type);
}

TEST_F(Recipes, EveryMissionTypePlansTheOrdersOfTheTable) {
    // Only the names of the orders are compared here; the commands inside them are the business of
    // the other table. As there, the mission type is the index, so a row in the wrong place shifts
    // all that follow.
    for (int type = 0; type < MISSION_TYPE_COUNT; ++type)
        EXPECT_EQ(Plan(type, A, B), kPlans[type]) << pcMissionName(type);
}

// The tables use one pair of targets and one setting. This test changes one thing at a time: the
// kind of target, the third target, fast docking, the team and the missing body. The steps share
// one world and later ones see what earlier ones changed, such as the place of S, so their
// sequence matters.
TEST_F(Recipes, TheTargetsKindsAndSettingsChooseTheVariants) {
    cssBody* nav = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 5.0f, D3DVECTOR(100, 0, 0));
    cssBody* nav2 = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 5.0f, D3DVECTOR(200, 0, 0));
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 30.0f, D3DVECTOR(0, 300, 0));
    // The names the expected texts below use for the three markers.
    extra = {{nav, "N"}, {nav2, "M"}, {rock, "R"}};
    // A stands between two nav points so that the patrol has to choose the class point by point
    // and not once for the whole list. The groups 0, 1 and 2 follow the sequence of this array.
    cssWorldTransform* const points[] = {nav, A, nav2};
    // A patrol: one repeating command per point, of the class that fits it, each its own group.
    EXPECT_EQ(Build(ORDER_PATROL, cssTargetArg::Objects(points, 3), {}),
              "cssCommandMoveNavPoint COMMAND_REACH_NAVPOINT p0 op8 m=N f=N; cssCommandMove COMMAND_REACH p1 op8 m=A "
              "f=A; cssCommandMoveNavPoint COMMAND_REACH_NAVPOINT p2 op8 m=M f=M");
    // A list of no points is a valid argument and builds nothing, with the same result as a first
    // target that is no list at all.
    EXPECT_EQ(Build(ORDER_PATROL, cssTargetArg::Objects(points, 0), {}), "");
    // A third target of two floats gives a move its speed limits (fMaxSpeed, fMaxAccel).
    for (int32_t type : {ORDER_REACH, ORDER_REACH_NAVPOINT, ORDER_MOV}) {
        cssOrder* limited = Behaviour_prMakeOrder(type, nav, nav, cssTargetArg::Floats(50.0f, 0.25f), S);
        // The limits sit in a base that the three move classes share, so one cast serves them all.
        // It takes the first command, so the move has to stay at the front of the order.
        auto* move = dynamic_cast<stcMove*>(limited->prGetCommand(0));
        // Stops the test when the first command is no move, since the lines below read through the
        // pointer.
        ASSERT_NE(move, nullptr) << pcOrderName(type);
        // Exact comparison is fine: 50 and 0.25 have exact float values and should arrive
        // unchanged.
        EXPECT_EQ(move->fMaxSpeed, 50.0f) << pcOrderName(type);
        EXPECT_EQ(move->fMaxAccel, 0.25f) << pcOrderName(type);
        vDestroyEntry(limited);
    }
    // A slot that holds a number is no object to any recipe.
    EXPECT_EQ(Build(ORDER_REACH, cssTargetArg::Int(7), B), "cssCommandMove COMMAND_REACH p0 op1 m=- f=B");
    // An asteroid is reached before it is attacked.
    EXPECT_EQ(Build(ORDER_ATTACK, rock, B), "cssCommandMove COMMAND_REACH p0 op1 m=R f=B; cssCommandAttack COMMAND_ATTACK p1 op1");
    // A satellite deployed at a nav point gets no target.
    EXPECT_EQ(Build(ORDER_DEPLOY_SATELLITE, nav, B),
              "cssCommandMoveNavPoint COMMAND_REACH_NAVPOINT p0 op1 m=N f=B; "
              "cssCommandDeploySatellite COMMAND_DEPLOY_SATELLITE p1 op1 (-,-,-)");
    // A set-position order takes its place from the third target's point and
    // puts the body there while it is built.
    EXPECT_EQ(Build(ORDER_SET_POSITION, A, B, cssTargetArg::Point(D3DVECTOR(7, 8, 9))),
              "cssCommandSetPosition COMMAND_SET_POSITION p0 op1 m=S");
    // Building the order moved S to (7, 8, 9). The current position is checked by x and the old
    // one by z, which shows that both were set. S stays there for the rest of the test.
    EXPECT_EQ(S->TranslationVector.x, 7.0f);
    EXPECT_EQ(S->rPositionOld.z, 9.0f);
    {
        // The value is bound to this inner block, so every check that needs fast docking has to
        // stay inside it. The tables are written for fast docking off.
        const cssScopedValue<int> fast(g_Simulation.bFastDocking, 1);
        // The same order type builds a plain request in the table; the setting alone swaps it for
        // the fast command. The ship and its carrier change places between the two texts, as the
        // commands list them differently.
        EXPECT_EQ(Build(ORDER_REQUEST_ENTER_INTERIOR, A, B), "cssCommandFastDock COMMAND_FAST_DOCK p0 op1 (S,A,-)");
        EXPECT_EQ(Build(ORDER_REQUEST_EXIT_INTERIOR, A, B), "cssCommandFastUndock COMMAND_FAST_UNDOCK p0 op1 (A,S,-)");
        // With fast docking the research dock plans no reach and ends with the research dismantling.
        EXPECT_EQ(Plan(MISSION_DOCK_RESEARCH, A, B), "ORDER_REQUEST_ENTER_INTERIOR ORDER_DISMANTLE_RESEARCH");
        // The table's plan for this mission starts with ORDER_REACH. Here it is gone, and the last
        // order is the same as before.
        EXPECT_EQ(Plan(MISSION_DOCK_INCORPORATE, A, B), "ORDER_REQUEST_ENTER_INTERIOR ORDER_INCORPORATE");
        // A retiring fighter docks fast at its base, its approach limited
        // by the third target's speeds, and is dismantled there.
        EXPECT_EQ(Plan(MISSION_RETIRE, A, B), "ORDER_FAST_DOCK ORDER_DISMANTLE ORDER_FREE");
        // Plan passes no third target, so the mission is made by hand to give the speeds 40 and
        // 0.5.
        cssMission* retire = new cssMission(MISSION_RETIRE, A, B, cssTargetArg::Floats(40.0f, 0.5f), S);
        // Guards the access to the first order below, which would be invalid on an empty plan.
        ASSERT_FALSE(retire->orders.empty());
        // Checks the class of the order object. Plan compares names only and would not notice a
        // plain order that carries the type ORDER_FAST_DOCK.
        EXPECT_NE(dynamic_cast<const cssOrderFastDock*>(&retire->orders[0]), nullptr);
        auto* dock = dynamic_cast<cssCommandFastDock*>(retire->prFindCommand(COMMAND_FAST_DOCK));
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->srcBody.get(), S);
        EXPECT_EQ(dock->dstBody.get(), A);
        // The limits come with a mark that says they were given. Both are checked, because the
        // numbers alone would not show whether the mark was set.
        EXPECT_EQ(dock->moveMaxSpecified, 1);
        EXPECT_EQ(dock->moveMax.fMaxSpeed, 40.0f);
        EXPECT_EQ(dock->moveMax.fMaxAccel, 0.5f);
        vDestroyEntry(retire);
        // A refit undocks with the flag that sends the unit back to its carrier's escort; a plain undock without it.
        for (int32_t mission : {MISSION_REFIT, MISSION_UNDOCK}) {
            cssMission* m = new cssMission(mission, A, B, {}, S);
            // Looked up by command type across the whole mission, because a refit docks first and
            // its undock is not in the first order.
            auto* undock = dynamic_cast<cssCommandFastUndock*>(m->prFindCommand(COMMAND_FAST_UNDOCK));
            ASSERT_NE(undock, nullptr) << pcMissionName(mission);
            // The texts leave the flags out, so this difference between the two missions is
            // checked only here: 0x1 for the refit, 0 for the undock.
            EXPECT_EQ(undock->flags, mission == MISSION_REFIT ? 0x1 : 0) << pcMissionName(mission);
            vDestroyEntry(m);
        }
    }
    // Laying mines and sweeping them circle the mine target (the field the
    // layer lays into, the swept target) in opposite directions at one and
    // a half of its radius, facing along the orbit.
    for (int32_t type : {ORDER_DEPLOYMINES, ORDER_MINESWEEP}) {
        cssOrder* o = Behaviour_prMakeOrder(type, A, B, {}, S);
        // Found by type, while the aim below is taken by place: both recipes build the move, then
        // the laying or sweeping, then the orbit.
        auto* orbit = dynamic_cast<cssCommandOrbit*>(o->prFindCommand(COMMAND_ORBIT));
        ASSERT_NE(orbit, nullptr) << pcOrderName(type);
        // The target is read from the laying or sweeping command itself, so the orbit is measured
        // against the object that command really works on.
        const cssWorldTransform* aim = o->commands[1].prGetTarget();
        ASSERT_NE(aim, nullptr) << pcOrderName(type);
        EXPECT_EQ(Name(aim), type == ORDER_DEPLOYMINES ? "G" : "A");
        EXPECT_EQ(orbit->bFaceAlongOrbit, 1);
        // The distance follows the target's radius and is no fixed number: a radius of 100 would
        // give an orbit at 150.
        EXPECT_FLOAT_EQ(orbit->fGetDistance(), 1.5f * aim->fRadiusMax) << pcOrderName(type);
        D3DVECTOR spin;
        orbit->vGetAngularSpeed(&spin);
        // Only the sign differs between the two orders, which is what makes them circle in
        // opposite directions. The other two axes are not checked.
        EXPECT_FLOAT_EQ(spin.y, type == ORDER_DEPLOYMINES ? 0.0005f : -0.0005f) << pcOrderName(type);
        vDestroyEntry(o);
    }
    // The ships of one team repair each other; another team's are stolen.
    A->iTeamId = S->iTeamId;
    // In the table A belongs to another team and the same mission plans ORDER_STEAL. A now stays
    // on the team of S, so any check that needs a foreign A has to come before this point.
    EXPECT_EQ(Plan(MISSION_BOARD, A, B), "ORDER_REPAIR");
    // A planless mission without a body fails; the free mission needs none.
    cssMission* lone = new cssMission(MISSION_REACH, A, B, nullptr, nullptr);
    // This is the change of type that Plan reports as "fails". Plan cannot be used for it, since
    // it always hands over S as the body.
    EXPECT_EQ(lone->iType, MISSION_NONE);
    vDestroyEntry(lone);
}

// Covers two plans that depend on the ship and that the table, made for the fighter S, cannot
// show.
TEST_F(Recipes, PlansOfCapitalAndCargoShips) {
    cssShip* big = world.pAddShip(&model, &capital.type, 0, D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 1));
    cssShip* hauler = world.pAddShip(&model, &cargo.type, 0, D3DVECTOR(80, 0, 0), D3DVECTOR(80, 0, 1));
    // No base is given, so there is nowhere to dock: the plan is to park and dismantle, where the
    // table's fighter with base A reaches it and enters first.
    cssMission* retire = new cssMission(MISSION_RETIRE, nullptr, nullptr, nullptr, big);
    // The size has to be certain before the two orders are read by index.
    ASSERT_EQ(retire->orders.size(), 2u);
    EXPECT_EQ(retire->orders[0].iType, ORDER_PARK);
    EXPECT_EQ(retire->orders[1].iType, ORDER_DISMANTLE);
    vDestroyEntry(retire);
    // The same mission type fails for S in the table; the cargo ship as the body is what makes it
    // succeed here.
    cssMission* harvest = new cssMission(MISSION_HARVEST, A, nullptr, nullptr, hauler);
    // A failed plan would have changed the type. The test stops in that case, because the next
    // check reads the last order.
    ASSERT_EQ(harvest->iType, MISSION_HARVEST);
    // Only the end of the trip is fixed by this test: the plan has to finish with the drop-off,
    // and the orders before it may change freely.
    EXPECT_EQ(harvest->orders.back().iType, ORDER_REQUEST_DROP_OFF_RESOURCES);
    vDestroyEntry(harvest);
}

// Gives each ship a real mission and reads which event it posted, so the choice of the event and
// the posting are tested together.
TEST_F(Recipes, AcknowledgementsByUnitClass) {
    cssShip* big = world.pAddShip(&model, &capital.type, 1, D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 1));
    cssShip* mid = world.pAddShip(&model, &frigate.type, 1, D3DVECTOR(80, 0, 0), D3DVECTOR(80, 0, 1));
    cssShip* hf = world.pAddShip(&model, &heavy.type, 1, D3DVECTOR(90, 0, 0), D3DVECTOR(90, 0, 1));
    cssShip* pr = world.pAddShip(&model, &probe.type, 1, D3DVECTOR(95, 0, 0), D3DVECTOR(95, 0, 1));
    // A row is a ship, a mission and the expected event, with -1 for none. The event depends on
    // both: MISSION_ATTACK gives 24, 25 or 26 by ship, and S posts 24 for an attack but 30 for a
    // nav point. The frigate and the probe share a class and still post 32 and 33 for the same
    // mission, so the unit type counts too.
    const struct {
        cssShip* ship;
        int32_t mission;
        int event;
    } rows[] = {{S, MISSION_ATTACK, 24},        {big, MISSION_ATTACK, 25},       {mid, MISSION_ATTACK, 26},
                {hf, MISSION_CAPITAL_ATTACK, 24}, {S, MISSION_REACHNAVPOINT, 30}, {mid, MISSION_REACHNAVPOINT, 32},
                {pr, MISSION_REACHNAVPOINT, 33}, {big, MISSION_GOTO, 28},         {S, MISSION_BELONG, -1},
                {S, MISSION_UNDOCK, -1},         {S, MISSION_FREE, -1},           {mid, MISSION_DEPLOYED, -1}};
    for (const auto& row : rows) {
        // Several rows use the same ship, so events of an earlier row would otherwise be counted
        // again.
        world.players.events.clear();
        row.ship->prGiveMission(row.mission, A, A);
        // Collects only what this ship posted in the range 24 to 33, where the expected events
        // lie. Other events that come with a new mission are left out and cannot disturb the
        // result.
        std::vector<int> events;
        for (const PostedEvent& e : world.players.events)
            if (e.pBody == row.ship && e.iEvent >= 24 && e.iEvent <= 33) events.push_back(e.iEvent);
        // The negative value stands for silence and is no event number, so it needs a check of its
        // own. The other branch compares the whole list, so a ship that acknowledges twice fails
        // as well.
        if (row.event < 0)
            EXPECT_TRUE(events.empty()) << pcMissionName(row.mission);
        else
            EXPECT_EQ(events, std::vector<int>{row.event}) << pcMissionName(row.mission);
    }
}

// Checks the promises of the pending command inside a running ship: it stays through the ticks,
// still knows its target, and makes a save fail loudly.
TEST_F(Recipes, PendingCommandsNeverFinishAndRefuseToBeSaved) {
    // Leaves the ship with the mission built below and nothing else, so the failed save can only
    // come from the pending command.
    S->vClearMissions(true);
    auto* m = new cssMission(MISSION_NONE);
    // The recipe of this order type builds no command here, as its empty row shows, so the command
    // is added by hand.
    auto* o = new cssOrder(ORDER_CAMERA_SET);
    // The class name is given outright because the last check looks for it in the report.
    o->iAddCommand(new cssCommandPending("cssCommandCameraSet", COMMAND_CAMERA_SET, A, B));
    // From here on the test frees nothing itself: the command hangs in the order, the order in the
    // mission, and the mission in the ship.
    m->iAddOrder(o);
    S->iAddMission(m);
    cssCommand* c = S->prFindCommand(COMMAND_CAMERA_SET);
    // The command has to be there before the ticks, or its presence after them would prove
    // nothing.
    ASSERT_NE(c, nullptr);
    for (int t = 0; t < 5; ++t) world.vTick();
    // Compares the address and not merely the type, so a command that had finished and been built
    // again would be noticed.
    EXPECT_EQ(S->prFindCommand(COMMAND_CAMERA_SET), c);
    EXPECT_TRUE(c->bRefersTo(A));
    cssStream s(1024);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    // The count is taken right before the save, so the increase below must come from the save and
    // not from an earlier report.
    const int reports = iBehaviourReportCount();
    S->vSaveMissions(s);
    // Both signs of a refusal are checked: the stream carries the failure to whoever saves, and
    // the report tells a reader which class is the cause.
    EXPECT_TRUE(s.bFailed());
    EXPECT_GT(iBehaviourReportCount(), reports);
    // Looks for the class name anywhere in the message, so the wording around it can change
    // without breaking the test.
    EXPECT_NE(std::string(pcLastBehaviourReport()).find("cssCommandCameraSet"), std::string::npos);
}

}  // namespace
