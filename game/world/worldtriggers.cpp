// The world update's trigger step: the scenario's (or the movie script's)
// triggers, then the system triggers, each pass followed by what it asked of
// the world: a rebuild from the saved copy, that copy's save, or the next
// scenario. The runner only records these; the world carries them out here,
// after the pass, and nothing of the old world's triggers is touched again.
#include <cstdio>
#include <string>

#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "platform/fs/fs.h"

namespace {

const char* const kRebuildFiles[] = {"tempfile.bin", "tempfile.trg", "tempfile.sts", "tempfile.ast",
                                     "tempfile.ini", "tempfile.lrd", "tempfile.rst"};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ScenariosFolder() {
    std::string folder = g_Settings.scenario_directory;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

// The next scenario's file with the ".scn" extension, only when it is a
// plain name inside the scenarios folder; empty otherwise.
std::string ScenarioFileToDelete(const std::string& path) {
    std::string name = BaseName(path);
    if (name.empty() || name == "." || name == "..") return std::string();
    const size_t dot = name.find_last_of('.');
    name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".scn";
    const std::string folder = qel::fs::resolve(ScenariosFolder().empty() ? std::string(".") : ScenariosFolder());
    const std::string inFolder = qel::fs::resolve(ScenariosFolder() + name);
    const std::string given = qel::fs::resolve(path.substr(0, path.size() - BaseName(path).size()) + name);
    if (given != inFolder || inFolder.compare(0, folder.size(), folder) != 0) return std::string();
    return inFolder;
}

}  // namespace

std::string World_MiniSaveName(const char* nextScenario) {
    std::string name = BaseName(nextScenario ? nextScenario : "");
    if (name.size() < 4) return std::string();
    name.erase(name.size() - 4);
    return ScenariosFolder() + name + "mini.bin";
}

void World_vCarryOutRunnerRequest() {
    const stcRunnerWorldRequest request = RunnerWorldRequest;
    RunnerWorldRequest = stcRunnerWorldRequest{};
    switch (request.iKind) {
    case RUNNER_WORLD_SAVE_FOR_REBUILD:
        bSaveGame(kRebuildFiles[0], 1, 1);
        break;
    case RUNNER_WORLD_REBUILD:
        bDestroyWorld();
        bCreateWorld(kRebuildFiles[0]);
        for (const char* name : kRebuildFiles) DeleteFileA(name);
        break;
    case RUNNER_WORLD_NEXT_SCENARIO: {
        if (request.bSaveOld) {
            const std::string mini = World_MiniSaveName(request.acScenarioPath);
            if (!mini.empty()) bSaveGame(mini.c_str(), 1, 1);
        }
        bDestroyWorld();
        bCreateWorld(request.acScenarioPath);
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

int World_iRunTriggerStep() {
    int result = 0;
    if (cssNode** list = ppRunnerTriggerList(Runner_Services().bMovieScriptPlaying())) {
        result = iRunTriggers(*list);
        World_vCarryOutRunnerRequest();
        if (result != 0) return result;
    }
    if (bRunnerSystemTriggersDue()) {
        result = iRunTriggers(SystemTriggerList);
        World_vCarryOutRunnerRequest();
    }
    return result;
}
