// The collision response of bodies: one contact at a time, the pairs that
// are exempt, the damage both sides take and the glance or bounce.
#pragma once

class cssBodyTransform;
struct stcContact;

// The developer check box "2": same-formation bodies collide too.
struct CollideTuning {
    int bCheckBox2 = 0;
};
extern CollideTuning g_CollideTuning;

// True when the pair passes through each other without effect (T the body
// that responds, M the other).
bool bCollisionExempt(cssBodyTransform* t, cssBodyTransform* m);
// The factor of the collision damage an asteroid deals and takes: the
// settings' asteroid factor times its orbit group's damage factor (the first
// group with its group id; none, no further factor).
float fAsteroidDamageFactor(const cssBodyTransform* asteroid);
// The contact's strength (the speed at which the pair meets) and its depth
// (the fraction of the step at first touch).
float fContactStrength(const stcContact* c);
float fContactDepth(const stcContact* c);
// A contact a body's update answers with the collision response: the other
// body is in play, and either neither body is tested with its boxes or the
// contact is a box hit (kind 7).
bool bCollisionAnswered(const cssBodyTransform* self, const stcContact* c);
