// The dogfight: two fighters attack a lone one that fights back, with the
// combat manoeuvres switched on. The attackers re-choose their target every
// five ticks, fire their fixed guns only while their facing lies within 15
// degrees of the lead point, fly manoeuvres about the target after their
// runs and kill it; afterwards no attacker count is left on anybody. The
// world is a scenario's: the game's shared objects loaded from the lab's
// game data, the sky (star field and fogs) of its world definition.
#include "tools/qel-lab/lab/combatscenarios.h"

#include <algorithm>
#include <cmath>

#include "game/behaviour/attack.h"
#include "game/behaviour/movecommands.h"
#include "game/bodies/blaster.h"
#include "game/bodies/computer.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

// The manoeuvres switched on, and the network's manoeuvre angles, for as
// long as the scenario lives.
class ManoeuvreScope {
public:
    ManoeuvreScope() : m_iOld(g_Settings.Bodies.body_UseCombatManeuvers), m_Old(g_AttackSwitches) {
        g_Settings.Bodies.body_UseCombatManeuvers = 1;
        g_AttackSwitches.fManeuverBreakAngle = 30.0f;
        g_AttackSwitches.fManeuverSpreadAngle = 60.0f;
    }
    ~ManoeuvreScope() {
        g_Settings.Bodies.body_UseCombatManeuvers = m_iOld;
        g_AttackSwitches = m_Old;
    }
    ManoeuvreScope(const ManoeuvreScope&) = delete;
    ManoeuvreScope& operator=(const ManoeuvreScope&) = delete;

private:
    int m_iOld;
    AttackSwitches m_Old;
};

class DogfightScenario : public LabScenario {
public:
    static constexpr int kAttackers = 0, kLone = 1;
    static constexpr float kCone = 0.2617994f;
    // The world's shared objects first: the world is a scenario's, under
    // the sky of the loaded world definition.
    LabGameObjects objects{23};
    ManoeuvreScope manoeuvres;
    ArmedTypes types;
    WorldHarness world{2, 23, WorldHarness::ScenarioWorld{}};
    using Ships = std::vector<cssHandle<cssShip>>;
    Ships attackers, lone;
    // What was seen.
    int32_t iChoices = 0;          // re-choices of the attackers
    int32_t iBadRhythm = 0;        // a counter beyond the period, or a choice gap other than 5
    int32_t iShotsChecked = 0;     // attackers' bolts fired from their approach
    int32_t iShotsOutside = 0;     // ... with the facing outside the cone
    int32_t iManoeuvreTicks = 0;   // attacker ticks flown on a manoeuvre path
    int32_t iBreakOffs = 0;        // manoeuvres ended
    int32_t iKilledAt = -1;        // the tick the lone fighter died
    std::vector<int32_t> lastChoice{-1, -1};
    std::vector<int32_t> onPath{0, 0};
    // Before each tick: each attacker's approach and its turn still to make.
    struct Before {
        const void* pApproach = nullptr;
        float fError = 0.0f;
        int32_t bMoving = 0;
    };
    std::vector<Before> before{2};
    int32_t iSerialBefore = 0;

    static cssShip* pLive(const cssHandle<cssShip>& h) {
        cssShip* s = h.pGet();
        return s && !s->bDestroyed ? s : nullptr;
    }
    static void vKeep(Ships& list, const std::vector<cssShip*>& ships) {
        for (cssShip* s : ships) {
            list.emplace_back(cssHandle<cssShip>::Weak);
            list.back().vSet(s);
        }
    }

    DogfightScenario() {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-6000, -3000, -6000), D3DVECTOR(6000, 3000, 6000));
        cssShip* a = pShip(kAttackers, D3DVECTOR(-500, 0, -150));
        cssShip* b = pShip(kAttackers, D3DVECTOR(-500, 0, 150));
        cssShip* l = pShip(kLone, D3DVECTOR(500, 40, 0));
        vKeep(attackers, {a, b});
        vKeep(lone, {l});
        // The lone fighter is tough enough to outlast the first runs (bolts
        // meet what they cross within an update, so every run hits).
        l->frameStats[0].Hull = 2400.0f;
        a->prGiveMission(MISSION_ATTACK, l, l);
        b->prGiveMission(MISSION_ATTACK, l, l);
        l->prGiveMission(MISSION_ATTACK, a, a);
        if (cssCommandAttack* c = cssCommandAttack::pFindActive(l)) c->bAddTarget(b);
    }
    ~DogfightScenario() override { world.vClear(); }

    cssShip* pShip(int owner, const D3DVECTOR& at) {
        cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, owner, at,
                                    at + D3DVECTOR(owner == kLone ? -1.0f : 1.0f, 0, 0));
        s->iFogowar = 0xFFFFFFFFu;  // both sides see each other
        s->pComputer->iDoctrine = DOCTRINE_NONE;  // the given attacks alone decide
        return s;
    }

    static cssCommandAttack* pAttack(const cssShip* s) {
        if (!s) return nullptr;
        return dynamic_cast<cssCommandAttack*>(s->prFindCommand(COMMAND_ATTACK));
    }

    WorldHarness& World() override { return world; }
    void vTick() override {
        iSerialBefore = cssBlaster::iBlasterCounter;
        for (size_t i = 0; i < attackers.size(); ++i) {
            before[i] = Before();
            const cssCommandAttack* c = pAttack(pLive(attackers[i]));
            if (!c || !c->prMove) continue;
            before[i].pApproach = c->prMove;
            before[i].fError = std::max(std::fabs(c->prMove->rDeltaAng.x), std::fabs(c->prMove->rDeltaAng.y));
            before[i].bMoving = c->bIsMoving;
        }
        world.vTick();
    }

    void vObserve(int ticks) override {
        for (size_t i = 0; i < attackers.size(); ++i) {
            const cssShip* a = pLive(attackers[i]);
            const cssCommandAttack* c = pAttack(a);
            if (!c) continue;
            // The counter runs 0 to 4: a choice every fifth tick.
            if (c->iFrameCounter > c->iGetRetargetPeriod(a)) ++iBadRhythm;
            if (c->iFrameCounter == 0) {
                if (lastChoice[i] >= 0 && ticks - lastChoice[i] != 5) ++iBadRhythm;
                lastChoice[i] = ticks;
                ++iChoices;
            }
            const bool path = c->bHasManoeuvrePath();
            if (path) ++iManoeuvreTicks;
            if (onPath[i] && !path) ++iBreakOffs;
            onPath[i] = path ? 1 : 0;
        }
        // Every bolt an attacker fired from its approach in this tick, with
        // the facing it had when the tick began.
        for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms()) {
            const auto* bolt = dynamic_cast<const cssBlaster*>(t);
            if (!bolt || bolt->iClassSerial < iSerialBefore) continue;
            for (size_t i = 0; i < attackers.size(); ++i) {
                const cssShip* a = attackers[i].pGet();
                if (!a || bolt->prParent.get() != a) continue;
                const cssCommandAttack* c = pAttack(pLive(attackers[i]));
                // A tick that switched targets starts a fresh approach: its facing is unknown.
                if (!c || !before[i].bMoving || c->prMove != before[i].pApproach) continue;
                ++iShotsChecked;
                if (before[i].fError >= kCone) ++iShotsOutside;
            }
        }
        if (iKilledAt < 0 && !pLive(lone[0])) iKilledAt = ticks;
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        for (const auto* list : {&attackers, &lone})
            for (const auto& ship : *list) s << " ship: " << Lab_iBodyIndex(ship.pGet()) << "\n";
        // What was observed so far goes on counting after the load.
        s << " iChoices: " << iChoices << " iBadRhythm: " << iBadRhythm << " iShotsChecked: " << iShotsChecked
          << " iShotsOutside: " << iShotsOutside << " iManoeuvreTicks: " << iManoeuvreTicks
          << " iBreakOffs: " << iBreakOffs << " iKilledAt: " << iKilledAt << "\n";
        for (size_t i = 0; i < 2; ++i) s << " lastChoice: " << lastChoice[i] << " onPath: " << onPath[i] << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        attackers.clear();
        lone.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        std::vector<cssShip*> all;
        for (int32_t i = 0; i < 3; ++i) {
            int32_t index = -1;
            s >> index;
            all.push_back(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        }
        s >> iChoices >> iBadRhythm >> iShotsChecked >> iShotsOutside >> iManoeuvreTicks >> iBreakOffs >> iKilledAt;
        for (size_t i = 0; i < 2; ++i) s >> lastChoice[i] >> onPath[i];
        if (s.bFailed()) return false;
        vKeep(attackers, {all[0], all[1]});
        vKeep(lone, {all[2]});
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (iBadRhythm > 0) return LabFormat("the target was re-chosen off the five-tick rhythm %.0f times", iBadRhythm);
        if (iShotsOutside > 0)
            return LabFormat("%.0f of %.0f bolts left a gun turned more than 15 degrees off", iShotsOutside,
                             iShotsChecked);
        if (ticks < 1500) return {};
        if (iChoices < 20) return LabFormat("only %.0f re-choices were seen", iChoices);
        if (iShotsChecked == 0) return "no attacker fired from its approach";
        if (iManoeuvreTicks == 0 || iBreakOffs == 0) return "no attacker flew a manoeuvre and broke it off";
        if (iKilledAt < 0) return "the lone fighter still lives";
        // The attacks ended with the target: no count is left on anybody.
        for (const auto* list : {&attackers, &lone})
            for (const auto& h : *list)
                if (const cssShip* s = pLive(h))
                    for (int p = 0; p < 8; ++p)
                        if (s->pComputer->aiIsAttacked[p] != 0)
                            return LabFormat("an attacker count of %.0f stays on a ship for player %.0f",
                                             s->pComputer->aiIsAttacked[p], p);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeDogfight() { return std::make_unique<DogfightScenario>(); }
