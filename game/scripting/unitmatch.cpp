/*
 * Turns specifier texts into flags and tests bodies against them, by class, type or name, and
 * against a zone's ellipsoid. Parsing happens once and yields at most one flag; matching then runs
 * per body and falls back to comparing names when no flag is set. The two global name buffers are
 * read at match time, so one parsed specifier can pick different units as they change.
 */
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
    // Only three letters are compared, so "allied" sets all just as "all" does and never reaches
    // the name tables.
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
    // A text found in both tables sets only the class, because the return skips the type table.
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

// The cast gives null for a null pointer or a body that is no cssPlanet, so both answer null here.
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
    // No flag set means the text is itself a unit name; a null text matches nothing.
    if (all == -1 && unitClass == -1 && unitType == -1 && detected == -1 && attacked == -1)
        return text && bUnitBearsName(body, text);
    if (attacked == 1) return bUnitBearsName(body, acAttackedShip);
    if (detected == 1) return bUnitBearsName(body, acDetectedShip);
    return false;
}

// Copies the zone's values, so a test built before the zone moves still answers for the old place.
ZonePointTest::ZonePointTest(const cssZone& zone) {
    const D3DMATRIX& R = zone.RotationMatrix;
    const float rows[3][3] = {{R._11, R._12, R._13}, {R._21, R._22, R._23}, {R._31, R._32, R._33}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_R[i][j] = rows[i][j];
    const D3DVECTOR& c = zone.rCentre();
    const D3DVECTOR& r = zone.rRadii();
    m_Centre[0] = c.x, m_Centre[1] = c.y, m_Centre[2] = c.z;
    m_Radii[0] = r.x, m_Radii[1] = r.y, m_Radii[2] = r.z;
    // The absolute value keeps the box usable for a negative radius. Radius 100 gives 100.01: a
    // point at 100.005 passes the box, then fails the exact sum.
    for (int i = 0; i < 3; ++i) m_Box[i] = std::fabs(m_Radii[i]) * 1.0001f;
}

// Builds a fresh test per call, so it sees the zone as it stands now.
bool bPointInZone(const D3DVECTOR& p, const cssZone* zone) { return zone && ZonePointTest(*zone).bHolds(p); }

bool bIsInZone(const cssBodyTransform* body, const cssZone* zone) {
    if (!body || !zone || !bCanBeInZone(body)) return false;
    return bPointInZone(body->TranslationVector, zone);
}
