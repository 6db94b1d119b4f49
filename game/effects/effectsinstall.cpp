// The effects' answers to the world's frame drawing, the render list and the
// bodies' requests, installed by the program.
#include "game/effects/effects.h"
#include "game/effects/effectdefs.h"
#include "game/effects/particlescripts.h"
#include "game/effects/weapondefs.h"

#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/effectbodies.h"
#include "game/foundation/installed.h"
#include "game/scene/renderitem.h"
#include "game/scene/renderlist.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worldrender.h"

namespace {
// The effects' steps of the world's update tick.
class EffectsTicks final : public WorldEffectTicks {
public:
    void vUpdBoosters() override { UpdBoosters(); }
    void vUpdMechEffects() override { UpdMechEffects(); }
    void vUpdMissileSparks() override { UpdMissileSparks(); }
    void vUpdFades() override { UpdFades(); }
    void vTickSmokeTrails() override { TickSmokeTrails(); }
};
class EffectsRenderPasses final : public WorldRenderPasses {
public:
    void vDrawEffectPasses(cssScene* scene, cssCamera* camera) override { Effects_vDrawPasses(scene, camera); }
    float fGetBodyFade(cssBody* body, int flag) override { return ::fGetBodyFade(body, flag); }
    bool bHoloFadeActive() override { return ::bIsFadeActive(); }
    int iUpdScreenStatic() override { return UpdScreenStatic(); }
};
// The render list's special draws: planets and asteroids in their passes,
// bodies in a sun's shadow with the sun's light dimmed.
class EffectsListDraws final : public RenderListDrawHooks {
public:
    void vDrawScreenFade() override { DrawScreenFade(); }
    void vDrawPlanets() override { DrawPlanets(); }
    bool bDrawsOwnSphere(cssWorldTransform* owner) override {
        auto* body = dynamic_cast<cssBody*>(owner);
        return body && bBodyDrawsOwnSphere(body);
    }
    void vDrawFastAsteroids() override { DrawFastAsteroids(); }
    bool bDrawnInAsteroidBatch(cssWorldTransform* owner) override {
        auto* body = dynamic_cast<cssBody*>(owner);
        return body && bAsteroidDrawnInBatch(body);
    }
    bool bDrawSunOccluded(RenderItem* item, cssWorldTransform* owner, cssStates* cache) override {
        auto* body = dynamic_cast<cssBody*>(owner);
        float factor = 0.0f;
        cssBody* sun = body ? prGetFirstLiveSun(pWorldBodyList) : nullptr;
        if (!sun || !bGetSunOcclusion(body, &factor)) return false;
        vSetSunLightColor(sun, factor, factor, factor, /*save*/ true);
        item->vDraw(cache);
        vRestoreSunLightColor(sun);
        return true;
    }
};

// The models of a null-ended list.
template <size_t N>
int iListed(cssObject* (&list)[N]) {
    int count = 0;
    while (count < int(N) && list[count]) ++count;
    return count;
}

// What every world shares from the effects: the particle scripts and the
// effect and weapon definitions. Each definition set owns the models it made
// and deletes them when it is freed; the races' models belong to the world's
// model table alone, so no model has two owners.
class EffectsSharedObjects final : public WorldSharedObjects {
public:
    void LoadParticleScripts() override { ::LoadParticleScripts(); }
    void FreeParticleScripts() override { ::FreeParticleScripts(); }
    void LoadEffectObjects(float scale) override { ::LoadEffectObjects(scale); }
    void LoadListedEffectObjects(cssStream& stream, float scale) override { ::LoadListedEffectObjects(stream, scale); }
    void FreeEffectObjects() override { ::FreeEffectObjects(); }
    void LoadWeaponObjects(float scale) override { ::LoadWeaponObjects(scale); }
    void LoadListedWeaponObjects(cssStream& stream, float scale) override { ::LoadListedWeaponObjects(stream, scale); }
    void FreeWeaponObjects() override { ::FreeWeaponObjects(); }
    int iParticleScripts() override {
        int count = 0;
        for (const ParticleScriptRecord* record : ParticleScriptTable) count += record != nullptr;
        return count;
    }
    int iEffectObjects() override { return iListed(EffectObjectList); }
    int iWeaponObjects() override { return iListed(WeaponObjectList); }
    void vResetEffectSlots() override {
        ResetBodyEffectSlots();
        ResetPortalSlots();
    }
};

// The bodies' requests to the effects. Until the effect objects, particle
// scripts and explosion definitions are loaded, no script, explosion, debris
// or fade is made and the effect tables hold no models.
class EffectsBodyRequests : public BodyEffects {};
}  // namespace

void Effects_vInstall() {
    static EffectsRenderPasses passes;
    static EffectsListDraws listDraws;
    static EffectsBodyRequests bodyRequests;
    static EffectsTicks ticks;
    static EffectsSharedObjects sharedObjects;
    qel::Installed<WorldEffectTicks>::install(&ticks);
    qel::Installed<WorldRenderPasses>::install(&passes);
    qel::Installed<RenderListDrawHooks>::install(&listDraws);
    qel::Installed<BodyEffects>::install(&bodyRequests);
    qel::Installed<WorldSharedObjects>::install(&sharedObjects);
    // A full weapon load hands its mine table to the unit designs.
    g_pfnWeaponDesignStats = World_vComputeMineDesignStats;
}
