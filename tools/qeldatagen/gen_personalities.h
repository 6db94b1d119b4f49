// Sample data: the three computer-player personalities ("AggressiveAI.ini",
// "DefensiveAI.ini", "ExpantionistAI.ini") and their plan files in the data
// folder, and the self-check that proves them.
//
// They differ as the three kinds of opponent should: the aggressive one
// sends small groups early and keeps little in reserve; the defensive one
// keeps large guard groups, platforms and a big reserve; the expansionist
// one builds cargo ships first. Their plans name only unit types the sample
// roster has a design of.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/players/personality.h"

// The record of a personality type (0..2) as the generator writes it, and the
// plan file names its ini gives.
AIPersonality SamplePersonality(int type);
PersonalityPlanNames SamplePersonalityNames(int type);

// Writes the three ini files and their plan files into `dataRoot`. False
// when a file cannot be written.
bool GenPersonalities(const std::string& dataRoot);

// Reads the three back through the game's reader and checks them: nothing
// refused or clamped, plans and job rows naming only unit types of the
// roster, and the differences above. One line per personality to `report`
// (may be null); false with the problems otherwise.
bool bCheckPersonalities(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report);
