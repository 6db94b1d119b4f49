// The developer information bar ("flag_infobar"): a column of diagnostic text
// at the left edge of the back buffer. In the scenario editor a short block
// about the viewing player, its camera and the observed body; in the game a
// report on the viewing player's current body, optionally preceded by the
// statistics of every player and the render and pool counters.
//
// The bar sits below the bodies, the behaviour, the players and the world:
// what it prints reaches it as plain values through InfoBarSource, which the
// world installs. The label texts, colours and line layout stay here.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/foundation/installed.h"
#include "game/shell/device/debugtext.h"
#include "platform/math/d3dtypes.h"

class cssReference;

constexpr DWORD kInfoBlueA = 0x2020FF;
constexpr DWORD kInfoBlueB = 0x0000FF;
constexpr DWORD kInfoYellow = 0xFFFF20;
constexpr DWORD kInfoLightGreen = 0xC0FFC0;
constexpr float kRadiansToDegrees = 57.295788f;

// A text at x = 8 * column, y = 13 * row, with its black copy.
void Info_vDrawLine(std::vector<OverlayText>& out, const std::string& text, int column, int row, DWORD rgb);
// label + "%f %f %f ".
std::string Info_vFormatVector(const char* label, const D3DVECTOR& v);
// "%s Nbr = %d, Destroyed = %d" over a list of objects (null entries count
// as live ones); advances the line. Every kind counts the same way.
void Info_vDrawListCount(std::vector<OverlayText>& out, const std::vector<const cssReference*>& list, int kind,
                         const char* name, int* line, DWORD rgb);

// --- What the bar prints ------------------------------------------------------

// One player's statistics (the players section).
struct InfoBarPlayer {
    int iResources = 0;
    int iTotalResources = 0;
    int iShipsBuilt = 0;
    int iCurrentFleet = 0;  // entries of the player's unit list
    int iLargestFleet = 0;
    int iShipsKilled = 0;
    int iShipsLost = 0;
    int iResearchDone = 0;
    int iResearchTotal = 0;  // the share researched is done / total
    int iPrototypesDone = 0;
    int iMaxTech = 0;
    std::vector<std::pair<std::string, int>> heroes;  // name, kills
};

// The body lists of the renders section, in the order they print.
enum InfoBodyList : int {
    INFO_LIST_BODYTRANSFORM, INFO_LIST_FORMATION, INFO_LIST_SUN, INFO_LIST_FOG, INFO_LIST_DUST, INFO_LIST_PLANET,
    INFO_LIST_ASTEROID, INFO_LIST_ASTEROIDCLUSTER, INFO_LIST_CHARACTER, INFO_LIST_SHIP, INFO_LIST_SATELLITE,
    INFO_LIST_PORTAL, INFO_LIST_IMPACT, INFO_LIST_SHIELD, INFO_LIST_EXPLOSION, INFO_LIST_BEAM, INFO_LIST_BLASTER,
    INFO_LIST_MISSILE, INFO_LIST_PARTICLE, INFO_LIST_SCANNER, INFO_LIST_MINEGROUP, INFO_LIST_MINE,
    INFO_LIST_COUNT
};
// The body servers whose sizes follow their lists.
enum InfoBodyServer : int {
    INFO_SERVER_IMPACT, INFO_SERVER_SHIELD, INFO_SERVER_EXPLOSION, INFO_SERVER_BEAM, INFO_SERVER_BLASTER,
    INFO_SERVER_SCANNER, INFO_SERVER_COUNT
};

// The render and pool counters (the renders section).
struct InfoBarCounters {
    int aiObjects[3] = {};   // total, culled, visible
    int aiPolygons[3] = {};  // total, culled, visible
    int iCommandMax = 0, iOrderMax = 0, iMissionMax = 0;
    std::vector<const cssReference*> lists[INFO_LIST_COUNT];
    int aiServerSizes[INFO_SERVER_COUNT] = {};
    int iNodeServerFree = 0;
    std::vector<std::pair<std::string, int>> pools;  // name, objects held
    int iAutoScanDestruct = 0, iAutoScanDestructBase = 0;
    int iJoinFormationDestruct = 0, iJoinFormationDestructBase = 0;
    int iMissionUpdates = 0;
};

// The collision manager's counters.
struct InfoBarCollisionTotals {
    int iTotalCollisions = 0, iMaxCollisions = 0;
    int iTotalProximities = 0, iMaxProximities = 0;
};

// One entry of an object's collision or proximity list.
struct InfoBarContact {
    static constexpr int kProximity = -1;
    int iShape = 0;  // 0..7 the collision shape (box, hard, ... none), or kProximity
    std::string other;
    int iOtherKind = 0;  // 0 a plain world transform: it has no name
    float fDistance = 0.0f;
};
// The collision shapes by their index.
const char* Info_pcCollisionShapeName(int shape);

struct InfoBarCollisions {
    int iCount = 0;  // "Nbr Collision"
    std::vector<InfoBarContact> entries;
};

// The motion parts of an object (angles in radians; the bar writes degrees).
struct InfoBarMotion {
    bool bBreaked = false, bAccelerated = false;
    D3DVECTOR position{}, speed{}, accel{};
    D3DVECTOR angles{}, rotSpeed{}, rotAccel{};
    D3DVECTOR scale{}, scaSpeed{}, scaAccel{};
};

// A mission, order or command line of the queue.
struct InfoBarCommandLine {
    std::string name;
    int iPriority = 0;
};
struct InfoBarOrder {
    std::string name;
    int iPriority = 0;
    std::vector<InfoBarCommandLine> commands;
};
struct InfoBarMission {
    std::string name;
    int iPriority = 0;
    int iKind = 0;
    std::vector<InfoBarOrder> orders;
};
// A mission of this kind at the head of the queue gives way to the next one.
constexpr int kInfoPassiveMissionKind = 65;
// The index of the current mission of a queue of `count` missions whose head
// is of kind `headKind` (-1 for an empty queue): the head, or the second when
// the head is of kind 65 and a second exists.
int Info_iCurrentMission(int headKind, int count);

// The groups of command fields the missions section prints.
enum class InfoCommandGroup { None, Attack, Follow, Pursue, Orbit, Colocate, Face };
enum InfoAttackMode : int { INFO_ATTACK_SHADOW, INFO_ATTACK_FOLLOW, INFO_ATTACK_MOVE };

// The current command and the fields of its group.
struct InfoBarCommand {
    bool bPresent = false;
    std::string name;
    int iId = 0, iCheckLevel = 0, iFirstUpd = 0, iFlow = 0, iOper = 0;
    InfoCommandGroup group = InfoCommandGroup::None;
    std::string target;  // attacked, pursued, orbited, colocated with or faced
    float fDistance = 0.0f, fRealDistance = 0.0f;
    D3DVECTOR moveOff{}, faceOff{};
    // Attack and follow.
    int iAttackMode = INFO_ATTACK_MOVE;
    bool bForward = true, bRelative = true;
    float fMoveTol = 0.0f;
    int iCurrentMarker = 0, iMarkerCount = 0;
    D3DVECTOR markerScale{}, markerOffset{};
    float fMeanDist = 0.0f, fCurrentDist = 0.0f;  // follow only
    // Pursue.
    int iMoveSnapped = 0, iMoveForever = 0, iMovingDone = 0;
    float fMoveTolerance = 0.0f;
    int iMoveOffRel = 0, iMoveInSync = 0, iComputeStopDistance = 0;
    float fStopDistance = 0.0f;
    int iComputeMoveDistance = 0;
    float fMoveDistance = 0.0f;
    bool bReachingDone = false;
    // Orbit.
    float fOrbitRadius = 0.0f, fRealOrbitRadius = 0.0f, fOrbitSpeed = 0.0f, fTurnsToDo = 0.0f, fTurnsDone = 0.0f;
    // Face.
    int iHasFaceUp = 0;
    D3DVECTOR faceUp{};
};

// One component of the body's systems.
enum class InfoComponentKind { Frame, Generator, Sensor, Interior, Shield, Weapon };
struct InfoBarComponent {
    InfoComponentKind kind = InfoComponentKind::Frame;
    int iIndex = 0;
    std::string name;  // the component's name; an interior's occupant
    float fValue = 0.0f, fValue2 = 0.0f;
};

// The viewing player's current body.
struct InfoBarBody {
    std::string name;
    int iBodyId = 0, iOwner = 0, iKind = 0;
    bool bDestroyed = false;
    bool bInFormation = false;
    bool bFormationCombat = false, bFormationTurning = false, bFormationRolling = false;
    int iRefCount = 0, iListLevel = 0;
    int iLod = 0;
    float fZValue = 0.0f;
    int iRefreshFrame = 0;
    D3DVECTOR radius{};
    float fRadiusMax = 0.0f, fMass = 0.0f, fSpeedMax = 0.0f, fAccelMax = 0.0f;
    float fRotSpeedMax = 0.0f, fRotAccelMax = 0.0f;  // radians
    std::string currentMission;                        // empty: none
    std::string currentOrder;
    int iUpdateListSize = 0;
    std::vector<InfoBarMission> missions;
    InfoBarCommand command;
    std::vector<InfoBarComponent> components;
    bool bCollidable = false;
    InfoBarCollisions collisions;
    InfoBarMotion motion;
    int iVisibilityState = 0;
};

// The viewing player's camera.
struct InfoBarCamera {
    int iId = 0;
    std::string mode, command;
    D3DVECTOR angles{}, position{}, worldPosition{}, rotSpeed{};  // radians
    float fSpeedMax = 0.0f, fAccelMax = 0.0f, fRotSpeedMax = 0.0f, fRotAccelMax = 0.0f;
    bool bBreaked = false, bAccelerated = false;
    InfoBarCollisions collisions;
};

struct InfoBarScene {
    float fNear = 0.0f, fFar = 0.0f, fFov = 0.0f;  // fov in radians
};

// The program's answers (the world installs them). Nothing installed: no
// viewing player, no current body, hence no bar in the game.
class InfoBarSource {
public:
    virtual ~InfoBarSource() = default;
    // The viewing player's name and available resources; false without one.
    virtual bool bViewingPlayer(std::string& name, int& resources) { return false; }
    // The viewing player's current body; false without one.
    virtual bool bCurrentBody(InfoBarBody& out) { return false; }
    virtual bool bCamera(InfoBarCamera& out) { return false; }
    virtual bool bScene(InfoBarScene& out) { return false; }
    // Player index 0.. of the scenario's players.
    virtual void vPlayer(int index, InfoBarPlayer& out) {}
    virtual void vCounters(InfoBarCounters& out) {}
    virtual void vCollisionTotals(InfoBarCollisionTotals& out) {}
};

// Which parts show: "game_mode" 1 (the editor), [Scenario] "player_num" and
// the [Debug] section keys.
struct InfoBarSwitches {
    bool bEditor = false;
    int iPlayerNum = 0;
    bool bPlayer = false, bRenders = false, bMissions = false, bStats = false, bCollisions = false;
    bool bPhysics = false, bPhysicsTrn = false, bPhysicsRot = false, bPhysicsSca = false, bPhysicsCam = false;
};
InfoBarSwitches Info_rSwitchesFromSettings();

void Info_vComposeBar(const InfoBarSwitches& on, InfoBarSource& source, std::vector<OverlayText>& out);
// Reads the settings and the installed source and draws onto the surface.
void Info_vDrawBar(IDirectDrawSurface4* surface);
