/*
 * Carries out the trigger actions that edit mission objectives and prepare the move to another
 * scenario. The objective actions go through the owner flags and change the objective list of each
 * flagged player. SET NEXT SCENARIO branches on iMini: 0 resolves a campaign mission, records its
 * name and writes its campaign state; 1 checks the target file, fills the change globals and
 * raises a trigger request; another value only asks for the trigger's end. A name taken from an
 * action becomes a path through sPathInside, or is compared with directory entries by
 * sFindInCampaigns. The describe functions share acDescribeBuffer, so a text lasts only until the
 * next describe call.
 */
#include "game/scripting/flowactions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/players/objective.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/scripting/campaignstate.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"

// The four folder defaults read g_Settings at each call, so a changed setting takes effect at the
// next action. An empty setting is passed on as it is and refused later by sPathInside.
std::string ScenarioFlowServices::sScenariosFolder() { return g_Settings.scenario_directory; }
std::string ScenarioFlowServices::sCampaignsFolder() { return g_Settings.campaign_directory; }
std::string ScenarioFlowServices::sWorkingFolder() { return g_Settings.working_directory; }
std::string ScenarioFlowServices::sSettingsScenarioFolder() { return g_Settings.scenario_directory; }

namespace {

bool bSeparator(char c) { return c == '\\' || c == '/'; }

// Compares without regard to letter case. The lengths are compared first, so the loop can index
// both texts up to n. The casts to unsigned char matter: tolower is undefined for negative char
// values.
bool bSameName(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Why a name may not be joined below a folder, or null when it may.
const char* pcRefusedName(const char* name) {
    if (!name || !*name) return "it is empty";
    if (bSeparator(name[0])) return "it starts at the root";
    // A colon is refused at any position, not just after a drive letter, so "a:b" fails as well.
    if (std::strchr(name, ':')) return "it names a drive";
    const char* part = name;
    // The loop also visits the terminating zero, so the last part is checked like the others. For
    // "a\b" it stops at index 1 with part "a" and at index 3 with part "b". A trailing separator,
    // as in "up\", leaves an empty last part and is refused.
    for (const char* c = name;; ++c) {
        if (*c && !bSeparator(*c)) continue;
        const size_t length = static_cast<size_t>(c - part);
        if (length == 0) return "it has an empty part";
        // Only a part that is exactly ".." climbs; names such as "..x" or "a..b" pass.
        if (length == 2 && part[0] == '.' && part[1] == '.') return "it climbs out with \"..\"";
        if (length == 1 && part[0] == '.') return "it has a \".\" part";
        if (!*c) break;
        part = c + 1;
    }
    return nullptr;
}

// The name after the last separator.
std::string sFileNameOf(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (bSeparator(path[i])) start = i + 1;
    // A path that ends in a separator gives "", because start is then the length of the path. The
    // callers depend on this to have such names refused or handled as empty.
    return path.substr(start);
}

}  // namespace

std::string sPathInside(const std::string& folder, const char* name, const char* what) {
    // Comes before the name check, so name may still be null here. With no folder there is nothing
    // the name could be inside of.
    if (folder.empty()) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "%s \"%s\" is refused: its folder is not set", what,
                       name ? name : "");
        return "";
    }
    // Past this check the name is known to be non-null and not empty, which the join and the last
    // warning rely on. The check looks at the text alone and does not touch the disk.
    if (const char* why = pcRefusedName(name)) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "%s \"%s\" is refused: %s", what, name ? name : "", why);
        return "";
    }
    const std::string path = qel::fs::join(folder, name);
    // A link inside the folder must not lead out of it either.
    if (!qel::fs::isStrictlyInside(folder, path)) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "%s \"%s\" is refused: it leads out of \"%s\"", what, name,
                       folder.c_str());
        return "";
    }
    return path;
}

std::string sWithExtension(const std::string& name, const char* extension) {
    // The index where the file name begins, so that a dot in a folder is not taken for an
    // extension. For "a.b\c" start is 4 and the last dot is at 1, so ".prv" is appended and gives
    // "a.b\c.prv"; "m2.scn" gives "m2.prv".
    const size_t start = name.size() - sFileNameOf(name).size();
    const size_t dot = name.rfind('.');
    const std::string stem = dot != std::string::npos && dot >= start ? name.substr(0, dot) : name;
    return stem + extension;
}

std::string sMiniSavePath(const char* nextScenarioPath) {
    std::string name = sFileNameOf(nextScenarioPath ? nextScenarioPath : "");
    // Four characters are cut whatever they are: "a.scenario" becomes "a.scenmini.bin". A name
    // shorter than four characters, or null, is cut to nothing and gives "mini.bin".
    name = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) + "mini.bin";
    return sPathInside(Scripting_FlowServices().sScenariosFolder(), name.c_str(), "The save before a scenario change");
}

namespace {

// The campaign state's file of a scenario: its file name (the folder
// dropped) with the extension ".prv", in the scenarios folder; "" when
// refused.
std::string sCampaignStatePath(const char* scenarioName) {
    const std::string file = sFileNameOf(scenarioName ? scenarioName : "");
    // An empty name or a dot name stays as it is, to be refused.
    const std::string name = file.empty() || file == "." || file == ".." ? file : sWithExtension(file, ".prv");
    return sPathInside(Scripting_FlowServices().sScenariosFolder(), name.c_str(), "The campaign state");
}

}  // namespace

bool bWriteCampaignStateFile(const char* scenarioName) {
    const std::string path = sCampaignStatePath(scenarioName);
    if (path.empty()) return false;
    cssStream s(4096);
    if (!s.bOpen(STREAM_SAVE | STREAM_COMPACT, qel::fs::resolve(path).c_str(), STREAM_SEPARATORS)) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "The campaign state \"%s\" cannot be written", path.c_str());
        return false;
    }
    if (!bSaveCampaignState(s)) {
        // When saving fails the stream is released by vFree instead of being closed. On success
        // the result of bClose is the result of the function, so a failure at the close counts as
        // a failed write.
        s.vFree();
        return false;
    }
    return s.bClose();
}

bool bReadCampaignStateFile(const char* scenarioName) {
    const std::string path = sCampaignStatePath(scenarioName);
    // A missing file gives false without a warning, while a refused name has already been reported
    // by sPathInside.
    if (path.empty() || !qel::fs::exists(path)) return false;
    cssStream s(16);
    if (!s.bOpen(STREAM_LOAD | STREAM_COMPACT, qel::fs::resolve(path).c_str(), STREAM_SEPARATORS)) return false;
    // The result is kept so that pcFailure can be read for the warning before vFree releases the
    // stream.
    const bool read = bLoadCampaignState(s);
    if (!read)
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "The campaign state \"%s\" is refused: %s", path.c_str(),
                       s.pcFailure());
    s.vFree();
    return read;
}

namespace {

bool bSearchFolder(const std::string& folder, const char* name, int depth, std::string& found) {
    // The first call passes depth 1 for the campaigns folder itself. With the limit of 8, files up
    // to seven sub-folders below it are found.
    if (depth > kCampaignSearchDepth) return false;
    std::vector<std::string> entries = qel::fs::list(folder, "*", true);
    // Sorting makes the choice independent of the order in which the entries are listed when
    // several folders hold a file of the same name. The order is by character code, so "B" comes
    // before "a".
    std::sort(entries.begin(), entries.end());
    // lstat needs a path of the host system, whereas folder and the path handed back in found are
    // game paths.
    const std::string disk = qel::fs::resolve(folder);
    for (const std::string& entry : entries) {
        if (entry.empty() || entry[0] == '.') continue;
        struct stat st;
        // Links are not followed: neither into folders nor to files.
        if (::lstat((disk + "/" + entry).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const std::string path = qel::fs::join(folder, entry);
        if (S_ISDIR(st.st_mode)) {
            // The descent happens at once, so a match inside "Act1" wins over a file in this
            // folder that sorts later.
            if (bSearchFolder(path, name, depth + 1, found)) return true;
            continue;
        }
        if (S_ISREG(st.st_mode) && bSameName(entry, name)) {
            found = path;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string sFindInCampaigns(const std::string& folder, const char* name) {
    std::string found;
    if (folder.empty() || !name || !*name) return found;
    bSearchFolder(folder, name, 1, found);
    return found;
}

// --- The actions ----------------------------------------------------------------------------------


namespace {

// Runs `f` for every player below the player count whose flag in the
// trigger's owner flags is set.
template <class F>
void vForFlaggedPlayers(const int* Player, F&& f) {
    // Null owner flags mean that no player is acted for; the action still reports success.
    if (!Player) return;
    // Both limits are needed: flags beyond the player count are ignored, and the index stays below
    // kMaxPlayers. A flagged slot without a player is skipped.
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p)
        if (Player[p] && aprPlayers[p]) f(*aprPlayers[p]);
}


const char* pcDescribeObjective(const char* before, int objective, const char* after) {
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "   -%s\"%d\"%s", before, objective, after);
    return acDescribeBuffer;
}

bool bReadable(const std::string& path) {
    // Opens the file instead of testing for its existence, so a file that is present but cannot be
    // read is turned down too.
    FILE* f = qel::fs::open(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The integer value of a text as the campaign reads a mission number: its
// leading number, 0 when there is none; clamped to the int range.
int iIntegerValue(const char* text) {
    // "12abc" gives 12 and "abc" gives 0, so a text without a number selects mission 0. strtoll
    // saturates on overflow, and the clamp then brings the value into the int range before the
    // cast.
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, -2147483647LL - 1, 2147483647LL));
}

// iMini 1: a change of scenario now.
void vPrepareChange(cssSetNextScenarioAction& a, ScenarioFlowServices& flow) {
    std::string path;
    int loadingScreen = -1;  // -1 leaves it as it is
    if (bSameName(a.prFile, "sos")) {
        // Without a campaign the default index is -1, so the next mission is 0.
        const int next = flow.iCampaignMissionIndex() + 1;
        flow.vSetCampaignMissionIndex(next);
        const std::string mission = flow.sCampaignMissionFile(next);
        if (mission.empty()) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "SET NEXT SCENARIO: the campaign has no mission %d",
                           next);
            return;
        }
        path = sPathInside(flow.sProfileFolder(), mission.c_str(), "The campaign's next mission");
        loadingScreen = 1;
    } else if (bSameName(a.prFile, "fe")) {
        // The folder has three levels: the working folder, the settings' scenario folder below it,
        // and "fe" in that.
        const std::string folder =
            qel::fs::join(qel::fs::join(flow.sWorkingFolder(), flow.sSettingsScenarioFolder()), "fe");
        path = sPathInside(folder, flow.sFrontEndScenario().c_str(), "The front end's scenario");
        loadingScreen = 0;
    } else if (a.iReturnFromMini || !flow.bCampaignSystemActive()) {
        // Without the campaign system a name is looked for in the scenarios
        // folder too: a missing file leaves the world as it is.
        path = sPathInside(flow.sScenariosFolder(), a.prFile, "The next scenario");
    } else {
        // Reached only with the campaign system active and no return from a mini scenario. A
        // return goes to the scenarios folder even then, because sMiniSavePath puts the save
        // there.
        path = sPathInside(flow.sProfileFolder(), a.prFile, "The next scenario");
    }
    if (path.empty()) return;
    // A path as long as the buffer is refused too, since the terminating zero needs a place. Cut
    // short by snprintf, it would name a different file.
    if (path.size() >= sizeof acNextScenarioPath) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "SET NEXT SCENARIO: the path \"%s\" is too long",
                       path.c_str());
        return;
    }
    if (!bReadable(path)) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "SET NEXT SCENARIO: \"%s\" cannot be opened; no change",
                       path.c_str());
        return;
    }
    // The change globals are written only from here on. An earlier return leaves them and iMini as
    // they were, so the next execution tries again.
    std::snprintf(acNextScenarioPath, sizeof acNextScenarioPath, "%s", path.c_str());
    if (loadingScreen >= 0) bLoadingScreen = static_cast<uint8_t>(loadingScreen);
    bSaveOld = a.iSave;
    // A return from a mini scenario asks for the deletion whatever iDelete says.
    bDeleteScenario = a.iReturnFromMini ? 1 : a.iDelete;
    // Sends later executions of the same action to the branch that only asks for the trigger's
    // end, so the change is not prepared twice.
    a.iMini = 2;
    // The plot location and facing are kept on the viewing player only when the running scenario
    // is to be saved.
    if (a.iSave && prViewingPlayer) {
        prViewingPlayer->bPersistantFleet = 1;
        prViewingPlayer->rFleetLot = a.rLocation;
        prViewingPlayer->rFleetLotFace = a.rFace;
    }
    if (a.iSaveNext) bWriteCampaignStateFile(a.prFile);
    // Raised last, when the path and the flags that belong to the request are in place.
    iTriggerRequest = TRIGGER_REQUEST_NEXT_SCENARIO;
}

// iMini 0: the next mission of a campaign.
void vNextCampaignMission(cssSetNextScenarioAction& a, ScenarioFlowServices& flow) {
    const std::string folder = flow.sCampaignsFolder();
    // prFile is read as a mission number only with an active profile and a campaigns folder that
    // has no dot anywhere in its path. Otherwise it is taken as a file name.
    if (flow.bProfileActive() && folder.find('.') == std::string::npos) {
        const int mission = iIntegerValue(a.prFile);
        // Tested before the range check, because -1 ends the campaign while other negative numbers
        // are refused.
        if (mission == -1) {
            bCampaignEnd = 1;
            return;
        }
        const std::string file = flow.sCampaignMissionFile(mission);
        if (mission < 0 || mission >= flow.iCampaignMissionCount() || file.empty()) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "SET NEXT SCENARIO: the campaign has no mission %d",
                           mission);
            return;
        }
        // Only state 6 moves on to 7; a mission in another state keeps it.
        if (flow.iCampaignMissionState(mission) == 6) flow.vSetCampaignMissionState(mission, 7);
        // From here on prFile holds a file name in both forms, so the checks below serve the
        // numbered and the named mission alike.
        std::snprintf(a.prFile, sizeof a.prFile, "%s", file.c_str());
    }
    // The search compares file names: a name with a folder part never matches.
    if (pcRefusedName(a.prFile) || std::strpbrk(a.prFile, "\\/")) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                       "SET NEXT SCENARIO: \"%s\" is refused: the campaign's scenarios are named by plain file names",
                       a.prFile);
        return;
    }
    if (sFindInCampaigns(folder, a.prFile).empty()) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "SET NEXT SCENARIO: \"%s\" is not in the campaigns folder",
                       a.prFile);
        return;
    }
    // The search only proves that the file exists: the plain name is recorded, not the path found.
    // This branch raises no trigger request.
    flow.vSetNextScenarioName(a.prFile);
    bWriteCampaignStateFile(a.prFile);
}

}  // namespace

// The interface sound of a new objective, posted to the player it was given to.
constexpr int kEventObjectiveReceived = 48;

// Each flagged player gets a separate copy, so completing an objective for one leaves the others'
// alone. Numbers are not compared with those already held, so giving the same one twice adds two
// entries.
template <>
bool cssTableAction<cssSetMissionObjectivesAction>::bExecute(const int* Player) {
    const stcMissionObjective& objective = static_cast<cssSetMissionObjectivesAction*>(this)->Objective;
    vForFlaggedPlayers(Player, [&objective](cssPlayer& player) {
        player.prObjectives.push_back(std::make_unique<stcMissionObjective>(objective));
        Players_Services().vPostEvent(kEventObjectiveReceived, player.iPlayerId, player.iPlayerId);
    });
    return true;
}

// Prints the fixed words "User Text1" and "User Text2" in place of the objective's own texts; only
// the number and the secret flag vary.
template <>
const char* cssTableAction<cssSetMissionObjectivesAction>::pcDescribe() {
    const stcMissionObjective& o = static_cast<cssSetMissionObjectivesAction*>(this)->Objective;
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer,
                  "   -Objective \"%d\" Summary \"User Text1\" Description \"User Text2\" is Secret \"%s\" ", o.iId,
                  Script_pcYesNo(o.bSecret));
    return acDescribeBuffer;
}

// Marks each objective with the number, not just the first. -1 has no special meaning here, unlike
// in the failed action.
template <>
bool cssTableAction<cssCompleteMissionObjectiveAction>::bExecute(const int* Player) {
    const int objective = static_cast<cssCompleteMissionObjectiveAction*>(this)->iObjective;
    vForFlaggedPlayers(Player, [objective](cssPlayer& player) {
        for (auto& o : player.prObjectives)
            if (o && o->iId == objective) o->bComplete = 1;
    });
    return true;
}

template <>
const char* cssTableAction<cssCompleteMissionObjectiveAction>::pcDescribe() {
    return pcDescribeObjective("Objective ", static_cast<cssCompleteMissionObjectiveAction*>(this)->iObjective,
                               " is Complete");
}

// With -1 it fails the objectives not yet completed, and also those actually numbered -1. Any
// other number fails its objectives even when they are completed, and bComplete stays set.
template <>
bool cssTableAction<cssFailedMissionObjectiveAction>::bExecute(const int* Player) {
    const int objective = static_cast<cssFailedMissionObjectiveAction*>(this)->iObjective;
    vForFlaggedPlayers(Player, [objective](cssPlayer& player) {
        for (auto& o : player.prObjectives)
            if (o && (o->iId == objective || (objective == -1 && !o->bComplete))) o->bFailed = 1;
    });
    return true;
}

template <>
const char* cssTableAction<cssFailedMissionObjectiveAction>::pcDescribe() {
    return pcDescribeObjective("Objective ", static_cast<cssFailedMissionObjectiveAction*>(this)->iObjective,
                               " is Failed");
}

template <>
bool cssTableAction<cssRemoveMissionObjectiveAction>::bExecute(const int* Player) {
    const int objective = static_cast<cssRemoveMissionObjectiveAction*>(this)->iObjective;
    vForFlaggedPlayers(Player, [objective](cssPlayer& player) {
        // Empty entries are dropped together with the matching ones, which also keeps the
        // comparison from dereferencing null.
        std::erase_if(player.prObjectives, [objective](const auto& o) { return !o || o->iId == objective; });
    });
    return true;
}

template <>
const char* cssTableAction<cssRemoveMissionObjectiveAction>::pcDescribe() {
    return pcDescribeObjective("Remove Objective ", static_cast<cssRemoveMissionObjectiveAction*>(this)->iObjective,
                               "");
}

// The owner flags are not used. The result is true even when the change was refused, so success
// has to be read from iMini and the globals.
template <>
bool cssTableAction<cssSetNextScenarioAction>::bExecute(const int*) {
    auto& a = *static_cast<cssSetNextScenarioAction*>(this);
    ScenarioFlowServices& flow = Scripting_FlowServices();
    if (a.iMini == 1)
        vPrepareChange(a, flow);
    else if (a.iMini == 0)
        vNextCampaignMission(a, flow);
    else
        iTriggerRequest = TRIGGER_REQUEST_RESULT_SHOWN;  // the change is prepared: the trigger is discarded
    return true;
}

template <>
const char* cssTableAction<cssSetNextScenarioAction>::pcDescribe() {
    const auto& a = *static_cast<cssSetNextScenarioAction*>(this);
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer,
                  "   -Next Scenario \"%s\" is Mini \"%s\" Plot Location \"%.7g, %.7g, %.7g \"Plot Facing \"%.7g, "
                  "%.7g, %.7g \"Save Old \"%s\"  Delete File \"%s\"  Save NextInfo \"%s\"  Return From mini \"%s\" ",
                  a.prFile, Script_pcYesNo(a.iMini), static_cast<double>(a.rLocation.x), static_cast<double>(a.rLocation.y),
                  static_cast<double>(a.rLocation.z), static_cast<double>(a.rFace.x), static_cast<double>(a.rFace.y),
                  static_cast<double>(a.rFace.z), Script_pcYesNo(a.iSave), Script_pcYesNo(a.iDelete), Script_pcYesNo(a.iSaveNext),
                  Script_pcYesNo(a.iReturnFromMini));
    return acDescribeBuffer;
}

// Takes the load offset off the location: {10, 20, 30} with offset {1, 2, 3} becomes {9, 18, 27}.
// The facing is a direction and stays. Call it once for each load, since a second call would shift
// the location again.
void vAfterNextScenarioLoad(cssSetNextScenarioAction& a) {
    const D3DVECTOR offset = Scripting_FlowServices().rLoadOffset();
    a.rLocation.x -= offset.x;
    a.rLocation.y -= offset.y;
    a.rLocation.z -= offset.z;
}
