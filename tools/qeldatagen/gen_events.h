// The sample event script a PLAY EVENT plays, written with the movie script's
// own file writer: a title card of commands only (its environment block is
// empty, so it brings no bodies and plays on whatever world runs it).
//   scenarios/event_script/title.evt   fade in, the sector's name, the end
#pragma once

#include <string>

struct stcEventScriptFile {
    std::string sPath;  // below the data folder
    int iCommands;      // the commands it holds
    int iEndFrame;      // the frame of its last command
};

const stcEventScriptFile& EventScriptFile();

// Writes the event script, then reads it back with the game's reader. False
// with a reason.
bool GenEventScripts(const std::string& dataRoot, std::string& error);

// Reads the event script with the game's reader (the settings block decided
// by the data alone): it holds its commands at their frames, plays on the
// world as it stands (no environment block) and rebuilds to the same bytes.
// False with a reason.
bool bCheckEventScript(const std::string& dataRoot, std::string& error);
