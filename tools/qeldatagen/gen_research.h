// Stage of the data generator that makes the research files of the races
// archive: "default.rst" (compact form) with the default trees of races 0
// and 1, and "restree.txt" with their names and descriptions.
#pragma once

#include "game/tables/tables.h"

#include <string>

// The sample trees over the sample unit types: per race a hull upgrade, the
// fighter, an advanced hull (needs the hull upgrade) and the space port
// (needs the hull upgrade and the fighter). The lists own their items.
void BuildSampleResearch(const cssGameTables& tables, cssNode* trees[2]);

// Writes "<dataRoot>\races\default.rst" and "restree.txt" with the game's
// writers and reads them back as the game does. False, with a message on the
// standard error stream, when any step fails.
bool GenResearch(const std::string& dataRoot);
