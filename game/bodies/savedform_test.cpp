// The saved form of the body records: the bytes each writes in both stream
// forms are those saved games hold (pinned by their checksums), a record
// loads back into a fresh body that saves the same bytes, and a record
// refused part-way leaves the body it was loaded into as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/defences.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/missile.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/sensors.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace bodysavedform {

std::string Saved(const std::function<void(cssStream&)>& save, bool compact) { return sSavedBytes(compact, save); }

bool bLoaded(const std::function<void(cssStream&)>& load, const std::string& data, bool compact) {
    return bLoadedBytes(compact, data, [&load](cssStream& s) { return load(s), true; });
}

struct Pinned {
    const char* name;
    uint64_t text, compact;
};

class BodySavedForm : public ::testing::Test {
public:
    ArmedTypes types;
    cssBodyModel turretModel = TurretDestroyerModel(types.destroyerModel);
    WorldHarness world{2};
    ~BodySavedForm() override { world.vClear(); }

    cssShip* pShip(const char* kind) {
        const std::string k = kind;
        if (k == "fighter")
            return world.pAddShip(&types.fighterModel, &types.fighter.type, 0, D3DVECTOR(0, 0, 0),
                                  D3DVECTOR(0, 0, 1));
        if (k == "destroyer")
            return world.pAddShip(&types.destroyerModel, &types.destroyer.type, 1, D3DVECTOR(500, 0, 0),
                                  D3DVECTOR(500, 0, 1));
        return world.pAddShip(&turretModel, &types.destroyer.type, 1, D3DVECTOR(-500, 0, 0),
                              D3DVECTOR(-500, 0, 1));
    }

    // Values a fresh body of the kind does not have.
    static void vTint(cssShip* ship) {
        if (ship->pUnitDyn) {
            ship->pUnitDyn->bJump = 1;
            ship->pUnitDyn->iPortalID = 6;
            ship->pUnitDyn->fJumpTime = 2.5f;
            ship->pUnitDyn->fSpecial[1] = 4.0f;
        }
        if (!ship->frameStats.empty()) {
            ship->frameStats[0].fArmor = 3.5f;
            ship->frameStats[0].iNumberOfMissiles = 7;
        }
        if (ship->pWeapon)
            for (auto& w : ship->pWeapon->ppDynStats)
                if (w) w->fMaxRange += 125.0f;
        if (ship->pDefence)
            for (auto& d : ship->pDefence->ppDefenceDynStats) d->fRecharge = 0.75f;
        if (ship->pSensor)
            for (auto& r : ship->pSensor->ppSensorRanges) r.fJammingRange = 300.0f;
        if (ship->pEngine && ship->pEngine->pEngineDynStats) ship->pEngine->pEngineDynStats->fSpeed = 9.5f;
        if (ship->pGenerator && ship->pGenerator->pPowerPlant) ship->pGenerator->charge.fGeneratorCharge = 12.0f;
    }
};

// The dynamic-stats record of a plain fighter, an armed destroyer and one
// with a turret: each writes the bytes saved games hold, and a fresh body of
// its kind that loads it saves the same bytes again.
TEST_F(BodySavedForm, DynamicStatsWriteTheBytesSavedGamesHoldAndReadThemBack) {
    const Pinned pinned[] = {
        {"fighter", 3612899442521303449ull, 4688101979259884194ull},
        {"destroyer", 9556293016504197418ull, 14615932140677695175ull},
        // Its turret levels' queues hold the shared idle command, whose ids
        // depend on what ran before: no pin (the queue's own tests cover it).
        {"turret destroyer", 0, 0},
    };
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.name);
        cssShip* ship = pShip(p.name);
        vTint(ship);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            const std::string bytes = Saved([ship](cssStream& s) { ship->vSaveDynStats(s); }, compact);
            if (p.text) {
                EXPECT_EQ(uSavedChecksum(bytes), compact ? p.compact : p.text) << bytes;
            }
            cssShip* fresh = pShip(p.name);
            EXPECT_TRUE(bLoaded([fresh](cssStream& s) { fresh->vLoadDynStats(s); }, bytes, compact));
            EXPECT_EQ(Saved([fresh](cssStream& s) { fresh->vSaveDynStats(s); }, compact), bytes);
        }
    }
}

// A dynamic-stats record refused late (a damaged count of its last list, a
// record cut short) leaves the body as it was: the entries read before the
// fault are not taken.
TEST_F(BodySavedForm, ARefusedDynamicStatsRecordLeavesTheBodyAsItWas) {
    cssShip* source = pShip("destroyer");
    vTint(source);
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        std::string bytes = Saved([source](cssStream& s) { source->vSaveDynStats(s); }, compact);
        if (compact) {
            bytes.resize(bytes.size() - 6);
        } else {
            const size_t last = bytes.rfind(" iCount: 1");
            ASSERT_NE(last, std::string::npos);
            bytes.replace(last, 10, " iCount: 9999");
        }
        cssShip* target = pShip("destroyer");
        const std::string before = Saved([target](cssStream& s) { target->vSaveDynStats(s); }, compact);
        EXPECT_FALSE(bLoaded([target](cssStream& s) { target->vLoadDynStats(s); }, bytes, compact));
        EXPECT_EQ(Saved([target](cssStream& s) { target->vSaveDynStats(s); }, compact), before);
        EXPECT_NE(target->frameStats[0].iNumberOfMissiles, 7);
    }
}

// The references records of a nav point, a missile and a bolt: without
// references they write the bytes saved games hold; with references to the
// world's ships they load back into a fresh body of the kind that saves the
// same bytes and holds the same bodies.
TEST_F(BodySavedForm, ReferencesRecordsWriteTheBytesSavedGamesHoldAndReadThemBack) {
    static cssBodyModel marker;
    marker.name = "marker";
    marker.fRadius = 1.0f;
    struct Kind {
        const char* name;
        uint64_t text, compact;
        // A body of the kind riding on or fired by `a` at `b` (both may be null).
        std::function<cssBodyTransform*(cssShip* a, cssShip* b)> make;
        std::function<std::vector<const cssBodyTransform*>(cssBodyTransform*)> refs;
    };
    const Kind kinds[] = {
        {"nav point", 560963139567445670ull, 12451025158651874605ull,
         [](cssShip* a, cssShip*) {
             auto* nav = new cssNavPoint(0, &marker, nullptr, 0, D3DVECTOR(30, 0, 0), D3DVECTOR(30, 0, 1));
             if (a) nav->prRelativeToBody.vSet(a);
             return static_cast<cssBodyTransform*>(nav);
         },
         [](cssBodyTransform* b) {
             return std::vector<const cssBodyTransform*>{static_cast<cssNavPoint*>(b)->prRelativeToBody.get()};
         }},
        {"missile", 13040671645891312397ull, 340032069210562325ull,
         [](cssShip* a, cssShip* b) {
             auto* m = new cssMissile(nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 1, nullptr, -1);
             m->prParent.vSet(a);
             m->prTarget.vSet(b);
             return static_cast<cssBodyTransform*>(m);
         },
         [](cssBodyTransform* b) {
             auto* m = static_cast<cssMissile*>(b);
             return std::vector<const cssBodyTransform*>{m->prParent.get(), m->prTarget.get()};
         }},
        {"bolt", 159277055272124536ull, 4004707513880429642ull,
         [](cssShip* a, cssShip*) {
             auto* bolt = new cssBlaster(0, nullptr);
             bolt->prParent.vSet(a);
             return static_cast<cssBodyTransform*>(bolt);
         },
         [](cssBodyTransform* b) {
             return std::vector<const cssBodyTransform*>{static_cast<cssBlaster*>(b)->prParent.get()};
         }},
        {"beam", 13040671645891312397ull, 340032069210562325ull,
         [this](cssShip*, cssShip* b) {
             // Fired by no body (a shooter's mount is bound again on load).
             auto* beam = new cssBeam(world.effects.pGetModel(BodyEffects::MODEL_BEAM, 0), nullptr, 1);
             beam->prTarget.vSet(b);
             return static_cast<cssBodyTransform*>(beam);
         },
         [](cssBodyTransform* b) {
             auto* beam = static_cast<cssBeam*>(b);
             return std::vector<const cssBodyTransform*>{beam->prParent.get(), beam->prTarget.get()};
         }},
    };
    cssShip* a = pShip("fighter");
    cssShip* b = pShip("destroyer");
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            cssBodyTransform* plain = k.make(nullptr, nullptr);
            const std::string bytes = Saved([plain](cssStream& s) { plain->vSaveReferences(s); }, compact);
            EXPECT_EQ(uSavedChecksum(bytes), compact ? k.compact : k.text) << bytes;
            cssBodyTransform* riding = k.make(a, b);
            const std::string withRefs = Saved([riding](cssStream& s) { riding->vSaveReferences(s); }, compact);
            cssBodyTransform* fresh = k.make(nullptr, nullptr);
            EXPECT_TRUE(bLoaded([fresh](cssStream& s) { fresh->vLoadReferences(s); }, withRefs, compact));
            EXPECT_EQ(Saved([fresh](cssStream& s) { fresh->vSaveReferences(s); }, compact), withRefs);
            EXPECT_EQ(k.refs(fresh), k.refs(riding));
        }
    }
}

}  // namespace bodysavedform
