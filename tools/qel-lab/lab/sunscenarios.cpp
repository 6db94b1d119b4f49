// crash-burn: a planet that burns from three of its radii and destroys
// within 1.2 radii. A fighter already inside the destruction radius goes at
// once; one two radii out is caught: powered down, sent towards the planet
// and pulled in until it burns; one far out flies on untouched.
//
// sun-zones: a sun with the world's sun damage at 2 and the system triggers
// on: its two zones follow it, and the fighters of two players inside them
// lose hull every pass, by the zones' formula (the sun damage in the outer
// zone, twice it in the inner), while one outside loses nothing. Observed
// every tick: the hull each fighter lost in the tick against what the
// formula gives at its place.
#include "tools/qel-lab/lab/sunscenarios.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/bodies/planets.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/zone.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr float kPlanetRadius = 1500.0f;

cssBodyModel PlanetBodyModel(float radius) {
    cssBodyModel m;
    m.name = "PLAN01";
    m.fRadius = radius;
    m.nodes = {MakeHolderNode("PLAN01", {MESHALIAS_NONE}, {-radius, -radius, -radius}, {radius, radius, radius}),
               MakeHolderNode("ATMO01", {MESHALIAS_TRANSLUSCENT}, {-radius, -radius, -radius},
                              {radius, radius, radius})};
    return m;
}

SavedWorldCatalogue SunCatalogue(const ArmedTypes& types, const std::vector<const cssBodyModel*>& own) {
    const EffectModels& fx = SharedEffectModels();
    SavedWorldCatalogue c;
    c.models = {&types.fighterModel, &types.destroyerModel, &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
    for (const cssBodyModel* m : own) c.models.push_back(m);
    c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
    return c;
}

// --- crash-burn ------------------------------------------------------------------------------------

class CrashBurnScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{71};
    static constexpr int kShips = 3;
    ArmedTypes types;
    cssBodyModel planetModel = PlanetBodyModel(kPlanetRadius);
    WorldHarness world{1, 71, WorldHarness::ScenarioWorld{}};
    BodyRef<cssBodyTransform> planet;
    cssHandle<cssShip> ships[kShips];  // inside the end radius, two radii out, far out
    // What was seen: the tick each ship went (-1: still there), whether the
    // caught one was powered down and sent to the planet, and the far one's
    // least distance.
    int32_t aiGoneAt[kShips] = {-1, -1, -1};
    int32_t bCaughtHeadsIn = 0;
    float fFarNearest = 1e9f;

    CrashBurnScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-20000, -5000, -20000), D3DVECTOR(20000, 5000, 20000));
        auto* p = new cssPlanet(&planetModel, nullptr, -1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                D3DVECTOR(0, 0.002f, 0));
        p->IsCollidable = 1;
        p->fCrashBurnBegin = 3.0f;
        p->fCrashBurnEnd = 1.2f;
        p->fCrashBurnSpeed = 40.0f;
        planet.vSet(p);
        const float at[kShips] = {1.1f * kPlanetRadius, 2.0f * kPlanetRadius, 6.0f * kPlanetRadius};
        for (int i = 0; i < kShips; ++i) {
            const D3DVECTOR where(at[i] * 0.8f, 0.0f, at[i] * 0.6f);
            ships[i].vSet(world.pAddShip(&types.fighterModel, &types.fighter.type, 0, where,
                                         where + D3DVECTOR(0, 0, 1)));
        }
    }
    ~CrashBurnScenario() override {
        planet.vSet(nullptr);
        for (auto& s : ships) s.vSet(nullptr);
        world.vClear();
    }

    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    void vObserve(int ticks) override {
        for (int i = 0; i < kShips; ++i) {
            const cssShip* s = ships[i].pGet();
            if (aiGoneAt[i] < 0 && (!s || s->bDestroyed)) aiGoneAt[i] = ticks;
        }
        const cssShip* caught = ships[1].pGet();
        if (caught && !caught->bDestroyed && caught->iMagma > 0 && caught->fPowerRate < 0.0f) {
            const cssMission* reach = caught->prFindMission(MISSION_REACH);
            if (reach && !reach->orders.empty() && !reach->orders.front().commands.empty() &&
                reach->orders.front().commands.front().bRefersTo(planet.get()))
                bCaughtHeadsIn = 1;
        }
        if (const cssShip* far = ships[2].pGet(); far && planet.get())
            fFarNearest = std::min(fFarNearest, Magnitude(far->TranslationVector - planet.get()->TranslationVector));
    }

    std::string Check(int ticks) const override {
        if (ticks >= 2 && (aiGoneAt[0] < 0 || aiGoneAt[0] > 2))
            return LabFormat("the fighter inside the end radius went at tick %.0f, not by tick 2", aiGoneAt[0]);
        if (ticks >= 2 && !bCaughtHeadsIn && aiGoneAt[1] < 0)
            return "the fighter two radii out was not powered down and sent to the planet";
        if (ticks >= 400 && aiGoneAt[1] < 0) return "the caught fighter was never burnt";
        if (aiGoneAt[2] >= 0) return LabFormat("the far fighter went at tick %.0f", aiGoneAt[2]);
        if (fFarNearest < 3.0f * kPlanetRadius + 20.0f)
            return LabFormat("the far fighter came within %.0f of the planet", fFarNearest);
        return {};
    }

    SavedWorldCatalogue Catalogue() const { return SunCatalogue(types, {&planetModel}); }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{1 + kShips} << " " << Lab_iBodyIndex(planet.get());
        for (const auto& sh : ships) s << " " << Lab_iBodyIndex(sh.pGet());
        s << "\n aiGoneAt:";
        for (int32_t g : aiGoneAt) s << " " << g;
        s << " bCaughtHeadsIn: " << bCaughtHeadsIn << " fFarNearest: " << fFarNearest << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        planet.vSet(nullptr);
        for (auto& sh : ships) sh.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        // The ships that went are saved as none (-1).
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n != 1 + kShips) return false;
        int32_t index = -1;
        s >> index;
        planet.vSet(Lab_pBodyAt(index));
        for (auto& sh : ships) {
            s >> index;
            sh.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        }
        for (int32_t& g : aiGoneAt) s >> g;
        s >> bCaughtHeadsIn >> fFarNearest;
        if (s.bFailed() || !planet.get()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(2000.0f, 6000.0f, -9000.0f);
        frame->angles = D3DVECTOR(0.55f, -0.2f, 0.0f);
        return true;
    }
};

// --- sun-zones -------------------------------------------------------------------------------------

constexpr float kSunRadius = 2000.0f;
// Small: the zones' formula takes the sun's own radius for the attached
// body's, which is not below the zones' radii, so a body d inside a zone's
// radius R takes the damage times (R - d) squared.
constexpr float kSunDamage = 0.00001f;

class SunZonesScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{83};
    static constexpr int kShips = 4;
    // Fighters without shields or armour: what the zones take is hull.
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    cssBodyModel hullModel;
    cssBodyModel sunModel;
    WorldHarness world{2, 83, WorldHarness::ScenarioWorld{}};
    BodyRef<cssBodyTransform> sun;
    cssHandle<cssShip> ships[kShips];  // outer zone, inner zone (player 1), inner zone, outside
    float afHullBefore[kShips] = {};
    // The worst difference between a fighter's loss in a tick and the
    // formula's, the ticks a fighter lost hull, and whether the zones kept
    // on the sun.
    float fWorstMiss = 0.0f;
    int32_t aiHurtTicks[kShips] = {};
    int32_t aiLiveTicks[kShips] = {};
    int32_t bZonesOff = 0;

    SunZonesScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-20000, -5000, -20000), D3DVECTOR(20000, 5000, 20000));
        hullModel.name = "hull";
        hullModel.fRadius = 20.0f;
        sunModel.name = "SUN01";
        sunModel.fRadius = 500.0f;
        auto* s = new cssSun(&sunModel, nullptr, D3DVECTOR(300, 0, 200), D3DVECTOR(0, 0, 1));
        s->fRadiusMax = kSunRadius;
        sun.vSet(s);
        fSunDamage = kSunDamage;
        // Distances from the sun's centre: the outer zone only (60 inside
        // its radius R), both zones (20 and 40 inside the inner one's 0.8 R),
        // none (1.3 R).
        const float at[kShips] = {kSunRadius - 60.0f, 0.8f * kSunRadius - 20.0f, 0.8f * kSunRadius - 40.0f,
                                  1.3f * kSunRadius};
        const int owner[kShips] = {0, 1, 0, 1};
        for (int i = 0; i < kShips; ++i) {
            const float d = at[i];
            const float a = 1.2f * static_cast<float>(i);
            const D3DVECTOR where = s->TranslationVector + D3DVECTOR(d * std::cos(a), 0.0f, d * std::sin(a));
            cssShip* ship = world.pAddShip(&hullModel, &fighterType.type, owner[i], where,
                                           where + D3DVECTOR(0, 0, 1));
            ship->IsCollidable = 1;
            ships[i].vSet(ship);
        }
        world.rRunTriggers(true, 0);
        vNoteHulls();
    }
    ~SunZonesScenario() override {
        sun.vSet(nullptr);
        for (auto& s : ships) s.vSet(nullptr);
        world.vClear();
        fSunDamage = 0.0f;
    }

    void vNoteHulls() {
        for (int i = 0; i < kShips; ++i)
            if (const cssShip* s = ships[i].pGet()) afHullBefore[i] = s->fHull();
    }

    // What the zone's formula gives a body at its place (0 outside).
    static float fZoneDamage(const cssZone* zone, const cssBodyTransform* body, float damage) {
        if (!zone || zone->bDestroyed) return 0.0f;
        const D3DVECTOR d3 = body->TranslationVector - zone->TranslationVector;
        const float d = std::sqrt(d3.x * d3.x + d3.y * d3.y + d3.z * d3.z);
        const float R = zone->rRadii().x;
        if (d > R) return 0.0f;
        const cssBodyTransform* centre = zone->pGetAttachedObject();
        float r0 = centre ? centre->fRadiusMax : 0.0f;
        if (r0 >= R) r0 = R - 1.0f;
        const float f = (R - d) / (R - r0);
        return damage * f * f;
    }

    WorldHarness& World() override { return world; }
    void vTick() override {
        vNoteHulls();
        world.vTick();
    }

    void vObserve(int) override {
        const cssZone* outer = cssZone::pFindByName(SystemZoneList, "SunZoneLv1");
        const cssZone* inner = cssZone::pFindByName(SystemZoneList, "SunZoneLv2");
        const cssBodyTransform* s = sun.get();
        if (!outer || !inner || !s || outer->pGetAttachedObject() != s || inner->pGetAttachedObject() != s) {
            bZonesOff = 1;
            return;
        }
        for (int i = 0; i < kShips; ++i) {
            const cssShip* ship = ships[i].pGet();
            if (!ship || ship->bDestroyed) continue;
            const float lost = afHullBefore[i] - ship->fHull();
            const float expected =
                fZoneDamage(outer, ship, fSunDamage) + fZoneDamage(inner, ship, 2.0f * fSunDamage);
            fWorstMiss = std::max(fWorstMiss, std::fabs(lost - expected));
            ++aiLiveTicks[i];
            if (lost > 0.0f) ++aiHurtTicks[i];
        }
    }

    std::string Check(int ticks) const override {
        if (bZonesOff) return "the sun zones were missing or not on the sun";
        if (fWorstMiss > 1e-3f) return LabFormat("a fighter's loss missed the zones' formula by %.4f", fWorstMiss);
        for (int i = 0; i < 3; ++i)
            if (aiHurtTicks[i] != aiLiveTicks[i])
                return LabFormat("fighter %.0f lost hull in %.0f of the %.0f ticks it lived", i, aiHurtTicks[i],
                                 aiLiveTicks[i]);
        if (aiHurtTicks[3] != 0) return "the fighter outside the zones lost hull";
        if (ticks >= 400 && aiLiveTicks[3] < ticks) return "the fighter outside the zones did not live on";
        return {};
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&hullModel, &sunModel, Zone_pSharedModel(), &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&fighterType.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{1 + kShips} << " " << Lab_iBodyIndex(sun.get());
        for (const auto& sh : ships) s << " " << Lab_iBodyIndex(sh.pGet());
        s << "\n fWorstMiss: " << fWorstMiss << " bZonesOff: " << bZonesOff << " aiHurtTicks:";
        for (int32_t t : aiHurtTicks) s << " " << t;
        s << " aiLiveTicks:";
        for (int32_t t : aiLiveTicks) s << " " << t;
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        sun.vSet(nullptr);
        for (auto& sh : ships) sh.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        // The fighters that burnt are saved as none (-1).
        int32_t n = 0, index = -1;
        s >> n;
        if (s.bFailed() || n != 1 + kShips) return false;
        s >> index;
        sun.vSet(Lab_pBodyAt(index));
        for (auto& sh : ships) {
            s >> index;
            sh.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
        }
        if (!sun.get()) return false;
        s >> fWorstMiss >> bZonesOff;
        for (int32_t& t : aiHurtTicks) s >> t;
        for (int32_t& t : aiLiveTicks) s >> t;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(300.0f, 7000.0f, -5000.0f);
        frame->angles = D3DVECTOR(0.95f, 0.0f, 0.0f);
        return true;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeCrashBurn() { return std::make_unique<CrashBurnScenario>(); }
std::unique_ptr<LabScenario> LabMakeSunZones() { return std::make_unique<SunZonesScenario>(); }
