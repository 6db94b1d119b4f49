// The saved form of the formation's records (its own fields, references,
// member list and dynamic stats), a custom formation row, an asteroid
// field's group and an AI order's references: the bytes each writes in both stream forms are those
// saved games hold (pinned by their checksums), a record loads back into a
// fresh object that saves the same bytes, and a record refused part-way
// leaves the object it was loaded into as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/computer.h"
#include "game/bodies/defences.h"
#include "game/bodies/formation.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/turret.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace bodysavedformrest {

using Save = std::function<void(cssStream&)>;
using Load = std::function<bool(cssStream&)>;

std::string Saved(const Save& save, bool compact) { return sSavedBytes(compact, save); }

bool bLoaded(const Load& load, const std::string& data, bool compact) { return bLoadedBytes(compact, data, load); }

// A record of one object: how it is saved and loaded.
struct Record {
    Save save;
    Load load;
};

class BodySavedFormRest : public ::testing::Test {
public:
    ArmedTypes types;
    cssBodyModel turretModel = TurretDestroyerModel(types.destroyerModel);
    WorldHarness world{2};
    std::vector<std::unique_ptr<OrbitGroup>> groups;
    std::vector<std::unique_ptr<stcAIOrder>> orders;
    ~BodySavedFormRest() override {
        groups.clear();
        world.vClear();
    }

    void SetUp() override {
        vResetCustomFormations();
        vCreateFormationDefinitions();
    }

    cssShip* pFighter(int owner, float x) {
        return world.pAddShip(&types.fighterModel, &types.fighter.type, owner, D3DVECTOR(x, 0, 0),
                              D3DVECTOR(x, 0, 1));
    }

    // A formation of `n` fighters of the owner, or of destroyers, whose
    // shields the formation binds into one (the world holds it).
    cssFormation* pFormation(int owner, int n, float x, bool destroyers = false) {
        std::vector<cssBodyTransform*> crew;
        for (int i = 0; i < n; ++i) {
            const D3DVECTOR at(x + 100.0f * static_cast<float>(i), 0, 0);
            crew.push_back(destroyers ? world.pAddShip(&types.destroyerModel, &types.destroyer.type, owner, at,
                                                       at + D3DVECTOR(0, 0, 1))
                                      : pFighter(owner, at.x));
            // The destroyers' shields may be bound.
            if (destroyers && crew.back()->pDefence && !crew.back()->pDefence->ppDefenceStats.empty())
                crew.back()->pDefence->ppDefenceStats[0]->iBindable = 1;
        }
        auto* f = new cssFormation(owner, FORMATION_ARROW, D3DVECTOR(x, 0, 0), D3DVECTOR(x, 0, 1), crew, 0);
        f->iFormationId = 4321;
        f->fRadiusFactor = 1.5f;
        f->rPosMean = D3DVECTOR(x, 1, 2);
        f->fFormRadiusMax = 77.0f;
        return f;
    }

    // A destroyer with a turret whose levels have turned.
    cssShip* pTurretDestroyer(float x) {
        cssShip* d = world.pAddShip(&turretModel, &types.destroyer.type, 1, D3DVECTOR(x, 0, 0), D3DVECTOR(x, 0, 1));
        for (const auto& level : d->pWeapon->turrets.levels) level->RotationVector.y += x > 0 ? 0.25f : 0.5f;
        return d;
    }

    // The formation's reference lists naming bodies of the world.
    static void vName(cssFormation* f, const std::vector<cssBodyTransform*>& bodies) {
        f->bWaitForJoiners = 0;
        f->OldMembers.clear();
        f->OldMembers.emplace_back(bodies[0]);
        f->bHasGathering = true;
        f->gathering = {bodies[1], bodies[0]};
        f->ranked = {bodies[1]};
        f->referenced.clear();
        f->referenced.emplace_back(bodies[1]);
    }

    // An asteroid field's group with a parameter block and two debris types.
    OrbitGroup* pGroup(int32_t id, int models) {
        groups.push_back(std::make_unique<OrbitGroup>());
        OrbitGroup* g = groups.back().get();
        std::strcpy(g->Name, "belt");
        g->iId = id;
        g->iIsOrbiting = 1;
        g->fMinOrbit = 100.0f;
        g->rPos = D3DVECTOR(1, 2, 3);
        g->Params = std::make_unique<OrbitParams>();
        g->Params->num_asteroid = 12;
        g->Params->ast_speed = 0.5f;
        g->Params->iCentreType = 2;
        g->Params->iCentreId = 9;
        for (int t = 0; t < 2; ++t) {
            DebrisTypeEntry e;
            e.iFirst = t;
            e.iType = 3;
            for (int m = 0; m < models; ++m) {
                DebrisModelItem item;
                std::strcpy(item.acModel, "rock");
                item.iValue = m + 2;
                e.items.push_back(item);
            }
            g->debrisTypes.push_back(e);
        }
        return g;
    }

    stcAIOrder* pOrder(cssBodyTransform* target) {
        orders.push_back(std::make_unique<stcAIOrder>());
        orders.back()->prTarget.vSet(target);
        return orders.back().get();
    }

    static Record FormationFields(cssFormation* f) {
        const int version = cssFormation::Record().iVersion();
        return {[f, version](cssStream& s) { cssFormation::Record().vDumpFields(*f, s, version); },
                [f, version](cssStream& s) { return cssFormation::Record().bLoadFields(*f, s, version); }};
    }
    static Record FormationReferences(cssFormation* f) {
        return {[f](cssStream& s) { f->vSaveReferences(s); }, [f](cssStream& s) {
                    f->vLoadReferences(s);
                    return !s.bFailed();
                }};
    }
    static Record FormationMembers(cssFormation* f) {
        return {[f](cssStream& s) { f->vSaveMembers(s); }, [f](cssStream& s) { return f->bLoadMembers(s); }};
    }
    static Record DynamicStats(cssBodyTransform* b) {
        return {[b](cssStream& s) { b->vSaveDynStats(s); }, [b](cssStream& s) {
                    b->vLoadDynStats(s);
                    return !s.bFailed();
                }};
    }
    static Record Group(OrbitGroup* g) {
        return {[g](cssStream& s) { g->vDump(s); }, [g](cssStream& s) { return g->bLoad(s); }};
    }
    // The first custom formation row, set to vectors from `base` on with
    // `count` slots and two specials.
    static Record CustomRow(float base, int count) {
        D3DVECTOR v[kCustomFormationSlots] = {};
        for (int i = 0; i < kCustomFormationSlots; ++i) v[i] = D3DVECTOR(base + static_cast<float>(i), 1.5f, -2.0f);
        EXPECT_TRUE(bSetCustomFormation(FORMATION_CUSTOM1, v, count, 2));
        return {[](cssStream& s) { vWriteCustomFormation(s, FORMATION_CUSTOM1); },
                [](cssStream& s) { return bReadCustomFormation(s, FORMATION_CUSTOM1); }};
    }
    static Record OrderReferences(stcAIOrder* o) {
        return {[o](cssStream& s) { o->vSaveReferences(s); }, [o](cssStream& s) { return o->bLoadReferences(s); }};
    }
};

// Each record, made without references to bodies whose ids depend on the
// bodies made before, writes the bytes saved games hold; the formation's
// references and members naming the world's ships load back into a fresh
// formation that saves the same bytes.
TEST_F(BodySavedFormRest, TheFormationGroupAndOrderRecordsWriteTheBytesSavedGamesHoldAndReadThemBack) {
    struct Pinned {
        const char* name;
        uint64_t text, compact;
        std::function<Record(BodySavedFormRest&)> make;   // the pinned object
        std::function<Record(BodySavedFormRest&)> named;  // the same naming bodies (null: the pinned one)
        std::function<Record(BodySavedFormRest&)> fresh;  // an object of the kind to load into (null: none)
    };
    const Pinned pinned[] = {
        {"formation fields", 2672185736590346534ull, 18246744828474831420ull,
         [](BodySavedFormRest& t) { return FormationFields(t.pFormation(0, 0, 0)); }, nullptr,
         [](BodySavedFormRest& t) { return FormationFields(t.pFormation(1, 0, 3000)); }},
        {"formation references", 18200743338693754960ull, 11115591021416100191ull,
         [](BodySavedFormRest& t) { return FormationReferences(t.pFormation(0, 0, 0)); },
         [](BodySavedFormRest& t) {
             cssFormation* f = t.pFormation(0, 0, 0);
             vName(f, {t.pFighter(0, 600), t.pFighter(1, 700)});
             return FormationReferences(f);
         },
         [](BodySavedFormRest& t) { return FormationReferences(t.pFormation(1, 0, 3000)); }},
        {"formation members", 3649620821163187091ull, 1584326217635766266ull,
         [](BodySavedFormRest& t) { return FormationMembers(t.pFormation(0, 0, 0)); },
         [](BodySavedFormRest& t) { return FormationMembers(t.pFormation(0, 3, 0)); },
         [](BodySavedFormRest& t) { return FormationMembers(t.pFormation(1, 0, 3000)); }},
        // Its shield is bound again by the member list: pinned only.
        {"formation dynamic stats", 10975558546381226090ull, 5410544722592489498ull,
         [](BodySavedFormRest& t) { return DynamicStats(t.pFormation(0, 3, 0, true)); }, nullptr, nullptr},
        {"asteroid group", 2439535876198910890ull, 2954436070603673872ull,
         [](BodySavedFormRest& t) { return Group(t.pGroup(17, 2)); }, nullptr,
         [](BodySavedFormRest& t) { return Group(t.pGroup(3, 0)); }},
        {"custom formation row", 824739977862767841ull, 3038677710856690860ull,
         [](BodySavedFormRest&) { return CustomRow(0.5f, 5); }, nullptr,
         [](BodySavedFormRest&) {
             vResetCustomFormations();
             return CustomRow(0.0f, 3);
         }},
        {"order references", 501843915143425205ull, 12874313318829256686ull,
         [](BodySavedFormRest& t) { return OrderReferences(t.pOrder(nullptr)); },
         [](BodySavedFormRest& t) { return OrderReferences(t.pOrder(t.pFighter(1, 900))); },
         [](BodySavedFormRest& t) { return OrderReferences(t.pOrder(nullptr)); }},
    };
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.name);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            const std::string bytes = Saved(p.make(*this).save, compact);
            EXPECT_EQ(uSavedChecksum(bytes), compact ? p.compact : p.text) << bytes;
            if (!p.fresh) continue;
            const std::string named = p.named ? Saved(p.named(*this).save, compact) : bytes;
            const Record fresh = p.fresh(*this);
            EXPECT_TRUE(bLoaded(fresh.load, named, compact));
            EXPECT_EQ(Saved(fresh.save, compact), named);
        }
    }
}

// A record refused part-way (cut short, or a count or value that is not
// what it should be) leaves the object as it was: it saves the same bytes.
TEST_F(BodySavedFormRest, ARefusedRecordLeavesTheObjectAsItWas) {
    struct Case {
        const char* name;
        // The record to damage, and the object it is loaded into (other
        // values than the record's).
        std::function<Record(BodySavedFormRest&)> source, target;
        // Text: the text to find (the last one), and what replaces it and
        // all after it; compact: bytes cut from the end (0: no compact case).
        const char* find;
        const char* replace;
        size_t cut;
    };
    const Case cases[] = {
        {"formation fields, a booster flag that is not 0",
         [](BodySavedFormRest& t) { return FormationFields(t.pFormation(0, 0, 0)); },
         [](BodySavedFormRest& t) { return FormationFields(t.pFormation(1, 0, 3000)); }, "particleBooster: 0",
         "particleBooster: 1\n", 2},
        {"formation references, cut in the transform's references",
         [](BodySavedFormRest& t) {
             cssFormation* f = t.pFormation(0, 0, 0);
             vName(f, {t.pFighter(0, 600), t.pFighter(1, 700)});
             return FormationReferences(f);
         },
         [](BodySavedFormRest& t) {
             cssFormation* f = t.pFormation(1, 0, 3000);
             vName(f, {t.pFighter(1, 3600), t.pFighter(0, 3700)});
             return FormationReferences(f);
         },
         " parent: ", " parent: ", 3},
        {"formation references, a bad count of the last list",
         [](BodySavedFormRest& t) {
             cssFormation* f = t.pFormation(0, 0, 0);
             vName(f, {t.pFighter(0, 600), t.pFighter(1, 700)});
             return FormationReferences(f);
         },
         [](BodySavedFormRest& t) {
             cssFormation* f = t.pFormation(1, 0, 3000);
             vName(f, {t.pFighter(1, 3600), t.pFighter(0, 3700)});
             return FormationReferences(f);
         },
         "\n1\n", "\n99999999\n", 0},
        {"formation members, one member short",
         [](BodySavedFormRest& t) { return FormationMembers(t.pFormation(0, 3, 0)); },
         [](BodySavedFormRest& t) { return FormationMembers(t.pFormation(1, 2, 3000)); }, " [ Type: ", "", 5},
        {"formation dynamic stats, cut short",
         [](BodySavedFormRest& t) { return DynamicStats(t.pFormation(0, 3, 0, true)); },
         [](BodySavedFormRest& t) {
             cssFormation* f = t.pFormation(0, 3, 3000, true);
             EXPECT_TRUE(f->pDefence && f->pDefence->pFirstDyn());  // its bound shield
             return DynamicStats(f);
         },
         " iCount: ", " iCount: ", 3},
        {"turret destroyer's dynamic stats, a turret count that is not its own",
         [](BodySavedFormRest& t) { return DynamicStats(t.pTurretDestroyer(0)); },
         [](BodySavedFormRest& t) { return DynamicStats(t.pTurretDestroyer(800)); }, " Turrets: ", " Turrets: 9\n", 3},
        {"asteroid group, a debris model cut short", [](BodySavedFormRest& t) { return Group(t.pGroup(17, 2)); },
         [](BodySavedFormRest& t) { return Group(t.pGroup(3, 1)); }, "\"rock\"", "\"ro", 3},
        {"asteroid group, too many debris models", [](BodySavedFormRest& t) { return Group(t.pGroup(17, 2)); },
         [](BodySavedFormRest& t) { return Group(t.pGroup(3, 1)); }, "\n2\n", "\n9999\n", 0},
        {"custom formation row, cut short", [](BodySavedFormRest&) { return CustomRow(0.5f, 5); },
         [](BodySavedFormRest&) { return CustomRow(7.0f, 4); }, " ( ", " ( 1", 3},
        {"order references, cut short",
         [](BodySavedFormRest& t) { return OrderReferences(t.pOrder(t.pFighter(1, 900))); },
         [](BodySavedFormRest& t) { return OrderReferences(t.pOrder(t.pFighter(0, 950))); }, " [ Type: ",
         " [ Type: 1", 3},
    };
    for (const Case& c : cases)
        for (bool compact : {false, true}) {
            if (compact && c.cut == 0) continue;
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(compact ? "compact" : "text");
            std::string bytes = Saved(c.source(*this).save, compact);
            if (compact) {
                ASSERT_GT(bytes.size(), c.cut);
                bytes.resize(bytes.size() - c.cut);
            } else {
                const size_t at = bytes.rfind(c.find);
                ASSERT_NE(at, std::string::npos) << bytes;
                bytes = bytes.substr(0, at) + c.replace;
            }
            const Record target = c.target(*this);
            const std::string before = Saved(target.save, compact);
            EXPECT_FALSE(bLoaded(target.load, bytes, compact)) << bytes;
            EXPECT_EQ(Saved(target.save, compact), before);
        }
}

}  // namespace bodysavedformrest
