// commando: a troop transport with three loaded pods boards a disabled enemy
// destroyer. Its pods leave one per update, each for a free attack spot, and
// its deployment ends on the update after the last; each pod flies to its
// spot and puts out its commando, bound for the destroyer. The first
// commando out flies to its spot on the destroyer's back, lands, walks,
// kneels and cuts, each state reached in order: its steal starts the
// boarding sequence on its first update and wears the destroyer's capture
// amount of 20 down by its capture rate of 1 an update. At 0 it sabotages
// the ship (two system parts hit, the capture amount -1, the commando now
// riding the ship and entering it), and entering, it captures the
// destroyer for its owner and removes itself. A character beside it, whose
// name gives it no state machines, never moves.
#include "tools/qel-lab/lab/peripheryscenarios.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/bodies/character.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/ship.h"
#include "game/bodies/testing/commando.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/testing/forwardingunits.h"
#include "game/bodies/testing/unittypelist.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/players/player.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/tables/tables.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// The commando's animations in a folder of their own, made the working
// folder while any commando scenario lives (a reload builds a second one
// while the first still runs).
class CommandoData {
public:
    static void vAcquire() {
        CommandoData& d = Get();
        if (d.m_iUsers++ > 0) return;
        char pattern[] = "/tmp/qel_lab_commando_XXXXXX";
        const char* made = mkdtemp(pattern);
        d.m_Root = made ? made : "";
        if (!d.m_Root.empty()) bWriteCommandoAnimations(d.m_Root);
        std::snprintf(d.m_acSaved, sizeof d.m_acSaved, "%s", g_Settings.working_directory);
        std::snprintf(g_Settings.working_directory, sizeof g_Settings.working_directory, "%s", d.m_Root.c_str());
    }
    static void vRelease() {
        CommandoData& d = Get();
        if (--d.m_iUsers > 0) return;
        std::snprintf(g_Settings.working_directory, sizeof g_Settings.working_directory, "%s", d.m_acSaved);
        std::error_code ec;
        if (!d.m_Root.empty()) std::filesystem::remove_all(d.m_Root, ec);
        d.m_Root.clear();
    }

private:
    static CommandoData& Get() {
        static CommandoData data;
        return data;
    }
    int m_iUsers = 0;
    std::string m_Root;
    char m_acSaved[sizeof g_Settings.working_directory] = {};
};

// The commando wears the destroyer's capture amount down by its rate each update.
constexpr float kCaptureAmount = 20.0f;
constexpr float kCaptureRate = 1.0f;
constexpr int kMaxStates = 16;
constexpr int kPods = 3;

// The players' units as the players make them, except that a commando is
// launched with the lab's animated figure for its model, and a pod is made
// of the lab's pod model, whose hold it launches its commando out of.
class CommandoLaunches : public ForwardingPlayerUnits {
public:
    WorldHarness* pWorld = nullptr;
    const cssBodyModel* pCommandoModel = nullptr;
    const cssBodyModel* pPodModel = nullptr;
    const cssUnitType* pPodType = nullptr;

    cssBodyTransform* prCreateBody(int player, cssUnitType* type) override {
        if (!pPodModel || !type || type != pPodType || player < 0 || player > 1)
            return pInner->prCreateBody(player, type);
        return pWorld->players[player].prCreateBody(pPodModel, type, 0);
    }

    cssBodyTransform* prLaunchUnit(int player, cssUnitType* type, cssBodyTransform* builder) override {
        const int kind = type && type->pFrame ? type->pFrame->iSpecType : -1;
        if (kind < COMMANDO || kind > COMMANDO5 || !builder || player < 0 || player > 1)
            return pInner->prLaunchUnit(player, type, builder);
        return pWorld->players[player].prLaunchUnit(pCommandoModel, type, builder, 0, 0);
    }
};

// The attack spot a body's boarding deployment aims at (-2: it has none).
int32_t iDeploySpot(const cssTransformAI* body) {
    for (const cssMission& m : body->Missions())
        if (m.iType == MISSION_BOARD)
            for (const cssOrder& o : m.orders)
                for (const cssCommand& c : o.commands) {
                    int32_t spot = -2;
                    if (c.iType == COMMAND_DEPLOY_COMMANDO && c.bBoardingSpot(&spot)) return spot;
                }
    return -2;
}

bool bHasBoarding(const cssTransformAI* body) {
    for (const cssMission& m : body->Missions())
        if (m.iType == MISSION_BOARD) return true;
    return false;
}

class CommandoScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{65};
    ArmedTypes types;
    TestUnitType victimType{SHIP_SPECIAL, DESTROYER, 400.0f, 1.0f, 0.0f, 0.0f, 50.0f};
    TestUnitType transportType{SHIP_SPECIAL, TROOP_TRANSPORT, 100.0f, 1.0f, 3.0f, 2.0f, 5.0f};
    TestUnitType podType{SHIP_FIGHTER, TROOP_TRANSPORT_POD, 10.0f, 1.0f, 6.0f, 2.0f, 1.0f};
    TestUnitType commandoType{SHIP_FIGHTER, COMMANDO, 5.0f, 1.0f, 2.0f, 1.0f, 1.0f};
    cssBodyModel commandoModel;
    cssBodyModel pilotModel;
    cssBodyModel transportModel;
    cssBodyModel podModel;
    UnitTypeListScope raceTypes{0, {&podType.type, &commandoType.type}};
    WorldHarness world{2, 65, WorldHarness::ScenarioWorld{}};
    CommandoLaunches launches;
    qel::Installed<PlayerUnits>::Scope launchesScope{&launches};
    BodyRef<cssBodyTransform> ship, pilot, transport, commando;
    std::vector<BodyRef<cssBodyTransform>> pods;
    D3DVECTOR rPilotStart{0, 0, 0};
    // The movement states the boarding commando went through, in order.
    std::vector<int32_t> states;
    int32_t aiPodOut[kPods] = {-1, -1, -1};       // the tick each pod left the transport
    int32_t aiPodSpot[kPods] = {-2, -2, -2};      // the spot its boarding aims at
    int32_t aiCommandoOut[kPods] = {-1, -1, -1};  // the tick its commando came out
    int32_t aiCommandoBound[kPods] = {0, 0, 0};   // the commando came out bound for the ship
    int32_t iDeployDoneAt = -1;                   // the first tick without the transport's deployment
    int32_t bDeploySeen = 0;
    int32_t iStealFrom = -1;      // the first tick the capture amount was worn down
    int32_t iStealSequence = -1;  // the commando's sequence then
    int32_t iSabotageAt = -1;     // the tick the capture amount became -1
    int32_t iSabotageSequence = -1;
    int32_t bSabotageRides = 0;   // the commando rode the ship from then on
    int32_t iSystemsHit = 0;      // the ship's system parts hit then
    int32_t iCapturedAt = -1;     // the tick the commando was gone
    int32_t iOwnerAfter = -1;
    int32_t bPilotMoved = 0;
    int32_t bPilotAnimated = 0;

    CommandoScenario() {
        CommandoData::vAcquire();
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        commandoModel = CommandoModel();
        pilotModel = CommandoModel();
        pilotModel.name = "PILOT";
        // The race's pods carry their commandos; its commando design.
        podType.type.fSpecial[0] = 1.0f;
        commandoType.frame.fCaptureRate = kCaptureRate;
        std::snprintf(podType.type.acName, sizeof podType.type.acName, "POD");
        std::snprintf(podType.type.acModelName, sizeof podType.type.acModelName, "troop pod");
        std::snprintf(commandoType.type.acName, sizeof commandoType.type.acName, "COMMANDO");
        launches.pWorld = &world;
        launches.pCommandoModel = &commandoModel;
        launches.pPodModel = &podModel;
        launches.pPodType = &podType.type;
        podModel.name = "troop pod";
        podModel.fRadius = 3.0f;
        // The pod's hold, out of which its commando is launched.
        CarrierSpec hold = CarrierSpecOf(0, 0, 1, 1, 1);
        hold.fSize = 3.0f;
        vAddCarrierBays(podModel, hold);
        transportModel.name = "troop transport";
        transportModel.fRadius = 12.0f;
        for (int i = 0; i < kPods; ++i) {
            BodyNode pod = MakeNode(NumberedNodeName("POD", i + 1).c_str(), MESHALIAS_NONE, D3DVECTOR(-1, -1, -1),
                                    D3DVECTOR(1, 1, 1));
            pod.partName = pod.name;
            pod.rBarrelPivot = D3DVECTOR(-8.0f + 8.0f * static_cast<float>(i), 4.0f, 0.0f);
            transportModel.nodes.push_back(pod);
        }
        transportType.type.apSensor[0] = &types.armoury.sensor;

        cssShip* target = world.pAddShip(&types.destroyerModel, &victimType.type, 1, D3DVECTOR(0, 0, 0),
                                         D3DVECTOR(0, 0, 1));
        target->bSetDisabled(1, 0);
        target->pComputer->fCaptureAmount = kCaptureAmount;
        vLayAttackSpots(target);
        ship.vSet(target);
        cssShip* t = world.pAddShip(&transportModel, &transportType.type, 0, D3DVECTOR(0, 0, -160),
                                    D3DVECTOR(0, 0, -159));
        transport.vSet(t);
        t->prGiveMission(MISSION_BOARD, target, target, cssTargetArg::Int(0));
        rPilotStart = D3DVECTOR(6.0f, target->fRadiusMax * 0.5f, 0.0f);
        auto* p = new cssCharacter(&pilotModel, nullptr, 0, rPilotStart,
                                   D3DVECTOR(rPilotStart.x, rPilotStart.y, rPilotStart.z + 1.0f));
        p->pControl->bSetSequence(SEQ_BOARDING);
        pilot.vSet(p);
        bPilotAnimated = p->bAnimated() ? 1 : 0;
    }
    ~CommandoScenario() override {
        ship.vSet(nullptr);
        pilot.vSet(nullptr);
        transport.vSet(nullptr);
        commando.vSet(nullptr);
        pods.clear();
        world.vClear();
        CommandoData::vRelease();
    }
    WorldHarness& World() override { return world; }

    // Three attack spots on the destroyer's back. Its model has no paths, so
    // the lab lays them as the model's would, again after every load.
    static void vLayAttackSpots(cssBodyTransform* target) {
        target->pathTable.paths.clear();
        for (int i = 0; i < kPods; ++i) {
            BodyPath spot;
            spot.iMark = 1;
            spot.points = {D3DVECTOR(-4.0f + 4.0f * static_cast<float>(i), target->fRadiusMax * 0.5f, 0.0f)};
            target->pathTable.paths.push_back(spot);
        }
    }

    void vTick() override { world.vTick(); }

    static int32_t iSequenceOf(const cssCharacter* c) {
        if (!c || !c->pControl) return -1;
        return c->pControl->iRequestSequenceIndex >= 0 ? c->pControl->iRequestSequenceIndex
                                                       : c->pControl->iActionSequenceIndex;
    }

    void vObserve(int ticks) override {
        if (cssBodyTransform* t = transport.get()) {
            // The launched pods, in launch order.
            const cssBodyDetachable* silos = t->pSubSystem ? t->pSubSystem->pDetachable.get() : nullptr;
            if (silos)
                for (const auto& h : silos->prDeploys) {
                    auto* pod = dynamic_cast<cssBodyTransform*>(h.pGet());
                    if (!pod || pods.size() >= static_cast<size_t>(kPods)) continue;
                    bool known = false;
                    for (const auto& k : pods) known = known || k.get() == pod;
                    if (known) continue;
                    aiPodOut[pods.size()] = ticks;
                    aiPodSpot[pods.size()] = iDeploySpot(pod);
                    pods.emplace_back(pod);
                }
            const bool deploying = t->prFindCommand(COMMAND_DEPLOY_COMMANDO) != nullptr;
            if (deploying) bDeploySeen = 1;
            if (bDeploySeen && !deploying && iDeployDoneAt < 0) iDeployDoneAt = ticks;
        }
        for (size_t i = 0; i < pods.size(); ++i) {
            auto* pod = dynamic_cast<cssShip*>(pods[i].get());
            auto* out = pod ? dynamic_cast<cssCharacter*>(pod->prSpecialRef.get()) : nullptr;
            if (out && aiCommandoOut[i] < 0) {
                aiCommandoOut[i] = ticks;
                aiCommandoBound[i] = bHasBoarding(out) && out->prParent.get() == pod ? 1 : 0;
                if (i == 0) commando.vSet(out);
            }
        }
        auto* c = dynamic_cast<cssCharacter*>(commando.get());
        const cssBodyTransform* target = ship.get();
        const cssBodyComputer* computer = target ? target->pComputer.get() : nullptr;
        if (c && !c->bDestroyed) {
            const int state = c->iMovementState();
            if ((states.empty() || states.back() != state) && states.size() < kMaxStates) states.push_back(state);
            if (computer && iStealFrom < 0 && computer->fCaptureAmount < kCaptureAmount) {
                iStealFrom = ticks;
                iStealSequence = iSequenceOf(c);
            }
            if (computer && iSabotageAt < 0 && computer->fCaptureAmount == -1.0f) {
                iSabotageAt = ticks;
                iSabotageSequence = iSequenceOf(c);
                for (int32_t hit : target->abSystemHit) iSystemsHit += hit ? 1 : 0;
                bSabotageRides = c->prParent.get() == target ? 1 : 0;
            }
            if (iSabotageAt >= 0 && c->prParent.get() != target) bSabotageRides = 0;
        } else if (c && iCapturedAt < 0) {
            iCapturedAt = ticks;
            commando.vSet(nullptr);
        }
        if (ship.get()) iOwnerAfter = ship.get()->iOwner;
        if (const cssBodyTransform* p = pilot.get())
            if (p->TranslationVector.x != rPilotStart.x || p->TranslationVector.y != rPilotStart.y ||
                p->TranslationVector.z != rPilotStart.z)
                bPilotMoved = 1;
    }

    SavedWorldCatalogue Catalogue() const {
        // The sabotage's charge goes off as an explosion.
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.destroyerModel, &commandoModel, &pilotModel, &transportModel, &podModel, &fx.explosion};
        c.unitTypes = {const_cast<cssUnitType*>(&victimType.type), const_cast<cssUnitType*>(&transportType.type),
                       const_cast<cssUnitType*>(&podType.type), const_cast<cssUnitType*>(&commandoType.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        // The held bodies, a slot for every pod (-1: none yet or gone).
        s << " bodies:";
        for (const cssBodyTransform* b : {ship.get(), pilot.get(), transport.get(), commando.get()})
            s << " " << Lab_iBodyIndex(b);
        for (int i = 0; i < kPods; ++i)
            s << " " << (static_cast<size_t>(i) < pods.size() ? Lab_iBodyIndex(pods[static_cast<size_t>(i)].get()) : -1);
        s << " nbPods: " << static_cast<int32_t>(pods.size()) << "\n";
        s << " rPilotStart: " << rPilotStart << " nbStates: " << static_cast<int32_t>(states.size());
        for (int32_t st : states) s << " " << st;
        s << "\n pods:";
        for (int i = 0; i < kPods; ++i) s << " " << aiPodOut[i] << " " << aiPodSpot[i] << " " << aiCommandoOut[i] << " " << aiCommandoBound[i];
        s << "\n iDeployDoneAt: " << iDeployDoneAt << " bDeploySeen: " << bDeploySeen << " iStealFrom: " << iStealFrom
          << " iStealSequence: " << iStealSequence << " iSabotageAt: " << iSabotageAt
          << " iSabotageSequence: " << iSabotageSequence << " bSabotageRides: " << bSabotageRides
          << " iSystemsHit: " << iSystemsHit << " iCapturedAt: " << iCapturedAt << " iOwnerAfter: " << iOwnerAfter
          << " bPilotMoved: " << bPilotMoved << " bPilotAnimated: " << bPilotAnimated << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        ship.vSet(nullptr);
        pilot.vSet(nullptr);
        transport.vSet(nullptr);
        commando.vSet(nullptr);
        pods.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        cssBodyTransform* held[4 + kPods] = {};
        for (cssBodyTransform*& b : held) {
            int32_t at = -1;
            s >> at;
            if (s.bFailed()) return false;
            b = at >= 0 ? Lab_pBodyAt(at) : nullptr;
            if (at >= 0 && !b) return false;
        }
        int32_t podCount = 0;
        s >> podCount;
        if (s.bFailed() || podCount < 0 || podCount > kPods) return false;
        if (!held[0]) return false;
        vLayAttackSpots(held[0]);
        ship.vSet(held[0]);
        pilot.vSet(held[1]);
        transport.vSet(held[2]);
        commando.vSet(held[3]);
        for (int i = 0; i < podCount; ++i) pods.emplace_back(held[4 + i]);
        int32_t n = 0;
        s >> rPilotStart >> n;
        if (s.bFailed() || n < 0 || n > kMaxStates) return false;
        states.assign(static_cast<size_t>(n), 0);
        for (int32_t& st : states) s >> st;
        for (int i = 0; i < kPods; ++i) s >> aiPodOut[i] >> aiPodSpot[i] >> aiCommandoOut[i] >> aiCommandoBound[i];
        s >> iDeployDoneAt >> bDeploySeen >> iStealFrom >> iStealSequence >> iSabotageAt >> iSabotageSequence >>
            bSabotageRides >> iSystemsHit >> iCapturedAt >> iOwnerAfter >> bPilotMoved >> bPilotAnimated;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        // Above and behind the transport: its pods on their way, the
        // destroyer beyond with the commando on its back.
        frame->eye = D3DVECTOR(0.0f, 90.0f, -260.0f);
        frame->angles = D3DVECTOR(0.35f, 0.0f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (bPilotAnimated) return "the character without state machines was animated";
        if (bPilotMoved) return "the character without state machines moved";
        // The pods left one per update, each for a spot of its own, and the
        // deployment ended on the update after the last.
        for (int i = 1; i < kPods; ++i)
            if (aiPodOut[i] >= 0 && aiPodOut[i] != aiPodOut[i - 1] + 1)
                return LabFormat("pod %.0f left on tick %.0f, not the one after pod %.0f's", i, aiPodOut[i], i - 1);
        for (int i = 0; i < kPods; ++i)
            if (aiPodOut[i] >= 0 && aiPodSpot[i] != i)
                return LabFormat("pod %.0f was sent to spot %.0f, not %.0f", i, aiPodSpot[i], i);
        if (aiPodOut[kPods - 1] >= 0 && iDeployDoneAt >= 0 && iDeployDoneAt != aiPodOut[kPods - 1] + 1)
            return LabFormat("the deployment ended on tick %.0f, not the one after the last pod's", iDeployDoneAt);
        for (int i = 0; i < kPods; ++i)
            if (aiCommandoOut[i] >= 0 && !aiCommandoBound[i])
                return LabFormat("pod %.0f's commando came out without its boarding", i);
        const std::vector<int32_t> boarding = {MOVEMENT_HOVERTWO,  MOVEMENT_FLYING,        MOVEMENT_LANDING,
                                               MOVEMENT_WALKING,   MOVEMENT_REPAIRLOW,     MOVEMENT_REPAIRLOWLOOP,
                                               MOVEMENT_REPAIRLOWBACK, MOVEMENT_ENTERING};
        for (size_t i = 0; i < states.size() && i < boarding.size(); ++i)
            if (states[i] != boarding[i])
                return LabFormat("boarding state %.0f was %.0f, not %.0f", static_cast<double>(i), states[i],
                                 boarding[i]);
        if (ticks < 400) return {};
        if (aiPodOut[kPods - 1] < 0) return "the transport did not send out its three pods";
        if (iDeployDoneAt < 0) return "the deployment never ended";
        for (int i = 0; i < kPods; ++i)
            if (aiCommandoOut[i] < 0) return LabFormat("pod %.0f never put out its commando", i);
        if (states.size() < boarding.size()) return "the commando never went in";
        if (iStealFrom < 0) return "the steal never wore the capture amount down";
        if (iStealSequence != SEQ_BOARDING)
            return LabFormat("the steal's first update gave sequence %.0f, not the boarding one", iStealSequence);
        // Worn down from 20 by 1 an update: at 0 on the 20th update, which sabotages.
        const int32_t wearing = static_cast<int32_t>(kCaptureAmount / kCaptureRate);
        if (iSabotageAt != iStealFrom + wearing - 1)
            return LabFormat("the sabotage came on tick %.0f, the steal began on %.0f", iSabotageAt, iStealFrom);
        if (iSabotageSequence != SEQ_ENTERING)
            return LabFormat("the sabotage gave sequence %.0f, not the entering one", iSabotageSequence);
        if (iSystemsHit != 2) return LabFormat("the sabotage hit %.0f system parts, not 2", iSystemsHit);
        if (!bSabotageRides) return "the commando did not ride the ship it sabotaged until it went in";
        if (iCapturedAt < 0) return "the commando is still on the destroyer";
        if (iCapturedAt <= iSabotageAt) return "the ship was taken before it was sabotaged";
        if (iOwnerAfter != 0) return LabFormat("the destroyer belongs to player %.0f, not the commando's 0", iOwnerAfter);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeCommando() { return std::make_unique<CommandoScenario>(); }
