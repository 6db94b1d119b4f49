// The carriers' systems in the lab.
//
// build-queue: a builder with two parking berths is given three orders. It
// works on the first two at once (its queue advances twice a tick: once in
// its door's update, once in its systems' step); the first finishes when its
// time is spent, the second when its cost has been counted to within 1.0,
// long before its time; the third starts only when a berth is free. Every
// finished order launches a unit out of the builder's hangars and its cost
// is paid.
// pods: a troop transport with two stocked pod silos is destroyed; both pods
// are launched from their silos, each told to deploy and then to explode.
// Each goes out along its silo's whole line, clear of the wreck, and then
// explodes.
// cloak: a fighter and an infantry unit cloak at once; the infantry unit's
// cloak lasts twice as long and recharges at half the speed.
// bounce: two enemy ships flying at each other bounce apart and both take
// collision damage; two ships of one side pass through each other unhurt.
#include "tools/qel-lab/lab/carrierscenarios.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/behaviour/steering.h"
#include "game/bodies/buildqueue.h"
#include "game/bodies/defences.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/simulation.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

// The unit types of a scenario entered in the unit-type list of race 0 (so
// that a loaded order finds its type again by name), for as long as the
// scenario lives.
class LabUnitTypeList {
public:
    explicit LabUnitTypeList(const std::vector<cssUnitType*>& types) : m_pOld(pGetUnitTypeList(0)) {
        for (cssUnitType* t : types) m_Nodes.push_back(new cssNode(m_pHead, t, true));
        vSetUnitTypeList(m_pHead, 0);
    }
    ~LabUnitTypeList() {
        vSetUnitTypeList(m_pOld, 0);
        for (auto it = m_Nodes.rbegin(); it != m_Nodes.rend(); ++it) delete *it;
    }
    LabUnitTypeList(const LabUnitTypeList&) = delete;
    LabUnitTypeList& operator=(const LabUnitTypeList&) = delete;

private:
    cssNode* m_pOld;
    cssNode* m_pHead = nullptr;
    std::vector<cssNode*> m_Nodes;
};

// The game setting "Queues" on (orders build over time) while the scenario lives.
class QueuesOnScope {
public:
    QueuesOnScope() : m_iOld(g_Simulation.bQueues) { g_Simulation.bQueues = 1; }
    ~QueuesOnScope() { g_Simulation.bQueues = m_iOld; }
    QueuesOnScope(const QueuesOnScope&) = delete;
    QueuesOnScope& operator=(const QueuesOnScope&) = delete;

private:
    int m_iOld;
};

void vNameUnitType(TestUnitType& t, const char* name, const char* model, float time, float cost) {
    std::snprintf(t.type.acName, sizeof t.type.acName, "%s", name);
    std::snprintf(t.type.acModelName, sizeof t.type.acModelName, "%s", model);
    t.type.iCategory = 0;
    t.type.fTime = time;
    t.type.fCost = cost;
}

class BuildQueueScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{41};
    static constexpr float kStartResources = 1000.0f;
    QueuesOnScope queues;
    TestUnitType yardType{STRUCTURE, 40, 2000.0f, 10.0f, 0.0f, 0.0f, 50.0f};
    // Finishes by time: 150 time units, its cost counted whole only at the end.
    TestUnitType quickType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    // Finishes by cost: 3 units of cost over 300 time units, within 1.0 at 200.
    TestUnitType cheapType{SHIP_FIGHTER, HEAVY_FIGHTER, 80.0f, 1.0f, 5.0f, 3.0f, 2.0f};
    TestUnitType thirdType{SHIP_FIGHTER, 76, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    LabUnitTypeList typeList{{&yardType.type, &quickType.type, &cheapType.type, &thirdType.type}};
    cssBodyModel yardModel, unitModel;
    WorldHarness world{1, 41, WorldHarness::ScenarioWorld{}};
    cssHandle<cssBodyTransform> builder;
    // What was seen: per unit type name, the order's time before the tick
    // it finished in and that tick; the ticks both first orders ran together.
    struct Seen {
        std::string name;
        float fLastTime = 0.0f;
        int32_t iFinishedAt = -1;
        float fTimeAtFinish = -1.0f;
    };
    std::vector<Seen> seen;
    int32_t iParallelTicks = 0;
    int32_t iThirdStartedEarly = 0;

    BuildQueueScenario() {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.players[0].fResources = kStartResources;
        vNameUnitType(yardType, "LAB_YARD", "labyard", 100.0f, 0.0f);
        vNameUnitType(quickType, "LAB_QUICK", "labunit", 150.0f, 600.0f);
        vNameUnitType(cheapType, "LAB_CHEAP", "labunit", 300.0f, 3.0f);
        vNameUnitType(thirdType, "LAB_THIRD", "labunit", 40.0f, 100.0f);
        // Two berths, and behind each a hangar with a plot the finished
        // units are launched onto.
        CarrierSpec hangars = CarrierSpecOf(0, 0, 2, 2, 1);
        hangars.fSize = 60.0f;
        yardModel = CarrierModel(hangars);
        yardModel.name = "labyard";
        unitModel.name = "labunit";
        cssShip* yard = world.pAddShip(&yardModel, &yardType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        builder.vSet(yard);
        cssBodyDoor* door = yard->pDoor;
        cssBuildQueue::vAddToBuildQueue(door, &quickType.type, 0, 3);
        cssBuildQueue::vAddToBuildQueue(door, &cheapType.type, 0, 4);
        cssBuildQueue::vAddToBuildQueue(door, &thirdType.type, 0, 5);
        for (const char* name : {"LAB_QUICK", "LAB_CHEAP", "LAB_THIRD"}) seen.push_back({name});
    }
    ~BuildQueueScenario() override { world.vClear(); }

    cssBodyDoor* pDoor() const {
        const auto* b = dynamic_cast<const cssBody*>(builder.pGet());
        return b ? b->pDoor : nullptr;
    }
    WorldHarness& World() override { return world; }
    void vTick() override {
        // The orders' time as the tick begins.
        if (const cssBodyDoor* door = pDoor())
            for (const BuildOrder& o : door->queue)
                for (Seen& s : seen)
                    if (s.name == o.acUnitType) s.fLastTime = o.fTime;
        world.vTick();
    }
    void vObserve(int ticks) override {
        const cssBodyDoor* door = pDoor();
        if (!door) return;
        for (Seen& s : seen) {
            bool queued = false;
            for (const BuildOrder& o : door->queue) queued = queued || s.name == o.acUnitType;
            if (!queued && s.iFinishedAt < 0) {
                s.iFinishedAt = ticks;
                s.fTimeAtFinish = s.fLastTime;
            }
        }
        const std::vector<BuildOrder>& q = door->queue;
        if (q.size() == 3 && q[0].fTime > 0.0f && q[1].fTime > 0.0f) ++iParallelTicks;
        if (q.size() == 3 && q[2].fTime > 0.0f) ++iThirdStartedEarly;
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&yardModel, &unitModel};
        c.unitTypes = {const_cast<cssUnitType*>(&yardType.type), const_cast<cssUnitType*>(&quickType.type),
                       const_cast<cssUnitType*>(&cheapType.type), const_cast<cssUnitType*>(&thirdType.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " builder: " << Lab_iBodyIndex(builder.pGet()) << "\n";
        s << " iParallelTicks: " << iParallelTicks << " iThirdStartedEarly: " << iThirdStartedEarly << "\n";
        for (const Seen& x : seen)
            s << " fLastTime: " << x.fLastTime << " iFinishedAt: " << x.iFinishedAt
              << " fTimeAtFinish: " << x.fTimeAtFinish << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        builder.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t index = -1;
        s >> index >> iParallelTicks >> iThirdStartedEarly;
        for (Seen& x : seen) s >> x.fLastTime >> x.iFinishedAt >> x.fTimeAtFinish;
        if (s.bFailed()) return false;
        builder.vSet(Lab_pBodyAt(index));
        Lab_vQueueUnheldDestroyed();
        return builder.pGet() != nullptr;
    }

    int iUnitsOf(const cssUnitType& type) const {
        int n = 0;
        for (const cssBodyTransform* b : world.players.Bodies(0))
            if (b->pUnitType == &type && !b->bDestroyed) ++n;
        return n;
    }
    std::string Check(int ticks) const override {
        const cssBodyDoor* door = pDoor();
        if (!door) return "the builder has no door component";
        if (iThirdStartedEarly > 0) return "the third order started while both berths were busy";
        if (ticks >= 10 && iParallelTicks == 0) return "the first two orders never advanced together";
        if (ticks < 200) return {};
        const Seen& quick = seen[0];
        const Seen& cheap = seen[1];
        const Seen& third = seen[2];
        if (quick.iFinishedAt < 0 || cheap.iFinishedAt < 0 || third.iFinishedAt < 0)
            return LabFormat("orders left unfinished: %.0f", static_cast<double>(door->queue.size()));
        // Two steps of 1.0 a tick: the quick order's time runs out after 75 ticks.
        if (quick.iFinishedAt != 75 || quick.fTimeAtFinish + 2.0f < quickType.type.fTime)
            return LabFormat("the quick order finished at tick %.0f with %.1f of its time", quick.iFinishedAt,
                             quick.fTimeAtFinish);
        // Its cost within 1.0 of 3.0 at time 200: long before its 300.
        if (cheap.fTimeAtFinish + 2.0f >= cheapType.type.fTime || cheap.iFinishedAt > 110)
            return LabFormat("the cheap order finished at tick %.0f at time %.1f, not by its cost",
                             cheap.iFinishedAt, cheap.fTimeAtFinish);
        if (third.iFinishedAt <= quick.iFinishedAt) return "the third order finished before a berth was free";
        if (iUnitsOf(quickType.type) != 1 || iUnitsOf(cheapType.type) != 1 || iUnitsOf(thirdType.type) != 1)
            return "the finished orders did not leave one unit each";
        const float spent = kStartResources - world.players[0].fResources;
        const float cost = quickType.type.fCost + cheapType.type.fCost + thirdType.type.fCost;
        if (spent < cost - 0.01f || spent > cost + 0.01f)
            return LabFormat("the player paid %.2f for orders of %.2f", spent, cost);
        return {};
    }
};

// --- pods: a dying transport launches its stocked pods -------------------------------------------------

class PodsScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{43};
    static constexpr int kDestroyAt = 30;
    // By then both pods have stepped out and exploded.
    static constexpr int kSettledBy = 40;
    TestUnitType transportType{SHIP_CAPITAL, TROOP_TRANSPORT, 100.0f, 1.0f, 2.0f, 3.0f, 8.0f};
    TestUnitType podType{SHIP_FIGHTER, TROOP_TRANSPORT_POD, 20.0f, 1.0f, 4.0f, 3.0f, 1.0f};
    LabUnitTypeList typeList{{&transportType.type, &podType.type}};
    cssBodyModel transportModel, podModel;
    WorldHarness world{1, 43, WorldHarness::ScenarioWorld{}};
    cssHandle<cssBodyTransform> transport;
    std::vector<cssHandle<cssBodyTransform>> pods;
    // What was seen at the launch: pods, and those that deploy and then explode.
    int32_t iLaunched = -1;
    int32_t iDeployThenExplode = 0;
    int32_t iLeftTheSilo = 0;  // pods seen out along their silo's line since
    int32_t iExploded = 0;
    int32_t iClearedTheWreck = 0;  // pods that went the whole silo line before exploding
    // Per pod: where it was launched, whether it has been seen out, how far
    // out along its silo's line it was last seen and how far it must go to
    // clear the wreck.
    std::vector<D3DVECTOR> launchedAt;
    std::vector<int32_t> out;
    std::vector<float> along, clearance;

    PodsScenario() {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        vNameUnitType(transportType, "LAB_TRANSPORT", "labtransport", 100.0f, 100.0f);
        vNameUnitType(podType, "LAB_POD", "labpod", 10.0f, 10.0f);
        transportModel.name = "labtransport";
        transportModel.fRadius = 40.0f;
        for (int i = 0; i < 2; ++i) {
            BodyNode pod;
            pod.name = NumberedNodeName("POD", i + 1);
            pod.partName = pod.name;
            const float side = i == 0 ? -1.0f : 1.0f;
            pod.rBarrelPivot = D3DVECTOR(side * 0.5f, 0.0f, 0.0f);
            pod.rTip = D3DVECTOR(side * 0.8f, 0.0f, 0.0f);
            pod.bHasTip = 1;
            transportModel.nodes.push_back(pod);
        }
        podModel.name = "labpod";
        podModel.fRadius = 3.0f;
        cssShip* t = world.pAddShip(&transportModel, &transportType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        transport.vSet(t);
    }
    ~PodsScenario() override { world.vClear(); }

    WorldHarness& World() override { return world; }
    void vTick() override {
        if (world.iUpdateCounter == kDestroyAt)
            if (cssBodyTransform* t = transport.pGet(); t && !t->bDestroyed) {
                t->frameStats[0].Hull = 1.0f;
                t->bTakeDamage(1000.0f, nullptr, 1, 1);
                vSeeLaunch(t);
            }
        world.vTick();
    }
    // The pods as the transport's destruction launched them.
    void vSeeLaunch(cssBodyTransform* t) {
        if (iLaunched < 0 && t->bDestroyed) {
            const cssBodyDetachable* d = t->pSubSystem ? t->pSubSystem->pDetachable.get() : nullptr;
            iLaunched = d ? static_cast<int32_t>(d->prDeploys.size()) : 0;
            for (int i = 0; d && i < iLaunched; ++i) {
                auto* pod = dynamic_cast<cssBodyTransform*>(d->prDeploys[static_cast<size_t>(i)].pGet());
                if (!pod) continue;
                pods.emplace_back();
                pods.back().vSet(pod);
                launchedAt.push_back(pod->TranslationVector);
                out.push_back(0);
                along.push_back(0.0f);
                clearance.push_back(t->fRadiusMax + pod->fRadiusMax);
                bool deployed = false, explode = false;
                for (int k = 0; k < pod->iMissionCount(); ++k) {
                    const int type = pod->pGetMission(k)->iType;
                    deployed = deployed || (k == 0 && type == MISSION_DEPLOYED);
                    explode = explode || (deployed && type == MISSION_EXPLODE);
                }
                if (deployed && explode) ++iDeployThenExplode;
            }
        }
    }
    void vObserve(int) override {
        iExploded = 0;
        iLeftTheSilo = 0;
        iClearedTheWreck = 0;
        for (size_t i = 0; i < pods.size(); ++i) {
            const cssBodyTransform* pod = pods[i].pGet();
            if (pod && !pod->bDestroyed) {
                // Out along the silo's line: further from the wreck's centre
                // on the silo's side (the silos point along -x and +x).
                const D3DVECTOR& p = pod->TranslationVector;
                const D3DVECTOR& l = launchedAt[i];
                if (p.x * l.x > 0.0f && std::fabs(p.x) > std::fabs(l.x) + 0.5f) out[i] = 1;
                if (p.x * l.x > 0.0f) along[i] = std::fabs(p.x) - std::fabs(l.x);
            } else {
                ++iExploded;
                // Where it was last seen before it exploded.
                if (along[i] >= clearance[i]) ++iClearedTheWreck;
            }
            iLeftTheSilo += out[i];
        }
    }

    SavedWorldCatalogue Catalogue() const {
        // The wrecks' explosions are in the world too (and in their server's pool).
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&transportModel, &podModel, &fx.explosion};
        c.unitTypes = {const_cast<cssUnitType*>(&transportType.type), const_cast<cssUnitType*>(&podType.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " transport: " << Lab_iBodyIndex(transport.pGet()) << " nbPods: " << static_cast<int32_t>(pods.size());
        for (size_t i = 0; i < pods.size(); ++i)
            s << " " << Lab_iBodyIndex(pods[i].pGet()) << " " << launchedAt[i].x << " " << launchedAt[i].y << " "
              << launchedAt[i].z << " " << out[i] << " " << along[i] << " " << clearance[i];
        s << "\n iLaunched: " << iLaunched << " iDeployThenExplode: " << iDeployThenExplode
          << " iLeftTheSilo: " << iLeftTheSilo << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        transport.vSet(nullptr);
        pods.clear();
        launchedAt.clear();
        out.clear();
        along.clear();
        clearance.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t index = -1, count = 0;
        s >> index >> count;
        if (s.bFailed() || count < 0 || count > 2) return false;
        transport.vSet(Lab_pBodyAt(index));
        for (int32_t i = 0; i < count; ++i) {
            int32_t pod = -1, podOut = 0;
            D3DVECTOR at;
            float podAlong = 0.0f, podClearance = 0.0f;
            s >> pod >> at.x >> at.y >> at.z >> podOut >> podAlong >> podClearance;
            pods.emplace_back();
            pods.back().vSet(Lab_pBodyAt(pod));
            launchedAt.push_back(at);
            out.push_back(podOut);
            along.push_back(podAlong);
            clearance.push_back(podClearance);
        }
        s >> iLaunched >> iDeployThenExplode >> iLeftTheSilo;
        Lab_vQueueUnheldDestroyed();
        if (s.bFailed()) return false;
        // The tallies come from the pods as they stand: a world reloaded at
        // its last tick is checked without another tick observed.
        vObserve(0);
        return true;
    }
    std::string Check(int ticks) const override {
        if (ticks <= kDestroyAt) return {};
        if (iLaunched != 2) return LabFormat("the dying transport launched %.0f pods, not 2", iLaunched);
        if (iDeployThenExplode != 2)
            return LabFormat("%.0f of 2 pods were told to deploy and then to explode", iDeployThenExplode);
        if (ticks < kSettledBy) return {};
        if (iLeftTheSilo != 2) return LabFormat("%.0f of 2 pods stepped out of their silos", iLeftTheSilo);
        if (iExploded != 2) return LabFormat("%.0f of 2 pods exploded", iExploded);
        // The wreck's silos still launch: each pod went the whole silo line,
        // clear of the wreck, before it exploded.
        if (iClearedTheWreck != 2) return LabFormat("%.0f of 2 pods cleared the wreck before exploding", iClearedTheWreck);
        return {};
    }
};

// --- cloak: the cloak's timers of a fighter and of an infantry unit ---------------------------------------

class CloakScenario : public LabScenarioGround, public LabShipWorld {
public:
    static constexpr int kCloakAt = 10;
    static constexpr float kDuration = 40.0f;
    TestUnitType trooper{4, COMMANDO, 60.0f, 1.0f, 3.0f, 2.0f, 1.0f};
    cssScopedValue<float> recharge{g_Settings.Bodies.fCloakRechargeFactor, 0.5f};
    // Per ship: the tick its cloak went off and the tick it was ready again.
    int32_t aiOff[2] = {-1, -1}, aiReady[2] = {-1, -1};

    CloakScenario() : LabScenarioGround(47), LabShipWorld(47) {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        fighter.frame.fCloakingDuration = kDuration;
        trooper.frame.fCloakingDuration = kDuration;
        pAdd(fighter, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        pAdd(trooper, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
    }
    ~CloakScenario() override { world.vClear(); }
    void vTick() override {
        if (world.iUpdateCounter == kCloakAt)
            for (cssShip* s : ships) cssBodySubSystem::vSetCloak(s, true);
        world.vTick();
    }
    void vObserve(int ticks) override {
        for (size_t i = 0; i < 2; ++i) {
            const cssShip* s = ships[i];
            if (ticks > kCloakAt && aiOff[i] < 0 && !s->bCloaked) aiOff[i] = ticks;
            if (aiOff[i] >= 0 && aiReady[i] < 0 && s->fCloakDuration <= -1.0f) aiReady[i] = ticks;
        }
    }
    bool bSave(cssStream& s) const override {
        if (!LabShipWorld::bSave(s)) return false;
        for (int i = 0; i < 2; ++i) s << " iOff: " << aiOff[i] << " iReady: " << aiReady[i] << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!LabShipWorld::bLoad(s)) return false;
        for (int i = 0; i < 2; ++i) s >> aiOff[i] >> aiReady[i];
        return !s.bFailed();
    }
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (ticks <= kCloakAt) return {};
        if (ticks < 300) return {};
        // The fighter: 40 ticks cloaked, then 0.5 a tick from 40 down to -1.
        // The infantry unit: twice as long each way.
        const int32_t expectedOff[2] = {kCloakAt + 40, kCloakAt + 80};
        const int32_t expectedReady[2] = {expectedOff[0] + 82, expectedOff[1] + 164};
        for (int i = 0; i < 2; ++i)
            if (aiOff[i] != expectedOff[i] || aiReady[i] != expectedReady[i])
                return LabFormat(i == 0 ? "the fighter's cloak went off at %.0f and was ready at %.0f"
                                        : "the infantry unit's cloak went off at %.0f and was ready at %.0f",
                                 aiOff[i], aiReady[i]);
        return {};
    }
};

// --- bounce: ships that meet bounce apart and damage each other --------------------------------------------

class BounceScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{53};
    cssScopedValue<int32_t> blind{g_SteeringTuning.bIsBodyAvoiding, 0};
    // Shielded fighters without guns: what they lose comes from meeting.
    ArmedTypes types;
    WorldHarness world{2, 53, WorldHarness::ScenarioWorld{}};
    std::vector<cssShip*> ships;
    // Per pair: the tick of its first touch, its distance then and five ticks later,
    // and the hull, armour and shield its ships had lost by then.
    struct Pair {
        int32_t iTouchAt = -1;
        float fDistanceAtTouch = 0.0f;
        float fDistanceAfter = 0.0f;
        float fLoss[2] = {0.0f, 0.0f};
    };
    Pair pairs[2];
    float afStart[4] = {};

    cssBodyModel navModel;

    BounceScenario() {
        Lab_vNumberBodiesFromStart();
        cssNavPoint::iNavPointCounter = 0;
        navModel.name = "nav";
        navModel.fRadius = 1.0f;
        world.bFeedSound = false;
        types.fighter.type.aWeaponSlots[0].pWeapon = nullptr;
        types.fighter.frame.Hull = 5000.0f;
        // Enemies fly head on for points beyond each other; so do two ships
        // of one side further away.
        const float lanes[2] = {0.0f, 2000.0f};
        const int owners[2] = {1, 0};
        for (int p = 0; p < 2; ++p) {
            const float z = lanes[p];
            cssShip* x = pAdd(0, D3DVECTOR(-300, 0, z), D3DVECTOR(0, 0, z));
            cssShip* y = pAdd(owners[p], D3DVECTOR(300, 2, z), D3DVECTOR(0, 2, z));
            auto* beyondX = new cssNavPoint(-1, &navModel, nullptr, 0, D3DVECTOR(900, 0, z), D3DVECTOR(900, 0, z + 1));
            auto* beyondY = new cssNavPoint(-1, &navModel, nullptr, 0, D3DVECTOR(-900, 2, z), D3DVECTOR(-900, 2, z + 1));
            x->prGiveMission(MISSION_REACHNAVPOINT, beyondX, beyondX);
            y->prGiveMission(MISSION_REACHNAVPOINT, beyondY, beyondY);
        }
        for (size_t i = 0; i < 4; ++i) afStart[i] = fStrength(ships[i]);
    }
    ~BounceScenario() override { world.vClear(); }
    cssShip* pAdd(int owner, const D3DVECTOR& at, const D3DVECTOR& facing) {
        cssShip* ship = world.pAddShip(&types.fighterModel, &types.fighter.type, owner, at, facing);
        ships.push_back(ship);
        return ship;
    }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }
    static float fStrength(const cssShip* s) {
        return s->frameStats[0].Hull + s->frameStats[0].fArmor + (s->pDefence ? s->pDefence->fGetShieldValue() : 0.0f);
    }
    void vObserve(int ticks) override {
        for (size_t p = 0; p < 2; ++p) {
            const cssShip* x = ships[2 * p];
            const cssShip* y = ships[2 * p + 1];
            const float d = Magnitude(x->TranslationVector - y->TranslationVector);
            Pair& pr = pairs[p];
            if (pr.iTouchAt < 0 && d <= x->fRadiusMax + y->fRadiusMax) {
                pr.iTouchAt = ticks;
                pr.fDistanceAtTouch = d;
            }
            if (pr.iTouchAt >= 0 && ticks == pr.iTouchAt + 5) {
                pr.fDistanceAfter = d;
                pr.fLoss[0] = afStart[2 * p] - fStrength(x);
                pr.fLoss[1] = afStart[2 * p + 1] - fStrength(y);
            }
        }
    }
    // The whole world: the ships' meeting leaves shield flashes and impacts
    // in it (and in their servers' pools), which a world of ships alone
    // would not hold.
    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &navModel, &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbShips: " << static_cast<int32_t>(ships.size());
        for (const cssShip* ship : ships) s << " " << Lab_iBodyIndex(ship);
        s << "\n";
        for (const Pair& p : pairs)
            s << " iTouchAt: " << p.iTouchAt << " fDistanceAtTouch: " << p.fDistanceAtTouch
              << " fDistanceAfter: " << p.fDistanceAfter << " fLoss: " << p.fLoss[0] << " " << p.fLoss[1] << "\n";
        for (float start : afStart) s << " afStart: " << start;
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        ships.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        std::vector<cssBodyTransform*> list;
        if (!Lab_bReadBodyList(s, 4, list)) return false;
        for (cssBodyTransform* b : list) {
            auto* ship = dynamic_cast<cssShip*>(b);
            if (!ship) return false;
            ships.push_back(ship);
        }
        for (Pair& p : pairs) s >> p.iTouchAt >> p.fDistanceAtTouch >> p.fDistanceAfter >> p.fLoss[0] >> p.fLoss[1];
        for (float& start : afStart) s >> start;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    std::string Check(int ticks) const override {
        if (ticks < 400) return {};
        const Pair& enemies = pairs[0];
        const Pair& friends = pairs[1];
        if (enemies.iTouchAt < 0) return "the enemy ships never met";
        if (enemies.fDistanceAfter <= enemies.fDistanceAtTouch)
            return LabFormat("the enemies did not bounce apart: %.1f at the touch, %.1f five ticks later",
                             enemies.fDistanceAtTouch, enemies.fDistanceAfter);
        if (enemies.fLoss[0] <= 0.0f || enemies.fLoss[1] <= 0.0f)
            return LabFormat("the enemies took %.2f and %.2f of collision damage", enemies.fLoss[0], enemies.fLoss[1]);
        // Without "Friendly Collision" ships of one team pass through each other unhurt.
        if (friends.iTouchAt < 0) return "the friendly ships never met";
        if (friends.fLoss[0] != 0.0f || friends.fLoss[1] != 0.0f)
            return LabFormat("friendly ships took %.2f and %.2f of collision damage", friends.fLoss[0], friends.fLoss[1]);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakePods() { return std::make_unique<PodsScenario>(); }
std::unique_ptr<LabScenario> LabMakeCloak() { return std::make_unique<CloakScenario>(); }
std::unique_ptr<LabScenario> LabMakeBounce() { return std::make_unique<BounceScenario>(); }

std::unique_ptr<LabScenario> LabMakeBuildQueue() { return std::make_unique<BuildQueueScenario>(); }
