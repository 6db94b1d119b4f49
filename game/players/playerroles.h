// The players as the bodies, the behaviour and the computers ask them: every
// role of game/bodies/player*.h (and the computers' services) answered from
// the table of players (playertable.h) and their records (player.h).
//
// What belongs to a part of the players not built yet (personalities, the
// computer player's patrols, research, the interface's fade, the effects'
// disabled-body show, the unit tables' auras) answers as the roles' defaults
// do: nothing, none or 0.
#pragma once

#include "game/bodies/bodyplayers.h"
#include "game/bodies/computer.h"

class cssPlayer;

class PlayerRoles : public PlayerTable,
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
    // --- Table -----------------------------------------------------------------------------
    // The players every loop sees (0..iNumPlayers-1); 0 between worlds.
    int iPlayerCount() override;
    bool bHasPlayer(int player) override;
    int iTeam(int player) override;
    int iRace(int player) override;
    bool bIsComputer(int player) override;
    // The logo of the record; -1 for no player.
    int iGetLogo(int player) override;
    cssBodyTransform* prGetKeyBody(int player) override;

    // --- View ------------------------------------------------------------------------------
    // -1 between worlds.
    int iViewingPlayer() override;
    // The position of the viewing player's camera body, when it has one.
    bool bGetViewerEye(D3DVECTOR* eye) override;
    bool bCameraFliesFree() override;
    cssBodyTransform* prGetCurrentBody(int player) override;
    cssBodyTransform* prGetDefaultBody(int player) override;

    // --- Doctrines -------------------------------------------------------------------------
    // 0 fighters: iFighterDoctrine, 1 capital ships: iCapitalDoctrine,
    // 2 the others: iSupportDoctrine.
    int iDefaultDoctrine(int player, int which) override;
    bool bDoctrineTables(int player, float retreat[10], int32_t refit[10], int32_t repair[10]) override;
    const cssUnitType* pReferenceUnitType(int player) override;
    float fGroupAttackValue(int player, int doctrine) override;
    // The record's shape of the doctrine; a record holding none (0, as a
    // player without a personality has) flies the built-in default.
    int iDefaultFormation(int player, int doctrine) override;
    void vDistributeGroupAttack(int player, const std::vector<cssBodyTransform*>& attackers,
                                const std::vector<cssBodyTransform*>& targets, int missionFlag) override;

    // --- Searches --------------------------------------------------------------------------
    cssBodyTransform* prFindNearestBase(cssBodyTransform* body, bool dockCheck) override;
    cssBodyTransform* prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType,
                                        bool restrict) override;
    // The searches of the body's owner record (none for a body without one).
    cssBodyTransform* prFindHarvestTarget(cssBodyTransform* harvester, int claimLimit) override;
    cssBodyTransform* prFindNearestAsteroid(const cssBodyTransform* reference) override;
    cssBodyTransform* prFindNearestForeignAsteroid(const cssBodyTransform* reference, bool limit, float radius,
                                                   const D3DVECTOR& centre) override;
    cssBodyTransform* prFindScanTarget(const cssBodyTransform* scanner, cssBodyTransform* cluster,
                                       int minimumSize) override;
    // A computer player's patrol radius (its working record's); 0 for a
    // player without one.
    float fPatrolRange(int player) override;
    // Inside the radius of one of the player's living bases.
    bool bInsideOwnBase(int player, const D3DVECTOR& point) override;

    // --- Units -----------------------------------------------------------------------------
    // A unit of the type made and filed by the player, without the design
    // check (the bodies make pods and launched units the player has already
    // paid or been given).
    cssBodyTransform* prCreateBody(int player, cssUnitType* unitType) override;
    // A finished unit launched out of its builder's interior (null: the
    // builder has none, or no plot there takes it).
    cssBodyTransform* prLaunchUnit(int player, cssUnitType* unitType, cssBodyTransform* builder) override;
    // A portal's finished unit: a new ship of the type's model at the place.
    cssBodyTransform* prCreateShip(int player, cssUnitType* unitType, const D3DVECTOR& at,
                                   const D3DVECTOR& facing) override;
    // The same launch with the design check: null when the player may not
    // build the type (outside scenario editing and the research override).
    cssBodyTransform* prLaunchBuildableUnit(int player, cssUnitType* unitType, cssBodyTransform* builder);
    // Files the body with its owner.
    void vAddBodyTransform(cssBodyTransform* body) override;
    int iSpawnStarterShip(int player) override;
    // With destroy: the player's removal of a departing unit (counted,
    // unfiled, destroyed); without: the body only leaves the lists. A body
    // the player does not hold is destroyed when asked and left otherwise.
    void vRemoveBody(int player, cssBodyTransform* body, int destroy) override;
    // The player's capture of the body (nothing for a player not in play).
    void vCaptureBody(int player, cssBodyTransform* body) override;
    // The repair of the player's body (nothing for a player not in play).
    void vAddRepairAmount(int player, cssBodyTransform* target, cssBodyTransform* repairer) override;
    void vFollowReplacedBody(cssBodyTransform* from, cssBodyTransform* to) override;
    // A copy of the world's model bound to the type (Players_bGiveModelInstance).
    bool bGiveModelInstance(cssBodyTransform* body, const cssUnitType* type) override;

    // --- Resources -------------------------------------------------------------------------
    float fAvailableResources(int player) override;
    float fResources(int player) override;
    // Shared team resources follow the value.
    void vSetResources(int player, float value) override;
    int iGetFreeSupportUnits(int player) override;
    // Without a unit type nothing is limited; the builders ask with one.
    bool bBelowUnitLimit(int player) override;
    bool bBelowUnitLimitFor(int player, const cssUnitType* unitType) override;
    float fBuildSpeedFactor(int player) override;
    // The record's build pause; the team-wide halt has no record field yet.
    bool bBuildHalted(int player) override;
    // What a finished unit cost goes to resourcesSpentOnArmy.
    void vAddTotalSpent(int player, float amount) override;

    // --- Research --------------------------------------------------------------------------
    // The technology bonuses of the body's owner (through the research's service).
    void vApplyTechBonuses(cssBodyTransform* body) override;
    // The player's own copy of the hero record.
    cssHero* prFindDesign(int player, int designId) override;
    int iLearnTechFromBody(int player, cssBodyTransform* body) override;
    void vMarkTechnologyFound(int player, int techSize, int techType) override;
    int iListBuildableDesigns(int player, cssUnitType** out, int capacity) override;

    // --- Statistics ------------------------------------------------------------------------
    // Ships to iShipsKilled; asteroids and satellites to basesDestroyed.
    void vCountKill(int player, int what) override;
    void vCountShipBuilt(int player, int fleetCandidate) override;
    // The fleet as the ship list holds it: every ship of prShips, a destroyed
    // one that is still filed included (characters not counted).
    int iShipCount(int player) override;
    void vCountPodLaunched(int player) override;
    void vChangeAsteroidBases(int player, int delta) override;
    int iAsteroidBases(int player) override;
    // To fTotalResources.
    void vAddTotalResources(int player, float amount) override;

    // --- Events ----------------------------------------------------------------------------
    // The program's events object: the event's sound and alert line.
    void vPostEvent(int event, int player, cssBodyTransform* body) override;

    // --- Computers -------------------------------------------------------------------------
    // aiSubDoctrine of the record; -1 outside the table.
    int iSubDoctrine(int player, int doctrine) override;
    int iVictoryState(int player) override;
    int iGetDeadUnits(int player) override;
    void vSetDeadUnits(int player, int value) override;
};

// The program's one roles object (Players_vInstall installs it for every role).
PlayerRoles& Players_rRoles();
