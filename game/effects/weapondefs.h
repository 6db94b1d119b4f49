// The weapon definitions of "weapons.ini": the shared models of blaster
// bolts, beams, missiles, torpedoes and mines, one table per section, owned by
// WeaponObjectList; read with the record format and loads of the effect
// definitions.
#pragma once

#include "game/effects/definitionset.h"

class cssObject;
class cssStream;

constexpr int kWeaponTableRoom = 33;   // 32 definitions and the null
constexpr int kWeaponListRoom = 65;    // 64 models and the null
constexpr int kEnergySphereRoom = 13;  // 12 models and the null
// The blaster bolts a full load makes without reading the file when
// "object_types" is above 1.
constexpr int kBuiltInBlasters = 13;

extern cssObject* BlasterObjects[kWeaponTableRoom];
extern cssObject* BeamObjects[kWeaponTableRoom];
extern cssObject* MissileObjects[kWeaponTableRoom];
extern cssObject* TorpedoObjects[kWeaponTableRoom];
extern cssObject* MineObjects[kWeaponTableRoom];
extern cssObject* WeaponObjectList[kWeaponListRoom];
extern cssObject* EnergySphereObjects[kEnergySphereRoom];

enum WeaponSection { WEAPONDEF_BLASTER, WEAPONDEF_BEAM, WEAPONDEF_MISSILE, WEAPONDEF_TORPEDO, WEAPONDEF_MINE, kWeaponSectionCount };
extern const char* const kWeaponSectionNames[kWeaponSectionCount];

// What record `record` of a section asks for (missile, torpedo and mine scales
// multiplied by the scale factor).
DefinitionModelPlan WeaponRecordPlan(int section, const char* record, float scale);

void LoadWeaponObjects(float scale);
void LoadListedWeaponObjects(cssStream& stream, float scale);
void SyncWeaponObjects(cssStream& stream, float scale);
// The same from a given folder; false when the file or list was refused.
bool Weapons_bLoadObjects(const char* folder, float scale);
bool Weapons_bLoadListedObjects(const char* folder, cssStream& stream, float scale);
bool Weapons_bSyncObjects(const char* folder, cssStream& stream, float scale);
// Frees every model of WeaponObjectList (each logged as destroyed) and empties
// the tables.
void FreeWeaponObjects();
DefinitionSet& WeaponDefinitions();
// Called by a full load with the mine table it made, so the unit designs that
// use its models can update their model-based values (installed by the world;
// none by default).
extern void (*g_pfnWeaponDesignStats)(cssObject** mineTable);
