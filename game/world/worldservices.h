// What the world answers the bodies and the behaviour below it: the body
// list as the behaviour sees it (the list level of each body, the order of
// the list, the saved references of world objects) and what the AI reactions
// ask of the world and the players.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/bodyworld.h"
#include "game/scripting/campaignstate.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/runnerservices.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/transformai.h"

// A body kept relative to a reference stands right after it in the list of
// all bodies, one level deeper, so that the reference moves first in every
// tick from the next one on. References are the body servers' saved
// references; a loaded reference finds destroyed bodies too.
class WorldBodyList : public BehaviourWorld {
public:
    int iLevel(const cssTransformAI* body) const override;
    void vMove(cssTransformAI* body, int level) override;
    void vAttach(cssTransformAI* body, cssWorldTransform* reference) override;
    cssObjectRef Reference(const cssWorldTransform* object) const override;
    cssWorldTransform* pFindByReference(const cssObjectRef& ref) const override;
    // Set by the loader while a saved game loads over the world.
    bool bLoading() const override { return bLoadingWorld; }
    // The scenario header's computer-player difficulty.
    int iDifficulty() const override;
    bool bLoadingWorld = false;
};

// The reactions' view of the world: the owner's nearest base (the players'
// search; a refit asks for one whose bays have room), the navigation points
// of the world in list order with their rally and retreat flags, and the
// owners' AI mode value and ramming share from the player records; and the
// new navigation points the units, formations and computer players ask for.
class WorldReactionServices : public AIReactionServices {
public:
    cssBodyTransform* prFindNearestBase(cssBodyTransform* body, bool refit) override;
    int iNavPointCount() override;
    cssBodyTransform* pNavPointAt(int index) override;
    bool bIsRallyPoint(const cssBodyTransform* nav) override;
    bool bIsRetreatable(const cssBodyTransform* nav) override;
    cssBodyTransform* prCreateNavPoint(int owner, const D3DVECTOR& at) override;
    int iShipAutonomy(int player) override;
    float fKamikazeFactor(int player) override;
};

// What the world answers the trigger runner (worldscriptservices.cpp):
// whether a network game runs (the program's game state), the playable box,
// the body list in list order and its asteroids, whether a live sun stands
// in the world, whether a body's unit type is armed, what its build queue
// has cost so far, the designs a player can build now, whether the movie
// script plays, whether an event script of the event-script folder can be
// read, and the scenario the world was built from. Of the bodies it answers
// what they keep: the alert of an attacked unit sets its computer's
// engagement timer; the reach of a second sensor (a formation's largest
// among its members); a cargo ship's load on board; a mining plant's stored
// ore (its resources; below 0 for any other body); an asteroid's sub-kind;
// and whether a player's team detects a body at all (any detection bit of
// the team, as the players' searches read it). The rest (the interface, the
// campaign) answers as the defaults do.
class WorldRunnerServices : public RunnerServices {
public:
    bool bNetworkGame() override;
    bool bFadeActive() override;
    bool bIsInPlayArea(const D3DVECTOR& at) override;
    void vSetPlayableArea(const D3DVECTOR& min, const D3DVECTOR& max) override;
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override;
    uint64_t uWorldBodiesStamp() override;
    void vGetWorldAsteroids(std::vector<cssBodyTransform*>& out) override;
    bool bMovieScriptPlaying() override;
    bool bEventScriptReadable(const char* name) override;
    const char* pcCurrentScenario() override;
    bool bBodyInPlayArea(cssBodyTransform* body) override;
    bool bHasLiveSun() override;
    float fSunDamage() override;
    bool bUnitArmed(cssBodyTransform* body) override;
    float fBuildQueueCost(cssBodyTransform* body) override;
    void vListBuildableDesigns(cssPlayer& player, std::vector<cssUnitType*>& out, int most) override;
    void vSetUnderAttack(cssBodyTransform* body) override;
    float fSecondSensorRange(cssBodyTransform* body) override;
    float fCargoLoad(cssBodyTransform* body) override;
    float fStoredAmount(cssBodyTransform* body) override;
    int iAsteroidSubKind(cssBodyTransform* body) override;
    bool bDetectedBy(cssBodyTransform* body, int player) override;
};

// The scenario flow's folders from the settings; a scenario is never
// centred on loading yet, so the load offset stays zero.
class WorldScenarioFlowServices : public ScenarioFlowServices {
public:
    D3DVECTOR rLoadOffset() override { return {0.0f, 0.0f, 0.0f}; }
};

// The persistent fleet: the bodies keep no persistent mark and no unit
// record yet, so the world writes an empty fleet and refuses a file naming
// units (as the defaults do).
class WorldCampaignFleetServices : public CampaignFleetServices {};

// The program's body list, reaction services, texture folder modes and the
// world's answers to the players (worldplayers.h) and to the scripts
// (script time, the runner, the scenario flow and the campaign fleet),
// installed at start-up.
WorldBodyList& World_rBodyList();
void World_vInstallServices();

// The bodies' view of the world's models by name (the loaded model table, a
// whole model's name without regard to case; the bodies take each model's
// adapter, made once and kept while the table holds the model) and of the
// collision manager's forced pair test.
class WorldBodyModelNames : public BodyModelNames {
public:
    const cssBodyModel* pFindModelByName(const char* name) override;
};
class WorldBodyPairTests : public BodyPairTests {
public:
    bool bTestPair(cssWorldTransform* first, cssWorldTransform* second) override;
};
WorldBodyPairTests& World_rBodyPairTests();
// The centring of the play area being loaded: the world's play-area offset.
class WorldLoadPlacement : public BodyLoadPlacement {
public:
    D3DVECTOR rPlayAreaOffset() override;
};
// The world's fog density and world size factor, by which the fog and the
// sky are placed; a density above 1 is set back to 1 as it is read.
class WorldSceneryValues : public BodySceneryValues {
public:
    float fFogDensity() override;
    float fWorldSizeFactor() override;
    float fMistDistance() override;
};
