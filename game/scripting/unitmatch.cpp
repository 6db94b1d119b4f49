#include "game/scripting/unitmatch.h"

#include <cmath>
#include <cstring>

#include "game/bodies/bodykinds.h"
#include "game/bodies/planets.h"
#include "game/bodies/zone.h"
#include "game/tables/records.h"

char acDetectedShip[256] = {};
char acAttackedShip[256] = {};

void vParseUnitSpecifier(const char* text, int* all, int* unitClass, int* unitType, int* detected, int* attacked) {
    *all = *unitClass = *unitType = *detected = *attacked = -1;
    if (!text) return;
    if (std::strncmp(text, "all", 3) == 0) {
        *all = 1;
        return;
    }
    if (std::strcmp(text, "detected ship") == 0) {
        *detected = 1;
        return;
    }
    if (std::strcmp(text, "attacked ship") == 0) {
        *attacked = 1;
        return;
    }
    for (int i = 0; i < kUnitClassCount; ++i)
        if (std::strcmp(text, kUnitClassNames[i]) == 0) {
            *unitClass = i;
            return;
        }
    for (int i = 0; i < kUnitTypeIdCount; ++i)
        if (std::strcmp(text, kUnitTypeIdNames[i]) == 0) {
            *unitType = i;
            return;
        }
}

void vParseUnitSpecifier(const char* text, stcUnitSpecifier& out) {
    vParseUnitSpecifier(text, &out.iAll, &out.iClass, &out.iType, &out.iDetected, &out.iAttacked);
}

const char* PlanetNames::pcSpecialName(const cssBodyTransform* planet) {
    const auto* p = dynamic_cast<const cssPlanet*>(planet);
    return p && p->acSpecialName[0] ? p->acSpecialName : nullptr;
}

bool bUnitBearsName(const cssBodyTransform* body, const char* name) {
    if (!name[0]) return false;
    if (bSameText(name, body->acName)) return true;
    if (body->iTransformType != TRANSFORMTYPE_PLANET) return false;
    const char* special = Scripting_PlanetNames().pcSpecialName(body);
    return special && std::strcmp(name, special) == 0;
}

bool bMatchUnitSpecifierNotAll(const cssBodyTransform* body, const char* text, int unitClass, int unitType, int all,
                               int attacked, int detected) {
    if (!body || body->bDestroyed) return false;
    if (all == 1) return true;
    // The body's class and type are asked only when the specifier names one
    // (a body without a unit type answers -1 for both, which names none).
    if (unitClass != -1 && unitClass == body->iGetUnitClass()) return true;
    if (unitType != -1 && unitType == body->iGetUnitType()) return true;
    if (all == -1 && unitClass == -1 && unitType == -1 && detected == -1 && attacked == -1)
        return text && bUnitBearsName(body, text);
    if (attacked == 1) return bUnitBearsName(body, acAttackedShip);
    if (detected == 1) return bUnitBearsName(body, acDetectedShip);
    return false;
}


namespace {
// The point turned by the zone's rotation, less the zone's centre.
void vZoneLocal(const D3DVECTOR& p, const cssZone* zone, float q[3]) {
    const D3DMATRIX& R = zone->RotationMatrix;
    const D3DVECTOR& c = zone->rCentre();
    q[0] = R._11 * p.x + R._12 * p.y + R._13 * p.z - c.x;
    q[1] = R._21 * p.x + R._22 * p.y + R._23 * p.z - c.y;
    q[2] = R._31 * p.x + R._32 * p.y + R._33 * p.z - c.z;
}

// A point farther out along one axis than a little past that radius is
// outside whatever the others say: the quotient then rounds to the float
// after 1.0 or more, its square and the sum to more than 1.0 and so does
// the root. An axis of radius 0 holds only the points on it.
bool bLocalInBox(const float q[3], const D3DVECTOR& r) {
    const float radii[3] = {r.x, r.y, r.z};
    for (int i = 0; i < 3; ++i) {
        if (radii[i] == 0.0f) {
            if (q[i] != 0.0f) return false;
        } else if (std::fabs(q[i]) > std::fabs(radii[i]) * 1.0001f) {
            return false;
        }
    }
    return true;
}
}  // namespace

bool bPointInZone(const D3DVECTOR& p, const cssZone* zone) {
    if (!zone) return false;
    float q[3];
    vZoneLocal(p, zone, q);
    const D3DVECTOR& r = zone->rRadii();
    // The box spares the divisions for most bodies of a small zone.
    if (!bLocalInBox(q, r)) return false;
    const float radii[3] = {r.x, r.y, r.z};
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (radii[i] == 0.0f) continue;
        const float t = q[i] / radii[i];
        sum += t * t;
    }
    return std::sqrt(sum) <= 1.0f;
}

bool bIsInZone(const cssBodyTransform* body, const cssZone* zone) {
    if (!body || !zone || !bCanBeInZone(body)) return false;
    return bPointInZone(body->TranslationVector, zone);
}

bool bCanBeInZone(const cssBodyTransform* body) {
    return body->IsCollidable || body->iTransformType == TRANSFORMTYPE_MINE;
}
