// Unit specifiers: the text by which a script action or condition names the
// units it works on ("all", a unit class name, a unit type name, "detected
// ship", "attacked ship", or one unit's name), its parsed form, and the
// zone test every "in zone" script asks.
#pragma once

#include <cmath>
#include <cstring>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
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
inline bool bCanBeInZone(const cssBodyTransform* body) {
    return body->IsCollidable || body->iTransformType == TRANSFORMTYPE_MINE;
}
bool bPointInZone(const D3DVECTOR& at, const cssZone* zone);

// The point half of the zone test with the zone's rotation, centre and
// radii read once: a walk that asks it of many points while the zone stays
// as it is reads the zone once instead of at every point. Answers as
// bPointInZone for the zone it was taken of.
class ZonePointTest {
public:
    explicit ZonePointTest(const cssZone& zone);
    bool bHolds(const D3DVECTOR& p) const {
        // The point turned by the zone's rotation, less the zone's centre,
        // one axis at a time. A point farther out along one axis than a
        // little past that radius is outside whatever the others say: the
        // quotient then rounds to the float after 1.0 or more, its square
        // and the sum to more than 1.0 and so does the root. An axis of
        // radius 0 holds only the points on it. The box spares the other
        // axes and the divisions for most points of a small zone.
        float q[3];
        for (int i = 0; i < 3; ++i) {
            q[i] = m_R[i][0] * p.x + m_R[i][1] * p.y + m_R[i][2] * p.z - m_Centre[i];
            if (m_Radii[i] == 0.0f ? q[i] != 0.0f : std::fabs(q[i]) > m_Box[i]) return false;
        }
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            if (m_Radii[i] == 0.0f) continue;
            const float t = q[i] / m_Radii[i];
            sum += t * t;
        }
        return std::sqrt(sum) <= 1.0f;
    }
    // The whole test of a body, as bIsInZone asks it.
    bool bHoldsBody(const cssBodyTransform* body) const {
        return body && bCanBeInZone(body) && bHolds(body->TranslationVector);
    }

private:
    float m_R[3][3];
    float m_Centre[3];
    float m_Radii[3];
    float m_Box[3];  // |radius| x 1.0001 for each axis
};

// The special names of planets, which specifiers match besides the body
// names. By default a planet body's own special name (none when empty).
class PlanetNames {
public:
    virtual ~PlanetNames() = default;
    // The planet's special name, or null.
    virtual const char* pcSpecialName(const cssBodyTransform* planet);
};
inline PlanetNames& Scripting_PlanetNames() { return qel::Installed<PlanetNames>::get(); }
