// minefield: a field of four mines laid around a rock rides on it. Player
// 0's mine layer (a sweeper of the field's own team) flies in on a diagonal
// between two mines and parks by the rock; the mines let it be. Player 1's
// four unarmed fighters come in one after another, each along the line of
// one mine: that mine leaves its place, rams the fighter and blows up
// against it, and the blast ends the fighter. With the fourth mine gone the
// field has no mine left and nobody laying, and it ends itself.
// Observed every tick: whether any mine ever went for the sweeper, when each
// fighter and the field went, and the largest distance of an idle mine from
// its place.
#include "tools/qel-lab/lab/minefieldscenario.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/bodyworld.h"
#include "game/bodies/mine.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "game/world/worldservices.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

constexpr int kFighters = 4;
constexpr float kRockRadius = 200.0f;
constexpr float kFieldHalf = 2400.0f;   // the field's box: the rock's place plus and minus this
constexpr float kFighterStart = 3200.0f;  // out from the rock, along a mine's line
constexpr int kFirstFighter = 40;
constexpr int kFighterEvery = 80;

cssBodyModel MinefieldHull(const char* name, float radius, const D3DVECTOR& half) {
    cssBodyModel m;
    m.name = name;
    m.fRadius = radius;
    m.nodes = {MakeNode("HULL01", MESHALIAS_NONE, half * -1.0f, half)};
    return m;
}

class MinefieldScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{83};
    WorldHarness world{2, 83, WorldHarness::ScenarioWorld{}};
    // The field's idle mines learn what it touches through the world's
    // collision manager.
    qel::Installed<BodyPairTests>::Scope pairsScope{&World_rBodyPairTests()};
    // And update after it: the field moves each one after itself in the
    // world's list of bodies.
    qel::Installed<BehaviourWorld>::Scope listScope{&World_rBodyList()};
    const EffectModels& fx = SharedEffectModels();
    cssBodyModel rockModel = MinefieldHull("rock", kRockRadius, D3DVECTOR(150.0f, 150.0f, 150.0f));
    cssBodyModel fighterModel = MinefieldHull("raider", 8.0f, D3DVECTOR(3.0f, 2.0f, 8.0f));
    cssBodyModel layerModel = MinefieldHull("layer", 20.0f, D3DVECTOR(10.0f, 5.0f, 20.0f));
    // unitClass, unitTypeId, hull, armour, speed, thrust, weight.
    TestUnitType raider{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 0.0f, 12.0f, 4.0f, 2.0f};
    TestUnitType layer{SHIP_CORVETTE, MINE_LAYER, 400.0f, 2.0f, 10.0f, 3.0f, 8.0f};
    TestUnitType mine{FRAME_WEAPON, MINE_BODY, 1.0f, 0.0f, 40.0f, 8.0f, 1.0f};
    cssWeaponStats mineWeapon;
    cssHandle<cssBodyTransform> rock;
    cssHandle<cssBodyTransform> field;
    cssHandle<cssBodyTransform> sweeper;
    cssHandle<cssBodyTransform> fighters[kFighters];
    // What was seen: the tick each fighter went (-1: not yet), the tick the
    // field went, the mines of the field at their most, whether a mine ever
    // chose the sweeper, and the largest distance of a mine at home from
    // its place.
    int32_t aiGoneAt[kFighters] = {-1, -1, -1, -1};
    int32_t iFieldGoneAt = -1;
    int32_t iLastMineGoneAt = -1;
    int32_t iMostMines = 0;
    int32_t iLiveMines = 0;
    int32_t bSweeperChosen = 0;
    float fHomeMiss = 0.0f;

    MinefieldScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-20000, -5000, -20000), D3DVECTOR(20000, 5000, 20000));
        std::strcpy(raider.type.acName, "Raider");
        std::strcpy(layer.type.acName, "Mine Layer");
        std::strcpy(mine.type.acName, "Field Mine");
        vSetWeaponRow(mineWeapon, "MN1", WEAPON_MINE, 120.0f, 0.0f, 0.0f);
        mineWeapon.fMaxRange = 3000.0f;
        mine.type.aWeaponSlots[0].pWeapon = &mineWeapon;
        const D3DVECTOR centre(0.0f, 0.0f, 0.0f);
        auto* r = new cssBody(&rockModel, nullptr, -1, 1, centre, centre + D3DVECTOR(0, 0, 1));
        r->iTransformType = TRANSFORMTYPE_ASTEROID;
        r->IsCollidable = 0;
        rock.vSet(r);
        // The field as a deploy command makes it around a body: the layer's
        // owner and team, the box about the rock, the places by pattern 3.
        auto* g = new cssMineGroup();
        g->iOwner = 0;
        g->iTeamId = 0;
        g->iRaceId = 0;
        g->iPattern = cssMineGroup::kPatternAroundBody;
        g->iDensity = 1;
        g->fMinX = -kFieldHalf, g->fMaxX = kFieldHalf;
        g->fMinY = -kFieldHalf, g->fMaxY = kFieldHalf;
        g->fMinZ = -kFieldHalf, g->fMaxz = kFieldHalf;
        g->vLayOutPlaces();
        g->vAttachTo(r);
        g->vFill(&fx.mine, &mine.type, true);
        field.vSet(g);
        // The sweeper on the diagonal between the mines of +X and +Z.
        const D3DVECTOR diagonal(0.70710677f, 0.0f, 0.70710677f);
        sweeper.vSet(world.pAddShip(&layerModel, &layer.type, 0, diagonal * 3600.0f, centre));
        // The raiders out along the lines of the mines of -X, +Z, -Z, +X.
        const D3DVECTOR lines[kFighters] = {{-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}};
        for (int i = 0; i < kFighters; ++i)
            fighters[i].vSet(world.pAddShip(&fighterModel, &raider.type, 1, lines[i] * kFighterStart, centre));
    }
    ~MinefieldScenario() override {
        rock.vSet(nullptr);
        field.vSet(nullptr);
        sweeper.vSet(nullptr);
        for (auto& f : fighters) f.vSet(nullptr);
        world.vClear();
    }

    WorldHarness& World() override { return world; }

    void vTick() override {
        const int tick = world.iUpdateCounter;
        cssBodyTransform* r = rock.pGet();
        if (tick == 1)
            if (cssBodyTransform* s = sweeper.pGet()) s->prGiveMission(MISSION_REACH, r, r, {}, 1, 1);
        for (int i = 0; i < kFighters; ++i)
            if (tick == kFirstFighter + i * kFighterEvery)
                if (cssBodyTransform* f = fighters[i].pGet(); f && !f->bDestroyed)
                    f->prGiveMission(MISSION_REACH, r, r, {}, 1, 1);
        world.vTick();
    }

    void vObserve(int ticks) override {
        for (int i = 0; i < kFighters; ++i) {
            const cssBodyTransform* f = fighters[i].pGet();
            if (aiGoneAt[i] < 0 && (!f || f->bDestroyed)) aiGoneAt[i] = ticks;
        }
        const cssBodyTransform* s = sweeper.pGet();
        int live = 0;
        for (cssMine* m : cssMine::MineList()) {
            if (m->bDestroyed) continue;
            ++live;
            if (s && m->prTarget.get() == s) bSweeperChosen = 1;
            D3DVECTOR home;
            // From the third tick: the mines are laid out from the field's
            // centre in the first.
            if (ticks > 2 && !m->iIsStarted && !m->pCurrentCommand() && m->bHome(&home))
                fHomeMiss = std::max(fHomeMiss, Magnitude(m->TranslationVector - home));
        }
        if (iLiveMines > 0 && live == 0) iLastMineGoneAt = ticks;
        iLiveMines = live;
        iMostMines = std::max(iMostMines, live);
        const cssBodyTransform* g = field.pGet();
        if (iFieldGoneAt < 0 && (!g || g->bDestroyed)) iFieldGoneAt = ticks;
    }

    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (bSweeperChosen) return "a mine went for its own side's sweeper";
        if (const cssBodyTransform* s = sweeper.pGet(); !s || s->bDestroyed) return "the sweeper was lost";
        if (iMostMines != kFighters) return LabFormat("the field held %.0f mines, not %.0f", iMostMines, kFighters);
        if (fHomeMiss > 1.0f) return LabFormat("a mine at home stood %.2f from its place", fHomeMiss);
        for (int i = 0; i < kFighters; ++i) {
            // Each raider has 120 ticks from its start to meet its mine.
            const int due = kFirstFighter + i * kFighterEvery + 120;
            if (ticks < due) continue;
            if (aiGoneAt[i] < 0) return LabFormat("raider %.0f still flies at tick %.0f", i, ticks);
        }
        if (iFieldGoneAt >= 0 && (iLastMineGoneAt < 0 || iFieldGoneAt < iLastMineGoneAt))
            return LabFormat("the field ended at tick %.0f with mines left", iFieldGoneAt);
        if (iLastMineGoneAt >= 0 && ticks > iLastMineGoneAt + 2 && iFieldGoneAt < 0)
            return LabFormat("the field outlived its last mine (gone at tick %.0f)", iLastMineGoneAt);
        const int last = kFirstFighter + (kFighters - 1) * kFighterEvery + 120;
        if (ticks >= last + 3 && iFieldGoneAt < 0) return "the field never ended";
        return {};
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&rockModel, &fighterModel, &layerModel, &fx.mine, &fx.explosion, &fx.shield, &fx.impact,
                    MineGroup_pSharedModel()};
        c.unitTypes = {const_cast<cssUnitType*>(&raider.type), const_cast<cssUnitType*>(&layer.type),
                       const_cast<cssUnitType*>(&mine.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{3 + kFighters} << " " << Lab_iBodyIndex(rock.pGet()) << " "
          << Lab_iBodyIndex(field.pGet()) << " " << Lab_iBodyIndex(sweeper.pGet());
        for (const auto& f : fighters) s << " " << Lab_iBodyIndex(f.pGet());
        s << "\n aiGoneAt:";
        for (int32_t g : aiGoneAt) s << " " << g;
        s << " iFieldGoneAt: " << iFieldGoneAt << " iLastMineGoneAt: " << iLastMineGoneAt
          << " iMostMines: " << iMostMines << " iLiveMines: " << iLiveMines << " bSweeperChosen: " << bSweeperChosen
          << " fHomeMiss: " << fHomeMiss << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        rock.vSet(nullptr);
        field.vSet(nullptr);
        sweeper.vSet(nullptr);
        for (auto& f : fighters) f.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n != 3 + kFighters) return false;
        int32_t index = -1;
        s >> index;
        rock.vSet(Lab_pBodyAt(index));
        s >> index;
        field.vSet(Lab_pBodyAt(index));
        s >> index;
        sweeper.vSet(Lab_pBodyAt(index));
        for (auto& f : fighters) {
            s >> index;
            f.vSet(Lab_pBodyAt(index));
        }
        for (int32_t& g : aiGoneAt) s >> g;
        s >> iFieldGoneAt >> iLastMineGoneAt >> iMostMines >> iLiveMines >> bSweeperChosen >> fHomeMiss;
        if (s.bFailed() || !rock.pGet()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeMinefield() { return std::make_unique<MinefieldScenario>(); }
