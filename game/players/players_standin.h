// The players' stand-in as the tests' world harness fills it: up to eight
// player records and the events posted to them. The program runs on the
// real players (playerroles.h); the stand-in goes once the harness does.
#pragma once

#include <vector>

#include "game/bodies/bodyplayers.h"
#include "game/bodies/computer.h"
#include "game/players/players.h"

// The player records as the bodies read them: up to eight players with
// team, race, computer flag, doctrine defaults, resources, ship statistics
// and unit lists, and a recorder of the game events posted.
struct PlayerRecord {
    int iTeam = 0;
    int iRace = 0;
    bool bComputer = false;
    int aiDefaultDoctrine[3] = {-1, -1, -1};
    // The doctrine table's group attack values, per doctrine: the group size
    // of the group attacks and the doctrine groups. A player seeded from a
    // personality holds "attack_in_group" (3) here; these records have no
    // personality, so no doctrine groups form and each attacker is its own
    // attack group unless a value is set.
    float afGroupAttackValue[10] = {};
    float fResources = 0.0f;
    int iShipsBuilt = 0;
    int iShipsDestroyed = 0;  // only lowered here, by pod launches
    int iLargestFleet = 0;
    int aiKills[3] = {};
    std::vector<cssBodyTransform*> bodies;  // the player's units, newest first
    // The standard doctrine each doctrine 0..9 stands for (-1: itself).
    int aiSubDoctrine[kDoctrineCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int iVictoryState = 0;
    int iDeadUnits = 0;
    int iShipAutonomy = 0;       // the AI mode value: 2 lets only idle ships react
    float fKamikazeFactor = 0.0f;  // the personality's hull share below which a fighter rams
    // What the builders' queues ask of the player.
    int iFreeSupportUnits = 1000;
    int iUnitLimit = 1000;
    float fBuildSpeed = 1.0f;
    bool bBuildHalt = false;
    bool bTeamBuildHalt = false;
    float fTotalSpent = 0.0f;
    int iLogo = -2;  // -2: the player's index
};

struct PostedEvent {
    int iEvent;
    int iPlayer;
    cssBodyTransform* pBody;  // for identity only: may be deleted since
    int iBodyId;
};

class PlayersStandin : public PlayerTable,
                       public PlayerView,
                       public PlayerDoctrines,
                       public PlayerSearches,
                       public PlayerUnits,
                       public PlayerResources,
                       public PlayerResearch,
                       public PlayerStatistics,
                       public PlayerEvents,
                       public ComputerServices {
public:
    std::vector<PlayerRecord> players;
    std::vector<PostedEvent> events;

    int iPlayerCount() override { return static_cast<int>(players.size()); }
    bool bHasPlayer(int p) override { return p >= 0 && p < iPlayerCount(); }
    int iTeam(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iTeam : -1; }
    int iRace(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iRace : -1; }
    bool bIsComputer(int p) override { return bHasPlayer(p) && players[static_cast<size_t>(p)].bComputer; }
    int iDefaultDoctrine(int p, int which) override;
    float fGroupAttackValue(int p, int doctrine) override {
        return bHasPlayer(p) && doctrine >= 0 && doctrine < 10
                   ? players[static_cast<size_t>(p)].afGroupAttackValue[doctrine]
                   : 0.0f;
    }
    void vPostEvent(int event, int player, cssBodyTransform* body) override;
    void vRemoveBody(int player, cssBodyTransform* body, int destroy) override;
    void vCountKill(int player, int what) override;
    float fAvailableResources(int p) override { return fResources(p); }
    float fResources(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].fResources : 0.0f; }
    void vSetResources(int p, float v) override {
        if (bHasPlayer(p)) players[static_cast<size_t>(p)].fResources = v;
    }
    void vCountShipBuilt(int player, int fleetCandidate) override;
    void vCountPodLaunched(int player) override;
    int iShipCount(int player) override;
    // Adds a body to its owner's list (the creators of units call it).
    void vAddBody(cssBodyTransform* body);
    // The same for a loaded body, once.
    void vAddBodyTransform(cssBodyTransform* body) override;
    // A unit of the type: a ship with a model of the type's model name.
    cssBodyTransform* prCreateBody(int player, cssUnitType* unitType) override;
    // The technology bonuses are not modelled: the bodies asked for are recorded.
    std::vector<cssBodyTransform*> techBonusBodies;
    void vApplyTechBonuses(cssBodyTransform* body) override { techBonusBodies.push_back(body); }
    // The real distribution with the owner's group attack values (the
    // defaults for a player without a record).
    void vDistributeGroupAttack(int player, const std::vector<cssBodyTransform*>& attackers,
                                const std::vector<cssBodyTransform*>& targets, int missionFlag) override;
    // What the computers read of their owners. The screen fade, the
    // disabled-body effect and the aura records belong to the interface,
    // the effects and the unit tables: none here.
    int iSubDoctrine(int p, int doctrine) override;
    int iVictoryState(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iVictoryState : 0; }
    int iGetDeadUnits(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iDeadUnits : 0; }
    void vSetDeadUnits(int p, int value) override {
        if (bHasPlayer(p)) players[static_cast<size_t>(p)].iDeadUnits = value;
    }
    int iGetFreeSupportUnits(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iFreeSupportUnits : 0; }
    bool bBelowUnitLimit(int p) override;
    float fBuildSpeedFactor(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].fBuildSpeed : 1.0f; }
    bool bBuildHalted(int p) override { return bHasPlayer(p) && players[static_cast<size_t>(p)].bBuildHalt; }
    bool bTeamBuildHalted(int p) override { return bHasPlayer(p) && players[static_cast<size_t>(p)].bTeamBuildHalt; }
    void vAddTotalSpent(int p, float amount) override {
        if (bHasPlayer(p)) players[static_cast<size_t>(p)].fTotalSpent += amount;
    }
    int iGetLogo(int p) override;
    // A finished unit: made as any new unit, beside its builder.
    cssBodyTransform* prLaunchUnit(int player, cssUnitType* unitType, cssBodyTransform* builder) override;
    // The players' searches (nearestbase.h).
    cssBodyTransform* prFindNearestBase(cssBodyTransform* body, bool dockCheck) override;
    cssBodyTransform* prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType,
                                        bool restrict) override;
    // The events of one kind, in order.
    std::vector<int> EventsOf(int player) const;
};
