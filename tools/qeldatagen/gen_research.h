// Stage of the data generator that makes the research files of the races
// archive: "default.rst" (compact form) with the default trees of races 0
// and 1, and "restree.txt" with their names and descriptions.
#pragma once

#include "game/tables/tables.h"

#include <string>

struct cssSpyReports;

// The sample trees over the sample unit types: per race a hull upgrade, the
// fighter, an advanced hull (needs the hull upgrade) and the space port
// (needs the hull upgrade and the fighter); an item with an alternative
// prerequisite, one that needs a built fighter, one that adds manpower, a
// prototype (group 6) that unlocks the destroyer, a technology to be found,
// a zero-cost successor, and an unlock item for every other design. The
// lists own their items.
void BuildSampleResearch(const cssGameTables& tables, cssNode* trees[2]);

// Writes "<dataRoot>\races\default.rst" and "restree.txt" with the game's
// writers and reads them back as the game does. False, with a message on the
// standard error stream, when any step fails.
// Also writes "spy.txt" (GenSpyReports).
bool GenResearch(const std::string& dataRoot);

// What the game looks up in a race's tree read back: false, with the
// problem, when a row the players' rules need is missing.
bool bCheckSampleResearch(const cssGameTables& tables, int race, cssNode* tree, std::string& problem);

// "spy.txt": a report every 50 ticks, every outcome possible, a text in
// every list. GenSpyReports writes "<dataRoot>\races\spy.txt" with the
// game's writer and reads it back.
void BuildSampleSpyReports(cssSpyReports& reports);
bool GenSpyReports(const std::string& dataRoot);
