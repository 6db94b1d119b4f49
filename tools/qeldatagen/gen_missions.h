// The sample missions' scripts, made with the game's own trigger classes and
// writers: for each mission the trigger member (".trg") and the text member
// (".txt") of its scenario file set, under the mission's base name, ready for
// the world's loader to frame. The set's other members are not made here.
//   campaigns/Vazod/Vazod Campaign/m1.trg, m1.txt   the scripted first mission
//   scenarios/relay.trg, relay.txt                   a scenario that visits a mini scenario
//   scenarios/side.trg, side.txt                     the mini scenario, which returns
//   campaigns/Tutorial/t1.trg, t1.txt                the first tutorial: message boxes, camera, build screen
#pragma once

#include <string>
#include <vector>

struct stcMissionScriptFile {
    std::string sBase;       // the members' path without the extension, below the data folder
    int iTriggers;           // scenario triggers
    int iConditions;         // conditions in chains
    int iActions;            // actions in chains
};

// The missions this writes, with what each must hold.
const std::vector<stcMissionScriptFile>& MissionScriptFiles();

// Writes every mission's two members (the trigger block in the stream's text
// form), then reads each back with the game's loaders. False with a reason.
bool GenMissionScripts(const std::string& dataRoot, std::string& error);

// Reads one mission's members with the game's loaders: the block loads (every
// class known, every chain relinks), holds the expected triggers and objects,
// re-saves to the same bytes, and the text member gives every text action its
// text. Leaves no trigger behind. False with a reason.
bool bCheckMissionScript(const std::string& dataRoot, const stcMissionScriptFile& file, std::string& error);
