// Armed unit types and models for tests, scenarios and benchmarks: weapon,
// shield and sensor rows built in code, and models with their mount nodes.
#pragma once

#include <memory>

#include "game/world/testing/worldharness.h"

// A model node of an alias type with a bounding box.
BodyNode MakeNode(const char* name, int aliasType, const D3DVECTOR& min, const D3DVECTOR& max);

// Fills the head of a weapon row: its code, kind, energy (the damage), recharge
// rate and the charge it fires at; the other fields stay as they are.
void vSetWeaponRow(cssWeaponStats& w, const char* code, int type, float energy, float rechargeRate,
                   float minActivation);

// Weapon, defence and sensor rows (the fighter's and the destroyer's).
struct TestArmoury {
    cssWeaponStats blaster;   // particle: 20 damage, range 1500
    cssWeaponStats missile;   // missile: 60 damage, range 3000
    cssWeaponStats torpedo;   // torpedo: 150 damage
    cssDefenseStats shield;   // class 0 shield: 100 strength, efficiency 1
    cssSensorStats sensor;    // range 2500
    TestArmoury();
};

// A fighter ("GUN01", "SHLD01", "RADR01") and a destroyer ("GUN01", "GUN02",
// "MISS01", "TPDO01", "SHLD01", "RADR01") with their unit types; each model's
// hull "HULL01" is the box it collides with.
struct ArmedTypes {
    TestArmoury armoury;
    TestUnitType fighter;
    TestUnitType destroyer;
    cssBodyModel fighterModel;
    cssBodyModel destroyerModel;
    ArmedTypes();
    ArmedTypes(const ArmedTypes&) = delete;
    ArmedTypes& operator=(const ArmedTypes&) = delete;
};

// The destroyer's model with "GUN01" on a two-level turret: "TURB01" (the
// base, on the hull "HULL01", turning about Y from -3.0 to 3.0 radians)
// carries "TURA01" (the barrel holder, turning about X from -1.2 to 0.3),
// which carries the gun. Both levels carry bodies and arcs.
cssBodyModel TurretDestroyerModel(const cssBodyModel& plain);

// A scripted gunner until the attack commands drive the weapons: the ship
// closes on its target and fires every mount in range. Returns the number of
// mounts that fired (or tried to).
int iGunnery(cssShip* ship, cssBodyTransform* target);
