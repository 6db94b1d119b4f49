// The doctrine scenario: fighters of an aggressive doctrine (0) fly towards
// an enemy group and, once it is in reach, attack the target the engagement
// value of the weight table ranks first (a damaged armed fighter before a
// sound one, an unarmed freighter last); a computer player's neutral
// fighters (doctrine 2) away from their anchor go back to it, past an enemy
// in their reach, and never attack.
#include "tools/qel-lab/lab/doctrinescenario.h"

#include <cstring>

#include "game/bodies/aireactions.h"
#include "game/bodies/computer.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/targeting.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

class DoctrineScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{17};
    static constexpr int kAggressive = 0, kEnemy = 1, kNeutral = 2;
    static constexpr int kSweepTick = 120;
    ArmedTypes types;
    TestUnitType freighter{SHIP_CORVETTE, 60, 120.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    cssBodyModel freighterModel;
    LabMarkerNavPoints navPoints;
    WorldHarness world{3, 17, WorldHarness::ScenarioWorld{}};
    qel::Installed<AIReactionServices>::Scope scope{&navPoints};
    // Weak handles: a destroyed ship is deleted in the world's own time.
    using Ships = std::vector<cssHandle<cssShip>>;
    Ships aggressors, neutrals, enemies;
    static cssShip* pLive(const cssHandle<cssShip>& h) {
        cssShip* s = h.pGet();
        return s && !s->bDestroyed ? s : nullptr;
    }
    // The neutral fighters, their anchor and the enemy in their reach stand
    // beyond the collision pass's range (50,000 in x-z) of the aggressors and
    // the enemy group, so neither side finds the other in its proximity list.
    static constexpr float kFarZ = -60000.0f;
    D3DVECTOR anchor{-4000.0f, 0.0f, kFarZ - 5000.0f};
    // What was seen: the first attack target of each aggressor (an index
    // into the enemies, -1 none yet), and any attack of a neutral fighter.
    std::vector<int32_t> firstTargets;
    int32_t iNeutralAttacks = 0;
    int32_t iFreighterBeforeArmed = 0;

    DoctrineScenario() {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-6000, -2000, kFarZ - 6000), D3DVECTOR(6000, 2000, 6000));
        world.players[kNeutral].bIsAI = 1;
        freighterModel.name = "freighter";
        freighterModel.fRadius = 10.0f;
        freighterModel.nodes = {MakeNode("RADR01", MESHALIAS_TRANSFORM, {}, {})};
        freighter.type.apSensor[0] = &types.armoury.sensor;
        freighter.engine.fRotSpeed = 2.0f;
        freighter.engine.fRotThrust = 1.0f;
        // The enemy group: a sound fighter, a damaged one, a freighter behind
        // them; and a fighter in the neutral fighters' reach.
        std::vector<cssShip*> group = {pShip(types.fighter, types.fighterModel, kEnemy, D3DVECTOR(2500, 0, 0)),
                                       pShip(types.fighter, types.fighterModel, kEnemy, D3DVECTOR(2500, 0, 300)),
                                       pShip(freighter, freighterModel, kEnemy, D3DVECTOR(2800, 0, -300)),
                                       pShip(types.fighter, types.fighterModel, kEnemy, D3DVECTOR(-2000, 0, kFarZ - 5000))};
        group[1]->frameStats[0].Hull = 20.0f;
        for (cssShip* e : group) e->pComputer->iDoctrine = DOCTRINE_NONE;  // targets that hold still
        // The group is out of sight until the scenario's sweep finds it, all at once.
        for (int e = 0; e < 3; ++e) group[static_cast<size_t>(e)]->vKnownToOwnSide();
        vKeep(enemies, group);
        cssBody* goal = navPoints.pMake(-1, D3DVECTOR(1000, 0, 0));
        for (int i = 0; i < 3; ++i) {
            cssShip* a = pShip(types.fighter, types.fighterModel, kAggressive, D3DVECTOR(-1500, 0, -200.0f + 200.0f * i));
            a->prGiveMission(MISSION_REACHNAVPOINT, goal, goal);
            vKeep(aggressors, {a});
        }
        for (int i = 0; i < 2; ++i) {
            cssShip* n = pShip(types.fighter, types.fighterModel, kNeutral, D3DVECTOR(-2500, 0, kFarZ - 5100.0f + 200.0f * i));
            n->pComputer->iDoctrine = DOCTRINE_NEUTRAL;
            n->pComputer->prOrgDocPosition = anchor + D3DVECTOR(0, 0, 200.0f * i);
            // Built as guards: their computer player keeps their doctrine.
            n->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
            n->pComputer->pAIOrder->iTypeBuilt = 2;
            vKeep(neutrals, {n});
        }
        firstTargets.assign(aggressors.size(), -1);
    }
    ~DoctrineScenario() override { world.vClear(); }

    static void vKeep(Ships& list, const std::vector<cssShip*>& ships) {
        for (cssShip* s : ships) {
            list.emplace_back(cssHandle<cssShip>::Weak);
            list.back().vSet(s);
        }
    }
    cssShip* pShip(TestUnitType& type, cssBodyModel& model, int owner, const D3DVECTOR& at) {
        cssShip* s = world.pAddShip(&model, &type.type, owner, at, at + D3DVECTOR(owner == kEnemy ? -1 : 1, 0, 0));
        s->iFogowar = 0xFFFFFFFFu;  // every side sees every ship
        return s;
    }

    WorldHarness& World() override { return world; }
    void vTick() override {
        if (world.iUpdateCounter == kSweepTick)
            for (int e = 0; e < 3; ++e)
                if (cssShip* s = pLive(enemies[static_cast<size_t>(e)])) s->iFogowar = 0xFFFFFFFFu;
        world.vTick();
    }

    void vObserve(int) override {
        for (size_t i = 0; i < aggressors.size(); ++i) {
            const cssShip* a = pLive(aggressors[i]);
            if (!a || firstTargets[i] >= 0) continue;
            const cssCommand* c = a->prFindCommand(COMMAND_ATTACK);
            if (!c) continue;
            for (size_t e = 0; e < enemies.size(); ++e)
                if (enemies[e].pGet() && c->bRefersTo(enemies[e].pGet())) {
                    firstTargets[i] = static_cast<int32_t>(e);
                    break;
                }
            // The freighter while an armed enemy of the group lives.
            if (firstTargets[i] == 2 && (pLive(enemies[0]) || pLive(enemies[1]))) ++iFreighterBeforeArmed;
        }
        for (const auto& h : neutrals)
            if (const cssShip* n = pLive(h); n && n->prFindMission(MISSION_ATTACK)) ++iNeutralAttacks;
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &freighterModel, &navPoints.marker, &fx.beam, &fx.shield, &fx.explosion,
                    &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&freighter.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbShips: " << static_cast<int32_t>(aggressors.size() + neutrals.size() + enemies.size()) << "\n";
        for (const auto* list : {&aggressors, &neutrals, &enemies})
            for (const auto& ship : *list) s << " ship: " << Lab_iBodyIndex(ship.pGet()) << "\n";
        s << " firstTargets:";
        for (int32_t t : firstTargets) s << " " << t;
        s << "\n iNeutralAttacks: " << iNeutralAttacks << " iFreighterBeforeArmed: " << iFreighterBeforeArmed << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        aggressors.clear();
        neutrals.clear();
        enemies.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n != 9) return false;
        std::vector<cssShip*> all;
        for (int32_t i = 0; i < n; ++i) {
            int32_t index = -1;
            s >> index;
            all.push_back(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        }
        vKeep(aggressors, {all.begin(), all.begin() + 3});
        vKeep(neutrals, {all.begin() + 3, all.begin() + 5});
        vKeep(enemies, {all.begin() + 5, all.end()});
        for (int32_t& t : firstTargets) s >> t;
        s >> iNeutralAttacks >> iFreighterBeforeArmed;
        if (s.bFailed()) return false;

        Lab_vQueueUnheldDestroyed();
        return true;
    }

    std::string Check(int ticks) const override {
        if (iNeutralAttacks > 0) return "a neutral fighter attacked";
        if (iFreighterBeforeArmed > 0) return "an aggressor went for the unarmed freighter while armed enemies lived";
        // The first to react takes the damaged fighter: the weight table's
        // damage term ranks it above the sound one.
        if (ticks >= 400) {
            bool damaged = false;
            for (int32_t t : firstTargets) {
                if (t < 0) return "an aggressive fighter never attacked";
                if (t == 3) return "an aggressor attacked the enemy far off in the neutral fighters' reach";
                damaged = damaged || t == 1;
            }
            if (!damaged) return "no aggressor went for the damaged fighter first";
        }
        if (ticks >= 1500)
            for (int e = 0; e < 3; ++e)
                if (pLive(enemies[static_cast<size_t>(e)]))
                    return LabFormat("enemy %.0f of the group still lives after %.0f ticks", e, ticks);
        if (ticks >= 1500) {
            for (size_t i = 0; i < neutrals.size(); ++i) {
                const cssShip* n = pLive(neutrals[i]);
                if (!n) return "a neutral fighter was lost";
                const D3DVECTOR home = anchor + D3DVECTOR(0, 0, 200.0f * static_cast<float>(i));
                const float d = Magnitude(n->TranslationVector - home);
                // Arrived: inside the stop distance of a nav point (which
                // grows by the radius of each body heading for it).
                if (d > 60.0f) return LabFormat("neutral fighter %.0f stands %.1f from its anchor", i, d);
                if (!bIsNullVector(n->pComputer->prOrgDocPosition)) return "a neutral fighter kept its anchor";
            }
            const cssShip* far = pLive(enemies[3]);
            if (!far || far->fHull() < far->fMaxHull())
                return "the enemy in the neutral fighters' reach was hurt";
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeDoctrine() { return std::make_unique<DoctrineScenario>(); }
