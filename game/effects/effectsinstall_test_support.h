// Test support: every interface the effects install, and the weapon tables'
// design-stats hook, kept while a test installs the effects and put back
// when the scope ends.
#pragma once

#include "game/bodies/asteroidcluster.h"
#include "game/bodies/bodyeffects.h"
#include "game/effects/weapondefs.h"
#include "game/foundation/installed.h"
#include "game/scene/renderlist.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worldrender.h"

struct EffectsInstallScope {
    qel::Installed<WorldEffectTicks>::Scope keepTicks{&qel::Installed<WorldEffectTicks>::get()};
    qel::Installed<WorldRenderPasses>::Scope keepPasses{&qel::Installed<WorldRenderPasses>::get()};
    qel::Installed<RenderListDrawHooks>::Scope keepDraws{&qel::Installed<RenderListDrawHooks>::get()};
    qel::Installed<BodyEffects>::Scope keepRequests{&qel::Installed<BodyEffects>::get()};
    qel::Installed<WorldSharedObjects>::Scope keepShared{&qel::Installed<WorldSharedObjects>::get()};
    qel::Installed<ClusterMembers>::Scope keepMembers{&qel::Installed<ClusterMembers>::get()};
    decltype(g_pfnWeaponDesignStats) pSavedDesignStats = g_pfnWeaponDesignStats;
    ~EffectsInstallScope() { g_pfnWeaponDesignStats = pSavedDesignStats; }
};
