/*
 * Stages one scripted fight between two sides of five ships and judges in code whether it went as
 * the script's figures foretell. The constructor builds the ships, zones and purses, then adds the
 * triggers. A tick first feeds detection and gunfire from the current positions, then steps the
 * world, whose trigger run sets numbered switches. vObserve turns those into first-seen tick
 * numbers, and Check compares them and the players' records with the expected figures. Much of the
 * state lies in globals (the players, switches, zones, type lists and settings), so the destructor
 * puts back the type list and race name that the constructor replaced.
 */
#include "tools/qel-lab/lab/scriptedbattle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/zone.h"
#include "game/foundation/qelstream.h"
#include "game/models/model.h"
#include "game/players/playertable.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/researchscenarios.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// The sides: four fighters and a destroyer each, the human's (Red) in the
// west, the computer's (Blue) in the east.
constexpr int kBattleFighters = 4;
// Ten slots: 0 to 3 are the Red fighters, 4 the Flagship, 5 to 8 the Blue fighters and 9 the
// Bastion. bSave and bLoad walk them in this order.
constexpr int kBattleSlots = 2 * (kBattleFighters + 1);
constexpr int kFlagshipSlot = kBattleFighters, kBastionSlot = 2 * kBattleFighters + 1;
constexpr float kBattleSideX = 1200.0f;
// The figures of the script: when the reinforcements come, how far the
// Bastion sees, what the hazard takes and the dock gives a tick, the
// subsidy, the bounty and the computer player's starting purse.
constexpr int kBattleReinforceAt = 150;
constexpr int kBattleTenders = 2;
// The Bastion stands at x 1600, about 2800 from the Red fighters at the start, so they must close
// some 300 before it sees one.
constexpr float kBattleBastionReach = 2500.0f;
constexpr float kBattleFrontDamage = 0.5f, kBattleDockRepair = 2.0f;
constexpr int kBattleSubsidy = 50, kBattleBounty = 250;
// The human starts at 0 and gains 50 a pass while it holds the least, a tie included: twelve
// passes reach 600 and the thirteenth leaves it at 650.
constexpr float kBattleBluePurse = 600.0f;
// How near an enemy must be for a gunner to fire at it.
constexpr float kBattleGunReach = 1500.0f;
// The switches the script sets: reinforced, spotted, front held, bounty, won.
enum BattleSwitch { SWITCH_REINFORCED = 1, SWITCH_SPOTTED, SWITCH_FRONT_HELD, SWITCH_BOUNTY, SWITCH_WON, kBattleSwitches };

// Taking the array by reference lets N be deduced, so a longer text is cut to fit and still ends
// in a null. A plain pointer does not compile here.
template <size_t N>
void vBattleText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// Writes the text and its parsed form together. Changing one without the other would leave the
// specifier's two fields in disagreement.
void vBattleUnit(char* field, size_t size, stcUnitSpecifier& parsed, const char* text) {
    std::snprintf(field, size, "%s", text);
    vParseUnitSpecifier(field, parsed);
}
// Works for a field whose parsed twin bears the same name plus "Parsed". The object argument is
// expanded three times, so pass a plain pointer, not a call.
#define BATTLE_UNIT(object, field, text) \
    vBattleUnit((object)->field, sizeof((object)->field), (object)->field##Parsed, text)

cssSetSwitchAction* pBattleSwitch(int index) {
    auto* a = Lab_pAction<cssSetSwitchAction>(ACTION_SET_SWITCH);
    a->Switch = index;
    a->iSwitchLevel = 1;
    return a;
}

// Function 1 adds the amount to what the player holds, which is why the subsidy builds up from
// pass to pass.
cssSetResourcesAction* pGive(int player, int amount) {
    auto* a = Lab_pAction<cssSetResourcesAction>(ACTION_SET_RESOURCES);
    a->Player = player, a->Function = 1, a->Amount = amount;
    return a;
}

// This action carries the player in Function and the doctrine in Seconds. Here it applies to all
// of that player's units.
cssSetDoctrineAction* pDoctrine(int player, int doctrine) {
    auto* a = Lab_pAction<cssSetDoctrineAction>(ACTION_SET_DOCTRINE);
    a->Function = player, a->Seconds = doctrine;
    BATTLE_UNIT(a, acUnit, "all");
    return a;
}

// Dereferences both pointers, so callers test them first, as vTick does for the Bastion.
float fBattleDistance(const cssBodyTransform* a, const cssBodyTransform* b) {
    const D3DVECTOR d = a->TranslationVector - b->TranslationVector;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class ScriptedBattleScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{71};
    // Members die in reverse order of declaration, so the types and models declared above the
    // world outlive it and the bodies that use them.
    ArmedTypes types;
    // The reinforcements' type, made by the script by its "race - type"
    // name: unarmed tenders of a model without parts.
    TestUnitType tender{SHIP_FIGHTER, CARGO1, 80.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    cssModel tenderBound{nullptr, D3DVECTOR(1, 1, 1), nullptr, false};
    std::shared_ptr<cssBodyModel> tenderModel;
    // A one-node list that lives inside the scenario. The global type list points at it until the
    // destructor takes it out again.
    cssNode tenderNode;
    // Read while the members are initialised, before the constructor body installs the tender's
    // list. A second scenario made while this one lives would keep this one's node as its list to
    // restore, so end one before making the next.
    cssNode* pKeptRaceList = pGetUnitTypeList(1);
    char acKeptRaceName[sizeof g_Settings.Scenario.GreenPlanet] = {};
    WorldHarness world{2, 71, WorldHarness::ScenarioWorld{}};
    cssHandle<cssShip> ships[kBattleSlots];
    // What the run saw: the first tick after which each switch was on, and
    // the Flagship's lowest hull.
    int32_t aiSwitchAt[kBattleSwitches] = {-1, -1, -1, -1, -1, -1};
    // The constructor replaces this 0 with the Flagship's starting hull; from 0 the lowest could
    // not fall to any positive figure.
    float fFlagshipLowest = 0.0f;

    ScriptedBattleScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-10000, -5000, -10000), D3DVECTOR(10000, 5000, 10000));
        // The whole array is kept, at the same size, so the destructor can copy it back unchanged
        // after the script's race name has overwritten it.
        std::memcpy(acKeptRaceName, g_Settings.Scenario.GreenPlanet, sizeof acKeptRaceName);
        vBattleText(g_Settings.Scenario.GreenPlanet, "Rudiri");
        vBattleText(tender.type.acName, "TENDER");
        vBattleText(tender.type.acModelName, "tender");
        tender.type.pModel = &tenderBound;
        tenderModel = cssBodyModel::FromModel(tenderBound, "tender");
        tenderNode.pData = &tender.type;
        tenderNode.pNext = nullptr;
        vSetUnitTypeList(&tenderNode, 1);
        for (int i = 0; i < kBattleFighters; ++i) {
            // Gives z -300, -100, 100 and 300. Blue fighter i stands opposite Red fighter i, 2400
            // away and so outside gun reach at the start.
            const float z = -300.0f + 200.0f * static_cast<float>(i);
            // All four fighters of a side share one name, so a single specifier such as "Red"
            // addresses the four together and leaves out the Flagship.
            vAddBattleShip(i, false, kLabHuman, D3DVECTOR(-kBattleSideX, 0.0f, z), "Red");
            vAddBattleShip(kBattleFighters + 1 + i, false, kLabComputer, D3DVECTOR(kBattleSideX, 0.0f, z), "Blue");
        }
        vAddBattleShip(kFlagshipSlot, true, kLabHuman, D3DVECTOR(-kBattleSideX - 400.0f, 0, 0), "Flagship");
        vAddBattleShip(kBastionSlot, true, kLabComputer, D3DVECTOR(kBattleSideX + 400.0f, 0, 0), "Bastion");
        fFlagshipLowest = ships[kFlagshipSlot].pGet()->fHull();
        // The Front spans x -800 to 800 and the Dock x -2100 to -300, so they overlap from -800 to
        // -300, where a Red ship is both hurt and mended. The Red fighters start in the Dock and
        // outside the Front.
        for (auto [name, radius, x] : {std::tuple{"Front", 800.0f, 0.0f}, std::tuple{"Dock", 900.0f, -kBattleSideX}}) {
            auto* zone = new cssZone(Zone_pSharedModel(), nullptr, radius, D3DVECTOR(x, 0, 0), &ZoneList);
            zone->vSetName(name);
        }
        aprPlayers[kLabHuman]->fResources = 0.0f;
        aprPlayers[kLabComputer]->fResources = kBattleBluePurse;
        world.rRunTriggers(false, kLabHuman);
        vBuildScript();
    }
    // The handles let go and the world is emptied while the tender's type and node still stand;
    // the globals are put back after that.
    ~ScriptedBattleScenario() override {
        for (auto& s : ships) s.vSet(nullptr);
        world.vClear();
        vSetUnitTypeList(pKeptRaceList, 1);
        std::memcpy(g_Settings.Scenario.GreenPlanet, acKeptRaceName, sizeof acKeptRaceName);
        // The bound model is declared after the tender and so is destroyed before it. Clearing the
        // pointer keeps the type from holding a dead model in between.
        tender.type.pModel = nullptr;
    }

    WorldHarness& World() override { return world; }

    void vTick() override {
        // The scenario's own drivers, for want of the world's: the Bastion's
        // team detects every human body within its reach, and every armed
        // ship fires at the nearest enemy within its guns' reach.
        const cssShip* bastion = ships[kBastionSlot].pGet();
        // Each team has two bits in the fog mask: team 1 gives 3 << 2, which is 12.
        const uint32_t bits = 3u << (2 * aprPlayers[kLabComputer]->iTeamId);
        for (cssBodyTransform* b : aprPlayers[kLabHuman]->prShips.Snapshot()) {
            const bool seen = bastion && !bastion->bDestroyed && fBattleDistance(b, bastion) <= kBattleBastionReach;
            // Sets or clears just this team's bits and keeps the others. Sight is not lasting: a
            // ship that leaves the reach, or a Bastion that is gone, clears them at the next tick.
            b->iFogowar = seen ? (b->iFogowar | bits) : (b->iFogowar & ~bits);
        }
        for (int i = 0; i < kBattleSlots; ++i) {
            cssShip* gunner = ships[i].pGet();
            if (!gunner || gunner->bDestroyed) continue;
            cssShip* nearest = nullptr;
            // Starting from the reach itself rules out farther enemies without a second test. With
            // <= below, an enemy at exactly 1500 counts, and of two equally near the later slot is
            // taken.
            float best = kBattleGunReach;
            // The script's tenders have no slot, so they neither fire here nor get picked as
            // targets.
            for (int j = 0; j < kBattleSlots; ++j) {
                cssShip* enemy = ships[j].pGet();
                if (!enemy || enemy->bDestroyed || enemy->iOwner == gunner->iOwner) continue;
                const float d = fBattleDistance(gunner, enemy);
                if (d <= best) best = d, nearest = enemy;
            }
            if (nearest) iGunnery(gunner, nearest);
        }
        // The world steps last, so its triggers see the sight bits and shots worked out above in
        // this same tick.
        world.vTick();
    }

    void vObserve(int ticks) override {
        // Switches count from 1, so entry 0 stays at -1. The test for a negative entry keeps the
        // first tick and ignores later ones.
        for (int k = 1; k < kBattleSwitches; ++k)
            if (aiSwitchAt[k] < 0 && Switch[k]) aiSwitchAt[k] = ticks;
        if (const cssShip* f = ships[kFlagshipSlot].pGet(); f && f->fHull() < fFlagshipLowest)
            fFlagshipLowest = f->fHull();
    }

    std::string Check(int ticks) const override;

    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(200, 600, -1500);
        frame->angles = D3DVECTOR(0.35f, 0, 0);
        return true;
    }

    // bSave and bLoad both call this, so they work from the same models and types in the same
    // order. The casts are needed because the method is const while the list takes plain pointers.
    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, tenderModel.get(), Zone_pSharedModel(),
                    &fx.beam,           &fx.shield,           &fx.explosion,     &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type),
                       const_cast<cssUnitType*>(&tender.type)};
        return c;
    }
    // The order is world, players, ship indices, switch ticks, lowest hull. bLoad must extract the
    // same figures in the same order; it has no step for the labels.
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        if (!Lab_bSavePlayers(s, 2)) return false;
        s << " ships:";
        for (const auto& p : ships) s << " " << Lab_iBodyIndex(p.pGet());
        s << "\n seen:";
        for (int32_t v : aiSwitchAt) s << " " << v;
        s << " " << fFlagshipLowest << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        // The handles are dropped before the bodies go, then set again from indices, which can be
        // resolved only after the world has been loaded.
        for (auto& p : ships) p.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        if (!Lab_bLoadPlayers(s, 2)) return false;
        for (auto& p : ships) {
            int32_t index = -1;
            s >> index;
            // The cast gives null for a body that is not a ship, which leaves the slot empty.
            p.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        }
        for (int32_t& v : aiSwitchAt) s >> v;
        s >> fFlagshipLowest;
        if (s.bFailed()) {
            s.vNoteFailure("the battle's ships and what it saw");
            return false;
        }
        Lab_vQueueUnheldDestroyed();
        return true;
    }

private:
    void vAddBattleShip(int slot, bool capital, int owner, const D3DVECTOR& at, const char* name) {
        // A point one unit ahead along x makes the sides face each other: Red looks east, Blue
        // west.
        const D3DVECTOR ahead = at + D3DVECTOR(owner == kLabHuman ? 1.0f : -1.0f, 0, 0);
        cssShip* s = world.pAddShip(capital ? &types.destroyerModel : &types.fighterModel,
                                    capital ? &types.destroyer.type : &types.fighter.type, owner, at, ahead);
        s->IsCollidable = 1;
        vBattleText(s->acName, name);
        ships[slot].vSet(s);
    }

    // Triggers without a preserve action act once; the hazard and the subsidy carry one and so act
    // again in later passes.
    static void vBuildScript() {
        // The muster: the Red fighters go for the Bastion, the Flagship
        // cannot be hurt, the Blue fighters form up and wait to be attacked;
        // the reinforcements are on their way.
        auto* attack = Lab_pAction<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
        attack->iPlayer = kLabHuman;
        attack->iPlayer2 = kLabComputer;
        BATTLE_UNIT(attack, Unit, "Red");
        BATTLE_UNIT(attack, TargetUnit, "Bastion");
        // The Flagship needs an order of its own, since the specifier "Red" does not match its
        // name.
        auto* flagship = Lab_pAction<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
        flagship->iPlayer = kLabHuman;
        flagship->iPlayer2 = kLabComputer;
        BATTLE_UNIT(flagship, Unit, "Flagship");
        BATTLE_UNIT(flagship, TargetUnit, "Bastion");
        auto* shield = Lab_pAction<cssSetInvincibilityAction>(ACTION_SET_INVINCIBILITY);
        shield->Player = kLabHuman;
        BATTLE_UNIT(shield, Unit, "Flagship");
        shield->State = 1;
        auto* form = Lab_pAction<cssMakeFormationByNameAction>(ACTION_MAKEFORMATIONBYNAME);
        form->iPlayer = kLabComputer;
        BATTLE_UNIT(form, Unit, "Blue");
        auto* countdown = Lab_pAction<cssSetTimerAction>(ACTION_SET_COUNTDOWN_TIMER);
        countdown->Function = TIMER_SET;
        // Equal ends leave one possible length. Set in the first pass, 150 runs out at tick 151,
        // the tick Check asks for.
        countdown->SecondsStart = countdown->SecondsEnd = kBattleReinforceAt;
        countdown->iTimer = 0;
        Lab_vAddTrigger("muster", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                        {attack, flagship, shield, form, pDoctrine(kLabComputer, 3), countdown});
        // The reinforcements: two tenders made at the dock by their type's name.
        auto* timeUp = Lab_pCondition<cssTimerCondition>(CONDITION_COUNTDOWN_TIMER);
        timeUp->iTimer = 0;
        auto* make = Lab_pAction<cssCreateUnitActionEx>(ACTION_CREATE_UNIT_EX);
        vBattleText(make->Unit, "rudiri - TENDER");
        vBattleText(make->acName, "Tender");
        // This point is 600 from the Dock's centre, inside its radius of 900.
        make->location = D3DVECTOR(-kBattleSideX, 0, 600);
        make->Player = kLabHuman;
        make->iNumber = kBattleTenders;
        Lab_vAddTrigger("reinforce", kLabHuman, timeUp, {make, pBattleSwitch(SWITCH_REINFORCED)});
        // The Bastion sees a Red ship: the computer's ships turn aggressive.
        auto* seen = Lab_pCondition<cssDetectedCondition>(CONDITION_DETECTED);
        seen->Player = kLabComputer;
        seen->Player2 = kLabHuman;
        seen->iMode = 1;
        seen->iRange = 0;
        BATTLE_UNIT(seen, acUnit, "Bastion");
        BATTLE_UNIT(seen, acName, "Red");
        // Doctrine 0 replaces the 3 given at the muster.
        Lab_vAddTrigger("spotted", kLabComputer, seen, {pDoctrine(kLabComputer, 0), pBattleSwitch(SWITCH_SPOTTED)});
        // The front hurts whoever is in it, the dock mends the human's.
        Lab_vAddTrigger("hazard and dock", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                        {Lab_pZoneDamage("Front", kBattleFrontDamage), Lab_pZoneRepair("Dock", kBattleDockRepair),
                         Lab_pAction<cssPreserveAction>(ACTION_PRESERVE)});
        // Two Red fighters in the front: the Bastion is scanned.
        auto* front = Lab_pCondition<cssCommandConditionAt>(CONDITION_COMMAND_AT);
        front->Player = kLabHuman;
        front->Amount = 2;
        BATTLE_UNIT(front, Unit, "Red");
        // The zone is found by name, so this text must match the one the constructor gave it.
        vBattleText(front->Zone, "Front");
        auto* scan = Lab_pAction<cssScanAction>(ACTION_SCAN_BODY);
        scan->iPlayer = kLabHuman;
        BATTLE_UNIT(scan, acBody, "Bastion");
        Lab_vAddTrigger("front held", kLabHuman, front, {scan, pBattleSwitch(SWITCH_FRONT_HELD)});
        // The human is paid while it holds the least, and a bounty once every
        // Blue fighter is down.
        auto* poorest = Lab_pCondition<cssLeastResourcesCondition>(CONDITION_LEAST_RESOURCES);
        poorest->Player = kLabHuman;
        Lab_vAddTrigger("subsidy", kLabHuman, poorest,
                        {pGive(kLabHuman, kBattleSubsidy), Lab_pAction<cssPreserveAction>(ACTION_PRESERVE)});
        auto* kills = Lab_pCondition<cssKillsCondition>(CONDITION_KILL);
        // The player here is the one who loses the ships, not the one who scores. The Bastion has
        // another name and does not count towards the four.
        kills->Player = kLabComputer;
        kills->NumOfKills = kBattleFighters;
        BATTLE_UNIT(kills, Unit, "Blue");
        Lab_vAddTrigger("bounty", kLabHuman, kills, {pGive(kLabHuman, kBattleBounty), pBattleSwitch(SWITCH_BOUNTY)});
        // The computer commands nothing: the human wins.
        auto* gone = Lab_pCondition<cssCommandLessThanCondition>(CONDITION_COMMAND_LESSTHAN);
        gone->Player = kLabComputer;
        // Fewer than one means none at all, the Bastion included.
        gone->Amount = 1;
        BATTLE_UNIT(gone, Unit, "all");
        Lab_vAddTrigger("won", kLabHuman, gone, {Lab_pAction<cssVictoryAction>(ACTION_VICTORY), pBattleSwitch(SWITCH_WON)});
    }
};

// Returns an empty text when all is well, else the first mismatch. It can be asked at any tick, so
// each test waits until its event is due.
std::string ScriptedBattleScenario::Check(int ticks) const {
    if (!objects.sProblem().empty()) return objects.sProblem();
    const cssPlayer& human = *aprPlayers[kLabHuman];
    const cssPlayer& computer = *aprPlayers[kLabComputer];
    if (ticks < 1) return {};
    // The lowest hull is compared, not the present one, since the Dock could have mended a hit by
    // now.
    if (fFlagshipLowest < ships[kFlagshipSlot].pGet()->fMaxHull()) return "the invincible Flagship took damage";
    if (computer.prFormations.iCount() < 1 && aiSwitchAt[SWITCH_WON] < 0) return "the Blue fighters did not form up";
    if (ticks <= kBattleReinforceAt) {
        if (aiSwitchAt[SWITCH_REINFORCED] >= 0) return "the reinforcements came early";
    } else {
        if (aiSwitchAt[SWITCH_REINFORCED] != kBattleReinforceAt + 1)
            return LabFormat("the reinforcements came after tick %.0f, not %.0f", aiSwitchAt[SWITCH_REINFORCED],
                             kBattleReinforceAt + 1);
        int tenders = 0;
        for (cssBodyTransform* b : human.prShips.Snapshot())
            if (std::strcmp(b->acName, "Tender") == 0 && b->iGetUnitType() == CARGO1) ++tenders;
        if (tenders != kBattleTenders) return LabFormat("%.0f tenders made, not %.0f", tenders, kBattleTenders);
    }
    // The subsidy pays until the human holds more than the computer's purse.
    const float paid = kBattleBluePurse + kBattleSubsidy + (aiSwitchAt[SWITCH_BOUNTY] >= 0 ? kBattleBounty : 0);
    if (ticks > 20 && human.fResources != paid)
        return LabFormat("the human holds %.0f, not %.0f", human.fResources, paid);
    if (aiSwitchAt[SWITCH_SPOTTED] >= 0 && aiSwitchAt[SWITCH_FRONT_HELD] >= 0 && aiSwitchAt[SWITCH_WON] < 0) {
        const cssShip* bastion = ships[kBastionSlot].pGet();
        if (bastion && !bastion->bDestroyed && bastion->aiScanned[kLabHuman] != 1) return "the Bastion was not scanned";
    }
    // Up to this tick the fight may still be under way, so unset switches are no failure yet.
    if (ticks < 1150) return {};
    if (aiSwitchAt[SWITCH_SPOTTED] < 0 || aiSwitchAt[SWITCH_FRONT_HELD] < 0 || aiSwitchAt[SWITCH_BOUNTY] < 0)
        return LabFormat("spotted at %.0f, front held at %.0f, bounty at %.0f", aiSwitchAt[SWITCH_SPOTTED],
                         aiSwitchAt[SWITCH_FRONT_HELD], aiSwitchAt[SWITCH_BOUNTY]);
    if (aiSwitchAt[SWITCH_WON] < 0) return "the computer still commands ships";
    if (human.iVictoryState != 1 || computer.iVictoryState != -1)
        return LabFormat("victory states %.0f and %.0f", human.iVictoryState, computer.iVictoryState);
    return {};
}

}  // namespace

std::unique_ptr<LabScenario> LabMakeScriptedBattle() { return std::make_unique<ScriptedBattleScenario>(); }
