// The world update's trigger step: the scenario's (or the movie script's)
// triggers, then the system triggers, each pass followed by what it asked of
// the world: a rebuild from the saved copy, that copy's save, or the next
// scenario. The runner only records these; the world carries them out here,
// after the pass, and nothing of the old world's triggers is touched again.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "game/foundation/big_file.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerrunner.h"
#include "game/world/world.h"
#include "platform/fs/fs.h"

namespace {

const char* const kRebuildFiles[] = {"tempfile.bin", "tempfile.trg", "tempfile.sts", "tempfile.ast",
                                     "tempfile.ini", "tempfile.lrd", "tempfile.rst"};

// A rebuild file in the working folder.
std::string RebuildFile(const char* name) {
    const std::string working = Scripting_FlowServices().sWorkingFolder();
    return working.empty() ? std::string(name) : qel::fs::join(working, name);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The next scenario's file with the ".scn" extension, only when it is a
// plain name directly inside the scenarios or the profile folder; empty
// otherwise.
std::string ScenarioFileToDelete(const std::string& path) {
    const std::string name = sWithExtension(BaseName(path), ".scn");
    const std::string given = qel::fs::resolve(sWithExtension(path, ".scn"));
    ScenarioFlowServices& flow = Scripting_FlowServices();
    for (const std::string& folder : {flow.sScenariosFolder(), flow.sProfileFolder()}) {
        if (folder.empty()) continue;
        const std::string inside = sPathInside(folder, name.c_str(), "The scenario to delete");
        if (!inside.empty() && qel::fs::resolve(inside) == given) return given;
    }
    return std::string();
}

}  // namespace

namespace {
// Whether the last save for a rebuild failed: a rebuild from a copy that
// was never written would end the world with nothing to load.
bool s_bRebuildCopyFailed = false;
// The rebuild files the save wrote that were not there before it: the only
// ones the rebuild deletes (a file of that name the player kept stays).
std::vector<std::string> s_RebuildFilesMade;
}  // namespace

void World_vCarryOutRunnerRequest() {
    const stcRunnerWorldRequest request = RunnerWorldRequest;
    RunnerWorldRequest = stcRunnerWorldRequest{};
    switch (request.iKind) {
    case RUNNER_WORLD_SAVE_FOR_REBUILD: {
        std::vector<bool> before;
        for (const char* name : kRebuildFiles) before.push_back(qel::fs::exists(RebuildFile(name)));
        s_bRebuildCopyFailed = !bSaveGame(RebuildFile(kRebuildFiles[0]).c_str(), 1, 1);
        s_RebuildFilesMade.clear();
        for (size_t i = 0; i < std::size(kRebuildFiles); ++i)
            if ((i == 0 || !before[i]) && qel::fs::exists(RebuildFile(kRebuildFiles[i])))
                s_RebuildFilesMade.push_back(RebuildFile(kRebuildFiles[i]));
        if (s_bRebuildCopyFailed)
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                           "The world could not be saved to %s: the event script plays without a rebuild",
                           RebuildFile(kRebuildFiles[0]).c_str());
        break;
    }
    case RUNNER_WORLD_REBUILD:
        if (s_bRebuildCopyFailed) {  // said when the save failed
            s_bRebuildCopyFailed = false;
            break;
        }
        bDestroyWorld();
        if (!bCreateWorld(RebuildFile(kRebuildFiles[0]).c_str())) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "The world could not be rebuilt from %s: its files are kept",
                           RebuildFile(kRebuildFiles[0]).c_str());
            break;
        }
        for (const std::string& made : s_RebuildFilesMade) DeleteFileA(made.c_str());
        s_RebuildFilesMade.clear();
        break;
    case RUNNER_WORLD_NEXT_SCENARIO: {
        // A scenario that cannot be read is refused (and named) before
        // anything changes, the save for the way back included.
        if (!World_bScenarioReadable(request.acScenarioPath)) break;
        if (request.bSaveOld) {
            // The way back needs the saved world: without it the player stays.
            const std::string mini = sMiniSavePath(request.acScenarioPath);
            if (mini.empty() || !bSaveGame(mini.c_str(), 1, 1)) {
                WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                               "The world could not be saved for the way back from %s: the scenario goes on",
                               request.acScenarioPath);
                break;
            }
        }
        if (!World_bReplaceWithScenario(request.acScenarioPath)) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Scenario %s could not be loaded: it is kept",
                           BigFile_sPrintableName(request.acScenarioPath).c_str());
            break;
        }
        if (request.bDeleteScenario) {
            const std::string doomed = ScenarioFileToDelete(request.acScenarioPath);
            if (doomed.empty())
                WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Scenario %s is outside the scenarios folder: kept",
                               request.acScenarioPath);
            else
                DeleteFileA(doomed.c_str());
        }
        break;
    }
    default:
        break;
    }
}

WorldRunnerRequestFn g_pfnWorldRunnerRequest = nullptr;

namespace {
void vAfterPass(int result) {
    if (g_pfnWorldRunnerRequest)
        g_pfnWorldRunnerRequest(result);
    else
        World_vCarryOutRunnerRequest();
}
}  // namespace

int World_iRunTriggerStep() {
    int result = 0;
    if (cssNode** list = ppRunnerTriggerList(Runner_Services().bMovieScriptPlaying())) {
        result = iRunTriggers(*list);
        vAfterPass(result);
        if (result != 0) return result;
    }
    // The system triggers' pass decides nothing about the tick.
    if (bRunnerSystemTriggersDue()) vAfterPass(iRunTriggers(SystemTriggerList));
    return result;
}
