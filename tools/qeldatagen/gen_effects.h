// Stage of the data generator that writes the effects' data files with the
// game's writers: "effects.ini" and "weapons.ini" into "<dataRoot>\races" (the
// races archive packs them), the particle script list "scripts.txt" and its
// script files into the data folder, and the models the definitions name that
// the sample model set does not have ("mine1.pod" for the weapon load's mine,
// a missile). The self-check reads them back with the game's loaders.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/effects/definitionfiles_write.h"
#include "tools/qel-pod/samples.h"

// Models the definitions need beside the sample set (packed into "pod.res").
const std::vector<podw::SampleModel>& EffectSampleModels();
// The textures the model reader gives those models of its own accord: the
// clusters' sphere wears "green.bmp".
std::vector<podw::SampleTexture> EffectSampleTextures();

// The model of the navigation points the game makes (its entry of the
// "Scanner" section); the world objects' table has a row for it.
inline constexpr char kSampleNavPointModel[] = "NAV01";
// The portal model the sample jump drives open (its entry of the "Portal"
// section); the world objects' table has a row for it.
inline constexpr char kSamplePortalModel[] = "GATE01";
inline constexpr int kSamplePortalIndex = 1;

DefinitionFileText SampleEffectsFile();
DefinitionFileText SampleWeaponsFile();
std::vector<ParticleScriptListLine> SampleScriptList();
// The script files the list names: file name (inside the data folder) and text.
std::vector<std::pair<std::string, std::string>> SampleScriptFiles();

// Writes the three files (and the script files); false, with a message on the
// standard error stream, when one cannot be written.
bool GenEffectFiles(const std::string& dataRoot);

// Compares the effect (weapon) tables loaded now with the sample file: each
// table as long as written (the weapons' mine table holds its one built-in
// mine), every model a real one from the archive, no placeholder; each
// difference and each problem the loader named is added to `problems`.
void vCheckLoadedEffectTables(std::vector<std::string>& problems);
void vCheckLoadedWeaponTables(std::vector<std::string>& problems);

// Loads the written files with the game's loaders over the data folder's
// model archive: each problem (a record the loader refuses, a model missing
// from the archive, a table of another length than written, a script slot
// left empty) is added to `problems`. True when there is none.
bool bCheckEffectFiles(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report);
