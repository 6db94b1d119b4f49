// The zone actions: DAMAGE UNIT IN ZONE hurts the owned units inside a zone
// (the sun's system triggers run it on the two sun zones every pass).
#include <cmath>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/defences.h"
#include "game/bodies/zone.h"
#include "game/foundation/profiler.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"

namespace {
constexpr int kSectionDamageUnitInZone = 174;

// The zone of the name in the zone list, else among the sun zones; null for
// none (an empty name names none).
cssZone* pZoneOrSunZone(const char* name) {
    if (!name || !name[0]) return nullptr;
    if (cssZone* z = cssZone::pFindByName(ZoneList, name)) return z;
    return cssZone::pFindByName(SystemZoneList, name);
}

// A body with a solar shield: its first defence record says so.
bool bSolarShielded(const cssBodyTransform* b) {
    const cssDefenseStats* s = b->pDefence ? b->pDefence->pFirstStats() : nullptr;
    return s && s->iSolar != 0;
}
}  // namespace

template <>
bool cssTableAction<cssDamageUnitInZoneAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionDamageUnitInZone);
    const auto& a = *static_cast<const cssDamageUnitInZoneAction*>(this);
    cssZone* zone = pZoneOrSunZone(a.Zone);
    // A zone that was destroyed but is still listed hurts nothing.
    if (!zone || zone->bDestroyed) return true;
    // Formula: full damage at the surface of the body the zone follows,
    // none at the zone's radius.
    // The zone's radius: its largest semi-axis.
    const D3DVECTOR& radii = zone->rRadii();
    const float R = std::fmax(std::fmax(std::fabs(radii.x), std::fabs(radii.y)), std::fabs(radii.z));
    const cssBodyTransform* centre = zone->pGetAttachedObject();
    float r0 = centre ? centre->fRadiusMax : 0.0f;
    if (r0 >= R) r0 = R - 1.0f;
    std::vector<cssBodyTransform*> bodies;
    Runner_Services().vGetWorldBodies(bodies);
    for (cssBodyTransform* b : bodies) {
        if (!b || b->bDestroyed || !bIsInZone(b, zone) || b->iOwner == -1) continue;
        if (g_BodyTuning.bInvincible || b->bIsInvincible) continue;
        if (a.bSolarShieldsProtect && bSolarShielded(b)) continue;
        if (b->bIsDocked()) continue;
        float amount = a.Damage;
        if (a.Formula) {
            const D3DVECTOR d3 = b->TranslationVector - zone->TranslationVector;
            const float d = std::sqrt(d3.x * d3.x + d3.y * d3.y + d3.z * d3.z);
            const float f = (R - d) / (R - r0);
            amount = a.Damage * f * f;
        }
        b->bTakeDamage(amount, zone, 1, 1);
    }
    return true;
}
