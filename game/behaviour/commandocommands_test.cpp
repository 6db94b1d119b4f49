// The commando commands: a troop transport sends out one pod per update to
// the free attack spots, a pod puts out its commando bound for the target,
// a commando takes an artifact out of a rock or debris, and the artifact is
// handed to a carrier or delivered to its owner's research; their saved
// blocks in both stream forms; the board rules of a transport and of a
// commando once the boarded ship is taken or gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/boarding.h"
#include "game/behaviour/commandocommands.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/boardingspots.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/character.h"
#include "game/bodies/computer.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/servers.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/bodies/testing/commando.h"
#include "game/bodies/testing/forwardingunits.h"
#include "game/bodies/testing/unittypelist.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/players/player.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

// The players' units as installed, except that a commando is launched as a
// character beside its pod and every view hand-over is kept.
class CommandoUnits : public ForwardingPlayerUnits {
public:
    const cssBodyModel* pCommandoModel = nullptr;
    std::vector<std::pair<cssBodyTransform*, cssBodyTransform*>> follows;

    cssBodyTransform* prLaunchUnit(int player, cssUnitType* type, cssBodyTransform* builder) override {
        const int kind = type && type->pFrame ? type->pFrame->iSpecType : -1;
        if (kind < COMMANDO || kind > COMMANDO5 || !builder) return pInner->prLaunchUnit(player, type, builder);
        const D3DVECTOR at = builder->TranslationVector + D3DVECTOR(0, 2, 0);
        auto* c = new cssCharacter(pCommandoModel, type, player, at, at + D3DVECTOR(0, 0, 1));
        c->iTeamId = builder->iTeamId;
        c->iRaceId = builder->iRaceId;
        return c;
    }
    void vFollowReplacedBody(cssBodyTransform* from, cssBodyTransform* to) override { follows.emplace_back(from, to); }
};

// Effects whose debris holds the artifact pair of one record.
struct ArtifactDebrisEffects : RecordingEffects {
    const cssBodyTransform* pDebris = nullptr;
    int32_t aiPair[2] = {-1, -1};
    bool bGetDebrisArtifact(const cssBodyTransform* debris, int32_t* size, int32_t* type) override {
        if (debris != pDebris) return false;
        *size = aiPair[0];
        *type = aiPair[1];
        return true;
    }
    void vSetDebrisArtifact(cssBodyTransform* debris, int32_t size, int32_t type) override {
        if (debris != pDebris) return;
        aiPair[0] = size;
        aiPair[1] = type;
    }
};

class CommandoCommands : public ::testing::Test {
protected:
    ArmedTypes types;
    TestUnitType transportType{SHIP_SPECIAL, TROOP_TRANSPORT, 100.0f, 1.0f, 3.0f, 2.0f, 5.0f};
    TestUnitType podType{SHIP_FIGHTER, TROOP_TRANSPORT_POD, 10.0f, 1.0f, 6.0f, 2.0f, 1.0f};
    TestUnitType commandoType{SHIP_FIGHTER, COMMANDO, 5.0f, 1.0f, 2.0f, 1.0f, 1.0f};
    cssBodyModel transportModel;
    cssBodyModel commandoModel = CommandoModel();
    std::unique_ptr<UnitTypeListScope> raceTypes;
    WorldHarness world{2, 9};
    CommandoUnits units;
    qel::Installed<PlayerUnits>::Scope unitsScope{&units};

    CommandoCommands() {
        // Pods carry their commando (first special value 1).
        podType.type.fSpecial[0] = 1.0f;
        std::snprintf(podType.type.acName, sizeof podType.type.acName, "POD");
        std::snprintf(commandoType.type.acName, sizeof commandoType.type.acName, "_cmdo");
        raceTypes = std::make_unique<UnitTypeListScope>(0, std::initializer_list<cssUnitType*>{&podType.type, &commandoType.type});
        units.pCommandoModel = &commandoModel;
        transportModel.name = "transport";
        transportModel.fRadius = 40.0f;
        for (int i = 0; i < 3; ++i) {
            BodyNode pod = MakeNode(NumberedNodeName("POD", i + 1).c_str(), MESHALIAS_NONE, D3DVECTOR(0, 0, 0),
                                    D3DVECTOR(1, 1, 1));
            pod.partName = pod.name;
            pod.rBarrelPivot = D3DVECTOR(-20.0f + 20.0f * static_cast<float>(i), 0, 0);
            transportModel.nodes.push_back(pod);
        }
    }
    ~CommandoCommands() override { world.vClear(); }
    cssShip* pTransport(const D3DVECTOR& at) {
        return world.pAddShip(&transportModel, &transportType.type, 0, at, at + D3DVECTOR(0, 0, 1));
    }
    // A disabled enemy fighter with `spots` attack spots (a pod deploys
    // against it in the open rather than landing on a capital hull).
    cssShip* pVictim(int spots) {
        cssShip* v = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, D3DVECTOR(0, 0, 500),
                                    D3DVECTOR(0, 0, 501));
        v->bSetDisabled(1, 0);
        for (int i = 0; i < spots; ++i) {
            BodyPath p;
            p.iMark = 1;
            p.points = {D3DVECTOR(static_cast<float>(i), 10, 0)};
            v->pathTable.paths.push_back(p);
        }
        return v;
    }
    cssShip* pPod(const D3DVECTOR& at) {
        return world.pAddShip(&types.fighterModel, &podType.type, 0, at, at + D3DVECTOR(0, 0, 1));
    }
    // The deployment a body's last boarding mission begins with: its marker (-2: none).
    static int iBoardingSpot(const cssTransformAI* body, int32_t missionType = MISSION_BOARD) {
        for (const cssMission& m : body->Missions())
            if (m.iType == missionType)
                for (const cssOrder& o : m.orders)
                    for (const cssCommand& c : o.commands) {
                        int32_t spot = -2;
                        if (c.iType == COMMAND_DEPLOY_COMMANDO && c.bBoardingSpot(&spot)) return spot;
                    }
        return -2;
    }
    // The sequence the character was last asked for.
    static int iSequence(const cssCharacter& c) {
        if (!c.pControl) return -1;
        return c.pControl->iRequestSequenceIndex >= 0 ? c.pControl->iRequestSequenceIndex
                                                       : c.pControl->iActionSequenceIndex;
    }
    static bool bHasMission(const cssTransformAI* body, int32_t type) {
        for (const cssMission& m : body->Missions())
            if (m.iType == type) return true;
        return false;
    }
};

// --- Deploy commando --------------------------------------------------------------------------------

// Three loaded pods go out one per update, to the free spots in order (spot
// 1 is claimed by another transport's boarding); the command is done on the
// update after the last, and each pod is followed by the view.
TEST_F(CommandoCommands, ATransportSendsOnePodPerUpdateToTheFreeSpotsAndIsDoneTheUpdateAfter) {
    cssShip* victim = pVictim(4);
    cssShip* t = pTransport(D3DVECTOR(0, 0, 0));
    cssShip* other = pTransport(D3DVECTOR(50, 0, 0));
    ASSERT_TRUE(t->pSubSystem && t->pSubSystem->pDetachable);
    ASSERT_EQ(t->pSubSystem->pDetachable->iSlots(), 3);
    other->prGiveMission(MISSION_BOARD, victim, victim, cssTargetArg::Int(1));
    ASSERT_EQ(iBoardingSpot(other), 1);
    EXPECT_TRUE(Boarding_bSpotTaken(victim, 1, t));
    EXPECT_FALSE(Boarding_bSpotTaken(victim, 1, other));
    EXPECT_FALSE(Boarding_bSpotTaken(victim, 0, t));

    cssCommandDeployCommando deploy(COMMAND_DEPLOY_COMMANDO, victim, 0);
    std::vector<cssBodyTransform*> sent;
    std::vector<bool> done;
    for (int u = 0; u < 4; ++u) {
        const size_t before = units.follows.size();
        done.push_back(deploy.bUpd(1.0f, t, 0));
        if (units.follows.size() > before) sent.push_back(units.follows.back().second);
    }
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, true}));
    ASSERT_EQ(sent.size(), 3u);
    std::vector<int> spots;
    for (cssBodyTransform* pod : sent) {
        EXPECT_EQ(pod->iGetUnitType(), TROOP_TRANSPORT_POD);
        EXPECT_EQ(pod->pGetMission(0)->iType, MISSION_DEPLOYED);
        spots.push_back(iBoardingSpot(pod));
    }
    EXPECT_EQ(spots, (std::vector<int>{0, 2, 3}));
    for (const auto& [from, to] : units.follows) EXPECT_EQ(from, t);
}

// The spot search: no attack spots at all boards anywhere (-1); every spot
// claimed sends nothing and the command is done; a character linked to the
// victim claims every spot.
TEST_F(CommandoCommands, TheSpotSearchBoardsAnywhereWithoutSpotsAndSendsNothingWhenAllAreClaimed) {
    cssShip* bare = pVictim(0);
    cssShip* t = pTransport(D3DVECTOR(0, 0, 0));
    int32_t spot = 7;
    EXPECT_TRUE(Boarding_bFindFreeSpot(t, bare, t, &spot));
    EXPECT_EQ(spot, -1);
    cssShip* victim = pVictim(1);
    cssShip* other = pTransport(D3DVECTOR(50, 0, 0));
    other->prGiveMission(MISSION_BOARD, victim, victim, cssTargetArg::Int(0));
    EXPECT_FALSE(Boarding_bFindFreeSpot(t, victim, t, &spot));
    cssCommandDeployCommando deploy(COMMAND_DEPLOY_COMMANDO, victim, 0);
    EXPECT_TRUE(deploy.bUpd(1.0f, t, 0));
    EXPECT_TRUE(units.follows.empty());
    EXPECT_EQ(t->pSubSystem->pDetachable->iSlots(), 3);
    EXPECT_TRUE(t->pSubSystem->pDetachable->bVisible(0));

    cssShip* lone = pVictim(2);
    auto* c = new cssCharacter(&commandoModel, &commandoType.type, 0, D3DVECTOR(0, 20, 500), D3DVECTOR(0, 20, 501));
    c->prParent.vSet(lone);
    EXPECT_TRUE(Boarding_bSpotTaken(lone, 0, t));
    EXPECT_TRUE(Boarding_bSpotTaken(lone, 1, t));
    EXPECT_FALSE(Boarding_bSpotTaken(lone, 0, c));
    c->prParent.vSet(nullptr);
}

// A pod with its commando aboard puts it out: linked both ways, flying,
// bound for the target with the pod's spot (a piece of debris: to take its
// artifact); the pod's commando flag is cleared and the command is done.
TEST_F(CommandoCommands, APodPutsOutItsCommandoBoundForTheTarget) {
    cssShip* victim = pVictim(0);
    cssBody* debris = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 5.0f, D3DVECTOR(0, 0, -500));
    struct Row {
        cssWorldTransform* target;
        int32_t mission;
    };
    for (const Row& r : {Row{victim, MISSION_BOARD}, Row{debris, MISSION_EXTRACT_ARTIFACT}}) {
        SCOPED_TRACE(pcMissionName(r.mission));
        cssShip* pod = pPod(D3DVECTOR(0, 0, 100));
        ASSERT_TRUE(pod->pUnitDyn);
        EXPECT_EQ(pod->pUnitDyn->fSpecial[0], 1.0f);
        cssCommandDeployCommando deploy(COMMAND_DEPLOY_COMMANDO, r.target, 2);
        EXPECT_TRUE(deploy.bUpd(1.0f, pod, 0));
        auto* commando = dynamic_cast<cssCharacter*>(pod->prSpecialRef.get());
        ASSERT_NE(commando, nullptr);
        EXPECT_EQ(commando->prParent.get(), pod);
        EXPECT_EQ(iSequence(*commando), SEQ_FLYING);
        EXPECT_TRUE(bHasMission(commando, r.mission));
        EXPECT_EQ(pod->pUnitDyn->fSpecial[0], 0.0f);
        // Put out once: the second update puts out nobody.
        EXPECT_TRUE(deploy.bUpd(1.0f, pod, 0));
        EXPECT_EQ(pod->prSpecialRef.get(), commando);
        commando->prParent.vSet(nullptr);
        pod->prSpecialRef.vSet(nullptr);
    }
}

// A destroyed target ends the deployment at once; calling off the boarding
// drops the deployment's target.
TEST_F(CommandoCommands, AGoneTargetEndsTheDeploymentAndCallingOffTheBoardingDropsIt) {
    cssShip* victim = pVictim(2);
    cssShip* t = pTransport(D3DVECTOR(0, 0, 0));
    t->prGiveMission(MISSION_BOARD, victim, victim, cssTargetArg::Int(0));
    // Past the approach: the deployment heads the boarding.
    cssOrder& steal = t->pGetMission(0)->orders[0];
    ASSERT_EQ(steal.iType, ORDER_STEAL);
    cssCommand* deploy = steal.prFindCommand(COMMAND_DEPLOY_COMMANDO);
    ASSERT_NE(deploy, nullptr);
    while (steal.prGetCommand(0) != deploy) steal.vRemoveCommand(steal.prGetCommand(0), true);
    vAbortBoarding(t);
    EXPECT_EQ(deploy->prGetTarget(), nullptr);
    EXPECT_TRUE(deploy->bUpd(1.0f, t, 0));
    EXPECT_TRUE(units.follows.empty());

    cssCommandDeployCommando late(COMMAND_DEPLOY_COMMANDO, victim, 0);
    victim->bDestroy(false);
    EXPECT_TRUE(late.bUpd(1.0f, t, 0));
    EXPECT_EQ(late.prGetTarget(), nullptr);
    EXPECT_TRUE(units.follows.empty());
}

// --- Artifacts --------------------------------------------------------------------------------------

// Extracting copies the holder's pair into the third (size) and second
// (type) special values, empties the holder and sends the commando back to
// its pod; from debris the debris' own pair is taken, not a rock's fields.
TEST_F(CommandoCommands, ExtractingTakesTheHoldersPairAndRetiresToThePod) {
    AsteroidModelTable table;
    TestUnitType rockType{WORLD_OBJECT, IS_ASTEROID, 1000.0f, 1.0f, 0.0f, 0.0f, 1000.0f};
    auto* rock = new cssAsteroid(table.pRow(70), &rockType.type, D3DVECTOR(0, 0, 2000), D3DVECTOR(0, 0, 0), nullptr,
                                 nullptr);
    rock->iArtifactType = 3;
    rock->iArtifactIndex = 7;
    ArtifactDebrisEffects effects;
    qel::Installed<BodyEffects>::Scope effectsScope{&effects};
    cssBody* debris = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 5.0f, D3DVECTOR(0, 0, -500));
    effects.pDebris = debris;
    effects.aiPair[0] = 2;
    effects.aiPair[1] = 5;
    struct Row {
        cssWorldTransform* holder;
        float size, type;
    };
    for (const Row& r : {Row{rock, 3.0f, 7.0f}, Row{debris, 2.0f, 5.0f}}) {
        cssShip* pod = pPod(D3DVECTOR(0, 0, 100));
        auto* c = new cssCharacter(&commandoModel, &commandoType.type, 0, D3DVECTOR(0, 0, 90), D3DVECTOR(0, 0, 91));
        c->prParent.vSet(pod);
        cssCommandExtractArtifact extract(COMMAND_EXTRACT_ARTIFACT, r.holder);
        EXPECT_TRUE(extract.bUpd(1.0f, c, 0));
        ASSERT_TRUE(c->pUnitDyn);
        EXPECT_EQ(c->pUnitDyn->fSpecial[2], r.size);
        EXPECT_EQ(c->pUnitDyn->fSpecial[1], r.type);
        int32_t size = 0, type = 0;
        ASSERT_TRUE(Behaviour_bGetArtifact(r.holder, &size, &type));
        EXPECT_EQ(size, -1);
        EXPECT_EQ(type, -1);
        ASSERT_TRUE(bHasMission(c, MISSION_RETIRE));
        c->prParent.vSet(nullptr);
    }
    // Neither rock nor debris: done without effect.
    cssShip* pod = pPod(D3DVECTOR(0, 0, 100));
    cssCommandExtractArtifact wrong(COMMAND_EXTRACT_ARTIFACT, pod);
    cssShip* taker = pPod(D3DVECTOR(0, 0, 200));
    EXPECT_TRUE(wrong.bUpd(1.0f, taker, 0));
    EXPECT_EQ(taker->pUnitDyn->fSpecial[2], -1.0f);
}

// A drop-off at a carrier moves the pair into the carrier's values; without
// a target every research node of the owner with that size and type is
// marked found; a body without an artifact hands nothing over.
TEST_F(CommandoCommands, ADropOffHandsThePairToTheCarrierOrMarksEveryMatchingNodeFound) {
    cssShip* carrier = world.pAddShip(&types.destroyerModel, &types.destroyer.type, 0, D3DVECTOR(0, 0, 0), {});
    cssShip* pod = pPod(D3DVECTOR(0, 0, 100));
    pod->pUnitDyn->fSpecial[2] = 3.0f;
    pod->pUnitDyn->fSpecial[1] = 7.0f;
    cssCommandDropOffArtifact give(COMMAND_DROP_OFF_ARTIFACT, carrier);
    EXPECT_TRUE(give.bUpd(1.0f, pod, 0));
    EXPECT_EQ(carrier->pUnitDyn->fSpecial[2], 3.0f);
    EXPECT_EQ(carrier->pUnitDyn->fSpecial[1], 7.0f);
    EXPECT_EQ(pod->pUnitDyn->fSpecial[2], -1.0f);
    EXPECT_EQ(pod->pUnitDyn->fSpecial[1], -1.0f);

    std::vector<cssResearchNode*> made;
    cssNode* tree = nullptr;
    for (const auto& [size, type] : std::vector<std::pair<int, int>>{{3, 7}, {3, 6}, {3, 7}, {2, 7}}) {
        auto* n = new cssResearchNode;
        n->iTechSize = size;
        n->iTechType = type;
        vAppendResearchNode(tree, n);
        made.push_back(n);
    }
    cssNode* oldTree = world.players[0].prResearchTree;
    world.players[0].prResearchTree = tree;
    cssCommandDropOffArtifact deliver(COMMAND_DROP_OFF_ARTIFACT, nullptr);
    EXPECT_TRUE(deliver.bUpd(1.0f, carrier, 0));
    std::vector<int> found;
    for (const cssResearchNode* n : made) found.push_back(n->bTechFound);
    EXPECT_EQ(found, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(carrier->pUnitDyn->fSpecial[2], -1.0f);
    // Nothing carried: nothing marked.
    for (cssResearchNode* n : made) n->bTechFound = 0;
    EXPECT_TRUE(deliver.bUpd(1.0f, carrier, 0));
    for (const cssResearchNode* n : made) EXPECT_EQ(n->bTechFound, 0);
    world.players[0].prResearchTree = oldTree;
    vFreeResearchList(tree);
}

// --- Saved blocks -----------------------------------------------------------------------------------

TEST_F(CommandoCommands, TheBlocksSaveTheirLabelsAndLoadBackInBothForms) {
    cssShip* victim = pVictim(0);
    cssCommandDeployCommando deploy(COMMAND_DEPLOY_COMMANDO, victim, 3);
    cssCommandExtractArtifact extract(COMMAND_EXTRACT_ARTIFACT, victim);
    cssCommandDropOffArtifact drop(COMMAND_DROP_OFF_ARTIFACT, victim);
    const std::string text = sSavedBytes(false, [&](cssStream& s) { deploy.vSave(s); });
    EXPECT_EQ(text.rfind(" 1\n", 0), 0u) << text;
    EXPECT_NE(text.find("  Object : "), std::string::npos) << text;
    // Every labelled field is followed by a blank.
    EXPECT_NE(text.find(" ]    iMarkerRef : 3 "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " 3 ") << text;
    for (const cssCommand* c : {static_cast<const cssCommand*>(&drop), static_cast<const cssCommand*>(&extract)}) {
        const std::string artifact = sSavedBytes(false, [&](cssStream& s) { c->vSave(s); });
        EXPECT_NE(artifact.find("  TargetObject : "), std::string::npos) << artifact;
        EXPECT_EQ(artifact.substr(artifact.size() - 4), " ]  ") << artifact;
    }
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        cssCommandDeployCommando d(COMMAND_DEPLOY_COMMANDO, 0, 0);
        cssCommandExtractArtifact e(COMMAND_EXTRACT_ARTIFACT, 0, 0);
        cssCommandDropOffArtifact o(COMMAND_DROP_OFF_ARTIFACT, 0, 0);
        const std::string sd = sSavedBytes(compact, [&](cssStream& s) { deploy.vSave(s); });
        const std::string se = sSavedBytes(compact, [&](cssStream& s) { extract.vSave(s); });
        const std::string so = sSavedBytes(compact, [&](cssStream& s) { drop.vSave(s); });
        ASSERT_TRUE(bLoadedBytes(compact, sd, [&](cssStream& s) { d.vLoad(s); return !s.bFailed(); }));
        ASSERT_TRUE(bLoadedBytes(compact, se, [&](cssStream& s) { e.vLoad(s); return !s.bFailed(); }));
        ASSERT_TRUE(bLoadedBytes(compact, so, [&](cssStream& s) { o.vLoad(s); return !s.bFailed(); }));
        EXPECT_EQ(d.prGetTarget(), victim);
        EXPECT_EQ(d.iMarkerRef, 3);
        EXPECT_EQ(d.Command, deploy.Command);
        EXPECT_EQ(e.prGetTarget(), victim);
        EXPECT_EQ(o.prGetTarget(), victim);
        EXPECT_EQ(sSavedBytes(compact, [&](cssStream& s) { d.vSave(s); }), sd);
    }
    // A cut record leaves the stream failed.
    const std::string cut = sSavedBytes(false, [&](cssStream& s) { deploy.vSave(s); });
    cssCommandDeployCommando broken(COMMAND_DEPLOY_COMMANDO, 0, 0);
    EXPECT_FALSE(bLoadedBytes(false, cut.substr(0, cut.size() / 2), [&](cssStream& s) {
        broken.vLoad(s);
        return !s.bFailed();
    }));
}

// --- Board rules ------------------------------------------------------------------------------------

// A transport whose victim became its own waits for it and forgets its
// launched pods; a commando whose ship was taken goes in (its vehicle moves
// to the ship, the pod lets go of it); one whose ship is gone flies back.
TEST_F(CommandoCommands, TheBoardRulesOfATransportAndACommandoOnceTheShipIsTakenOrGone) {
    cssShip* victim = pVictim(2);
    cssShip* t = pTransport(D3DVECTOR(0, 0, 0));
    cssBodyDetachable& silos = *t->pSubSystem->pDetachable;
    ASSERT_EQ(silos.ppDetachAll(t, -2).size(), 1u);
    ASSERT_EQ(silos.prDeploys.size(), 1u);
    t->prGiveMission(MISSION_BOARD, victim, victim, cssTargetArg::Int(0));
    victim->iTeamId = t->iTeamId;
    world.vTick();
    EXPECT_TRUE(silos.prDeploys.empty());
    EXPECT_TRUE(bHasMission(t, MISSION_WAITON_EXIT));

    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "taken");
        // No way along the hull: no follow command holds the commando back.
        cssShip* ship = pVictim(0);
        cssShip* pod = pPod(D3DVECTOR(0, 0, 100));
        auto* c = new cssCharacter(&commandoModel, &commandoType.type, 0, D3DVECTOR(0, 0, 90), D3DVECTOR(0, 0, 91));
        c->iTeamId = pod->iTeamId;
        c->prParent.vSet(pod);
        pod->prSpecialRef.vSet(c);
        c->prGiveMission(MISSION_BOARD, ship, ship, cssTargetArg::Int(0));
        ASSERT_TRUE(bHasMission(c, MISSION_BOARD));
        if (gone)
            ship->bDestroy(false);
        else
            ship->iTeamId = c->iTeamId;
        world.vTick();
        if (gone) {
            EXPECT_EQ(iSequence(*c), SEQ_TAKEOFF);
            EXPECT_TRUE(bHasMission(c, MISSION_RETIRE));
            EXPECT_EQ(c->prParent.get(), pod);
        } else {
            EXPECT_EQ(iSequence(*c), SEQ_ENTERING);
            EXPECT_EQ(c->prParent.get(), ship);
            EXPECT_EQ(pod->prSpecialRef.get(), nullptr);
        }
        c->prParent.vSet(nullptr);
        pod->prSpecialRef.vSet(nullptr);
    }
}

// A commando that meets the shield of an enemy ship not yet disabled: the
// shield flashes where they meet (the commando's place advanced by the
// contact's time along its speed), the commando is thrown back along that
// offset and put to its impact sequence.
TEST_F(CommandoCommands, ACommandoMeetingAnEnemyShieldIsThrownBackFromWhereTheyMeet) {
    cssShip* ship = pVictim(0);
    ship->bSetDisabled(0, 0);
    ASSERT_NE(ship->pDefence.get(), nullptr);
    auto* c = new cssCharacter(&commandoModel, &commandoType.type, 0, D3DVECTOR(3, 0, 480), D3DVECTOR(3, 0, 481));
    c->iTeamId = 0;
    c->prGiveMission(MISSION_BOARD, ship, ship, cssTargetArg::Int(0));
    cssMission* board = c->prFindMission(MISSION_BOARD);
    ASSERT_NE(board, nullptr);
    c->rTranslationSpeed = D3DVECTOR(0, 0, 10);
    stcContact contact;
    contact.fTime = 0.5f;
    contact.prOther = ship;
    stcProximity near;
    near.pContact = &contact;
    near.prOther = ship;
    c->vSetProximities(&near);
    const size_t flashes = ShieldList().size();
    EXPECT_FALSE(c->bPreUpdMission(board));
    c->vClearProximities();
    // The flash: at the ship, offset to where the commando meets it.
    ASSERT_EQ(ShieldList().size(), flashes + 1);
    const cssBodyTransform* flash = ShieldList().back();
    EXPECT_EQ(flash->iOwner, ship->iOwner);
    // The push: along (3, 0, 480 + 10 x 0.5 - 500), normalised, times 150,
    // over the mass, times the speed factor and the acceleration limit.
    const D3DVECTOR offset(3, 0, -15);
    const float scale = 150.0f / c->fMass * c->fTrnInc * c->fTranslationAccelMax;
    const D3DVECTOR expected = offset / Magnitude(offset) * scale;
    EXPECT_NEAR(c->rTranslationAccel.x, expected.x, 1e-3f);
    EXPECT_NEAR(c->rTranslationAccel.z, expected.z, 1e-3f);
    EXPECT_LT(c->rTranslationAccel.z, 0.0f);  // away from the ship
    // The stun is the checked disable, which only a body with a boarding
    // place takes: a commando has none, so it stays able.
    ASSERT_NE(c->pComputer, nullptr);
    EXPECT_EQ(c->pComputer->bIsDisabled, 0);
    EXPECT_EQ(iSequence(*c), SEQ_IMPACT);
    // Without a contact the boarding simply waits: no flash, no push.
    c->rTranslationAccel = D3DVECTOR(0, 0, 0);
    EXPECT_FALSE(c->bPreUpdMission(board));
    EXPECT_EQ(ShieldList().size(), flashes + 1);
    EXPECT_EQ(c->rTranslationAccel, D3DVECTOR(0, 0, 0));
}

// --- Boarding on its own doctrine ------------------------------------------------------------------

// A stocked transport of the aggressive doctrine boards a disabled enemy
// in reach. Its own order is the one marked as the reaction's: a defence
// kept at the head of its queue stays unmarked.
TEST_F(CommandoCommands, ATransportBoardsADisabledEnemyAndMarksTheBoardingNotItsDefence) {
    cssShip* victim = pVictim(2);
    victim->iFogowar = 0xFFFFFFFFu;
    // An armed transport: a gun and its mount.
    transportType.type.aWeaponSlots[0].pWeapon = &types.armoury.blaster;
    transportModel.nodes.push_back(
        MakeNode("GUN01", MESHALIAS_TRANSFORM, D3DVECTOR(-0.2f, -0.2f, 0.0f), D3DVECTOR(0.2f, 0.2f, 1.0f)));
    cssShip* t = pTransport(D3DVECTOR(0, 0, 0));
    ASSERT_NE(t->pComputer, nullptr);
    t->pComputer->iDoctrine = 0;
    ASSERT_GT(t->iMissionCount(), 0);
    ASSERT_EQ(t->pGetMission(0)->iType, MISSION_DEFEND);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    ASSERT_TRUE(t->bUpdateShip());
    ASSERT_TRUE(bHasMission(t, MISSION_BOARD));
    for (const cssMission& m : t->Missions()) {
        if (m.iType == MISSION_DEFEND || m.iType == MISSION_BOARD) {
            EXPECT_EQ(m.iMissionSource, m.iType == MISSION_BOARD ? 1 : 0) << m.iType;
        }
    }
    EXPECT_EQ(t->pComputer->bDoctrineRequest, 1);
}

}  // namespace
