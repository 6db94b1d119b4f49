// Scenario flow and objective actions: the actions that hand out, complete,
// fail and remove mission objectives, and SET NEXT SCENARIO, which prepares
// the change to the next scenario of a campaign (or into a side "mini"
// scenario and back) and leaves it for the trigger runner.
//
// What these actions need of the world, the settings, the front end's
// player profile and campaign list is asked through ScenarioFlowServices;
// the defaults answer from the settings record (folders) and "no profile, no
// campaign".
#pragma once

#include <string>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class ScenarioFlowServices {
public:
    virtual ~ScenarioFlowServices() = default;

    // --- Folders (game paths, no separator at the end) ------------------------------
    virtual std::string sScenariosFolder();
    virtual std::string sCampaignsFolder();
    virtual std::string sWorkingFolder();
    // The settings' scenario folder (below the working folder) and the front
    // end's scenario name in it.
    virtual std::string sSettingsScenarioFolder();
    virtual std::string sFrontEndScenario() { return ""; }
    // The next scenario's name in the settings record.
    virtual void vSetNextScenarioName(const char* name) {}

    // --- The player profile and its campaign ----------------------------------------
    virtual bool bProfileActive() { return false; }
    virtual std::string sProfileFolder() { return ""; }
    virtual bool bCampaignSystemActive() { return false; }
    // The current mission of the profile's campaign, -1 without one.
    virtual int iCampaignMissionIndex() { return -1; }
    virtual void vSetCampaignMissionIndex(int index) {}
    virtual int iCampaignMissionCount() { return 0; }
    // A mission's file name from the campaign's list; "" outside the list.
    virtual std::string sCampaignMissionFile(int index) { return ""; }
    virtual int iCampaignMissionState(int index) { return 0; }
    virtual void vSetCampaignMissionState(int index, int state) {}

    // --- The world ------------------------------------------------------------------------
    // The load offset of the running scenario (zero unless it centred its
    // playable area).
    virtual D3DVECTOR rLoadOffset() { return {0.0f, 0.0f, 0.0f}; }
};
inline ScenarioFlowServices& Scripting_FlowServices() { return qel::Installed<ScenarioFlowServices>::get(); }

// The deepest sub-folder the campaign search looks into.
inline constexpr int kCampaignSearchDepth = 8;

// The game path `folder` + "\" + `name` when `name` is a relative name that
// stays inside the folder (no "..", no root or drive, no empty part) and the
// folder is set; "" otherwise, with a warning naming `what`.
std::string sPathInside(const std::string& folder, const char* name, const char* what);

// `name` with its extension (from the last dot after the last separator)
// replaced by `extension` (given with its dot), or appended when it has none.
std::string sWithExtension(const std::string& name, const char* extension);

// The file a change saves the running game in before it goes to the next
// scenario (its folder dropped, its last four characters made "mini.bin":
// "m2.scn" gives "m2mini.bin"), in the scenarios folder; "" when refused.
std::string sMiniSavePath(const char* nextScenarioPath);

// Writes the campaign state of the scenario named (a file name or a path:
// its folder is dropped) as its file name with the extension ".prv" in the
// scenarios folder; false with a warning when the name is refused or the
// file cannot be written. Reads it back: false when it is missing, refused
// or cannot be read (nothing changed then).
bool bWriteCampaignStateFile(const char* scenarioName);
bool bReadCampaignStateFile(const char* scenarioName);

// Searches the campaigns folder for a file named `name` (letter case
// ignored): each folder's entries in name order, descending into a
// sub-folder before the next entry, names beginning with a dot skipped, links
// not followed, at most kCampaignSearchDepth folders deep. The game path of
// the file found, or "".
std::string sFindInCampaigns(const std::string& folder, const char* name);
