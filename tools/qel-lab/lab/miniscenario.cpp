#include "tools/qel-lab/lab/miniscenario.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/bodies/navpoint.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/players/objective.h"
#include "game/players/playertable.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "platform/fs/fs.h"
#include "tools/qel-lab/lab/labfiles.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

namespace fs = std::filesystem;

// Writes a file of the world's private folders: they are its scratch, made
// for the world and removed with it, so the file is not flushed to disk (a
// replay that makes thousands of these worlds would wait on the disk for
// each file).
bool bWriteScratch(const std::string& file, const std::string& bytes) {
    const fs::path path(qel::fs::resolve(file));  // the game's separators and spellings
    qel::fs::FolderWriter out(path.parent_path().string(), false);
    return out.isOpen() && out.write(path.filename().string(), bytes.data(), bytes.size());
}

// The campaign switch m1 sets and m2 finds again in the campaign state.
constexpr int kCarriedSwitch = 3;
constexpr int kCarriedLevel = 7;
// m1 leaves when its timer 0 runs out; m2 returns when its own timer 0,
// started once the switch came over, runs out; m1's timer 1 (in m1's own
// ticks, which stand still while m2 runs) then completes its objective.
constexpr int kAwayAfter = 60;
constexpr int kStayFor = 80;
constexpr int kHeldAfter = 150;
constexpr int kHoldObjective = 1;
constexpr int kSurveyObjective = 5;

const char kM1[] = "m1.scn";
const char kM2[] = "m2.scn";
const char kMiniSave[] = "m2mini.bin";
const char kCampaignState[] = "m2.prv";

// The scenario's saved form: its version, and the bounds of the scenarios
// folder it carries (the files the round trip made, a world save among them).
constexpr int32_t kMiniVersion = 2;
constexpr int32_t kMaxFolderFiles = 16;
constexpr int32_t kMaxFolderFileBytes = 16 << 20;
constexpr int32_t kHexBytesPerLine = 64;
constexpr size_t kMaxFailure = 255;

enum Phase : int32_t { PHASE_M1 = 1, PHASE_M2 = 2, PHASE_BACK = 3 };

// What one of the lab's scenario files holds: the name of the builder that
// makes its world (the harness cannot read a real scenario).
std::string ScenarioFileBytes(const char* name) { return std::string("qel-lab scenario ") + name + "\n"; }

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A plain file name the folder may hold: no separator, no drive, not hidden.
bool bPlainName(const char* name) {
    return *name && *name != '.' && !std::strpbrk(name, "/\\:") && std::strlen(name) < 64;
}

// --- The run's private folders ------------------------------------------------------------------

// A root made afresh under a name no one can predict, holding the scenarios
// folder beside a campaigns and a working folder; files of the names the
// round trip uses stand outside the scenarios folder and must stay as they
// are. Everything goes with the scenario.
class PrivateFolders {
public:
    fs::path root;

    PrivateFolders() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "qel-lab-mini-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return;
        root = pattern;
        for (const char* d : {"scenarios", "campaigns", "work"}) fs::create_directory(root / d, ec);
        if (ec) return;
        const struct {
            const char* pcPath;
            const char* pcBytes;
        } decoys[] = {{"campaigns/m2.scn", "a campaign's own m2\n"},
                      {"work/m2mini.bin", "not the mini save\n"},
                      {"m2.prv", "not the campaign state\n"}};
        for (const auto& d : decoys)
            if (!bWriteScratch((root / d.pcPath).string(), std::string(d.pcBytes))) return;
        m_bMade = true;
    }
    ~PrivateFolders() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    bool bMade() const { return m_bMade; }
    std::string Scenarios() const { return (root / "scenarios").string(); }

    // The names of the scenarios folder's entries, sorted.
    std::vector<std::string> ScenarioNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root / "scenarios", ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every entry of the tree outside the scenarios folder, with each file's
    // size and checksum, sorted.
    std::vector<std::string> Outside() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path relative = it->path().lexically_relative(root);
            if (relative == "scenarios") {
                it.disable_recursion_pending();
                continue;
            }
            std::string line = relative.string();
            if (it->is_regular_file()) {
                std::string bytes, why;
                Lab_eReadFile(it->path().string(), bytes, why);
                char figures[64];
                std::snprintf(figures, sizeof figures, " %zu %016llx", bytes.size(),
                              static_cast<unsigned long long>(Lab_uChecksum(bytes.data(), bytes.size())));
                line += figures;
            } else {
                line += "/";
            }
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    bool m_bMade = false;
};

// Where the trip's files are looked for and written: the private folders;
// no profile and no campaign system, so a next scenario is looked for in the
// scenarios folder.
class MiniFlow : public ScenarioFlowServices {
public:
    std::string scenarios, campaigns, working;
    std::string sScenariosFolder() override { return scenarios; }
    std::string sCampaignsFolder() override { return campaigns; }
    std::string sWorkingFolder() override { return working; }
    std::string sSettingsScenarioFolder() override { return "scenarios"; }
};

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::string HexLine(const std::string& bytes, size_t from) {
    static const char kDigits[] = "0123456789abcdef";
    std::string line;
    for (size_t i = from; i < bytes.size() && i < from + kHexBytesPerLine; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        line += kDigits[b >> 4];
        line += kDigits[b & 15];
    }
    return line;
}

int iHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

cssSetNextScenarioAction* pNext(const char* file, int save, int saveNext, int returnFromMini) {
    auto* a = Lab_pAction<cssSetNextScenarioAction>(ACTION_NEXT_SCENARIO);
    std::snprintf(a->prFile, sizeof a->prFile, "%s", file);
    a->iMini = 1;
    a->iSave = save;
    a->iSaveNext = saveNext;
    a->iReturnFromMini = returnFromMini;
    return a;
}

cssSetMissionObjectivesAction* pObjective(int id, const char* summary) {
    auto* a = Lab_pAction<cssSetMissionObjectivesAction>(ACTION_SET_MISSION_OBJECTIVES);
    a->Objective.iId = id;
    std::snprintf(a->Objective.acSummary, sizeof a->Objective.acSummary, "%s", summary);
    return a;
}

cssSetTimerAction* pTimer(int timer, int ticks) {
    auto* a = Lab_pAction<cssSetTimerAction>(ACTION_SET_COUNTDOWN_TIMER);
    a->Function = TIMER_SET;
    a->SecondsStart = a->SecondsEnd = ticks;
    a->iTimer = timer;
    return a;
}

cssTimerCondition* pTimerDone(int timer) {
    auto* c = Lab_pCondition<cssTimerCondition>(CONDITION_COUNTDOWN_TIMER);
    c->iTimer = timer;
    return c;
}

const stcMissionObjective* pObjectiveOf(const cssPlayer& player, int id) {
    for (const auto& o : player.prObjectives)
        if (o && o->iId == id) return o.get();
    return nullptr;
}

// --- The scenario -----------------------------------------------------------------------------

class MiniScenario : public LabScenario {
public:
    // The world's shared objects first: the world is a scenario file's,
    // under the sky of the loaded world definition.
    LabGameObjects objects{31};
    ArmedTypes types;
    cssBodyModel marker;
    PrivateFolders folders;
    MiniFlow flow;
    qel::Installed<ScenarioFlowServices>::Scope flowScope{&flow};
    WorldHarness world{2, 31, WorldHarness::ScenarioWorld{}};

    // Which scenario runs: m1, m2, or m1 again after the trip.
    int32_t iPhase = PHASE_M1;
    // What the run saw: the update tick m1 left at and m2 returned at; the
    // carried switch as m2 began and after its first pass; the update tick
    // m2 gave its objective at and m1 completed its own at (-1: not yet).
    int32_t iLeftAt = -1, iReturnedAt = -1, iSwitchAtArrival = -1, iSwitchInMini = -1, iSurveyAt = -1, iHeldAt = -1;
    // The first step of the trip that went wrong.
    std::string failure;
    // The digest of m1 as it was saved for the trip (0: not saved yet).
    uint64_t uSavedDigest = 0;

    MiniScenario() {
        marker.name = "marker";
        marker.fRadius = 1.0f;
        world.vSetBounds(D3DVECTOR(-6000, -2000, -6000), D3DVECTOR(6000, 2000, 6000));
        HarnessTriggers& triggers = world.rRunTriggers(false, kLabHuman);
        triggers.onWorldRequest = [this](int result, const stcRunnerWorldRequest& request) {
            return bCarryOut(result, request);
        };
        if (!folders.bMade()) {
            failure = "the private scenarios folder could not be made";
            return;
        }
        flow.scenarios = folders.Scenarios();
        flow.campaigns = (folders.root / "campaigns").string();
        flow.working = (folders.root / "work").string();
        for (const char* name : {kM1, kM2})
            if (!bWriteScratch(Path(name), ScenarioFileBytes(name)))
                vFailStep("the scenario file could not be written");
        m_OutsideBefore = folders.Outside();
        triggers.sCurrentScenario = Path(kM1);
        vBuildM1();
    }
    ~MiniScenario() override { world.vClear(); }

    WorldHarness& World() override { return world; }

    void vTick() override { world.vTick(); }

    void vObserve(int) override {
        const cssPlayer& human = world.players[kLabHuman];
        if (iPhase == PHASE_M2) {
            if (iSwitchInMini < 0 && world.iUpdateCounter >= 1) iSwitchInMini = CampaignSwitch[kCarriedSwitch];
            if (iSurveyAt < 0 && pObjectiveOf(human, kSurveyObjective)) iSurveyAt = world.iUpdateCounter;
        }
        if (iPhase == PHASE_BACK && iHeldAt < 0) {
            const stcMissionObjective* hold = pObjectiveOf(human, kHoldObjective);
            if (hold && hold->bComplete) iHeldAt = world.iUpdateCounter;
        }
    }

    std::string Check(int ticks) const override;

    bool bSave(cssStream& s) const override;
    bool bLoad(cssStream& s) override;

private:
    std::vector<std::string> m_OutsideBefore;

    std::string Path(const char* name) const { return qel::fs::join(flow.scenarios, name); }
    std::string CurrentName() const { return BaseName(world.pTriggers()->sCurrentScenario); }

    void vFailStep(const std::string& what) {
        if (failure.empty()) failure = what.substr(0, kMaxFailure);
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, &marker,   &fx.beam,
                    &fx.shield,          &fx.explosion,         &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
        return c;
    }

    cssBody* pNavPoint(const D3DVECTOR& at) {
        auto* nav = new cssNavPoint(-1, &marker, nullptr, 1, at, at);
        nav->IsCollidable = 0;
        return nav;
    }

    // A ship of the owner sent to the nav point.
    void vSend(bool destroyer, int owner, const D3DVECTOR& at, cssBody* nav) {
        TestUnitType& t = destroyer ? types.destroyer : types.fighter;
        cssShip* ship = world.pAddShip(destroyer ? &types.destroyerModel : &types.fighterModel, &t.type, owner, at,
                                       nav ? nav->TranslationVector : D3DVECTOR(0, 0, 0));
        if (nav) ship->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    }

    // m1: the human destroyer and two fighters cross the sector on one side,
    // the computer's three fighters on the other. The briefing gives the
    // objective, sets the campaign switch and both timers; timer 0 sends the
    // game into m2 (saving m1, writing the campaign state), timer 1
    // completes the objective.
    void vBuildM1() {
        cssBody* west = pNavPoint(D3DVECTOR(-2500, 0, 4000));
        cssBody* east = pNavPoint(D3DVECTOR(2500, 0, 4000));
        vSend(true, kLabHuman, D3DVECTOR(-2500, 0, -3000), west);
        vSend(false, kLabHuman, D3DVECTOR(-2650, 0, -3200), west);
        vSend(false, kLabHuman, D3DVECTOR(-2350, 0, -3200), west);
        for (int i = 0; i < 3; ++i)
            vSend(false, kLabComputer, D3DVECTOR(2350.0f + 150.0f * static_cast<float>(i), 0, -3000), east);

        auto* carry = Lab_pAction<cssSetSwitchCampaignAction>(ACTION_SET_SWITCH_CAMPAIGN);
        carry->Switch = kCarriedSwitch;
        carry->iSwitchLevel = kCarriedLevel;
        Lab_vAddTrigger(
            "briefing", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
            {pObjective(kHoldObjective, "Hold the line"), carry, pTimer(0, kAwayAfter), pTimer(1, kHeldAfter)});
        auto* away = pNext(kM2, 1, 1, 0);
        away->rLocation = D3DVECTOR(100.0f, 0.0f, -200.0f);
        away->rFace = D3DVECTOR(0.0f, 0.0f, 1.0f);
        Lab_vAddTrigger("to the outpost", kLabHuman, pTimerDone(0), {away});
        auto* held = Lab_pAction<cssCompleteMissionObjectiveAction>(ACTION_COMPLETE_MISSION_OBJECTIVE);
        held->iObjective = kHoldObjective;
        Lab_vAddTrigger("held", kLabHuman, pTimerDone(1), {held});
    }

    // m2: a human scout flies towards the computer's outpost. Its first pass
    // reads the campaign state m1 left; only with the switch carried over is
    // the survey ordered and the stay timed; when it runs out the game goes
    // back to the saved m1.
    void vBuildM2() {
        cssBody* post = pNavPoint(D3DVECTOR(0, 0, 1500));
        vSend(false, kLabHuman, D3DVECTOR(0, 0, -1500), post);
        vSend(true, kLabComputer, D3DVECTOR(3500, 0, 3500), nullptr);

        Lab_vAddTrigger("arrival", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                        {Lab_pAction<cssGetPreviousInfo>(ACTION_GET_PREVIOUS_INFO)});
        auto* carried = Lab_pCondition<cssSwitchCampaignCondition>(CONDITION_SWITCH_CAMPAIGN);
        carried->Switch = kCarriedSwitch;
        carried->iSwitchLevel = kCarriedLevel;
        carried->bCond = 1;
        Lab_vAddTrigger("carried", kLabHuman, carried,
                        {pObjective(kSurveyObjective, "Survey the outpost"), pTimer(0, kStayFor)});
        Lab_vAddTrigger("home", kLabHuman, pTimerDone(0), {pNext(kMiniSave, 0, 0, 1)});
    }

    // The world ends: its bodies, its triggers and the scripts' state go, and
    // the players are as a new world makes them.
    void vEndWorld() {
        world.vClear();
        world.pTriggers()->vNewWorld();
        for (int p = 0; p < world.players.iCount(); ++p) {
            cssPlayer& r = world.players[p];
            r.iVictoryState = 0;
            r.iShipsDestroyed = 0;
            r.prObjectives.clear();
            r.bPersistantFleet = 0;
            r.rFleetLot = r.rFleetLotFace = D3DVECTOR(0, 0, 0);
        }
    }

    // The running game as a saved game holds it: the world with its
    // triggers, the scenario it runs and the viewing player's fleet lot.
    bool bSaveRunning(cssStream& s) const {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        const cssPlayer& viewing = world.players[kLabHuman];
        s << " acScenario: ";
        s.vWriteQuoted(CurrentName().c_str());
        s << " bPersistantFleet: " << int32_t{viewing.bPersistantFleet};
        // The vectors as three figures each, alike in both forms.
        for (const D3DVECTOR* v : {&viewing.rFleetLot, &viewing.rFleetLotFace})
            s << " " << v->x << " " << v->y << " " << v->z;
        s << "\n";
        return !s.bWriteFailed();
    }
    // Loads over a world whose bodies are gone.
    bool bLoadRunning(cssStream& s) {
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        char name[64] = {};
        int32_t fleet = 0;
        D3DVECTOR lot, face;
        s >> name >> fleet >> lot.x >> lot.y >> lot.z >> face.x >> face.y >> face.z;
        if (!s.bFailed() && std::strcmp(name, kM1) != 0 && std::strcmp(name, kM2) != 0)
            s.vFail("the running scenario \"%s\" is neither %s nor %s", name, kM1, kM2);
        if (!s.bFailed() && fleet != 0 && fleet != 1) s.vFail("the fleet flag %d is not 0 or 1", fleet);
        if (s.bFailed()) {
            s.vNoteFailure("the running scenario");
            return false;
        }
        cssPlayer& viewing = world.players[kLabHuman];
        viewing.bPersistantFleet = fleet;
        viewing.rFleetLot = lot;
        viewing.rFleetLotFace = face;
        world.pTriggers()->sCurrentScenario = Path(name);
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    // The running game in the compact form, as the game saves; empty when it cannot be saved.
    std::string SavedGame() const {
        cssStream out(1 << 16);
        out.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
        return bSaveRunning(out) ? LabStreamData(out) : std::string();
    }

    // What the runner asked after a pass: the next scenario, carried out as
    // the world does with the lab's saves and builders.
    bool bCarryOut(int result, const stcRunnerWorldRequest& request);
    void vCheckFolder(const char* step, std::vector<std::string> expected);
};

void MiniScenario::vCheckFolder(const char* step, std::vector<std::string> expected) {
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> names = folders.ScenarioNames();
    if (names != expected)
        vFailStep(std::string(step) + ": the scenarios folder holds " + Joined(names) + ", not " + Joined(expected));
    if (folders.Outside() != m_OutsideBefore)
        vFailStep(std::string(step) + ": something outside the scenarios folder was written or deleted");
}

bool MiniScenario::bCarryOut(int result, const stcRunnerWorldRequest& request) {
    if (result != 2 || request.iKind != RUNNER_WORLD_NEXT_SCENARIO) return false;
    const std::string path = request.acScenarioPath;
    std::string bytes, why;
    if (Lab_eReadFile(qel::fs::resolve(path), bytes, why) != LabFileRead::Read) {
        vFailStep("the next scenario " + path + " cannot be read: " + why);
        return false;
    }
    const int32_t tick = world.iUpdateCounter;
    // Saved before the change, in the scenarios folder under the next
    // scenario's name made "mini".
    if (request.bSaveOld) {
        const std::string mini = sMiniSavePath(path.c_str());
        const std::string game = SavedGame();
        uSavedDigest = LabDigest();
        if (mini.empty() || game.empty() || !bWriteScratch(mini, game)) {
            vFailStep("the running game was not saved as " + mini);
            return false;
        }
    }
    vEndWorld();
    if (bytes == ScenarioFileBytes(kM2)) {
        // A scenario the lab builds: it starts at its first tick.
        vBuildM2();
        world.iUpdateCounter = 0;
        world.pTriggers()->sCurrentScenario = path;
        iPhase = PHASE_M2;
        iLeftAt = tick;
        iSwitchAtArrival = CampaignSwitch[kCarriedSwitch];
        vCheckFolder("into m2", {kM1, kM2, kMiniSave, kCampaignState});
    } else {
        // A saved game: the world goes on from it.
        cssStream in(16);
        const bool loaded = in.bOpenBuffer(STREAM_COMPACT, bytes.data(), bytes.size(), STREAM_SEPARATORS) &&
                            bLoadRunning(in) && in.bExpectEnd();
        if (!loaded) {
            vFailStep("the saved game " + path + " did not load: " + in.pcFailure());
            return true;
        }
        // The world as it was saved, apart from the sky a load builds anew
        // (the digest leaves the sky out).
        if (LabDigest() != uSavedDigest) vFailStep("m1 does not go on as it was saved: its digest differs");
        iPhase = PHASE_BACK;
        iReturnedAt = tick;
    }
    // The file a return deletes: the lab's saves are single files (no
    // bundle beside them), so it is the save the world came from, and only
    // when it lies directly in the scenarios folder.
    if (request.bDeleteScenario) {
        const std::string inside = sPathInside(flow.scenarios, BaseName(path).c_str(), "The save to delete");
        if (!inside.empty() && qel::fs::resolve(inside) == qel::fs::resolve(path))
            DeleteFileA(path.c_str());
        else
            vFailStep("the file to delete " + path + " is not in the scenarios folder");
    }
    if (iPhase == PHASE_BACK) vCheckFolder("back in m1", {kM1, kM2, kCampaignState});
    return true;
}

std::string MiniScenario::Check(int ticks) const {
    if (!failure.empty()) return failure;
    const cssPlayer& human = world.players[kLabHuman];
    const stcMissionObjective* hold = pObjectiveOf(human, kHoldObjective);
    // Tick 61 runs m1's update tick 60, which leaves; m2's first update tick
    // is the lab's tick 62, and its tick kStayFor returns.
    const int left = kAwayAfter + 1, returned = left + 1 + kStayFor, held = returned + 1 + (kHeldAfter - kAwayAfter);
    if (ticks >= 1 && ticks < left) {
        if (iPhase != PHASE_M1 || CampaignSwitch[kCarriedSwitch] != kCarriedLevel || !hold)
            return LabFormat("m1 runs in phase %.0f with the switch at %.0f, objective 1 ", iPhase,
                             CampaignSwitch[kCarriedSwitch]) +
                   (hold ? "given" : "missing");
        return {};
    }
    if (ticks < left) return {};
    if (iLeftAt != kAwayAfter) return LabFormat("m1 left for m2 at its tick %.0f, not %.0f", iLeftAt, kAwayAfter);
    if (iSwitchAtArrival != 0) return LabFormat("m2 began with the campaign switch at %.0f, not 0", iSwitchAtArrival);
    if (ticks > left && (iSwitchInMini != kCarriedLevel || iSurveyAt != 1))
        return LabFormat("in m2 the switch read %.0f (not %.0f) and the survey came after tick %.0f, not 1",
                         iSwitchInMini, kCarriedLevel, iSurveyAt);
    if (ticks < returned) {
        if (iPhase != PHASE_M2) return LabFormat("phase %.0f while m2 should run", iPhase);
        if (!pObjectiveOf(human, kSurveyObjective) && ticks > left) return "m2's survey objective is missing";
        return {};
    }
    if (iPhase != PHASE_BACK || iReturnedAt != kStayFor)
        return LabFormat("phase %.0f: m2 returned at its tick %.0f, not %.0f", iPhase, iReturnedAt, kStayFor);
    if (pObjectiveOf(human, kSurveyObjective)) return "m2's survey objective came back into m1";
    if (!hold) return "m1's objective 1 is gone after the return";
    if (CampaignSwitch[kCarriedSwitch] != kCarriedLevel)
        return LabFormat("m1's campaign switch is %.0f after the return, not %.0f", CampaignSwitch[kCarriedSwitch],
                         kCarriedLevel);
    if (ticks < held) {
        if (hold->bComplete)
            return LabFormat("objective 1 was done at m1's tick %.0f, before %.0f", iHeldAt, kHeldAfter);
        return {};
    }
    if (iHeldAt != kHeldAfter + 1 || !hold->bComplete)
        return LabFormat("objective 1 was done after m1's tick %.0f, not %.0f", iHeldAt, kHeldAfter + 1);
    if (world.players.Bodies(kLabHuman).size() != 3 || world.players.Bodies(kLabComputer).size() != 3)
        return LabFormat("m1 holds %.0f and %.0f ships, not 3 and 3", world.players.Bodies(kLabHuman).size(),
                         world.players.Bodies(kLabComputer).size());
    return {};
}

// --- The scenario's saved form -----------------------------------------------------------------

bool MiniScenario::bSave(cssStream& s) const {
    s << " qelmini " << kMiniVersion << " iPhase: " << iPhase << "\n";
    s << " iLeftAt: " << iLeftAt << " iReturnedAt: " << iReturnedAt << " iSwitchAtArrival: " << iSwitchAtArrival
      << " iSwitchInMini: " << iSwitchInMini << " iSurveyAt: " << iSurveyAt << " iHeldAt: " << iHeldAt << "\n";
    s << " uSavedDigest: " << static_cast<int32_t>(uSavedDigest >> 32) << " "
      << static_cast<int32_t>(uSavedDigest & 0xffffffffu) << "\n";
    s << " acFailure: ";
    s.vWriteQuoted(failure.c_str());
    s << "\n";
    // The scenarios folder: each file whole, its bytes in hex lines.
    const std::vector<std::string> names = folders.ScenarioNames();
    if (static_cast<int32_t>(names.size()) > kMaxFolderFiles) return false;
    s << " nbFiles: " << static_cast<int32_t>(names.size()) << "\n";
    for (const std::string& name : names) {
        std::string bytes, why;
        if (Lab_eReadFile((folders.root / "scenarios" / name).string(), bytes, why) != LabFileRead::Read ||
            bytes.size() > static_cast<size_t>(kMaxFolderFileBytes))
            return false;
        s << " acName: ";
        s.vWriteQuoted(name.c_str());
        s << " iSize: " << static_cast<int32_t>(bytes.size()) << "\n";
        for (size_t i = 0; i < bytes.size(); i += kHexBytesPerLine) {
            s << " ";
            s.vWriteQuoted(HexLine(bytes, i).c_str());
            s << "\n";
        }
    }
    return bSaveRunning(s);
}

bool MiniScenario::bLoad(cssStream& s) {
    int32_t version = 0, phase = 0;
    s >> version >> phase;
    if (!s.bFailed() && version != kMiniVersion)
        s.vFail("the mini scenario's save version %d is not %d", version, kMiniVersion);
    if (!s.bFailed() && (phase < PHASE_M1 || phase > PHASE_BACK)) s.vFail("the phase %d is not 1, 2 or 3", phase);
    int32_t seen[6] = {};
    for (int32_t& v : seen) s >> v;
    int32_t digestHigh = 0, digestLow = 0;
    s >> digestHigh >> digestLow;
    char why[kMaxFailure + 1] = {};
    s >> why;
    int32_t count = 0;
    s >> count;
    if (!s.bFailed() && (count < 0 || count > kMaxFolderFiles))
        s.vFail("the count of files %d is out of range (0 to %d)", count, kMaxFolderFiles);
    if (s.bFailed()) {
        s.vNoteFailure("the mini scenario's state");
        return false;
    }
    struct File {
        std::string name, bytes;
    };
    std::vector<File> files;
    for (int32_t f = 0; f < count && !s.bFailed(); ++f) {
        char name[64] = {};
        int32_t size = 0;
        s >> name >> size;
        if (!s.bFailed() && !bPlainName(name)) s.vFail("the file name \"%s\" is no plain name", name);
        if (!s.bFailed() && (size < 0 || size > kMaxFolderFileBytes))
            s.vFail("the size %d of %s is out of range (0 to %d)", size, name, kMaxFolderFileBytes);
        File file{name, {}};
        while (!s.bFailed() && static_cast<int32_t>(file.bytes.size()) < size) {
            char line[2 * kHexBytesPerLine + 1] = {};
            s >> line;
            const size_t want = 2 * static_cast<size_t>(std::min(kHexBytesPerLine, size - int32_t(file.bytes.size())));
            if (!s.bFailed() && std::strlen(line) != want)
                s.vFail("a line of %s holds %zu digits, not %zu", name, std::strlen(line), want);
            for (size_t i = 0; i < want && !s.bFailed(); i += 2) {
                const int hi = iHexDigit(line[i]), lo = iHexDigit(line[i + 1]);
                if (hi < 0 || lo < 0)
                    s.vFail("a line of %s holds a character that is no hex digit", name);
                else
                    file.bytes += static_cast<char>(hi * 16 + lo);
            }
        }
        if (s.bFailed()) {
            s.vNoteFailure("the scenarios folder's file %d", f);
            return false;
        }
        files.push_back(std::move(file));
    }
    // The scenarios folder as it was saved.
    for (const std::string& name : folders.ScenarioNames()) DeleteFileA(Path(name.c_str()).c_str());
    for (const File& f : files)
        if (!bWriteScratch((folders.root / "scenarios" / f.name).string(), f.bytes)) {
            s.vFail("the file %s could not be written into the scenarios folder", f.name.c_str());
            return false;
        }
    world.vClear();
    if (!bLoadRunning(s)) return false;
    iPhase = phase;
    iLeftAt = seen[0];
    iReturnedAt = seen[1];
    iSwitchAtArrival = seen[2];
    iSwitchInMini = seen[3];
    iSurveyAt = seen[4];
    iHeldAt = seen[5];
    uSavedDigest = (static_cast<uint64_t>(static_cast<uint32_t>(digestHigh)) << 32) | static_cast<uint32_t>(digestLow);
    failure = why;
    return true;
}

}  // namespace

std::unique_ptr<LabScenario> LabMakeMiniScenario() { return std::make_unique<MiniScenario>(); }
