// The zone actions: DAMAGE UNIT IN ZONE hurts the owned units inside a zone
// (the sun's system triggers run it on the two sun zones every pass).
#include <string>

#include "game/bodies/body.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/zone.h"
#include "game/foundation/profiler.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/scripting/unitmatch.h"

namespace {
constexpr int kSectionDamageUnitInZone = 174;
}  // namespace

template <>
bool cssTableAction<cssDamageUnitInZoneAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionDamageUnitInZone);
    const auto& a = *static_cast<const cssDamageUnitInZoneAction*>(this);
    cssZone* zone = Script_pZoneOrSunZone(a.Zone);
    // A zone that was destroyed but is still listed hurts nothing.
    if (!zone || zone->bDestroyed) return true;
    // Formula: full damage at the surface of the body the zone follows,
    // none at the zone's radius.
    const float R = Script_fZoneRadius(zone);
    const cssBodyTransform* centre = zone->pGetAttachedObject();
    float r0 = centre ? centre->fRadiusMax : 0.0f;
    if (r0 >= R) r0 = R - 1.0f;
    // Every hit of the walk notices the scripts: one run of notices.
    const RunnerNoticeRun notices;
    Script_vWalkZone(*zone, [&](cssBodyTransform* b) {
        if (!b || b->bDestroyed || b->iOwner == -1) return;
        if (g_BodyTuning.bInvincible || b->bIsInvincible) return;
        if (a.bSolarShieldsProtect && Script_bSolarShielded(b)) return;
        if (b->bIsDocked()) return;
        float amount = a.Damage;
        if (a.Formula) {
            const float f = Script_fZoneFactor(zone, b, R, r0);
            amount = a.Damage * f * f;
        }
        b->bTakeDamage(amount, zone, 1, 1);
    });
    return true;
}

template <>
const char* cssTableAction<cssDamageUnitInZoneAction>::pcDescribe() {
    const auto& a = *static_cast<const cssDamageUnitInZoneAction*>(this);
    return Script_pcDescribed("   -Zone " + Script_sQuoted(a.Zone) + " Does " +
                              Script_sQuoted(Script_sFloat(a.Damage)) + " Damage according to Formula " +
                              Script_sQuoted(a.Formula ? "yes" : "no") + ", Solar Shields Affected " +
                              Script_sQuoted(a.bSolarShieldsProtect ? "no" : "yes"));
}
