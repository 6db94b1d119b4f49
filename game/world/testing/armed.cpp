/*
 * Supplies small armed ships for tests: weapon, shield and sensor rows, a fighter and a destroyer
 * that use them, a turreted variant of a destroyer model, and a helper that aims and fires. The
 * unit types point into the armoury of their own ArmedTypes object, so that object must stay in
 * place for as long as ships use its types. Models are plain lists of named boxes, in which a
 * parent is given by its position in the list.
 */
#include "game/world/testing/armed.h"

#include <cstdio>
#include <cstring>

#include "game/bodies/weapons.h"
#include "game/foundation/vecmath.h"

// Sets only name, alias and box; parent, arcs and body flags keep their defaults until the caller
// changes them.
BodyNode MakeNode(const char* name, int aliasType, const D3DVECTOR& min, const D3DVECTOR& max) {
    BodyNode n;
    n.name = name;
    n.iAliasType = aliasType;
    n.rMin = min;
    n.rMax = max;
    return n;
}

// Fills the columns that the weapons have in common and leaves the others, such as range and
// speed, as they were. A code too long for its field is cut short but still ends in a null.
void vSetWeaponRow(cssWeaponStats& w, const char* code, int type, float energy, float rechargeRate,
                   float minActivation) {
    std::snprintf(w.acCode, sizeof w.acCode, "%s", code);
    w.iType = type;
    w.fEnergy = energy;
    w.fRechargeRate = rechargeRate;
    w.fMinActivation = minActivation;
}

TestArmoury::TestArmoury() {
    vSetWeaponRow(blaster, "BLASTER", WEAPON_PARTICLE, 20.0f, 0.1f, 0.5f);
    blaster.fEfficiency = 0.5f;
    blaster.fDamageMod = 1.0f;
    blaster.fMaxRange = 1500.0f;
    blaster.fMaxSpeed = 60.0f;
    blaster.fMaxAccel = 60.0f;
    vSetWeaponRow(missile, "MISSILE", WEAPON_MISSILE, 60.0f, 0.02f, 1.0f);
    missile.fMaxRange = 3000.0f;
    vSetWeaponRow(torpedo, "TORPEDO", WEAPON_TORPEDO, 150.0f, 0.01f, 1.0f);
    std::strcpy(shield.acName, "SHIELD");
    shield.iType = DEFENSE_SHIELD;
    shield.iClass = 0;
    shield.fEnergy = 100.0f;
    shield.fEfficiency = 1.0f;
    shield.fRecharge = 0.002f;
    shield.fMaintenance = 0.1f;
    std::strcpy(sensor.acName, "RADAR");
    sensor.fRange = 2500.0f;
    sensor.fJammingRange = 100.0f;
}

ArmedTypes::ArmedTypes()
    : fighter(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f),
      destroyer(SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f) {
    // Turning rates a ship's steering can settle on (degrees per tick).
    fighter.engine.fRotSpeed = 4.0f;
    fighter.engine.fRotThrust = 1.0f;
    destroyer.engine.fRotSpeed = 1.5f;
    destroyer.engine.fRotThrust = 2.0f;
    const D3DVECTOR gunMin(-0.2f, -0.2f, 0.0f), gunMax(0.2f, 0.2f, 1.0f);
    fighterModel.name = "fighter";
    fighterModel.fRadius = 8.0f;
    fighterModel.nodes = {MakeNode("GUN01", MESHALIAS_TRANSFORM, gunMin, gunMax),
                          MakeNode("SHLD01", MESHALIAS_TRANSFORM, {}, {}),
                          MakeNode("RADR01", MESHALIAS_TRANSFORM, {}, {}),
                          MakeNode("BOOS01", MESHALIAS_GLOW, {}, {}),
                          // The hull: the box the ship collides with.
                          MakeNode("HULL01", MESHALIAS_NONE, {-3, -2, -8}, {3, 2, 8})};
    fighter.type.aWeaponSlots[0].pWeapon = &armoury.blaster;
    fighter.type.apDefense[0] = &armoury.shield;
    fighter.type.apSensor[0] = &armoury.sensor;
    destroyerModel.name = "destroyer";
    destroyerModel.fRadius = 20.0f;
    destroyerModel.nodes = {MakeNode("GUN01", MESHALIAS_TRANSFORM, gunMin, gunMax),
                            MakeNode("GUN02", MESHALIAS_TRANSFORM, gunMin, gunMax),
                            MakeNode("MISS01", MESHALIAS_TRANSFORM, {-1, -1, 0}, {1, 1, 2}),
                            MakeNode("TPDO01", MESHALIAS_TRANSFORM, {8, -1, -1}, {10, 1, 1}),
                            MakeNode("SHLD01", MESHALIAS_TRANSFORM, {}, {}),
                            MakeNode("RADR01", MESHALIAS_TRANSFORM, {}, {}),
                            MakeNode("BOOS01", MESHALIAS_GLOW, {}, {}),
                            MakeNode("HULL01", MESHALIAS_NONE, {-10, -5, -20}, {10, 5, 20})};
    // The slots run in the order of the model's weapon nodes: GUN01 and GUN02 are blasters, MISS01
    // the missile and TPDO01 the torpedo. Keep both lists in step when adding a weapon.
    destroyer.type.aWeaponSlots[0].pWeapon = &armoury.blaster;
    destroyer.type.aWeaponSlots[1].pWeapon = &armoury.blaster;
    destroyer.type.aWeaponSlots[2].pWeapon = &armoury.missile;
    destroyer.type.aWeaponSlots[3].pWeapon = &armoury.torpedo;
    destroyer.type.apDefense[0] = &armoury.shield;
    destroyer.type.apSensor[0] = &armoury.sensor;
    destroyer.frame.iMissiles = 8;
    destroyer.frame.iNumberOfMissiles = 8;
}

// Returns how many mounts fired, and 0 when ship, weapons or target are missing or destroyed. The
// distance is measured once and handed to every mount, and one that does not fire does not stop
// the rest.
int iGunnery(cssShip* ship, cssBodyTransform* target) {
    if (!ship || ship->bDestroyed || !ship->pWeapon || !target || target->bDestroyed) return 0;
    const D3DVECTOR d = target->TranslationVector - ship->TranslationVector;
    const float distance = Magnitude(d);
    // Turn onto the target (the guns point along the body's forward axis).
    if (!bIsNullVector(d)) ship->vSetAnglesToPoint(ship->TranslationVector, target->TranslationVector);
    int fired = 0;
    for (int i = 0; i < ship->pWeapon->iMountCount; ++i)
        if (ship->pWeapon->bFireIfInRange(i, ship, target, distance)) ++fired;
    return fired;
}

// Works on a copy, so the plain model is unchanged and its other values, such as the radius, carry
// over.
cssBodyModel TurretDestroyerModel(const cssBodyModel& plain) {
    cssBodyModel m = plain;
    m.name = "turret-destroyer";
    BodyNode hull = MakeNode("HULL01", MESHALIAS_NONE, {-10, -5, -20}, {10, 5, 20});
    BodyNode base = MakeNode("TURB01", MESHALIAS_TRANSFORM, {-2, 5, -2}, {2, 7, 2});
    base.bHasArcs = base.bHasBody = 1;
    // The base may turn only about y and the arm only about x, so a gun on the arm needs both
    // joints to reach its full field of fire.
    base.rAngleMin = D3DVECTOR(0, -3.0f, 0);
    base.rAngleMax = D3DVECTOR(0, 3.0f, 0);
    base.iParent = 0;
    BodyNode arm = MakeNode("TURA01", MESHALIAS_TRANSFORM, {-1, 7, -1}, {1, 8, 1});
    arm.bHasArcs = arm.bHasBody = 1;
    arm.rAngleMin = D3DVECTOR(-1.2f, 0, 0);
    arm.rAngleMax = D3DVECTOR(0.3f, 0, 0);
    arm.iParent = 1;
    // The parent numbers are places in this list: hull 0, base 1, arm 2. These three must stay in
    // front and in this order, or the base, the arm and GUN01 hang from the wrong node.
    std::vector<BodyNode> nodes = {hull, base, arm};
    for (BodyNode n : plain.nodes) {
        // The hull is already at place 0, so the plain one is left out rather than doubled. Parent
        // numbers of the copied nodes are not shifted, so the plain model should be a flat one.
        // The eight-node destroyer ends up with 3 + 7 = 10 nodes.
        if (n.name == "HULL01") continue;
        if (n.name == "GUN01") n.iParent = 2;
        nodes.push_back(n);
    }
    m.nodes = nodes;
    return m;
}
