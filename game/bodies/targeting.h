// Target choice and engagement as the attack commands use them: the weapon
// classes and their weight rows, the class affinity between unit types, the
// engagement value of a target, the line-of-fire test and the interception
// time of a shot.
#pragma once

#include <vector>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssBodyWeapon;
class cssCommand;
class cssWorldTransform;

// The weapon classes that select a weight row.
enum WeaponClass : int {
    WEAPONCLASS_FIXED = 0, WEAPONCLASS_TURRETED, WEAPONCLASS_MISSILE, WEAPONCLASS_FIXED_TRACKING_BEAM,
    WEAPONCLASS_TURRETED_TRACKING_BEAM, WEAPONCLASS_ENERGY_SPHERE,
};

// The combat settings (developer dialogs; every peer runs the same values).
struct CombatTargeting {
    // Rows: angle, angle zero, distance, class, hits, weapons; one column per class.
    float afWeights[6][6] = {
        {0.3f, 1.0f, 0.4f, 1.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f},
        {1.0f, 0.8f, 0.7f, 1.0f, 1.0f, 1.0f}, {0.3f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {0.1f, 0.5f, 0.2f, 0.8f, 0.8f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    float fMultiTargetFactor = 1.0f;  // "Multi Target Factor"
    float fCapTargFac = 1.1f;         // "Cap Targ Fac"
    int bExclusiveCapTarg = 0;        // "Exclusive Cap Targ"
};
extern CombatTargeting g_CombatTargeting;

// The weights of a class in the order angle, angle zero, distance, hits,
// weapons, class (zeros for a class outside 0..5), each multiplied by its
// multiplier when there are multipliers.
struct WeaponWeights {
    float angle = 0, angleZero = 0, distance = 0, hits = 0, weapons = 0, cls = 0;
};
void vGetWeaponWeights(int weaponClass, WeaponWeights* out, const WeaponWeights* multipliers = nullptr);

// Does one of the weapon component's torpedo tubes hold a torpedo?
bool bHasLoadedTorpedo(const cssBodyWeapon* weapons);
// The class of a weapon kind on a body (-1 when the kind has none).
int iGetWeaponClass(int kind, bool turreted, const cssBodyTransform* body);
// How well the attacker's unit type fights the target's: -6 when either is
// destroyed or the target is unarmed; 0 outside the unit types of ships.
float fGetClassAffinity(const cssBodyTransform* attacker, const cssBodyTransform* target);
// How worth attacking the target is for the body with mount i (i < 0: its
// first listed mount); -1 for a body without weapons or a target below
// kind 3; -1000 when no mount has a class.
float fGetEngagementValue(const cssBodyTransform* body, const cssBodyTransform* target, int mount);
// The same for one body against many targets: what the value takes of the
// body and its mount (the shooting member of a formation, the mount's
// place, facing, reach and weights, the attacker's row of the affinity
// table) is worked out once, and each target then costs only its own terms.
// The body must not change between the preparation and the values.
struct EngagementShooter {
    enum Mode { kNone, kFixed, kBase, kTarget };
    // kNone: -1 for every target; kFixed: fValue for every target of kind 3
    // or more; kBase: fValue before the share of the target's attackers;
    // kTarget: the terms below.
    Mode mode = kNone;
    float fValue = 0.0f;
    const cssBodyTransform* body = nullptr;
    const cssBodyTransform* shooter = nullptr;
    bool turreted = false;
    int iRow = -1;
    float R = 0.0f;
    WeaponWeights W;
    D3DVECTOR P{0.0f, 0.0f, 0.0f}, F0{0.0f, 0.0f, 0.0f}, Z{0.0f, 0.0f, 0.0f};
};
void vPrepareEngagement(const cssBodyTransform* body, int mount, EngagementShooter& out);
// Equal to fGetEngagementValue (body, target, mount) of the prepared body.
float fEngagementValue(const EngagementShooter& prepared, const cssBodyTransform* target);
// True only when fEngagementValue (prepared, target) is certainly no greater
// than `lead`, worked out without the target's affinity and attackers (its
// weapons, record and computer are not read). A lead below 0 is never
// certain: the share of the attackers raises a negative value towards 0.
bool bEngagementCannotPass(const EngagementShooter& prepared, const cssBodyTransform* target, float lead);
// The mount choosers of the weapon commands: among the body's proximity
// list within its first sensor's range, the living enemy ship, satellite,
// space port, character, mine, missile or owned asteroid with a computer
// (not one disabled for capture by the body's owner) with the best target
// score for mount i; a later candidate wins only with a strictly higher
// score. Null when none qualifies or the mount has no reach. The second
// form also asks that the target can be attacked and, with an aim mode or
// "Exclusive Cap Targ", prefers a target the mount can aim at.
cssBodyTransform* pSelectTarget(cssBodyTransform* body, int mount, const WeaponWeights* multipliers);
// The target score both choosers give the candidate for mount i (whether or
// not it qualifies); -9.99999e30 when the mount has no class or no reach.
float fGetTargetScore(cssBodyTransform* body, int mount, const cssBodyTransform* candidate,
                      const WeaponWeights* multipliers);
cssBodyTransform* pSelectTarget2(cssBodyTransform* body, int mount, const WeaponWeights* multipliers, int aimMode);
// What the choosers read of the attack commands above the bodies: the
// target list of a capital attack (the default knows none).
class TargetingCommands {
public:
    virtual ~TargetingCommands() = default;
    virtual void vCapitalTargets(const cssCommand& capitalAttack, std::vector<cssBodyTransform*>& out) {}
    // Adds a target to a running attack command's list; true when added.
    virtual bool bAddAttackTarget(cssCommand& attack, cssBodyTransform* target) { return false; }
    // Whether the command's list could take one more target at all: false
    // once it is full (its emptied slots stay taken), when every add would
    // be refused whatever the body.
    virtual bool bTakesAttackTargets(const cssCommand& attack) { return true; }
    // Whether a running weapon attack can aim its mount at the target by its
    // own arcs: 1 yes, 0 no, -1 when the command is no weapon attack.
    virtual int iWeaponAttackAims(const cssCommand& weaponAttack, const cssBodyTransform* target) { return -1; }
    // The carrier and the point (in the carrier's frame) a reach command
    // heads for; false when the command is no reach with a target.
    virtual bool bReachTarget(const cssCommand& reach, const cssWorldTransform** target, D3DVECTOR* point) {
        return false;
    }
};

// Can mount i of the body turn its turret onto the target? The turret's two
// parts (the mount's parent and grandparent) each have their rotation arcs;
// the distance from the muzzle to the target goes to the out value. False
// for a body of kind below 9, without weapons, or whose mount does not sit
// under two parts with arcs of a known layout.
bool bCanAim(int mount, const cssBodyTransform* body, const cssBodyTransform* target, float* distance);
// The forward row of the frame built from a direction and up (0, 1, 0),
// turned about its own axis (x or y) by the angles: where a turret level
// resting at those angles points.
D3DVECTOR rTurnedForward(const D3DVECTOR& forward, const D3DVECTOR& angles);
// The target's centre lies within k radii of the body's forward line.
bool bIsInLineOfFire(const cssBodyTransform* body, const cssBodyTransform* target, float k);
// The time after which a shot of the shooter's velocity plus the extra one
// meets the target (0 when nothing moves, -1 when it never does).
float fGetInterceptTime(const cssBodyTransform* shooter, const cssBodyTransform* target, float vx, float vy,
                        float vz);
