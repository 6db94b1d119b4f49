// Unit specifiers: the text by which a script action or condition names the
// units it works on ("all", a unit class name, a unit type name, "detected
// ship", "attacked ship", or one unit's name), its parsed form, and the
// zone test every "in zone" script asks.
#pragma once

#include <cstring>

#include "game/bodies/body.h"
#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssZone;

// The parsed form of a specifier text: each result -1 when unset, at most
// one set. Recomputed from the text whenever a script object is read or
// cloned; never saved.
struct stcUnitSpecifier {
    int iAll = -1;
    int iClass = -1;     // index into kUnitClassNames
    int iType = -1;      // index into kUnitTypeIdNames
    int iDetected = -1;
    int iAttacked = -1;
};

// The name of the unit last reported by a DETECTED condition and of the
// unit last seen attacked by a UNIT IS ATTACKED condition that held.
extern char acDetectedShip[256];
extern char acAttackedShip[256];

// Parses the text (null: nothing set): "all..." (any text that begins with
// those three letters), "detected ship", "attacked ship", a unit class name,
// a unit type name, in that order; otherwise the text names one unit. All
// comparisons are exact.
void vParseUnitSpecifier(const char* text, int* all, int* unitClass, int* unitType, int* detected, int* attacked);
void vParseUnitSpecifier(const char* text, stcUnitSpecifier& out);

// Whether the body is one the specifier names. A destroyed body never is.
// Note the order of the last two results (attacked before detected).
// "all" is answered here, as the scripts ask it of every body they walk;
// the other specifiers out of line.
bool bMatchUnitSpecifierNotAll(const cssBodyTransform* body, const char* text, int unitClass, int unitType, int all,
                               int attacked, int detected);
inline bool bMatchUnitSpecifier(const cssBodyTransform* body, const char* text, int unitClass, int unitType, int all,
                                int attacked, int detected) {
    if (all == 1) return body && !body->bDestroyed;
    return bMatchUnitSpecifierNotAll(body, text, unitClass, unitType, all, attacked, detected);
}
inline bool bMatchUnitSpecifier(const cssBodyTransform* body, const char* text, const stcUnitSpecifier& parsed) {
    return bMatchUnitSpecifier(body, text, parsed.iClass, parsed.iType, parsed.iAll, parsed.iAttacked,
                               parsed.iDetected);
}

// Whether two texts are the same: most names differ in their first letter,
// which is compared without a call.
inline bool bSameText(const char* a, const char* b) { return a[0] == b[0] && std::strcmp(a, b) == 0; }

// Whether the body bears the name: its own, or a planet's special name. An
// empty name names no body (unnamed bodies are not "the unit named ''").
bool bUnitBearsName(const cssBodyTransform* body, const char* name);

// Whether the body lies inside the zone's ellipsoid (its surface included).
// Only collidable bodies and mines can be inside. With R the zone's
// rotation rows, c its centre and r its radii: q = R.p - c and the body is
// inside when |q / r| <= 1; an axis of radius 0 holds only q = 0 on it.
bool bIsInZone(const cssBodyTransform* body, const cssZone* zone);
// The two halves of that test: whether a body can be inside a zone at all
// (it is collidable or a mine), and whether a point lies inside the zone's
// ellipsoid.
bool bCanBeInZone(const cssBodyTransform* body);
bool bPointInZone(const D3DVECTOR& at, const cssZone* zone);

// The special names of planets, which specifiers match besides the body
// names. By default a planet body's own special name (none when empty).
class PlanetNames {
public:
    virtual ~PlanetNames() = default;
    // The planet's special name, or null.
    virtual const char* pcSpecialName(const cssBodyTransform* planet);
};
inline PlanetNames& Scripting_PlanetNames() { return qel::Installed<PlanetNames>::get(); }
