// Creating and ending worlds: the shared objects every world uses (loaded
// once per scene), a world's start and end, its bodies' start and end, and
// the step by which a body leaving play leaves its player.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/installed.h"
#include "game/scene/motion/worldtransform.h"

class cssBodyTransform;
class cssMesh;
class cssObject;
class cssStream;

// The play box: all zero means the world has none.
struct WorldPlayBox {
    float fMinX = 0.0f, fMaxX = 0.0f;
    float fMinY = 0.0f, fMaxY = 0.0f;
    float fMinZ = 0.0f, fMaxZ = 0.0f;
    bool bEmpty() const { return !fMinX && !fMaxX && !fMinY && !fMaxY && !fMinZ && !fMaxZ; }
};

// The header of the scenario the world was made from. The scenario file set
// fills it; until then it only names the scenario.
struct ScenarioHeader {
    std::string sScenario;
    // The kind of game the scenario sets up: 0 a plain scenario, 1 and 2
    // players placed at start locations, 3 the key satellites handed out
    // among the players, 4 a scenario kept as it was made.
    int iGameType = 0;
    // The computer players' difficulty, 0 ("Very Easy") to 4 ("Very Hard"):
    // set by the front end and the network layer, never stored in the file.
    int iDifficulty = 2;
};

// The computer players' settings of the world. Every player of a world made
// without a scenario starts with the starting resources (a new player's 0
// unless something sets them).
struct ComputerPlayerSettings {
    int iStartingResources = 0;
    float fResearchFactor = 1.0f;
    float fBuildFactor = 1.0f;
};

// The fog of war of the world (its grid comes with the fog itself).
struct WorldFogOfWar {
    bool bGrid = false;
    void vInitGrid() { bGrid = true; }
    void vFree() { bGrid = false; }
};

// The one world object: lives as long as the program.
class cssWorld : public cssWorldTransform {
public:
    WorldPlayBox PlayBox;
    // The point moved to the origin when the play area of the scenario
    // being loaded was centred; zero when it was not, and zero until a
    // scenario's play area has been read.
    D3DVECTOR rPlayAreaOffset{0.0f, 0.0f, 0.0f};
    std::unique_ptr<ScenarioHeader> pScenarioHeader = std::make_unique<ScenarioHeader>();
    std::unique_ptr<ComputerPlayerSettings> pComputerSettings = std::make_unique<ComputerPlayerSettings>();
    WorldFogOfWar FogOfWar;
    // The fog density (0 or less: no fog) and the world size factor by
    // which the view-attached fog and the star fields are placed.
    float fFogDensity = 1.0f;
    float fWorldSizeFactor = 2.3f;
    // The distance at which a mist ring glows fully.
    float fMistDistance = 180000.0f;
    // The world definition's lists (the class tables of the world scene,
    // g_WorldObjectClasses) are loaded for it; whether the last load took.
    bool bDefinitionLoaded = false;
    void vFreeDefinitionLists();
};
cssWorld& World_rWorld();

// Sets the world's play box and the box the bodies keep to (both minimum and
// maximum X 0: no box), then the world's extent, its fog-of-war grid and
// its asteroids' collisions follow it.
void World_vSetPlayBox(const WorldPlayBox& box);
// While there is a play box, an asteroid collides only near it: its x and y
// strictly inside the box grown by 20000 on both sides of x and y. Every
// asteroid's contact and proximity lists are emptied.
void vMarkAsteroidsInPlayArea();

// What the world loads and frees through the effects above it: the
// particle scripts, the effect and weapon definitions (all of them, or
// those a stream of a saved set names). The effects install it; the
// default loads nothing.
class WorldSharedObjects {
public:
    virtual ~WorldSharedObjects() = default;
    virtual void LoadParticleScripts() {}
    virtual void FreeParticleScripts() {}
    virtual void LoadEffectObjects(float scale) {}
    virtual void LoadListedEffectObjects(cssStream& stream, float scale) {}
    virtual void FreeEffectObjects() {}
    virtual void LoadWeaponObjects(float scale) {}
    virtual void LoadListedWeaponObjects(cssStream& stream, float scale) {}
    virtual void FreeWeaponObjects() {}
    // What is loaded: particle scripts, effect models, weapon models.
    virtual int iParticleScripts() { return 0; }
    virtual int iEffectObjects() { return 0; }
    virtual int iWeaponObjects() { return 0; }
    // The world's particle systems and mechanical effects go with its
    // bodies: the particle and shock-wave bodies, the mechanical effects,
    // every script's systems and every particle system.
    virtual void vDestroyEffectBodies() {}
    // The repair beam's sine and cosine tables, filled as a world's bodies
    // are made (a stand-in until the repair beam keeps them).
    virtual void vBuildSinCosTables() {}
    // The effect slots of disabled bodies and open portals, the smoke trails.
    virtual void vResetEffectSlots() {}
    virtual void vCloseEffectSlots() {}
};
inline WorldSharedObjects& World_SharedObjects() { return qel::Installed<WorldSharedObjects>::get(); }

// What world creation asks of the in-game interface above it: the loading
// screen's lines, a mission's start and end, the selection, the world's
// extent. The interface installs it; the default does nothing.
class WorldInterfaceCalls {
public:
    virtual ~WorldInterfaceCalls() = default;
    virtual void vAddLoadingMessage(const char* text) {}
    virtual void vStartMission() {}
    virtual void vEndMission() {}
    virtual void vUpdateWorldExtent() {}
    virtual void vSelectDefaultBody() {}
    // Selects the body (the viewing player's current body at a world's start).
    virtual bool bSelectBody(cssBodyTransform* body) { return false; }
    // Whether the selection holds the body.
    virtual bool bSelectionHolds(const cssBodyTransform* body) { return false; }
    // The status letter of an asteroid for the viewing player (0: nothing known).
    virtual int iGetAsteroidStatus(const cssBodyTransform* asteroid) { return 0; }
    // Takes the body out of the selection; true when the selection held it.
    virtual bool bRemoveFromSelection(cssBodyTransform* body) { return false; }
    // The view follows the body in place of the one it followed.
    virtual void vFollowReplacedBody2(cssBodyTransform* body) {}
    virtual void vSetCameraFree() {}
    // The scenario editor's menu follows the world's bodies.
    virtual void vUpdateEditorMenu() {}
    // The living bodies of the interface's second body set (the candidate
    // set), in order.
    virtual std::vector<cssBodyTransform*> SecondBodySet() { return {}; }
    // The scenario editor's zone editor is open.
    virtual bool bZoneEditorOpen() { return false; }
};
inline WorldInterfaceCalls& World_InterfaceCalls() { return qel::Installed<WorldInterfaceCalls>::get(); }

// The sound of a world: started as a world is created, stopped as it ends
// and as its bodies go, its settings applied once the world stands. The
// program installs the sound system's own calls; the default is silent.
class WorldAudio {
public:
    virtual ~WorldAudio() = default;
    virtual void vInitialize() {}
    virtual void vShutdown() {}
    virtual void vApplySettings() {}
    // The sound's step of a frame, and the stop of every positional sound:
    // the last of a world's sound as its bodies go.
    virtual void vUpdate() {}
    virtual void vStopAllSlots3D() {}
};
inline WorldAudio& World_Audio() { return qel::Installed<WorldAudio>::get(); }

// The steps of world creation and teardown as they run: each step appends
// its name while a trace is set (tests).
extern std::vector<std::string>* g_pWorldStepTrace;

// The loading flag: on while bCreateWorld makes the bodies. (The teardown
// flag is the bodies' g_bDestroyingBodies with the node pool's copy.)
extern bool g_bWorldLoading;
// The world-switch flag: on while bDestroyWorld ends a world, from the
// mission's end until the players are gone (the load and objectives screens
// also hold it while they replace a world).
extern bool g_bWorldSwitching;
// timeGetTime at the last bCreateWorld.
extern unsigned g_uWorldStartTime;
// The mission outcome the objectives screen shows (-1 at a world's start).
extern int g_iMissionOutcome;
// The asteroid texture: the handle of "ast.bmp" the shared objects found
// (-1 when it is not loaded).
extern int g_iAsteroidTexture;

// A world made without a scenario with the Debug setting "ai_test" on:
// every player becomes a computer player (its speeds logged), orders queue
// ("flag_queue" on) and the settings' overrides of the computer players
// (ai, doctrine, resources, research tree, build size) are off.
void World_vStartComputerTest();
struct cssNode;
// The world's particle systems (a node list of their bodies): made empty
// with a world's bodies, its nodes freed with them.
extern cssNode* ParticleSystemList;
void vCreateBodies(const char* scenarioPath);
void vDestroyBodies();
// Ends every asteroid field left, each letting go of its centre and mist
// ring. A field goes with its last rock or cluster, but one that none joined
// (a default field without asteroid classes, a damaged save) or that holds
// only its mist ring has nothing else to end it; a world's end calls it.
void World_vClearAsteroidFields();

// Destroys (bDestroy with 0) every body of the list not destroyed yet,
// logging each one, or each one that refuses with its count and name.
void vDestroyBodyList(const std::vector<cssBodyTransform*>& bodies, const char* name);
// One census line per kind list, in the fixed order (logged through
// StuffOut by vLogWorldCensus).
std::vector<std::string> World_CensusLines();
void vLogWorldCensus();
// The memory block vStuffoutMemoryStatus writes to the debug output.
std::vector<std::string> World_MemoryStatusLines(const char* title);
// What a world leaves behind: the live body transforms, the deferred
// deletions and the players. All zero once a world has ended.
struct WorldCensus {
    int iBodies = 0;
    int iDeferred = 0;
    int iPlayers = 0;
};
WorldCensus World_Census();

// Checks every mesh of every level of every model of the table (a null
// entry ends it) and writes one line for each fault to `out`; meshes whose
// names begin with "fog" (any case) are skipped. The number of lines.
int World_iValidateMeshes(const std::vector<cssObject*>& models, FILE* out);
// The mesh check of one mesh (of the named model).
int World_iValidateMesh(const char* model, const cssMesh& mesh, FILE* out);

// Gives every unit type of the list (a node list of cssUnitType) the model
// of the world's model table whose name is its model name (case ignored);
// a type whose model is not there keeps none. The last model found.
class cssModel;
struct cssNode;
cssModel* BindUnitModels(cssNode* unitTypes);
// The races' unit types let go of their models (before the models go).
void World_vUnbindUnitModels();

// The model-based values of the unit designs. For every model of the list
// (a null entry ends it), every unit type of the six lists whose model name
// is the model's (case ignored) and that has a design (its frame record)
// gets in that record: the model's radius (the two further radii keep a
// value above 0 they already had), the mounts of guns, missiles, torpedoes
// and mines ("GUN", "MISS", "TPDO", "MINE"; a mine body has one mine), the
// fixed values 1 and 2, the boosters ("BOOS") and sub-systems, and the
// running total of the model's designs (the six counts plus 3, summed over
// the unit types of the model so far). Then the destroyed objects are
// flushed.
class cssUnitType;
void vComputeDesignStats(cssObject* const* models);
// The same for one model, by its name and nodes.
class cssBodyModel;
void World_vComputeModelDesigns(const char* modelName, cssBodyModel* body);
// The same over a full weapon load's mine table (the weapons' hook).
void World_vComputeMineDesignStats(cssObject** mineTable);
// The asteroid rows the asteroids read (asteroid.h) made from the world's
// asteroid class table, slot by slot (an empty slot an empty row); the world
// owns their models until the rows are filled again or emptied.
void World_vFillAsteroidRows();
void World_vEmptyAsteroidRows();
// The list the unit designs are computed from: the world object classes in
// table order, then the races' models in load order; null-terminated. It
// owns nothing (the classes are the world scene's, the models the tables').
std::vector<cssObject*> World_DesignModels();

// A body leaving play leaves its owner: by its kind, the views and the
// selection that held it move on (to its launcher, its parent, the owner's
// key or default body), a space port takes the shipyard waiting on it along,
// and the body leaves the owner's lists (cssPlayer::vRemoveBodyTransform
// with the removal flag and 1) unless its kind keeps it there.
void vRemoveBodyFromPlayer(cssBodyTransform* body, int removalFlag);

// The scenario editor's delete key ("Scenedit Delete", binding 67): on the
// tick its press is seen, the bodies of the interface's second set leave
// play (suns and navigation points never, zones not while the zone editor
// is open), each through its owner when it has a valid one, then out of
// its player. Only while a scenario is edited and never in a network game.
constexpr int kKeySceneditDelete = 67;
void vDeleteSelectedBodies();
