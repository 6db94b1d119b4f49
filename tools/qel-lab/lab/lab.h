// The behaviour lab: scenarios built from the real classes on the world
// harness, ticked at the network time factor (1.0), each with its observed
// outcome checked in code, and the world digest that extends the harness's
// per-tick checksum with every mission, order and command of every body.
// Test support: the program never links it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/world/testing/worldharness.h"
#include "game/world/worldservices.h"

class cssStream;

// Where the camera of a scenario's picture stands (world coordinates) and
// how it is turned (the camera's angles; all 0 looks along +z), or, with
// `bLookAt`, the point it looks at (the picture turns it there).
struct LabShotFrame {
    D3DVECTOR eye{0.0f, 0.0f, 0.0f};
    D3DVECTOR angles{0.0f, 0.0f, 0.0f};
    bool bLookAt = false;
    D3DVECTOR target{0.0f, 0.0f, 0.0f};
    // The picture's half height and half width over the eye's distance to
    // its plane, for a scenario that fits bodies into it (0: not known).
    float fTanHalfHeight = 0.0f, fTanHalfWidth = 0.0f;
};

// One scenario: a world it built, its own actions before each tick, and
// what it expects to have seen by the end.
class LabScenario {
public:
    virtual ~LabScenario() = default;
    virtual WorldHarness& World() = 0;
    // The scenario's actions, then one world tick.
    virtual void vTick() = 0;
    // Called after every tick with the ticks run so far.
    virtual void vObserve(int ticks) {}
    // Empty when the outcome is as expected after the ticks run, else what was observed.
    virtual std::string Check(int ticks) const = 0;
    // The world's saved form (a scenario that cannot be saved says so with
    // false), and its load into this freshly built scenario.
    virtual bool bSave(cssStream& s) const { return false; }
    virtual bool bLoad(cssStream& s) { return false; }
    // The scenario's own state that outlives a save (what it observed so far).
    virtual void vCarryOver(const LabScenario& from) {}
    // Its own camera for a picture; false: the picture looks along +z at
    // the box of all bodies.
    virtual bool bFrameShot(LabShotFrame* frame) const { return false; }
    // The size of its picture in pixels, when it wants another than the
    // usual one (a picture that must hold bodies far apart).
    virtual void vShotSize(int* width, int* height) const {}
};

struct LabScenarioInfo {
    const char* pcName;
    const char* pcDescription;
    int iDefaultTicks;
    std::unique_ptr<LabScenario> (*Make)();
};
const std::vector<LabScenarioInfo>& LabScenarios();
const LabScenarioInfo* pFindLabScenario(const std::string& name);

// The digest: the harness's checksum of the bodies, then per body in list
// order its queue (missions, orders, commands with their list fields and a
// few class fields, targets as body ids), then per player its resources,
// support units, body lists, groups and pings (bodies as ids). Command ids,
// pool counts and addresses stay out.
uint64_t LabDigest();

// The same per body, in list order (destroyed bodies left out): what tells
// which bodies of two worlds went apart.
struct LabBodyDigest {
    int32_t iListIndex;
    int32_t iId;
    int32_t iKind;
    uint64_t uDigest;
};
std::vector<LabBodyDigest> LabBodyDigests();

struct LabOptions {
    int iTicks = -1;       // -1: the scenario's own
    int iSaveAt = -1;      // save and reload after this many ticks
    bool bCompact = true;  // the stream form of the save
    bool bDigests = false; // print the digest of every tick
    bool bPools = true;    // recycle commands, orders and missions
    // Called with the scenario after this many ticks (a picture of the world).
    int iShotAt = -1;
    std::function<void(LabScenario&)> shot;
    // A continuous run that passes writes its digests here (when not empty),
    // for the saved runs of the same scenario to compare with.
    std::string continuousOut;
    // A run with a save compares with the digests a continuous run wrote
    // here, when they are this program's digests of the same run (same
    // scenario, ticks, pools); otherwise it runs the continuous run itself.
    // When its tick is one of continuousSaves, it then starts from the world
    // the continuous run saved at its tick (LabContinuousSaveFile) when that
    // file is there and names the same run; otherwise it runs the ticks up
    // to its save itself.
    std::string continuousIn;
    // A continuous run with continuousOut also saves its world at each of
    // these ticks, in both forms, into the files LabContinuousSaveFile names.
    std::vector<int> continuousSaves;
};

// Where a continuous run whose digests go to digestsFile keeps its world
// saved at that tick in that form.
std::string LabContinuousSaveFile(const std::string& digestsFile, int tick, bool compact);

struct LabResult {
    uint64_t uDigest = 0;
    uint64_t uSimulationDigest = 0;  // the simulation-settings record's digest the scenario ran with
    std::vector<uint64_t> digests;  // per tick, from tick iFirstTick + 1
    int iFirstTick = 0;             // the saved world's tick when the run started from the continuous run's save
    bool bFromContinuousSave = false;  // the reload took the world the continuous run saved
    std::string failure;            // empty: pass
    int iTicks = 0;
};

// Runs a scenario; the result's failure names what went wrong. With a save
// the run is compared with a continuous one.
LabResult RunLabScenario(const LabScenarioInfo& info, const LabOptions& options);

// Saves at every step-th tick from first to last of one continuous run,
// each reloaded into a fresh world and compared with that run as
// RunLabScenario does: one line per tick that went another way ("TICK
// (result: FAIL: ...)"); empty when every one continued as the continuous
// run. A reload must end with the continuous run's outcome: a run cut short
// that fails the scenario's own check must fail it the same way (that
// outcome goes to continuousFailure).
std::vector<std::string> RunLabSaveSweep(const LabScenarioInfo& info, const LabOptions& options, int first, int last,
                                         int step, std::string* continuousFailure = nullptr);

// What a save at options.iSaveAt leaves out or loads wrongly, written into
// a folder: the world saved at that tick in the text form ("saved.txt") and
// the reloaded world saved again at once ("resaved.txt"), both worlds saved
// one tick later ("continuous_next.txt", "reloaded_next.txt"), and the
// bodies whose digests differ after that tick ("bodies_next.txt"). The saves
// are made in options.bCompact's form and loaded from it; only the files are
// text. Returns a summary line (empty when the folder cannot be written).
std::string LabExplainSave(const LabScenarioInfo& info, const LabOptions& options, const std::string& folder);

// Sets up and tears down what a world needs around the scenarios: the pools
// of commands, orders and missions and the shared idle objects.
class LabSession {
public:
    explicit LabSession(bool pools = true);
    ~LabSession();
    LabSession(const LabSession&) = delete;
    LabSession& operator=(const LabSession&) = delete;

private:
    int m_iOldCommands, m_iOldOrders, m_iOldMissions;
    WorldBodyList m_BodyList;
    qel::Installed<BehaviourWorld>::Scope m_BodyListScope{&m_BodyList};
};

// Loads a saved world (the stream's data in the given form) over a freshly
// built scenario. False when it is refused: `why` then names what was wrong
// and where (the byte, in the text form the line, and what was being read);
// data left after the world is refused too.
bool Lab_bLoadScenario(LabScenario& sc, const std::string& data, bool compact, std::string& why);

// The data a stream holds (the text form without its terminator).
std::string LabStreamData(const cssStream& s);

// The fuzz targets of saved worlds. One input: the saved world loaded over a
// fresh scenario runs three ticks; a refusal must name where it stopped (the
// program aborts otherwise). One seed: the scenario run that many ticks and
// saved in the form, after the selector byte; empty when it cannot be saved.
void Lab_vFuzzLoadScenario(const LabScenarioInfo& info, const std::string& saved, bool compact);
std::vector<uint8_t> Lab_FuzzSeed(const LabScenarioInfo& info, int ticks, bool compact, uint8_t selector);

// One lab tick's share that the world subsystem will own: the pool trim.
void Lab_vEndTick();

// The saved world of the ship scenarios: the counters and the random stream,
// the order of the body list, then every ship's records and queue.
bool Lab_bSaveShips(cssStream& s, const WorldHarness& world, const std::vector<cssShip*>& ships);
bool Lab_bLoadShips(cssStream& s, WorldHarness& world, const std::vector<cssShip*>& ships);

// The whole saved world of a scenario whose bodies come and go (bolts,
// missiles, shield flashes, the pooled bodies of the body servers): the
// world's counters and random stream, every body through the saved-world
// loader, what the records leave out (the rotation's renormalisation count,
// the stagger phase), and the players' records and unit lists. The bodies
// are numbered in the saved order: the scenario saves its own lists of
// bodies with Lab_iBodyIndex and finds them again with Lab_pBodyAt.
struct SavedWorldCatalogue;
bool Lab_bSaveWorld(cssStream& s, const WorldHarness& world, const SavedWorldCatalogue& catalogue);
// Loads over a world whose bodies are gone (WorldHarness::vClear).
bool Lab_bLoadWorld(cssStream& s, WorldHarness& world, const SavedWorldCatalogue& catalogue);
int32_t Lab_iBodyIndex(const cssBodyTransform* body);  // -1: none or not saved
cssBodyTransform* Lab_pBodyAt(int32_t index);           // null for -1 or out of range
// A scenario's own list of bodies after its saved world: the count (it must
// be `count`) and each body's index. False when the stream failed, the count
// differs or an index names no saved body.
bool Lab_bReadBodyList(cssStream& s, int32_t count, std::vector<cssBodyTransform*>& out);
// The same for a scenario that holds its bodies by counted references: the
// list line written after the saved world (" nbBodies: ", the count, each
// body's index), and read back into `bodies` (emptied first).
void Lab_vWriteHeldBodies(cssStream& s, const std::vector<BodyRef<cssBodyTransform>>& bodies);
bool Lab_bReadHeldBodies(cssStream& s, int32_t count, std::vector<BodyRef<cssBodyTransform>>& bodies);
// Once the scenario holds its references again: the destroyed bodies that
// nothing holds go to the deletions, as they had in the saved world.
void Lab_vQueueUnheldDestroyed();
// The whole of a scenario that holds its bodies by counted references: the
// saved world, the list line of its bodies, and a line of what it observed
// so far. The load clears the world first, reads the same (the body count
// must be `count`) and queues the destroyed bodies nothing holds.
bool Lab_bSaveHeldWorld(cssStream& s, const WorldHarness& world, const SavedWorldCatalogue& catalogue,
                        const std::vector<BodyRef<cssBodyTransform>>& bodies, const std::vector<int32_t>& seen);
bool Lab_bLoadHeldWorld(cssStream& s, WorldHarness& world, const SavedWorldCatalogue& catalogue, int32_t count,
                        std::vector<BodyRef<cssBodyTransform>>& bodies, const std::vector<int32_t*>& seen);
// The end of a world that may hold asteroid fields: its bodies, then every
// field left (World_vClearAsteroidFields).
void Lab_vClearWorldAndFields(WorldHarness& world);
// Numbers the bodies a scenario makes from the start of its world: the next
// body takes the id after those of the bodies standing (the sky of a
// scenario file's world), 0 in a world without bodies. Saved references and
// player commands name bodies by their ids, so no two may share one.
void Lab_vNumberBodiesFromStart();
