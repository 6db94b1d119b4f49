// A steady world of players for the per-tick measurements: players on
// two-player teams, each with its ships made by the test world harness and
// filed to it, a few groups holding some of them and a few pings on nav
// points. Nothing is created or destroyed while it ticks. The players'
// services answer the tick counter and the body sets from their own lists
// and do nothing else; named draws are not traced.
#pragma once

#include <algorithm>
#include <vector>

#include "game/bodies/bodytuning.h"
#include "game/bodies/ship.h"
#include "game/bodies/simulation.h"
#include "game/foundation/random.h"
#include "game/scene/motion/worldtransform.h"
#include "game/tables/records.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/shell/config/game_options.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

class SteadyPlayerServices : public PlayerServices {
public:
    int iTick = 0;

    int iUpdateTick() override { return iTick; }
    // Body set i is the token i + 1.
    CUIBodySet* pNewBodySet() override {
        sets.emplace_back();
        return reinterpret_cast<CUIBodySet*>(static_cast<intptr_t>(sets.size()));
    }
    int iBodySetCount(CUIBodySet* set) override { return static_cast<int>(Members(set).size()); }
    int iCompactBodySet(CUIBodySet* set) override {
        std::vector<cssBodyTransform*>& members = Members(set);
        std::erase_if(members, [](cssBodyTransform* b) { return !bLivingBody(b); });
        return static_cast<int>(members.size());
    }
    void vGetBodySetMembers(CUIBodySet* set, std::vector<cssBodyTransform*>& out) override { out = Members(set); }
    void vAddToBodySet(CUIBodySet* set, cssBodyTransform* body) override { Members(set).push_back(body); }

private:
    std::vector<std::vector<cssBodyTransform*>> sets;
    std::vector<cssBodyTransform*>& Members(CUIBodySet* set) {
        return sets[static_cast<size_t>(reinterpret_cast<intptr_t>(set)) - 1];
    }
};

// The game traces every named draw to "rand.txt", opening the file each
// time; the steady world measures the players, not the trace.
class UntracedRandom : public RandomSwitches {
public:
    bool bTraceOn() override { return false; }
};

class SteadyPlayersWorld {
    // Taken first, before the members below change them.
    GameOptionsRecord savedOptions = g_GameOptions;
    BodyTuning savedTuning = g_BodyTuning;
    int savedPlayers = iNumPlayers;
    int savedViewing = iViewingPlayer;
    int savedOverride = g_Simulation.bOverrideSupportUnits;

public:
    static constexpr int kGroupsFilled = 4;
    static constexpr int kPingsEach = 3;

    WorldHarness world;
    SteadyPlayerServices services;
    qel::Installed<PlayerServices>::Scope servicesScope{&services};
    UntracedRandom untraced;
    qel::Installed<RandomSwitches>::Scope randomScope{&untraced};
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    std::vector<cssBodyTransform*> ships;

    // `players` players (1..8) on teams of two, `shipsEach` ships each taking
    // one support unit; groups 0..3 hold up to 12 ships each. The settings
    // and table the world changes are put back when it goes.
    SteadyPlayersWorld(int players, int shipsEach) : world(players) {
        world.bFeedSound = false;
        model.name = "steady";
        model.fRadius = 6.0f;
        fighter.type.iSU = 1;
        g_Simulation.bOverrideSupportUnits = 0;  // the sums walk the lists
        g_GameOptions.iHeroOfferPeriod = 0;
        vDestroyPlayers();
        bSetNumPlayers(players, "steady world");
        vAllocatePlayers(false);
        for (int i = 0; i < iNumPlayers; ++i) {
            cssPlayer& p = *aprPlayers[i];
            p.iTeamId = i / 2;
            p.iSupportUnits = shipsEach + 100;
            p.iResearchUnits = 20;
            p.iNextSuBack = 0;
            for (int k = 0; k < shipsEach; ++k) {
                const D3DVECTOR at(static_cast<float>(k % 25) * 40.0f, static_cast<float>(i) * 400.0f,
                                   static_cast<float>(k / 25) * 40.0f);
                cssShip* s = world.pAddShip(&model, &fighter.type, i, at, at + D3DVECTOR(0, 0, 1));
                s->iTeamId = p.iTeamId;
                s->iRaceId = p.iRaceId;
                p.vAddBodyTransform(s);
                ships.push_back(s);
                if (k / 12 < kGroupsFilled) services.vAddToBodySet(p.prGroups[k / 12], s);
            }
            for (int k = 0; k < kPingsEach; ++k) {
                const D3DVECTOR at(static_cast<float>(k) * 100.0f, static_cast<float>(i) * 400.0f, -200.0f);
                cssBody* nav = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, at);
                nav->iOwner = i;
                p.prAddPing(i, nav, at, static_cast<uint32_t>(k));
            }
        }
    }
    ~SteadyPlayersWorld() {
        vDestroyPlayers();
        world.vClear();
        iNumPlayers = savedPlayers;
        iViewingPlayer = savedViewing;
        g_GameOptions = savedOptions;
        g_BodyTuning = savedTuning;
        g_Simulation.bOverrideSupportUnits = savedOverride;
    }
    SteadyPlayersWorld(const SteadyPlayersWorld&) = delete;
    SteadyPlayersWorld& operator=(const SteadyPlayersWorld&) = delete;

    // One tick of the players: the counter moves on, every player updates.
    void vTick() {
        ++services.iTick;
        for (int i = 0; i < iNumPlayers; ++i) aprPlayers[i]->vUpdate();
    }
};
