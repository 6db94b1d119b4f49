// The effect definitions of "effects.ini": the shared models of shields,
// explosions, impacts, scanners, tractor beams, special effects and portals,
// one table per section of the file, owned by EffectObjectList.
#pragma once

#include <string>
#include <vector>

#include "game/effects/definitionset.h"

class cssObject;
class cssStream;

constexpr int kEffectTableRoom = 33;    // 32 definitions and the null
constexpr int kSpecialTableRoom = 13;   // 12 definitions and the null
// Explosions are looked up by number up to 39 (the destruction effects of the
// unit kinds and the particle scripts' systems): their table has room for as
// many definitions as the list has models.
constexpr int kExplosionTableRoom = 65;
constexpr int kEffectListRoom = 65;     // 64 models and the null

extern cssObject* ShieldObjects[kEffectTableRoom];
extern cssObject* ExplosionObjects[kExplosionTableRoom];
extern cssObject* ImpactObjects[kEffectTableRoom];
extern cssObject* ScannerObjects[kEffectTableRoom];
extern cssObject* TractorObjects[kEffectTableRoom];
extern cssObject* SpecialObjects[kSpecialTableRoom];
extern cssObject* PortalObjects[kEffectTableRoom];
extern cssObject* EffectObjectList[kEffectListRoom];

enum EffectSection {
    EFFECT_SHIELD,
    EFFECT_EXPLOSION,
    EFFECT_IMPACT,
    EFFECT_SCANNER,
    EFFECT_TRACTOR,
    EFFECT_SPECIAL,
    EFFECT_PORTAL,
    kEffectSectionCount
};
extern const char* const kEffectSectionNames[kEffectSectionCount];

// What record `record` of a section asks for (the scale factor applied as the
// section says: shields only).
DefinitionModelPlan EffectRecordPlan(int section, const char* record, float scale);
// The render-state preset of a section's STATE_OBJ value.
const char* pcEffectPreset(int section, int state);

// The three loads, from "effects.ini" in the temporary folder. The listed and
// sync loads read the effects' part of a scenario's ".rce" stream.
void LoadEffectObjects(float scale);
void LoadListedEffectObjects(cssStream& stream, float scale);
void SyncEffectObjects(cssStream& stream, float scale);
// The same from a given folder; false when the file or the list was refused
// (the tables in use stay as they were).
bool Effects_bLoadObjects(const char* folder, float scale);
bool Effects_bLoadListedObjects(const char* folder, cssStream& stream, float scale);
bool Effects_bSyncObjects(const char* folder, cssStream& stream, float scale);
// Frees every model of EffectObjectList (each logged as destroyed) and empties
// the tables.
void FreeEffectObjects();
// The effect definitions' set: its sections, the problems of the last load
// (each naming file and line) and the models it made.
DefinitionSet& EffectDefinitions();
