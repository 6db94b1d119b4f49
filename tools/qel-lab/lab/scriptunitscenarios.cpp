/*
 * Runs four small missions that check trigger conditions and actions on units and zones. One
 * scenario class serves them all: the Family given to the constructor picks which ships, zones and
 * triggers are built, which driver moves in vTick, and which expectations Check applies. Each
 * tick, vTick moves the driver and steps the world, then vObserve notes the first tick at which a
 * ship left play or a switch came on. Check compares those notes and the live ships with values
 * worked out from the tick count, so it needs vObserve to have run for that tick. Saves carry the
 * notes along with the world.
 */
#include "tools/qel-lab/lab/scriptunitscenarios.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/bodies/bodytuning.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/zone.h"
#include "game/foundation/qelstream.h"
#include "game/players/playertable.h"
#include "game/scene/motion/movejournal.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

enum class Family { UNITS, STATE, ZONES, DETECTION };

// The bodies of each mission, by slot.
constexpr int kSlots = 6;

// script-units: three raiders in the trap, one a pass; then the defector
// changes sides, the decoy leaves without a loss and the wreck explodes.
constexpr int kRaiders = 3;
// Raiders are addressed as RAIDER0 + i, so they fill slots 0 to 2 and DEFECTOR must not be below
// kRaiders. One more raider means moving the later slots up and raising kSlots.
enum UnitsSlot { RAIDER0 = 0, DEFECTOR = 3, DECOY = 4, WRECK = 5 };
// script-state: hurt in the hazard, spared there, mended in the dock.
enum StateSlot { HURT = 0, SPARED = 1, MENDED = 2 };
// Applied once a tick. Check compares hulls for exact equality, which works because whole numbers
// this small are exact in float; a step such as 0.1 would drift from the product Check computes.
constexpr float kHazardDamage = 2.0f, kDockRepair = 3.0f, kMendedStart = 40.0f;
// script-zones: the flagship the beacon follows, the escorts hidden in fades.
enum ZonesSlot { FLAGSHIP = 0, ESCORT0 = 1, ESCORT1 = 2 };
// Added to x before each world step. A beacon that lagged one tick behind would be 20 units off,
// well beyond the one unit Check allows.
constexpr float kFlagshipStep = 20.0f;
// script-detection: the picket and the intruder closing on it.
enum DetectionSlot { PICKET = 0, INTRUDER = 1 };
// The intruder has 6000 - 2500 = 3500 units to cover at 25 a tick, so it comes within reach after
// 140 ticks. Check gives up after 200, so slower steps or a longer approach need that limit raised
// as well.
constexpr float kIntruderStart = 6000.0f, kIntruderStep = 25.0f, kPicketReach = 2500.0f;

// N is deduced from the array, so the copy is cut to fit the field and still ends in a null. It
// does not accept a plain pointer.
template <size_t N>
void vSetText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// Sets a unit field's text and its parsed form together, so the two cannot disagree. The parser
// reads the field after the copy, so a text cut to size is also parsed as cut.
template <class T>
void vSetUnit(T* object, char* field, size_t size, stcUnitSpecifier& parsed, const char* text) {
    std::snprintf(field, size, "%s", text);
    vParseUnitSpecifier(field, parsed);
    (void)object;
}
// Relies on the parsed form being a member named like the text field plus "Parsed", and on the
// field being an array, since sizeof gives its capacity. The object expression is evaluated more
// than once, so pass a plain variable.
#define LAB_UNIT(object, field, text) \
    vSetUnit(object, (object)->field, sizeof((object)->field), (object)->field##Parsed, text)

// Put in the action list of a trigger that has to run again in later passes, such as the trap that
// takes one raider at a time.
cssPreserveAction* pKeep() { return Lab_pAction<cssPreserveAction>(ACTION_PRESERVE); }

// The index should be 1 to 3: vObserve watches only those switches, and Check reads its results
// from them.
cssSetSwitchAction* pSwitchOn(int index) {
    auto* a = Lab_pAction<cssSetSwitchAction>(ACTION_SET_SWITCH);
    a->Switch = index;
    a->iSwitchLevel = 1;
    return a;
}

// Member order matters here. The types and models come before the world and the ship handles after
// it, so on destruction the handles go first and the models that ships were built with go last.
class ScriptUnitsScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{61};
    ArmedTypes types;
    // Without shields or armour: what the hazard takes is hull.
    TestUnitType plainFighter{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    cssBodyModel hullModel;
    WorldHarness world;
    cssHandle<cssShip> ships[kSlots];
    // What the run saw: per slot the tick after which its body left play
    // (-1 still in play); the first tick after which a switch was on.
    int32_t aiGoneAt[kSlots] = {-1, -1, -1, -1, -1, -1};
    // Indexed by switch number. Entry 0 stays -1 because vObserve starts at 1, but it is saved and
    // loaded with the rest.
    int32_t aiSwitchAt[4] = {-1, -1, -1, -1};
    // First tick after which the intruder stood within kPicketReach, or -1 before that. Check
    // measures the tick of the sighting against it.
    int32_t iInReachAt = -1;
    // Whether the detected ship's name was the intruder's when it was seen
    // (the name itself is not kept by saves).
    int32_t bSeenByName = -1;
    // The tuning is global and outlives the scenario. Its value is taken before the constructor
    // body runs and put back by the destructor, so a NO KILLS mission does not affect whatever
    // runs next.
    int iKeptNoKills = g_BodyTuning.bNoKills;

    // Counters and body numbering are reset before the first ship or zone is made, so they start
    // the same for each mission. m_Family is set in the initialiser list because pShip already
    // reads it while the builders run.
    explicit ScriptUnitsScenario(Family family) : world(2, 61, WorldHarness::ScenarioWorld{}), m_Family(family) {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-10000, -5000, -10000), D3DVECTOR(10000, 5000, 10000));
        hullModel.name = "hull";
        hullModel.fRadius = 20.0f;
        world.rRunTriggers(false, kLabHuman);
        switch (family) {
            case Family::UNITS: vBuildUnits(); break;
            case Family::STATE: vBuildState(); break;
            case Family::ZONES: vBuildZones(); break;
            case Family::DETECTION: vBuildDetection(); break;
        }
    }
    // The handles let go of their ships before the world is cleared, and the tuning is restored
    // last, when no mission body is left to be affected by it.
    ~ScriptUnitsScenario() override {
        for (auto& s : ships) s.vSet(nullptr);
        world.vClear();
        g_BodyTuning.bNoKills = iKeptNoKills;
    }

    WorldHarness& World() override { return world; }

    // The drivers act before world.vTick, so the trigger pass of the same tick works on the new
    // positions and detection bits. Check depends on this when it expects the sighting in the very
    // tick that brought the intruder into reach.
    void vTick() override {
        // The scenario's own drivers: the flagship and the intruder move on,
        // and (for want of the world's detection step) the picket's team
        // detects the intruder while it is within the picket's reach.
        if (m_Family == Family::ZONES)
            if (cssShip* f = ships[FLAGSHIP].pGet())
                vSetPosition(*f, f->TranslationVector + D3DVECTOR(kFlagshipStep, 0, 0));
        if (m_Family == Family::DETECTION) {
            cssShip* intruder = ships[INTRUDER].pGet();
            const cssShip* picket = ships[PICKET].pGet();
            if (intruder && picket) {
                // Stops the approach at x = 0, the picket's own position, which takes 6000 / 25 =
                // 240 ticks.
                if (intruder->TranslationVector.x > 0.0f)
                    vSetPosition(*intruder, intruder->TranslationVector - D3DVECTOR(kIntruderStep, 0, 0));
                const float d = intruder->TranslationVector.x - picket->TranslationVector.x;
                // Each team has two bits in iFogowar. For team 1 the mask is 3 << 2 = 12, so
                // setting or clearing it leaves the other teams' bits alone.
                const uint32_t bits = 3u << (2 * aprPlayers[kLabHuman]->iTeamId);
                // Both ships are built on the x axis, so the difference in x is the distance.
                // After 139 steps it is 2525 and the bits are cleared; after 140 it is 2500, which
                // still counts as within reach.
                intruder->iFogowar = d <= kPicketReach ? (intruder->iFogowar | bits) : (intruder->iFogowar & ~bits);
            }
        }
        world.vTick();
    }

    // Each note is written once, while it is still negative, so later ticks cannot overwrite the
    // first sighting or loss.
    void vObserve(int ticks) override {
        // bHeld tells a ship that has gone from a slot that was never filled: the zones mission
        // leaves slots 3 to 5 empty, and those must not be noted as losses. A ship marked
        // destroyed counts as gone even while its handle still finds it.
        for (int i = 0; i < kSlots; ++i) {
            const cssShip* s = ships[i].pGet();
            if (aiGoneAt[i] < 0 && bHeld[i] && (!s || s->bDestroyed)) aiGoneAt[i] = ticks;
        }
        for (int k = 1; k < 4; ++k)
            if (aiSwitchAt[k] < 0 && Switch[k]) {
                aiSwitchAt[k] = ticks;
                // Becomes 1 for the right name and 0 for another, and stays -1 until the sighting.
                // It is compared in the tick the switch is first seen on and only the result is
                // kept.
                if (k == 1 && m_Family == Family::DETECTION) bSeenByName = std::strcmp(acDetectedShip, "Intruder") == 0;
            }
        // Uses the same comparison as vTick, but on the positions after the world step.
        if (m_Family == Family::DETECTION && iInReachAt < 0) {
            const cssShip* intruder = ships[INTRUDER].pGet();
            if (intruder && intruder->TranslationVector.x - ships[PICKET].pGet()->TranslationVector.x <= kPicketReach)
                iInReachAt = ticks;
        }
    }

    std::string Check(int ticks) const override;

    // Above and in front of where the mission plays, looking down along +z:
    // the trap, the hazard, the flagship and its escorts, the picket and the
    // intruder.
    bool bFrameShot(LabShotFrame* frame) const override {
        switch (m_Family) {
            case Family::UNITS: frame->eye = D3DVECTOR(2000, 500, -1000); break;
            case Family::STATE: frame->eye = D3DVECTOR(150, 350, -800); break;
            case Family::ZONES: frame->eye = D3DVECTOR(-2600, 700, -1700); break;
            case Family::DETECTION: frame->eye = D3DVECTOR(1100, 1000, -2800); break;
        }
        frame->angles = D3DVECTOR(0.35f, 0, 0);
        return true;
    }

    // Used by both bSave and bLoad, so the two work from the same entries in the same order. It
    // includes each model and unit type that pShip and pZone hand out; a new one used there
    // belongs here too.
    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&hullModel,     &types.fighterModel, &types.destroyerModel, Zone_pSharedModel(),
                    &fx.beam,       &fx.shield,          &fx.explosion,         &fx.impact};
        // The method is const because bSave is, which makes the members const here, while the
        // catalogue holds non-const pointers.
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type),
                       const_cast<cssUnitType*>(&plainFighter.type)};
        return c;
    }
    // The order is the world, one body index per slot, six loss ticks, four switch ticks, then the
    // reach tick and the name result. bLoad reads the same sequence without counts, so a change to
    // kSlots or to either array changes the format.
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " ships:";
        for (const auto& p : ships) s << " " << Lab_iBodyIndex(p.pGet());
        s << "\n seen:";
        for (int32_t v : aiGoneAt) s << " " << v;
        for (int32_t v : aiSwitchAt) s << " " << v;
        s << " " << iInReachAt << " " << bSeenByName << "\n";
        return !s.bWriteFailed();
    }
    // The handles are emptied and the world cleared before anything is read, so a false return
    // does not bring the previous mission back. Ships are restored after the world because their
    // saved indexes refer to bodies in it.
    bool bLoad(cssStream& s) override {
        for (auto& p : ships) p.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        for (auto& p : ships) {
            int32_t index = -1;
            s >> index;
            // A body that is not a ship becomes null in the cast, and the slot is then empty.
            p.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        }
        for (int32_t& v : aiGoneAt) s >> v;
        for (int32_t& v : aiSwitchAt) s >> v;
        s >> iInReachAt >> bSeenByName;
        // One check after the last read covers the ship indexes and all the notes.
        if (s.bFailed()) {
            s.vNoteFailure("the script mission's ships and what it saw");
            return false;
        }
        Lab_vQueueUnheldDestroyed();
        return true;
    }

private:
    // Not written by bSave, so a save must be loaded into a scenario built for the same family.
    Family m_Family;
    // Set while building and not saved; the constructor of the loading scenario has already filled
    // it for the same slots.
    bool bHeld[kSlots] = {};

    // Makes a ship, names it and records it in its slot. A negative owner takes the pMakeShip path
    // instead of joining a player; only the wreck uses that.
    cssShip* pShip(int slot, bool capital, int owner, const D3DVECTOR& at, const char* name) {
        // The state mission's fighters have no shields.
        const bool plain = !capital && m_Family == Family::STATE;
        // The model and type are chosen by the same tests, so they stay a matching pair. In the
        // state mission a fighter gets hullModel with plainFighter; elsewhere it gets the armed
        // fighter's pair.
        const cssBodyModel* model = plain ? &hullModel : capital ? &types.destroyerModel : &types.fighterModel;
        cssUnitType* type = plain ? &plainFighter.type : capital ? &types.destroyer.type : &types.fighter.type;
        const D3DVECTOR ahead = at + D3DVECTOR(0, 0, 1);
        cssShip* s = owner >= 0 ? world.pAddShip(model, type, owner, at, ahead)
                                : world.pMakeShip(model, type, owner, at, ahead);
        s->IsCollidable = 1;
        vSetText(s->acName, name);
        ships[slot].vSet(s);
        bHeld[slot] = true;
        return s;
    }
    // The builders ignore the returned pointer. Triggers refer to a zone by its text name and
    // Check looks it up in ZoneList, so the names must agree.
    static cssZone* pZone(const char* name, float radius, const D3DVECTOR& at) {
        auto* zone = new cssZone(Zone_pSharedModel(), nullptr, radius, at, &ZoneList);
        zone->vSetName(name);
        return zone;
    }

    // All raiders share one name, so the kill action and the count both match any of them. The
    // other ships stand at x = 0, 2000 units from the centre of a trap of radius 600, and are out
    // of its reach.
    void vBuildUnits() {
        pShip(WRECK, true, -1, D3DVECTOR(0, 0, 3000), "Wreck");
        pShip(DEFECTOR, false, kLabComputer, D3DVECTOR(0, 0, 1500), "Defector");
        pShip(DECOY, false, kLabComputer, D3DVECTOR(0, 0, -1500), "Decoy");
        // Gives z = -200, 0 and 200, all inside the trap.
        for (int i = 0; i < kRaiders; ++i)
            pShip(RAIDER0 + i, false, kLabComputer, D3DVECTOR(2000.0f, 0.0f, -200.0f + 200.0f * i), "Raider");
        pZone("Trap", 600.0f, D3DVECTOR(2000, 0, 0));
        // One raider in the trap a pass, without debris.
        auto* kill = Lab_pAction<cssKillUnitAtAction>(ACTION_KILL_UNIT_AT);
        LAB_UNIT(kill, Unit, "Raider");
        kill->Player = kLabComputer;
        vSetText(kill->Zone, "Trap");
        kill->bDebris = 0;
        Lab_vAddTrigger("trap", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS), {kill, pKeep()});
        // The trap empty: the defector comes over, the decoy goes, the wreck blows up.
        auto* empty = Lab_pCondition<cssCommandLessThanCondition>(CONDITION_COMMAND_LESSTHAN);
        empty->Player = kLabComputer;
        // Fewer than one means none, so this holds only when the last raider is gone.
        empty->Amount = 1;
        vSetText(empty->Unit, "Raider");
        vParseUnitSpecifier(empty->Unit, empty->UnitParsed);
        auto* steal = Lab_pAction<cssStealUnitAction>(ACTION_STEAL);
        LAB_UNIT(steal, Unit, "Defector");
        steal->iPlayer = kLabHuman;
        auto* remove = Lab_pAction<cssRemoveUnitAction>(ACTION_REMOVE_UNIT);
        LAB_UNIT(remove, Units, "Decoy");
        auto* explode = Lab_pAction<cssExplodeBodyAction>(ACTION_EXPLODE_BODY);
        LAB_UNIT(explode, acUnit, "Wreck");
        Lab_vAddTrigger("aftermath", kLabHuman, empty, {steal, remove, explode, pSwitchOn(1)});
    }

    // The hazard reaches 1500 units from the origin and covers both the hurt and the spared ship.
    // The dock spans x = 3200 to 4800, so the zones do not overlap and the mended ship is only
    // repaired.
    void vBuildState() {
        pShip(HURT, false, kLabHuman, D3DVECTOR(0, 0, 0), "Hurt");
        pShip(SPARED, false, kLabHuman, D3DVECTOR(300, 0, 0), "Spared");
        cssShip* mended = pShip(MENDED, false, kLabHuman, D3DVECTOR(4000, 0, 0), "Mended");
        mended->frameStats[0].Hull = kMendedStart;
        pZone("Hazard", 1500.0f, D3DVECTOR(0, 0, 0));
        pZone("Dock", 800.0f, D3DVECTOR(4000, 0, 0));
        // Needed because the hazard goes on past the point where the hurt ship's hull would run
        // out, and Check requires that ship to survive.
        auto* noKills = Lab_pAction<cssNoKillAction>(ACTION_NOKILL);
        noKills->iState = 1;
        auto* shield = Lab_pAction<cssSetInvincibilityAction>(ACTION_SET_INVINCIBILITY);
        LAB_UNIT(shield, Unit, "Spared");
        shield->Player = kLabHuman;
        shield->State = 1;
        // The invincibility stands ahead of the damage in the list: Check wants the spared ship at
        // full hull from the first tick, so even one dose of 2 would fail it.
        Lab_vAddTrigger("hazard", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                        {noKills, shield, Lab_pZoneDamage("Hazard", kHazardDamage), Lab_pZoneRepair("Dock", kDockRepair),
                         pKeep()});
    }

    // The beacon starts at the origin, 3000 units from the flagship, so it can only be found on
    // the flagship if the move action worked. The escorts share a name so that a single action
    // covers both.
    void vBuildZones() {
        pShip(FLAGSHIP, true, kLabHuman, D3DVECTOR(-3000, 0, 0), "Flagship");
        pShip(ESCORT0, false, kLabHuman, D3DVECTOR(-3000, 0, 400), "Escort");
        pShip(ESCORT1, false, kLabHuman, D3DVECTOR(-3000, 0, -400), "Escort");
        pZone("Beacon", 400.0f, D3DVECTOR(0, 0, 0));
        auto* follow = Lab_pAction<cssMoveZoneAction>(ACTION_MOVE_ZONE);
        vSetText(follow->Zone, "Beacon");
        vSetText(follow->Unit, "flagship");  // found whatever the letter case
        follow->Player = kLabHuman;
        auto* fades = Lab_pAction<cssSetFOWAction>(ACTION_SET_FOG_OF_WAR);
        LAB_UNIT(fades, Unit, "Escort");
        fades->Player = kLabHuman;
        fades->State = 1;
        Lab_vAddTrigger("beacon", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS), {follow, fades});
        // The beacon on the flagship: the flagship commands the zone.
        auto* there = Lab_pCondition<cssCommandConditionAt>(CONDITION_COMMAND_AT);
        there->Player = kLabHuman;
        there->Amount = 1;
        vSetText(there->Unit, "Flagship");
        vParseUnitSpecifier(there->Unit, there->UnitParsed);
        vSetText(there->Zone, "Beacon");
        auto* hide = Lab_pAction<cssSetVisibilityAction>(ACTION_SET_VISIBILITY);
        LAB_UNIT(hide, acUnit, "Flagship");
        hide->iPlayer = kLabHuman;
        // Check expects this to leave the flagship's bIsVisibleInScenario at 0, whereas the
        // escorts under the fog action are expected to hold 2.
        hide->iVis = 0;
        Lab_vAddTrigger("followed", kLabHuman, there, {hide, pSwitchOn(1)});
    }

    // Each condition gets a switch of its own so that Check can date it separately: 1 for the
    // sighting, 2 for docking, 3 for harvesting. The last two are expected in the first pass, the
    // sighting only once the intruder is near.
    void vBuildDetection() {
        pShip(PICKET, true, kLabHuman, D3DVECTOR(0, 0, 0), "Picket");
        pShip(INTRUDER, false, kLabComputer, D3DVECTOR(kIntruderStart, 0, 0), "Intruder");
        auto* seen = Lab_pCondition<cssDetectedCondition>(CONDITION_DETECTED);
        seen->Player = kLabHuman;
        seen->Player2 = kLabComputer;
        seen->iMode = 1;
        seen->iRange = 0;
        LAB_UNIT(seen, acUnit, "Picket");
        LAB_UNIT(seen, acName, "Intruder");
        Lab_vAddTrigger("seen", kLabHuman, seen, {pSwitchOn(1)});
        auto* free = Lab_pCondition<cssDockedCondition>(CONDITION_DOCKED);
        free->iMode = 0;
        LAB_UNIT(free, acUnit, "all");
        Lab_vAddTrigger("nothing docked", kLabHuman, free, {pSwitchOn(2)});
        auto* poor = Lab_pCondition<cssCannotHarvestCondition>(CONDITION_CANNOT_HARVEST);
        poor->Player = kLabComputer;
        Lab_vAddTrigger("no harvest", kLabHuman, poor, {pSwitchOn(3)});
    }
};

// Returns an empty string while the mission is on course, otherwise the first mismatch found. A
// problem with the game objects is reported first, since the mission's results would mean little
// after it.
std::string ScriptUnitsScenario::Check(int ticks) const {
    if (!objects.sProblem().empty()) return objects.sProblem();
    auto ship = [this](int slot) { return ships[slot].pGet(); };
    switch (m_Family) {
        case Family::UNITS: {
            // Three passes take the three raiders, and one further tick is allowed, so a survivor
            // is reported from tick 5 on.
            for (int i = 0; i < kRaiders; ++i)
                if (ticks > kRaiders + 1 && aiGoneAt[RAIDER0 + i] < 0) return LabFormat("raider %.0f lives", i);
            // One raider a pass: each went in a tick of its own.
            for (int i = 1; i < kRaiders; ++i)
                if (aiGoneAt[i] >= 0 && aiGoneAt[i] == aiGoneAt[i - 1])
                    return LabFormat("two raiders went after tick %.0f", aiGoneAt[i]);
            // The aftermath is judged from tick 6, which leaves it room to run after the last
            // raider has gone.
            if (ticks < kRaiders + 3) return {};
            const cssShip* defector = ship(DEFECTOR);
            if (!defector || defector->iOwner != kLabHuman || !aprPlayers[kLabHuman]->prShips.bContains(defector))
                return "the defector did not come over";
            if (aiGoneAt[DECOY] < 0 || aiGoneAt[WRECK] < 0) return "the decoy or the wreck is still in play";
            // The raiders are the computer player's only losses: the decoy's removal counts none.
            if (aprPlayers[kLabComputer]->iShipsDestroyed != kRaiders)
                return LabFormat("the computer player counts %.0f ships lost, not %.0f",
                                 aprPlayers[kLabComputer]->iShipsDestroyed, kRaiders);
            if (!Switch[1]) return "the aftermath did not run";
            return {};
        }
        case Family::STATE: {
            const cssShip* hurt = ship(HURT);
            const cssShip* spared = ship(SPARED);
            const cssShip* mended = ship(MENDED);
            if (!hurt || hurt->bDestroyed) return "the hurt ship was destroyed under NO KILLS";
            if (!spared || spared->fHull() != spared->fMaxHull()) return "the invincible ship took damage";
            const float full = hurt->fMaxHull();
            // With a full hull of 100, ten ticks leave 100 - 2 * 10 = 80.
            const float expectHurt = full - kHazardDamage * static_cast<float>(ticks);
            if (expectHurt > 1.0f && hurt->fHull() != expectHurt)
                return LabFormat("the hurt ship holds %.1f, not %.1f", hurt->fHull(), expectHurt);
            // Near the bottom the exact value is left open: a hull of 1 or less will do, as long
            // as the ship was not destroyed.
            if (expectHurt <= 1.0f && hurt->fHull() > 1.0f) return "the hurt ship was not brought down";
            // Repair stops at full hull. With a maximum of 100, 40 + 3 * 20 reaches it at tick 20.
            // The hurt ship's maximum serves here because both are the same type.
            const float expectMended = std::min(full, kMendedStart + kDockRepair * static_cast<float>(ticks));
            if (!mended || mended->fHull() != expectMended)
                return LabFormat("the docked ship holds %.1f, not %.1f", mended ? mended->fHull() : -1.0f,
                                 expectMended);
            return {};
        }
        case Family::ZONES: {
            const cssShip* flagship = ship(FLAGSHIP);
            const cssZone* beacon = cssZone::pFindByName(ZoneList, "Beacon");
            if (!flagship || !beacon) return "the flagship or the beacon is gone";
            if (ticks >= 1) {
                if (beacon->pGetAttachedObject() != flagship) return "the beacon does not follow the flagship";
                const D3DVECTOR d = beacon->TranslationVector - flagship->TranslationVector;
                if (d.x * d.x + d.y * d.y + d.z * d.z > 1.0f) return "the beacon is not on the flagship";
                for (int slot : {ESCORT0, ESCORT1})
                    if (ship(slot)->bIsVisibleInScenario != 2) return "an escort is not hidden during fades";
            }
            // A beacon left at the origin with radius 400 would not be entered until the flagship
            // had covered 2600 units, or 130 ticks. The switch being on by tick 3 therefore shows
            // that the zone moved.
            if (ticks >= 3 && (!Switch[1] || flagship->bIsVisibleInScenario != 0))
                return "the flagship in the beacon was not hidden";
            return {};
        }
        case Family::DETECTION: {
            // Both switches must have come on at tick 1, so this family can be checked only after
            // one tick has been run and observed.
            if (!Switch[2] || aiSwitchAt[2] != 1) return "DOCKED with nothing docked did not hold in the first pass";
            if (!Switch[3] || aiSwitchAt[3] != 1) return "CANNOT HARVEST did not hold in the first pass";
            if (iInReachAt < 0) return ticks > 200 ? "the intruder never came within reach" : std::string();
            // Seen in the pass of the tick that brought it in.
            if (ticks > iInReachAt && aiSwitchAt[1] != iInReachAt)
                return LabFormat("the intruder came within reach after tick %.0f, seen after %.0f", iInReachAt,
                                 aiSwitchAt[1]);
            // Matters in the arrival tick itself; in later ticks the comparison above already
            // catches an early sighting.
            if (aiSwitchAt[1] >= 0 && aiSwitchAt[1] < iInReachAt) return "the intruder was seen out of reach";
            if (aiSwitchAt[1] >= 0 && bSeenByName != 1)
                return "the detected ship's name is not the intruder's";
            return {};
        }
    }
    return {};
}

}  // namespace

// Building a mission fills shared state such as ZoneList, the players and the body tuning, so
// destroy one scenario before making the next.
std::unique_ptr<LabScenario> LabMakeScriptUnits() { return std::make_unique<ScriptUnitsScenario>(Family::UNITS); }
std::unique_ptr<LabScenario> LabMakeScriptState() { return std::make_unique<ScriptUnitsScenario>(Family::STATE); }
std::unique_ptr<LabScenario> LabMakeScriptZones() { return std::make_unique<ScriptUnitsScenario>(Family::ZONES); }
std::unique_ptr<LabScenario> LabMakeScriptDetection() {
    return std::make_unique<ScriptUnitsScenario>(Family::DETECTION);
}
