// The catalogue of preset state tables: one cssStates for every kind of drawn
// thing, each with its own catalogue material, and StatesUser with the user's
// render options. Built by the explicit start-up step States_vBuildCatalogue
// from tables (never by static initialisers).
#pragma once

#include "game/scene/states.h"

// Builds the entry pools, the state cache, the 61 materials and the presets;
// idempotent. CreateMaterials calls it before it creates the device materials.
void States_vBuildCatalogue();
// Destroys the presets and the materials (exit, tests).
void States_vFreeCatalogue();

int Presets_iCount();
cssStates* Presets_pGet(int index);
const char* Presets_pGetName(int index);
cssStates* Presets_pFind(const char* name);  // e.g. "StatesFog"; null when unknown
// The material bound to a preset by BindNamedMaterials (null for StatesUser).
const char* Presets_pGetMaterialName(int index);

// Shortcuts to the presets most code names (null before the catalogue exists).
extern cssStates* StatesUser;
extern cssStates* StatesDefault;
extern cssStates* StatesFog;
