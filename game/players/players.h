// Stand-in for players and computer opponents until they are built.
#pragma once

#include <string>
#include <vector>

bool bCreateAIPersonalities();
void vDestroyAIPersonalities();
void vLoadDefaultSounds();
void vSaveDefaultSoundsFromApp();
class cssPlayer;
cssPlayer* pGetViewingPlayer();  // null until players exist
struct cssSpyReports {
    static void vLoad();
    static void vFree();
};

// Recognises a chat line as a cheat command of the viewing player and runs
// it. The stand-in knows no cheats.
bool bRunChatCheat(const char* text);

// The game events' text posting: event type, text, player (-1 all), value.
struct cssGameEvents {
    static int iPostMessage(int type, const char* text, int player, int value);
};

// What the stand-in was asked to do, for tests.
struct PlayersStandinLogRecord {
    struct Post {
        int type;
        std::string text;
        int player;
        int value;
    };
    std::vector<std::string> cheats;
    std::vector<Post> posts;
};
extern PlayersStandinLogRecord PlayersStandinLog;

// ---------------------------------------------------------------------------
// STAND-IN for the player records as the bodies read them: up to eight
// players with team, race, computer flag, doctrine defaults, resources, ship
// statistics and unit lists, and a recorder of the game events posted.
// ---------------------------------------------------------------------------
#include "game/bodies/bodyplayers.h"
#include "game/bodies/computer.h"

struct PlayerRecord {
    int iTeam = 0;
    int iRace = 0;
    bool bComputer = false;
    int aiDefaultDoctrine[3] = {-1, -1, -1};
    float fResources = 0.0f;
    int iShipsBuilt = 0;
    int iLargestFleet = 0;
    int aiKills[3] = {};
    std::vector<cssBodyTransform*> bodies;  // the player's units, newest first
    // The standard doctrine each doctrine 0..9 stands for (-1: itself).
    int aiSubDoctrine[kDoctrineCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int iVictoryState = 0;
    int iDeadUnits = 0;
    int iShipAutonomy = 0;       // the AI mode value: 2 lets only idle ships react
    float fKamikazeFactor = 0.0f;  // the personality's hull share below which a fighter rams
};

struct PostedEvent {
    int iEvent;
    int iPlayer;
    cssBodyTransform* pBody;  // for identity only: may be deleted since
    int iBodyId;
};

class PlayersStandin : public BodyPlayers, public ComputerServices {
public:
    std::vector<PlayerRecord> players;
    std::vector<PostedEvent> events;
    bool bRecordEvents = true;  // the program's instance records nothing

    int iPlayerCount() override { return static_cast<int>(players.size()); }
    bool bHasPlayer(int p) override { return p >= 0 && p < iPlayerCount(); }
    int iTeam(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iTeam : -1; }
    int iRace(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iRace : -1; }
    bool bIsComputer(int p) override { return bHasPlayer(p) && players[static_cast<size_t>(p)].bComputer; }
    int iDefaultDoctrine(int p, int which) override;
    void vPostEvent(int event, int player, cssBodyTransform* body) override;
    void vRemoveBody(int player, cssBodyTransform* body, int destroy) override;
    void vCountKill(int player, int what) override;
    float fAvailableResources(int p) override { return fResources(p); }
    float fResources(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].fResources : 0.0f; }
    void vSetResources(int p, float v) override {
        if (bHasPlayer(p)) players[static_cast<size_t>(p)].fResources = v;
    }
    void vCountShipBuilt(int player, int fleetCandidate) override;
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
    // What the computers read of their owners. The screen fade, the
    // disabled-body effect and the aura records belong to the interface,
    // the effects and the unit tables: none here.
    int iSubDoctrine(int p, int doctrine) override;
    int iVictoryState(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iVictoryState : 0; }
    int iGetDeadUnits(int p) override { return bHasPlayer(p) ? players[static_cast<size_t>(p)].iDeadUnits : 0; }
    void vSetDeadUnits(int p, int value) override {
        if (bHasPlayer(p)) players[static_cast<size_t>(p)].iDeadUnits = value;
    }
    // The events of one kind, in order.
    std::vector<int> EventsOf(int player) const;
};

// The sounds of the game events that bodies carry: a unit that comes into
// play (event 5) gets the running sound of its unit type (its engine row's
// wave and sound radius factor) as its hum; one that ends (event 6) loses it.
void Players_vEventSound(int event, cssBodyTransform* body);

// The program's players: the stand-in without records, posting the events'
// sounds; also the computers' services. Installed at start-up.
void Players_vInstall();
PlayersStandin& Players_rProgram();
