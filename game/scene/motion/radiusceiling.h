// The ceiling of the radii of the world's objects within one world tick. The
// collision pass sets it to the largest radius of the bodies it is given;
// every change of a radius through Transform_vSetRadius (the scale's radius
// too) raises it until the tick ends, when it is dropped. A walk over a
// body's proximity list within the tick may then pass over a record whose
// distance alone shows that no object within the ceiling could count;
// without a ceiling (outside a tick) it reads every record.
#pragma once

class cssTransform;

// The ceiling; below 0: none.
float Transform_fRadiusCeiling();
void Transform_vSetRadiusCeiling(float r);
// Raised to the size of r (a radius that is no number leaves no ceiling).
void Transform_vRaiseRadiusCeiling(float r);
void Transform_vDropRadiusCeiling();
// Sets the object's fRadiusMax and raises the ceiling with it.
void Transform_vSetRadius(cssTransform& t, float r);

// Drops the ceiling when it goes (the end of a tick, however it ends).
struct RadiusCeilingScope {
    RadiusCeilingScope() = default;
    ~RadiusCeilingScope() { Transform_vDropRadiusCeiling(); }
    RadiusCeilingScope(const RadiusCeilingScope&) = delete;
    RadiusCeilingScope& operator=(const RadiusCeilingScope&) = delete;
};
