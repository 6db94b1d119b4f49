// What the world answers the players (PlayerServices): its update counter,
// its lists, its memory status and the game events of the bodies.
#pragma once

#include <vector>

#include "game/players/playerservices.h"

// The world's answers. What the world cannot answer yet (ping marks, the interface's camera shots and body sets, research,
// sightings, spy reports) keeps the defaults (DEVIATIONS.md lists them).
class WorldPlayerServices : public PlayerServices {
public:
    // The world's update counter (UpdateCounter).
    int iUpdateTick() override;
    // Every body of the world in creation order; its satellites; its planets
    // and moons.
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override;
    void vGetWorldSatellites(std::vector<cssBodyTransform*>& out) override;
    void vGetWorldPlanets(std::vector<cssBodyTransform*>& out) override;
    void vMemoryStatus(const char* text) override;
    // The world's play box and its scenario header's kind of game.
    void vGetWorldBox(D3DVECTOR& min, D3DVECTOR& max) override;
    int iScenarioGameType() override;
    // A body's detection by a player, as the bodies keep it per team
    // (World_bDetectedBy, World_vSetDetectedBy).
    bool bDetectedBy(cssBodyTransform* body, int player) override;
    void vSetDetectedBy(cssBodyTransform* body, int player) override;
    // The program's events object: lines expire once per player per tick;
    // a player's and a body's events are posted to it.
    void vTickEvents(cssPlayer& player) override;
    void vPostEvent(int event, int player, int value) override;
    void vPostBodyEvent(int event, int player, cssBodyTransform* body) override;
    // A body taken out of its old player (vRemoveBodyFromPlayer).
    void vRemoveBodyFromPlayer(cssBodyTransform* body, int flag) override;
    // A map ping on a place marks it with a new nav point of the player.
    cssBodyTransform* prCreatePingPoint(int player, const D3DVECTOR& at) override;
    // The viewing player's view is the interface's main scene; the bodies
    // are those the frame draws. A view's alias pass walks the world's body
    // list (none between worlds: false) for the kind, with the player's
    // camera and current body, the first sun and the scene.
    cssScene* pGetViewScene(cssPlayer& player) override;
    cssNode* pGetDrawnBodies() override;
    bool bRunViewAliasPass(cssPlayer& player, cssScene* scene, int pass) override;
    // The kind of game and its seats, as the program's game state answers
    // them (WorldGameState): a network game, its local player, its player
    // count and computer slots; the front end's local seat for a game
    // started from its setup (the game options' bFrontEndGame), else -1.
    bool bNetworkGame() override;
    int iNetLocalPlayer() override;
    int iNetPlayerCount() override;
    bool bNetSlotIsComputer(int slot) override;
    int iSetupLocalSlot() override;
    // A screen fade or letterbox runs (the interface's frame hooks).
    bool bIsFadeActive() override;
    // The interface's selection lets the body go (WorldInterfaceCalls).
    bool bRemoveFromSelection(cssBodyTransform* body) override;
    void vFollowReplacedBody2(cssBodyTransform* body) override;
};

// The program's world answers to the players (World_vInstallServices
// installs them).
WorldPlayerServices& World_rPlayerServices();

// A body detected by a player: the two detection bits of the player's team
// on the body (the fog of war's mask) show any detection. A body without
// that mask (a formation), a player index out of range, a missing player or
// a team outside the mask detects nothing. The players and the scripts ask
// this one answer.
bool World_bDetectedBy(const cssBodyTransform* body, int player);
// Makes the body fully detected (state 3) by the player's team; nothing for
// what World_bDetectedBy cannot answer.
void World_vSetDetectedBy(cssBodyTransform* body, int player);

// Whether a world is running: from bCreateWorld to bDestroyWorld.
bool World_bRunning();
void World_vSetRunning(bool running);
// The players' bodies of a new world, outside scenario edit mode: every
// player's default body (the first living planet of its race), then the key
// bodies (vAssignKeyBodies); a player's key body becomes its current body.
void World_vSeatPlayers(bool startingSatellites = false);
// Sets the update counter (and the bodies' copy) for a new world.
void World_vResetCounters();
// The start of a scenario of game type 1, 2 or 3 (outside scenario edit
// mode): every player's designs are rebuilt from its race's research tree as
// first read, not from the working tree that scenario files and the editor
// change. Other game types keep the trees the players were given.
void World_vStartScenarioDesigns(int gameType);
// Every player's two personality prints (a print writes only for a
// computer player whose print switch is on).
void World_vPrintPersonalities();
