/*
 * Runs four small scripted missions, all from one scenario class that takes the script as a
 * constructor argument. The constructor makes six Red fighters and three Blue ships and adds that
 * script's triggers; the first three scripts act in the first pass and again when a countdown of
 * 150 runs out. After each tick vObserve notes when an expected change first shows, and Check
 * compares those notes and the live players and ships with fixed figures. Players, switches and
 * triggers are global, so the ships must exist before a script is built, and a save must be loaded
 * into a scenario of the same script.
 */
#include "tools/qel-lab/lab/scriptscenarios.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/players/playerroles.h"
#include "game/players/playertable.h"
#include "game/scene/motion/mission.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"
#include "game/tables/research.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/researchscenarios.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// Each value has its own builder and its own branch in vObserve and Check. bSave does not write
// the value, so the loading scenario must have been made with the same one.
enum class Script { ORDERS, GROUPS, PLAYERS, RESOURCES };

// The figures of the missions.
constexpr int kSecondOrdersAt = 150;  // the countdown that brings the second orders
// The first Blue ship is a destroyer, the other two are fighters; GROUPS relies on that split.
constexpr int kRedShips = 6, kBlueShips = 3;
// In RESOURCES player 1 needs twenty payments of 50 to draw level with this.
constexpr float kScriptStartResources = 1000.0f;
constexpr int kResearchStartAt = 40;   // RESOURCES: the scenario starts item 1
// vTick compares this with the counter before stepping the world, so the unit first counts in the
// following tick, 61.
constexpr int kBuildAt = 60;           // RESOURCES: a unit is made for the human player

// The research tree of the human player: 1 <- 2 <- 3, item 4 carries a
// technology (4, 7) not yet found.
cssNode* pScriptTree() {
    cssNode* tree = nullptr;
    for (int id = 1; id <= 4; ++id) {
        auto* n = new cssResearchNode();
        n->ID_RESEARCH = id;
        std::snprintf(n->acName, sizeof n->acName, "Item %d", id);
        std::snprintf(n->acIntName, sizeof n->acIntName, "ITEM%d", id);
        n->TIME_RESEARCH = 2.0f;
        // With no cost, the research started in RESOURCES leaves the human's purse at the exact
        // sum Check expects.
        n->COST_RESEARCH = 0.0f;
        // Item 2 requires item 1 and item 3 requires item 2; items 1 and 4 require nothing.
        if (id == 2 || id == 3) {
            n->aiPrevIds = {id - 1};
            n->aiPrevCondIds = {0};
        }
        // The same pair as in the technology action of PLAYERS, which is how that action finds
        // this item.
        if (id == 4) n->iTechSize = 4, n->iTechType = 7;
        vAppendResearchNode(tree, n);
    }
    // Linking comes after the loop, when all four items are in the list and the ids they require
    // can be found.
    vLinkResearchNodes(tree);
    return tree;
}

// Pass a char array: the size is taken from the field's type, so a pointer would compile but cut
// the text to the size of a pointer.
template <class T>
void vName(T& field, const char* text) {
    std::snprintf(field, sizeof field, "%s", text);
}

// Parses the object's Unit whatever field was passed, so the field must be that object's own Unit.
// Other specifiers, such as a target or a scanned body, are written with vName and parsed by hand.
template <class T>
void vUnit(T& object, char (&field)[sizeof(T::Unit)], const char* text) {
    vName(field, text);
    vParseUnitSpecifier(object.Unit, object.UnitParsed);
}

class ScriptScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{37};
    ArmedTypes types;
    // Declared before the world and so destroyed after it. The scope below, declared after the
    // world, withdraws the service before either of them goes.
    LabMarkerNavPoints navPoints;
    WorldHarness world{2, 37, WorldHarness::ScenarioWorld{}};
    qel::Installed<AIReactionServices>::Scope navScope{&navPoints};
    // Names count from 1 and indices from 0: red[0] is "Red 1" and blue[0] is "Blue 1", the
    // destroyer.
    cssHandle<cssShip> red[kRedShips];
    cssHandle<cssShip> blue[kBlueShips];
    // What the run saw (-1: not yet): ORDERS when Red 2 was stopped and Red
    // 3 sent on; GROUPS when the computer's escort formed; PLAYERS when the
    // two players became friends; RESOURCES the passes that gave player 1
    // resources, and when each switch was set.
    int32_t iSecondOrdersSeenAt = -1;
    // Worked out afresh from player 1's purse at each observed tick of RESOURCES, not added up
    // payment by payment.
    int32_t iCatchUps = 0;
    // Settled at tick 1 and not looked at again, so it has to be saved: after a load it could not
    // be worked out anew.
    int32_t iFirstOrdersHeld = 0;
    // Indexed by switch number, with entry 0 unused: 1 rich, 2 no such technology, 3 item 1
    // running, 4 item 1 done, 5 unit built.
    int32_t aiSwitchAt[6] = {-1, -1, -1, -1, -1, -1};
    float fStartDistance = 0.0f;

    // The ships come before the script because vBuildGroups and vBuildPlayers take pointers to
    // them.
    explicit ScriptScenario(Script script) : m_Script(script) {
        world.vSetBounds(D3DVECTOR(-4000, -2000, -4000), D3DVECTOR(4000, 2000, 4000));
        for (int i = 0; i < kRedShips; ++i) {
            cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, kLabHuman,
                                        D3DVECTOR(-1500.0f, 0.0f, -250.0f + 100.0f * static_cast<float>(i)),
                                        D3DVECTOR(0, 0, 0));
            char name[16];
            std::snprintf(name, sizeof name, "Red %d", i + 1);
            vName(s->acName, name);
            red[i].vSet(s);
        }
        for (int i = 0; i < kBlueShips; ++i) {
            cssShip* s = world.pAddShip(i == 0 ? &types.destroyerModel : &types.fighterModel,
                                        i == 0 ? &types.destroyer.type : &types.fighter.type, kLabComputer,
                                        D3DVECTOR(1500.0f, 0.0f, 400.0f * static_cast<float>(i)),
                                        D3DVECTOR(0, 0, 0));
            char name[16];
            std::snprintf(name, sizeof name, "Blue %d", i + 1);
            vName(s->acName, name);
            blue[i].vSet(s);
        }
        // Red 1 at (-1500, 0, -250) and Blue 1 at (1500, 0, 0) are about 3010 apart. ORDERS later
        // measures Red 1's approach against this.
        fStartDistance = fDistance(red[0].pGet(), blue[0].pGet());
        if (bKeepsPlayers())
            for (int p : {kLabHuman, kLabComputer}) {
                // The old tree is freed before its pointer is overwritten, or its nodes would be
                // lost. Both players get a fresh tree, so no item starts out researched by earlier
                // play.
                vFreeResearchList(aprPlayers[p]->prResearchTree);
                aprPlayers[p]->prResearchTree = pScriptTree();
            }
        world.rRunTriggers(false, kLabHuman);
        switch (script) {
            case Script::ORDERS: vBuildOrders(); break;
            case Script::GROUPS: vBuildGroups(); break;
            case Script::PLAYERS: vBuildPlayers(); break;
            case Script::RESOURCES: vBuildResources(); break;
        }
    }
    // Handles first, then the bodies. This runs while the members still live, so the navigation
    // service is still installed when the world is emptied.
    ~ScriptScenario() override {
        for (auto& h : red) h.vSet(nullptr);
        for (auto& h : blue) h.vSet(nullptr);
        world.vClear();
    }

    WorldHarness& World() override { return world; }

    void vTick() override {
        // Read before the world steps, so what is done below is already in place when this tick's
        // triggers run. The equality tests make each deed happen at a single count.
        const int now = world.iUpdateCounter;
        if (m_Script == Script::RESOURCES && now == kResearchStartAt)
            P(kLabHuman).bStartResearch(P(kLabHuman).prFindResearch(1), 1);
        if (m_Script == Script::RESOURCES && now == kBuildAt)
            Players_rRoles().prCreateBody(kLabHuman, &types.fighter.type);
        world.vTick();
    }

    void vObserve(int ticks) override;
    std::string Check(int ticks) const override;

    // Shared by bSave and bLoad so that both use the same lists. Besides the ships' and effects'
    // models it holds the marker of the navigation points, which the ORDERS flight to a point may
    // bring into the world.
    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, &navPoints.marker, &fx.beam,
                    &fx.shield,         &fx.explosion,        &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
        return c;
    }
    bool bSave(cssStream& s) const override;
    bool bLoad(cssStream& s) override;

private:
    Script m_Script;

    // The scenarios that change the players save their whole records.
    bool bKeepsPlayers() const { return m_Script == Script::PLAYERS || m_Script == Script::RESOURCES; }

    static cssPlayer& P(int i) { return *aprPlayers[i]; }
    // A missing ship gives 0, which Check's test for a distance still too large lets pass: a Red 1
    // or Blue 1 that is gone is not reported as having failed to close.
    static float fDistance(const cssBodyTransform* a, const cssBodyTransform* b) {
        if (!a || !b) return 0.0f;
        const D3DVECTOR d = a->TranslationVector - b->TranslationVector;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    // Both ends are equal, so the length is fixed. A countdown of 150 set in the first pass runs
    // out at tick 151.
    static cssSetTimerAction* pCountdown(int ticks) {
        auto* t = Lab_pAction<cssSetTimerAction>(ACTION_SET_COUNTDOWN_TIMER);
        t->Function = TIMER_SET;
        t->SecondsStart = t->SecondsEnd = ticks;
        t->iTimer = 0;
        return t;
    }
    // Watches timer 0, the one pCountdown sets; the two numbers must stay the same or the second
    // trigger of a script would not follow its first.
    static cssTimerCondition* pTimerRunOut() {
        auto* c = Lab_pCondition<cssTimerCondition>(CONDITION_COUNTDOWN_TIMER);
        c->iTimer = 0;
        return c;
    }
    // The number given here is also the index in aiSwitchAt under which vObserve notes the tick.
    static cssSetSwitchAction* pSwitch(int which) {
        auto* a = Lab_pAction<cssSetSwitchAction>(ACTION_SET_SWITCH);
        a->Switch = which;
        a->iSwitchLevel = 1;
        return a;
    }

    // ORDERS: the human's ships go for the computer's destroyer and the
    // second computer ship is revealed; when the countdown runs out Red 2
    // stops and Red 3 flies to a point.
    void vBuildOrders() {
        auto* attack = Lab_pAction<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
        attack->iPlayer = kLabHuman;
        attack->iPlayer2 = kLabComputer;
        // "all" reaches the six ships of iPlayer alone; iPlayer2 names the side on which the
        // target is looked up.
        vUnit(*attack, attack->Unit, "all");
        vName(attack->TargetUnit, "Blue 1");
        vParseUnitSpecifier(attack->TargetUnit, attack->TargetUnitParsed);
        auto* scan = Lab_pAction<cssScanAction>(ACTION_SCAN_BODY);
        scan->iPlayer = kLabHuman;
        // Just Blue 2 is scanned. Check also demands that Blue 1 stays unscanned, which shows that
        // the scan keeps to its specifier.
        vName(scan->acBody, "Blue 2");
        vParseUnitSpecifier(scan->acBody, scan->acBodyParsed);
        Lab_vAddTrigger("orders", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                        {attack, scan, pCountdown(kSecondOrdersAt)});
        // Both actions sit in one trigger, so Red 2's stop and Red 3's new flight show in the same
        // tick. vObserve waits for the two together.
        auto* stop = Lab_pAction<cssStopUnitAction>(ACTION_STOP_UNIT);
        stop->iPlayer = kLabHuman;
        vUnit(*stop, stop->Unit, "Red 2");
        auto* away = Lab_pAction<cssMoveUnitsAction>(ACTION_MOVE_UNIT);
        away->iPlayer = kLabHuman;
        vUnit(*away, away->Unit, "Red 3");
        // No target is named, so the order is a flight to this point, and vObserve looks for a
        // navigation point mission. The point lies 900 up from the line where the ships start,
        // inside the world's bounds.
        away->location = D3DVECTOR(-1500.0f, 900.0f, 0.0f);
        Lab_vAddTrigger("second orders", kLabHuman, pTimerRunOut(), {stop, away});
    }

    // GROUPS: the human's fighters form one formation under their lowest
    // doctrine, the computer's ships are set to ATTACK IF ATTACKED; when the
    // countdown runs out two of them form an escort by their references.
    void vBuildGroups() {
        // Red 5 gets doctrine 3 and the others 5. As it is neither first nor last, a formation
        // that merely copied an end member would show 5 and fail Check.
        for (int i = 0; i < kRedShips; ++i) red[i].pGet()->pComputer->iDoctrine = i == 4 ? 3 : 5;
        auto* form = Lab_pAction<cssMakeFormationByNameAction>(ACTION_MAKEFORMATIONBYNAME);
        form->iPlayer = kLabHuman;
        vUnit(*form, form->Unit, "all");
        auto* doctrine = Lab_pAction<cssSetDoctrineAction>(ACTION_SET_DOCTRINE);
        // In this action Function holds the player and Seconds the doctrine.
        doctrine->Function = kLabComputer;
        doctrine->Seconds = 3;
        vName(doctrine->acUnit, "all");
        vParseUnitSpecifier(doctrine->acUnit, doctrine->acUnitParsed);
        Lab_vAddTrigger("form", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                        {form, doctrine, pCountdown(kSecondOrdersAt)});
        auto* escort = Lab_pAction<cssMakeFormationAction>(ACTION_MAKEFORMATION);
        // Unlike the formation by name, this one takes references to particular ships, so they
        // must already exist when the script is built.
        escort->iPlayer = kLabComputer;
        // The destroyer is no fighter: only the two fighters form up.
        escort->Bodies = {BodyReference(blue[0].pGet()), BodyReference(blue[1].pGet()), BodyReference(blue[2].pGet())};
        auto* group = Lab_pAction<cssMakeGroupAction>(ACTION_MAKE_GROUP);
        group->iPlayer = kLabHuman;
        group->iNumber = 1;
        group->Bodies = {BodyReference(red[0].pGet()), BodyReference(blue[1].pGet())};
        Lab_vAddTrigger("escort", kLabHuman, pTimerRunOut(), {escort, group});
    }

    // PLAYERS: resources, support units, computer control, music, a
    // technology and research change at once; when the countdown runs out
    // the computer player's trigger makes the two players friends.
    void vBuildPlayers() {
        // Player 1 starts under computer control and its ships get an order each, so that the AI
        // SET action has something to take away. Check then looks for both to be gone.
        P(kLabComputer).bIsAI = 1;
        for (auto& b : blue) {
            cssShip* s = b.pGet();
            s->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
            s->pComputer->pAIOrder->iAction = 10;
            s->pComputer->pAIOrder->prTarget.vSet(red[0].pGet());
        }
        // The starting sums make the two functions below tell apart: 1000 + 500 is 1500 for the
        // human, 1000 x 2 is 2000 for player 1.
        P(kLabHuman).fResources = P(kLabComputer).fResources = kScriptStartResources;
        auto* add = Lab_pAction<cssSetResourcesAction>(ACTION_SET_RESOURCES);
        // Function 1 adds the amount, and 3 in the next action multiplies by it.
        add->Player = kLabHuman, add->Function = 1, add->Amount = 500;
        auto* times = Lab_pAction<cssSetResourcesAction>(ACTION_SET_RESOURCES);
        times->Player = kLabComputer, times->Function = 3, times->Amount = 2;
        auto* su = Lab_pAction<cssSetSupportUnitsAction>(ACTION_SET_SUPPORT_UNITS);
        su->iPlayer = kLabHuman, su->iSU = 40;
        auto* human = Lab_pAction<cssAISetAction>(ACTION_AI_SET);
        // 0 hands player 1 over to human control; its ships must then drop the orders planted
        // above.
        human->Player = kLabComputer, human->iAI = 0;
        auto* mood = Lab_pAction<cssSetMoodAction>(ACTION_SET_MOOD);
        mood->iRace = 1, mood->iMood = 3;
        auto* tech = Lab_pAction<cssTechnologyAction>(ACTION_TECHNOLOGY);
        // Finds the technology of item 4 without researching the item, and Check tests both
        // halves.
        tech->iPlayer = kLabHuman, tech->iSize = 4, tech->iType = 7;
        auto* research = Lab_pAction<cssSetResearchAction>(ACTION_SET_RESEARCH);
        // Names item 3 alone, yet Check wants items 1 to 3 researched: the action has to carry
        // back along the required items, 3 to 2 to 1.
        research->iPlayer = kLabHuman, research->iOnOff = 1, research->iResearchId = 3;
        Lab_vAddTrigger("players", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                        {add, times, su, human, mood, tech, research, pCountdown(kSecondOrdersAt)});
        auto* friends = Lab_pAction<cssAlignmentAction>(ACTION_ALIGNMENT);
        // The trigger belongs to the computer player and names the human as the other party.
        // vObserve recognises the friendship by the two team ids becoming equal.
        friends->Player = kLabHuman, friends->iAlignment = 0;
        auto* able = Lab_pAction<cssSetResearchabilityAction>(ACTION_SET_RESEARCHABILITY);
        // Item 4 requires no other item. This opens it for research without researching it.
        able->iPlayer = kLabHuman, able->iOnOff = 1, able->iResearchId = 4;
        Lab_vAddTrigger("friends", kLabComputer, pTimerRunOut(), {friends, able});
    }

    // RESOURCES: player 1 is given 50 each pass while it holds the least
    // resources; once it holds the most the human's ships turn to ATTACK IF
    // ATTACKED, which costs the human 300; switches mark a technology nobody
    // carries, the research of item 1 running and done, and a unit built.
    void vBuildResources() {
        // Player 1 starts with nothing and so holds the least from the first pass on.
        P(kLabHuman).fResources = kScriptStartResources;
        P(kLabComputer).fResources = 0.0f;
        auto* least = Lab_pCondition<cssLeastResourcesCondition>(CONDITION_LEAST_RESOURCES);
        least->Player = kLabComputer;
        auto* give = Lab_pAction<cssSetResourcesAction>(ACTION_SET_RESOURCES);
        give->Player = kLabComputer, give->Function = 1, give->Amount = 50;
        // The order in which these triggers are added matters. In pass 20 the payment makes the
        // tie, "rich" sees it and turns the doctrine, and "doctrine held" takes the 300, all
        // before the next pass. Were the charge a pass later, the tie would still count as the
        // least and player 1 would be paid up to 1050.
        Lab_vAddTrigger("catch up", kLabHuman, least, {give, Lab_pAction<cssPreserveAction>(ACTION_PRESERVE)});
        auto* most = Lab_pCondition<cssMostResourcesCondition>(CONDITION_MOST_RESOURCES);
        most->Player = kLabComputer;
        auto* doctrine = Lab_pAction<cssSetDoctrineAction>(ACTION_SET_DOCTRINE);
        doctrine->Function = kLabHuman, doctrine->Seconds = 3;
        vName(doctrine->acUnit, "all");
        vParseUnitSpecifier(doctrine->acUnit, doctrine->acUnitParsed);
        Lab_vAddTrigger("rich", kLabHuman, most, {doctrine, pSwitch(1)});
        auto* held = Lab_pCondition<cssDoctrineCondition>(CONDITION_DOCTRINE);
        held->Player = kLabHuman, held->iDoctrine = 3;
        vUnit(*held, held->Unit, "Red 1");
        auto* cost = Lab_pAction<cssSetResourcesAction>(ACTION_SET_RESOURCES);
        // Function 2 subtracts, so the human goes from 1000 to 700. Without a preserve action the
        // charge falls once, though the doctrine goes on being held.
        cost->Player = kLabHuman, cost->Function = 2, cost->Amount = 300;
        Lab_vAddTrigger("doctrine held", kLabHuman, held, {cost});
        auto* tech = Lab_pCondition<cssTechnologyCondition>(CONDITION_TECHNOLOGY);
        // No item in either tree carries this pair, and the condition holds for such a technology,
        // so switch 2 is expected at tick 1.
        tech->iPlayer = kLabHuman, tech->iSize = 9, tech->iType = 9;
        Lab_vAddTrigger("no such technology", kLabHuman, tech, {pSwitch(2)});
        // Running and done are watched by separate triggers, so that Check can ask for the second
        // to come later than the first.
        auto* running = Lab_pCondition<cssResearchingCondition>(CONDITION_RESEARCHING);
        running->iPlayer = kLabHuman, running->iResearchId = 1;
        Lab_vAddTrigger("researching", kLabHuman, running, {pSwitch(3)});
        auto* done = Lab_pCondition<cssResearchCondition>(CONDITION_RESEARCH);
        done->iPlayer = kLabHuman, done->iResearchId = 1;
        Lab_vAddTrigger("researched", kLabHuman, done, {pSwitch(4)});
        Lab_vAddTrigger("built", kLabHuman, Lab_pCondition<cssBuildCondition>(CONDITION_BUILD), {pSwitch(5)});
    }
};

// The body's queue holds a mission of the type that the scripts gave.
bool bHoldsScripted(const cssBodyTransform* body, int type) {
    for (int i = 0; body && i < body->iMissionCount(); ++i) {
        const cssMission* m = body->pGetMission(i);
        if (m->iType == type && m->iMissionSource == 3) return true;
    }
    return false;
}

void ScriptScenario::vObserve(int ticks) {
    if (m_Script == Script::ORDERS) {
        // The first orders: every red ship's queue holds the scripts' reach
        // of Blue 1 (beside what its doctrine has it do).
        if (ticks == 1) {
            // Assumes success and lets a single ship without the order undo it.
            iFirstOrdersHeld = 1;
            for (const auto& h : red)
                if (!bHoldsScripted(h.pGet(), MISSION_REACH)) iFirstOrdersHeld = 0;
        }
        // The second: Red 2 no longer holds the scripts' reach, Red 3 holds
        // the scripts' flight to its point, Red 1 still its reach.
        if (iSecondOrdersSeenAt < 0 && !bHoldsScripted(red[1].pGet(), MISSION_REACH) &&
            bHoldsScripted(red[2].pGet(), MISSION_REACHNAVPOINT) && bHoldsScripted(red[0].pGet(), MISSION_REACH))
            iSecondOrdersSeenAt = ticks;
    }
    // The human's own formation exists from the first pass, so the computer's list is the one to
    // watch: it stays empty until the escort forms.
    if (m_Script == Script::GROUPS && iSecondOrdersSeenAt < 0 && P(kLabComputer).prFormations.iCount() > 0)
        iSecondOrdersSeenAt = ticks;
    if (m_Script == Script::PLAYERS && iSecondOrdersSeenAt < 0 && P(kLabHuman).iTeamId == P(kLabComputer).iTeamId)
        iSecondOrdersSeenAt = ticks;
    if (m_Script == Script::RESOURCES) {
        // Rounds to whole payments: 1000 / 50 gives 20.
        iCatchUps = static_cast<int32_t>(std::lround(P(kLabComputer).fResources / 50.0f));
        // The first tick is kept, as an entry that is no longer negative is left alone.
        for (int k = 1; k <= 5; ++k)
            if (aiSwitchAt[k] < 0 && ::Switch[k] == 1) aiSwitchAt[k] = ticks;
    }
}

// The gathered or joined members of a formation.
int iFormed(const cssBodyTransform* body) {
    const auto* f = dynamic_cast<const cssFormation*>(body);
    if (!f) return -1;
    return f->bHasGathering ? static_cast<int>(f->gathering.size()) : f->iMemberCount();
}

// An empty text means no fault found so far. Each script has tests that hold from tick 1 and
// others that wait for their due tick, so the result is meaningful at whatever tick it is asked
// for.
std::string ScriptScenario::Check(int ticks) const {
    if (!objects.sProblem().empty()) return objects.sProblem();
    if (ticks < 1) return {};
    switch (m_Script) {
        case Script::ORDERS: {
            const cssShip* target = blue[0].pGet();
            if (!blue[1].pGet() || blue[1].pGet()->aiScanned[kLabHuman] != 1)
                return "Blue 2 was not revealed to the human player";
            if (target && target->aiScanned[kLabHuman] != 0) return "Blue 1 was revealed though nobody scanned it";
            if (iFirstOrdersHeld != 1) return "the red ships were not all sent for Blue 1 in the first pass";
            // Up to tick 150 the second orders must not have shown, and nothing further is due
            // yet; the change itself must be seen at exactly 151.
            if (ticks <= kSecondOrdersAt) return iSecondOrdersSeenAt < 0 ? "" : "the second orders came early";
            if (iSecondOrdersSeenAt != kSecondOrdersAt + 1)
                return LabFormat("Red 2 stopped after tick %.0f, not %.0f", iSecondOrdersSeenAt, kSecondOrdersAt + 1);
            // By tick 400 Red 1 must have gained at least 500: from about 3010 it has to be within
            // about 2510.
            if (ticks >= 400 && fDistance(red[0].pGet(), target) > fStartDistance - 500.0f)
                return LabFormat("Red 1 closed from %.0f only to %.0f", fStartDistance, fDistance(red[0].pGet(), target));
            return {};
        }
        case Script::GROUPS: {
            std::vector<cssBodyTransform*> mine = P(kLabHuman).prFormations.Snapshot();
            // One formation for the six fighters, not several smaller ones.
            if (mine.size() != 1) return LabFormat("the human player has %.0f formations, not 1", mine.size());
            if (iFormed(mine[0]) != kRedShips)
                return LabFormat("the formation holds %.0f of the %.0f fighters", iFormed(mine[0]), kRedShips);
            if (mine[0]->pComputer->iGetDoctrine() != 3)
                return LabFormat("the formation flies under doctrine %.0f, not its lowest (3)",
                                 mine[0]->pComputer->iGetDoctrine());
            // Tested for all three Blue ships, the destroyer too, as the doctrine action named
            // "all". Ships that are gone are skipped.
            for (const auto& h : blue)
                if (h.pGet() && h.pGet()->pComputer->iGetDoctrine() != 3) return "a computer ship is not at doctrine 3";
            if (ticks <= kSecondOrdersAt) return iSecondOrdersSeenAt < 0 ? "" : "the escort formed early";
            if (iSecondOrdersSeenAt != kSecondOrdersAt + 1)
                return LabFormat("the escort formed after tick %.0f, not %.0f", iSecondOrdersSeenAt, kSecondOrdersAt + 1);
            std::vector<cssBodyTransform*> theirs = P(kLabComputer).prFormations.Snapshot();
            // Three ships were referred to but two are expected, as the destroyer is left out.
            if (theirs.size() != 1 || iFormed(theirs[0]) != 2)
                return LabFormat("the computer has %.0f formations, the escort of %.0f ships", theirs.size(),
                                 theirs.empty() ? 0 : iFormed(theirs[0]));
            return {};
        }
        case Script::PLAYERS: {
            const cssPlayer& human = P(kLabHuman);
            const cssPlayer& computer = P(kLabComputer);
            // Expects 1500 and 2000. The triggers act once, so these sums must still stand at
            // later ticks.
            if (human.fResources != kScriptStartResources + 500.0f || computer.fResources != 2 * kScriptStartResources)
                return LabFormat("resources %.0f and %.0f", human.fResources, computer.fResources);
            if (human.iSupportUnits != 40) return LabFormat("%.0f support units, not 40", human.iSupportUnits);
            if (computer.bIsAI) return "player 1 is still a computer player";
            for (const auto& h : blue)
                if (h.pGet() && h.pGet()->pComputer->pAIOrder) return "a ship of player 1 kept its computer's order";
            for (int id = 1; id <= 3; ++id)
                if (!human.prFindResearch(id)->bResearched) return LabFormat("item %.0f is not researched", id);
            // The technology counts as found while the item itself stays unresearched.
            if (human.prFindResearch(4)->bResearched || !human.prFindResearch(4)->bTechFound)
                return "item 4's technology is not found, or the item was researched";
            if (ticks <= kSecondOrdersAt) return iSecondOrdersSeenAt < 0 ? "" : "the players became friends early";
            if (iSecondOrdersSeenAt != kSecondOrdersAt + 1)
                return LabFormat("the players became friends after tick %.0f, not %.0f", iSecondOrdersSeenAt,
                                 kSecondOrdersAt + 1);
            if (!human.prFindResearch(4)->bResearchable) return "item 4 is not researchable";
            return {};
        }
        case Script::RESOURCES: {
            // Twenty passes give 50 each (0 to 1000); in the twentieth player 1
            // ties the human, which counts as the most: the human's doctrine
            // turns and costs it 300, so player 1 is no longer the least.
            if (ticks >= 30 && P(kLabComputer).fResources != 1000.0f)
                return LabFormat("player 1 holds %.0f, not 1000", P(kLabComputer).fResources);
            if (ticks >= 30 && (aiSwitchAt[1] != 20 || aiSwitchAt[2] != 1))
                return LabFormat("the most-resources switch came at %.0f, the technology switch at %.0f",
                                 aiSwitchAt[1], aiSwitchAt[2]);
            if (ticks >= 30 && P(kLabHuman).fResources != kScriptStartResources - 300.0f)
                return LabFormat("the human holds %.0f after the doctrine cost", P(kLabHuman).fResources);
            // The start is given before the tick that follows count 40, so the switch may show at
            // 41 at the earliest.
            if (aiSwitchAt[3] >= 0 && aiSwitchAt[3] <= kResearchStartAt) return "item 1 ran before it was started";
            if (aiSwitchAt[5] >= 0 && aiSwitchAt[5] <= kBuildAt) return "a unit was counted built before one was";
            if (ticks < 300) return {};
            // One comparison covers two faults: item 1 finishing no later than it ran, and never
            // finishing, since an unset entry is -1.
            if (aiSwitchAt[3] < 0 || aiSwitchAt[4] <= aiSwitchAt[3])
                return LabFormat("item 1 ran at %.0f and was done at %.0f", aiSwitchAt[3], aiSwitchAt[4]);
            if (aiSwitchAt[5] != kBuildAt + 1) return LabFormat("the unit built counted at %.0f", aiSwitchAt[5]);
            return {};
        }
    }
    return {};
}

// The world (with the players' whole records where they change), the
// ships and what the run saw.
bool ScriptScenario::bSave(cssStream& s) const {
    // Ships are written as body indices, which mean something only beside the world saved here.
    // The figures that follow must keep the order in which bLoad extracts them.
    if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
    if (bKeepsPlayers() && !Lab_bSavePlayers(s, 2)) return false;
    s << " red:";
    for (const auto& h : red) s << " " << Lab_iBodyIndex(h.pGet());
    s << " blue:";
    for (const auto& h : blue) s << " " << Lab_iBodyIndex(h.pGet());
    // The start distance is saved with the rest, so that a loaded run is measured against the
    // distance of the run that was saved.
    s << "\n seen: " << iSecondOrdersSeenAt << " " << iCatchUps << " " << iFirstOrdersHeld << " start: " << fStartDistance;
    for (int32_t at : aiSwitchAt) s << " " << at;
    s << "\n";
    return !s.bWriteFailed();
}

bool ScriptScenario::bLoad(cssStream& s) {
    // No handle may keep an old body while the world is emptied and filled again.
    for (auto& h : red) h.vSet(nullptr);
    for (auto& h : blue) h.vSet(nullptr);
    world.vClear();
    // The bodies are made before the players' records are read: a body made
    // for a computer player starts with an order record that its saved body
    // may have given up (AI SET), so the players are human until their
    // records say otherwise.
    if (bKeepsPlayers())
        for (int p : {kLabHuman, kLabComputer}) P(p).bIsAI = 0;
    if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
    // The saved records now set the computer control flag that was cleared before the bodies were
    // made.
    if (bKeepsPlayers() && !Lab_bLoadPlayers(s, 2)) return false;
    int32_t index = -1;
    for (auto& h : red) {
        s >> index;
        // An index that leads to something other than a ship leaves the handle empty.
        h.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
    }
    for (auto& h : blue) {
        s >> index;
        h.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
    }
    s >> iSecondOrdersSeenAt >> iCatchUps >> iFirstOrdersHeld >> fStartDistance;
    for (int32_t& at : aiSwitchAt) s >> at;
    // The reads above are not tested one by one; a single test here covers them all, before the
    // load is reported as good.
    if (s.bFailed()) {
        s.vNoteFailure("the scenario's ships and what it saw");
        return false;
    }
    // Called last, when the ship handles point at the loaded bodies again.
    Lab_vQueueUnheldDestroyed();
    return true;
}

}  // namespace

// The four makers differ just in the script they pass. Building a scenario already sets up the
// global players and triggers, so call one when its run is about to begin.
std::unique_ptr<LabScenario> LabMakeScriptOrders() { return std::make_unique<ScriptScenario>(Script::ORDERS); }
std::unique_ptr<LabScenario> LabMakeScriptGroups() { return std::make_unique<ScriptScenario>(Script::GROUPS); }
std::unique_ptr<LabScenario> LabMakeScriptPlayers() { return std::make_unique<ScriptScenario>(Script::PLAYERS); }
std::unique_ptr<LabScenario> LabMakeScriptResources() { return std::make_unique<ScriptScenario>(Script::RESOURCES); }
