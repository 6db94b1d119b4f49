// The effects' answers to the world's frame drawing, the render list and the
// bodies' requests, installed by the program.
#include "game/effects/effects.h"
#include "game/effects/definitionset.h"
#include "game/effects/effectdefs.h"
#include "game/effects/particles.h"
#include "game/effects/particlescripts.h"
#include "game/effects/weapondefs.h"

#include <memory>
#include <utility>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodymodel.h"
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

// The bodies' requests to the effects. Until the particle scripts and
// explosion definitions are loaded, no script, explosion, debris or fade is
// made. The models of the effect and weapon tables are answered as the
// nodes of the loaded definition model, each made once and kept while the
// definitions stand (a free or a reload of any set forgets them all).
class EffectsBodyRequests : public BodyEffects {
public:
    // The selection and what the viewing player knows of an asteroid are
    // the interface's, reached through the world.
    bool bSelectBody(cssBodyTransform* body) override { return World_InterfaceCalls().bSelectBody(body); }
    bool bSelectionHolds(const cssBodyTransform* body) override {
        return World_InterfaceCalls().bSelectionHolds(body);
    }
    int iGetAsteroidStatus(const cssBodyTransform* asteroid) override {
        return World_InterfaceCalls().iGetAsteroidStatus(asteroid);
    }
    // Debris keeps an artifact in its two spare words (technology size, type).
    bool bGetDebrisArtifact(const cssBodyTransform* debris, int32_t* techSize, int32_t* techType) override {
        const auto* d = dynamic_cast<const cssParticleDebris*>(debris);
        if (!d) return false;
        *techSize = d->aiSpare[0];
        *techType = d->aiSpare[1];
        return true;
    }
    void vSetDebrisArtifact(cssBodyTransform* debris, int32_t techSize, int32_t techType) override {
        if (auto* d = dynamic_cast<cssParticleDebris*>(debris)) {
            d->aiSpare[0] = techSize;
            d->aiSpare[1] = techType;
        }
    }
    bool bGetDebrisMaterial(const cssBodyTransform* debris, float* material) override {
        const auto* d = dynamic_cast<const cssParticleDebris*>(debris);
        if (!d) return false;
        *material = d->fMaterial;
        return true;
    }
    const cssBodyModel* pGetModel(int table, int index) override {
        const cssObject* object = pTableModel(table, index);
        if (!object || bIsDefinitionPlaceholder(object)) return nullptr;
        if (iSeen != Definitions_iGeneration()) {
            held.clear();
            iSeen = Definitions_iGeneration();
        }
        for (const auto& [model, nodes] : held)
            if (model == object) return nodes.get();
        std::shared_ptr<cssBodyModel> nodes = cssBodyModel::FromObject(*object);
        if (!nodes) return nullptr;
        held.emplace_back(object, nodes);
        return nodes.get();
    }

private:
    std::vector<std::pair<const cssObject*, std::shared_ptr<cssBodyModel>>> held;
    int32_t iSeen = -1;

    template <size_t N>
    static const cssObject* pEntry(cssObject* (&table)[N], int index) {
        return index >= 0 && static_cast<size_t>(index) < N ? table[index] : nullptr;
    }
    static const cssObject* pTableModel(int table, int index) {
        switch (table) {
            case MODEL_SHIELD: return pEntry(ShieldObjects, index);
            case MODEL_IMPACT: return pEntry(ImpactObjects, index);
            case MODEL_EXPLOSION: return pEntry(ExplosionObjects, index);
            case MODEL_BEAM: return pEntry(BeamObjects, index);
            case MODEL_MISSILE: return pEntry(MissileObjects, index);
            case MODEL_TORPEDO: return pEntry(TorpedoObjects, index);
            case MODEL_SCANNER: return pEntry(ScannerObjects, index);
            case MODEL_PORTAL: return pEntry(PortalObjects, index);
            case MODEL_MINE: return pEntry(MineObjects, index);
            default: return nullptr;
        }
    }
};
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
    qel::Installed<ClusterMembers>::install(&Effects_rClusterMembers());
    // A full weapon load hands its mine table to the unit designs.
    g_pfnWeaponDesignStats = World_vComputeMineDesignStats;
}
