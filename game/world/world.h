// Stand-in for the world, saved games and scenario files until they are
// built: a world "starts" and "ends" without bodies, and a world frame only
// begins the scene, clears it and ends it.
#pragma once

#include "game/foundation/installed.h"
#include "game/foundation/ticks.h"
#include "game/scene/motion/collisions.h"
#include "game/shell/device/dibimage.h"
#include "platform/gfx/ddraw.h"

#include <string>
#include <vector>

struct cssNode;
class cssScene;

// The world's scene object: the current display mode (the one the last
// display reload applied; zero before the first) and the current near
// plane, far plane and field of view.
struct WorldSceneRecord {
    DDSURFACEDESC2 CurrentDisplayMode{};
    float fNear = 1.0f;
    float fFar = 1000.0f;
    float fFov = 0.785398f;
};
extern WorldSceneRecord* g_pWorldScene;
void vCreateWorldScene();
void vDestroyWorldScene();

void vCreateObjects(const char* scenarioPath);
void DestroyObjects();
bool bCreateWorld(const char* scenarioPath);
bool bDestroyWorld();
// Replaces the running world with the scenario, by the road of a first
// scenario: the shared objects are loaded again from its members, then its
// world is created. The scenario is read first: one that is missing or
// cannot be unpacked is refused with a message naming it, and the running
// world stays as it was. True when the world was replaced.
bool World_bReplaceWithScenario(const char* scenarioPath);
// The scenario can be read: its file is there and its members unpack into
// the temporary folder. Says why when it cannot be.
bool World_bScenarioReadable(const char* scenarioPath);
// A world's end for the bodies' shared parts: the bodies' sound feed stops,
// and the body servers drop the bodies they keep for reuse with the
// teardown switch on, so none of them is pooled again on its way out.
void World_vPurgeBodyServers();
void vWorldFrame();
// The drawing half of a world frame, which vWorldFrame runs after its ticks:
// the visibility of the world's bodies for the main scene, the body markers,
// the sun occlusion and the sound, then, between the device's begin and end
// of frame, the viewing player's 3D view and the interface's passes. Tools
// that show a world without ticking it call it on its own. The bodies drawn
// are the live bodies of the world body list; without that list (a tool's
// world of its own), those of pWorldBodyList as it stands.
void vWorldDrawFrame();
// The bodies the frame draws, while it draws (node list of cssBody); null
// outside the drawing.
cssNode* World_pDrawnBodies();
// The planets' shadows on the bodies in view (after the visibility step) and
// the path overlay of the viewing player's current body (after the
// interface): named steps of the frame, not built yet.
void vUpdateSunOcclusion();
void vDrawTrajectories();
// The world frames run since the program started (tests set it back).
extern int g_iWorldFrames;
bool bSaveGame(const char* fileName, int flag, int archiveType);
// The trigger step of one world update tick: the scenario's triggers (the
// movie script's while one plays) when their switches allow, then the system
// triggers after a pass that returned 0; what a pass asked of the world is
// carried out after it. The runner's result: 0 go on; 2 and 3 start the tick
// loop again; 4 the campaign is over.
int World_iRunTriggerStep();
// Carries out the request the last runner pass left, then forgets it.
void World_vCarryOutRunnerRequest();
// What the trigger step calls after each pass with the pass's result, in
// place of World_vCarryOutRunnerRequest while set: a world without saved
// games and scenario files (the test worlds) hands the request to its owner.
using WorldRunnerRequestFn = void (*)(int result);
extern WorldRunnerRequestFn g_pfnWorldRunnerRequest;

// The scripts' parts of a saved game or scenario: the trigger block (its
// head and objects, written and read through the stream of the file), and
// the scenario's text member (the map's description and objectives, then
// the texts of the script actions). A refused block or member is logged and
// leaves the scripts as they were.
class cssStream;
void World_vSaveTriggerBlock(cssStream& s);
bool World_bLoadTriggerBlock(cssStream& s);
struct WorldScenarioTexts {
    std::string description;
    std::string objectives;
};
extern WorldScenarioTexts g_WorldScenarioTexts;
std::string World_sScenarioTextMember();
bool World_bLoadScenarioTextMember(const std::string& member);
void vCollisionStub();
void vStuffoutMemoryStatus(const char* caption);


// What the stand-in records, for tests of the shell.
struct WorldStandinLog {
    int iWorldsCreated = 0;
    int iWorldsDestroyed = 0;
    int iSaveCalls = 0;
    std::string lastScenario;
    std::string lastSaveName;
    bool bSaveSucceeds = false;  // what the stand-in's save answers
    // Files the stand-in's save writes beside the save when it succeeds (its
    // own file among them when named), as the saved game's members would be.
    std::vector<std::string> saveWrites;
};
extern WorldStandinLog g_WorldStandinLog;

// ---------------------------------------------------------------------------
// The world's services to the scene's drawing (stand-in).
// ---------------------------------------------------------------------------
struct cssNode;
class cssBody;
class cssScene;

// The world's list of all bodies (node list of cssBody; the stand-in world
// leaves it empty, tests fill it).
extern cssNode* pWorldBodyList;
// The first sun (kind 16) of the list that is not destroyed, or null (the
// world's own sun list: prGetFirstLiveSun() of worldscenery.h).
cssBody* prGetFirstLiveSun(cssNode* bodies);
// Sun-occlusion factor of a body (the stand-in table is empty).
bool bGetSunOcclusion(cssBody* body, float* factor);
// Sets the colour of a sun's light (saving the old one) and restores it.
void vSetSunLightColor(cssBody* sun, float r, float g, float b, bool save);
void vRestoreSunLightColor(cssBody* sun);
// The visibility step: empties the visibility records; every body of the
// list lets go of last check's record. The near plane is pushed out, then
// every live body with a model (not a formation) notes its clearance from
// the eye and runs its own view test (fog of war, frustum, size on screen,
// level of detail), which takes a record when the body is in view (past the
// 4096th record it has none) and pulls the near plane in to the nearest
// surface. The near plane ends at most at "max_near_clip"; a near plane not
// in front of the far plane is reported.
void vChkBodiesVisibility(cssScene* scene, cssNode* bodies);
// The first fog body of the fog list (none in the stand-in).
cssBody* pGetFirstFogBody();
// The interface's player camera is attached to a body.
bool bPlayerCameraAttached();
// The local player's index (detection bits).
int iLocalPlayerIndex();

// What the world frame and the update tick ask of the in-game interface. The
// interface installs it; nothing installed, nothing is open, no fade runs and
// no matrix steps are due.
class WorldFrameHooks {
public:
    virtual ~WorldFrameHooks() = default;
    // After the ticks of an update.
    virtual void vInterfaceWorldHook() {}
    // The drawing, after the scene.
    virtual void vDrawInterface() {}
    // Before the ticks of a frame.
    virtual void vUpdateNavPoints() {}
    // Every tick, with whether it is the last of the update.
    virtual void vWorldHook2(bool lastTick) {}
    // The tactical map's look at the world, on the last tick of an update.
    virtual void vUpdateMapWorld() {}
    // A screen fade or letterbox is active.
    virtual bool bIsFadeActive() { return false; }
    // The letterbox bars are up, or coming or going.
    virtual bool bIsLetterboxActive() { return false; }
    // The escape menu, the load and save screen or the settings screen is
    // open, or a tutorial message that pauses is shown.
    virtual bool bSoftPause() { return false; }
    // Matrix steps still due ("PAUSE ACTION (for %d frames)") and their
    // period (0: every frame is a step).
    virtual int iMatrixFrames() { return 0; }
    virtual void vSetMatrixFrames(int frames) {}
    virtual int iMatrixPeriod() { return 0; }
    virtual void vAnimateHighlightRings() {}
    virtual void vUpdateBodyMarkers() {}
    // The frame's drawing. The main scene is the viewing player's 3D view
    // (null while the interface has none); with the tactical map full screen
    // only the 2D layer (vDrawInterface) is drawn. Otherwise the 3D pass and
    // the fade over the player's view, then the 2D layer; after both the
    // secondary scene, the animated text and the debug line (its flag: what
    // the screen static answered).
    virtual cssScene* pMainScene() { return nullptr; }
    virtual bool bFullMap() { return false; }
    virtual void vDraw3D() {}
    virtual void vDrawFade() {}
    virtual void vRenderSecondaryScene() {}
    virtual void vDrawFunkyText() {}
    virtual void vDrawDebugLine(int flag) {}
};

// The effects' steps of every update tick, in the order the tick runs them.
// The effects install it.
class WorldEffectTicks {
public:
    virtual ~WorldEffectTicks() = default;
    virtual void vUpdBoosters() {}
    virtual void vUpdMechEffects() {}
    virtual void vUpdMissileSparks() {}
    virtual void vUpdFades() {}
    virtual void vTickSmokeTrails() {}
};

// The kind of game that runs, as the tick asks it: a network game (its layer
// runs the ticks itself, and nothing is autosaved) and the running
// campaign's kind (the tutorial is never autosaved). The program installs it.
constexpr int kCampaignTutorial = 3;
class WorldGameState {
public:
    virtual ~WorldGameState() = default;
    virtual bool bNetworkGame() { return false; }
    virtual int iCampaignKind() { return 0; }
    // The seats of a network game: the local player's index, the network
    // game's player count and whether a slot is a computer player's.
    virtual int iNetLocalPlayer() { return 0; }
    virtual int iNetPlayerCount() { return 0; }
    virtual bool bNetSlotIsComputer(int slot) { return false; }
    // The local player's slot of the front end's game setup (asked only for
    // a game started from it, Game options' bFrontEndGame).
    virtual int iSetupLocalSlot() { return 0; }
    // The ends of every drawn frame that belong to the program's other
    // parts: the scenario editor's maneuver lines over the scene, and the
    // network layer's end-of-frame hook (run in a network game only).
    virtual void vDrawManeuverLines() {}
    virtual void vNetEndFrame() {}
};
