// mines: an empty field of 27 places lies about the origin. Player 0's mine
// layer (pace 3, six mines) is told to lay mines at a nav point inside the
// field's box: it lays into that field (no new one is made), from where its
// approach ends, one mine on the first update of its laying and one on every
// fourth after. Once it has laid them all it is told to sweep the field: it
// takes a mine on the first update of its sweep and on every fourth after,
// always the one nearest to it, and the field ends with its last mine.
// Observed every tick: the ticks on which a mine came or went, whether the
// mine that went was the nearest, and whether any other field was made.
#include "tools/qel-lab/lab/minesscenario.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/mine.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/savedworld.h"
#include "game/world/worldservices.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr int kMinesLaid = 6;
constexpr float kMinesFieldHalf = 1500.0f;  // the field's box: the origin plus and minus this
constexpr int kMinesSweepAt = 120;          // the tick the layer is told to sweep
constexpr int kMinesMostEvents = 16;

class MinesScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{61};
    WorldHarness world{2, 61, WorldHarness::ScenarioWorld{}};
    qel::Installed<BodyPairTests>::Scope pairsScope{&World_rBodyPairTests()};
    qel::Installed<BehaviourWorld>::Scope listScope{&World_rBodyList()};
    const EffectModels& fx = SharedEffectModels();
    cssBodyModel layerModel;
    cssBodyModel marker;
    // unitClass, unitTypeId, hull, armour, speed, thrust, weight.
    TestUnitType layer{SHIP_CORVETTE, MINE_LAYER, 400.0f, 2.0f, 10.0f, 3.0f, 8.0f};
    cssHandle<cssBodyTransform> field;
    cssHandle<cssBodyTransform> ship;
    cssHandle<cssBodyTransform> nav;
    // What was seen: the ticks a mine came, the ticks one went, how many of
    // the mines that went were not the nearest to the layer, the most
    // fields at once, and the tick the field went.
    std::vector<int32_t> laidAt;
    std::vector<int32_t> sweptAt;
    int32_t iNotNearest = 0;
    int32_t iMostFields = 0;
    int32_t iFieldGoneAt = -1;
    // The field's mines as last seen (body ids), and their distances from
    // the layer then.
    std::vector<int32_t> lastMines;
    std::vector<float> lastDistances;

    MinesScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-20000, -5000, -20000), D3DVECTOR(20000, 5000, 20000));
        layerModel.name = "layer";
        layerModel.fRadius = 20.0f;
        layerModel.nodes = {MakeNode("HULL01", MESHALIAS_NONE, D3DVECTOR(-10, -5, -20), D3DVECTOR(10, 5, 20))};
        marker.name = "navpoint";
        marker.fRadius = 1.0f;
        std::strcpy(layer.type.acName, "Mine Layer");
        layer.frame.fCargoCapacity = 3.0f;
        layer.frame.iMines = kMinesLaid;
        auto* g = new cssMineGroup();
        g->iOwner = 0;
        g->iTeamId = 0;
        g->iPattern = cssMineGroup::kPatternAtPoint;
        g->iDensity = 3;
        g->fMinX = g->fMinY = g->fMinZ = -kMinesFieldHalf;
        g->fMaxX = g->fMaxY = g->fMaxz = kMinesFieldHalf;
        g->vLayOutPlaces();
        field.vSet(g);
        const D3DVECTOR at(200.0f, 0.0f, 100.0f);
        nav.vSet(new cssNavPoint(0, &marker, nullptr, 1, at, at + D3DVECTOR(0, 0, 1)));
        cssShip* s = world.pAddShip(&layerModel, &layer.type, 0, D3DVECTOR(5000, 0, 0), D3DVECTOR(0, 0, 0));
        s->frameStats[0].iNumberOfMines = kMinesLaid;
        ship.vSet(s);
    }
    ~MinesScenario() override {
        field.vSet(nullptr);
        ship.vSet(nullptr);
        nav.vSet(nullptr);
        world.vClear();
    }

    WorldHarness& World() override { return world; }

    void vTick() override {
        const int tick = world.iUpdateCounter;
        cssBodyTransform* s = ship.pGet();
        if (s && tick == 1) {
            cssWorldTransform* point = nav.pGet();
            s->prGiveMission(MISSION_DEPLOYMINES, point, point, cssTargetArg::Floats(400.0f, 0.0f), 1, 1);
        }
        if (s && tick == kMinesSweepAt) {
            cssWorldTransform* g = field.pGet();
            s->prGiveMission(MISSION_MINESWEEP, g, g, {}, 1, 1);
        }
        world.vTick();
    }

    void vObserve(int ticks) override {
        iMostFields = std::max(iMostFields, static_cast<int32_t>(cssMineGroup::GroupList().size()));
        const auto* g = dynamic_cast<const cssMineGroup*>(field.pGet());
        const cssBodyTransform* s = ship.pGet();
        if (iFieldGoneAt < 0 && (!g || g->bDestroyed)) iFieldGoneAt = ticks;
        std::vector<int32_t> mines;
        std::vector<float> distances;
        if (g && !g->bDestroyed)
            for (const auto& p : g->places)
                if (const cssMine* m = p->pMine()) {
                    mines.push_back(m->iBodyTransformId);
                    distances.push_back(s ? Magnitude(m->TranslationVector - s->TranslationVector) : 0.0f);
                }
        if (mines.size() > lastMines.size() && laidAt.size() < kMinesMostEvents) laidAt.push_back(ticks);
        if (mines.size() < lastMines.size() && sweptAt.size() < kMinesMostEvents) {
            sweptAt.push_back(ticks);
            // The one that went was the nearest when last seen (the layer
            // moves a step between, so a little slack).
            float gone = -1.0f, nearestLeft = 1e30f;
            for (size_t i = 0; i < lastMines.size(); ++i) {
                if (std::find(mines.begin(), mines.end(), lastMines[i]) == mines.end())
                    gone = lastDistances[i];
                else
                    nearestLeft = std::min(nearestLeft, lastDistances[i]);
            }
            if (gone < 0.0f || gone > nearestLeft + 25.0f) ++iNotNearest;
        }
        lastMines = mines;
        lastDistances = distances;
    }

    static std::string Gaps(const std::vector<int32_t>& at) {
        std::string text;
        for (size_t i = 1; i < at.size(); ++i) text += " " + std::to_string(at[i] - at[i - 1]);
        return text;
    }

    std::string Check(int ticks) const override {
        if (iMostFields > 1) return "the layer made a field of its own beside the one it was sent into";
        if (iNotNearest > 0) return LabFormat("%.0f swept mines were not the nearest", iNotNearest);
        // One mine on the first update of the laying, then every fourth.
        for (size_t i = 1; i < laidAt.size(); ++i)
            if (laidAt[i] - laidAt[i - 1] != 4) return "mines were laid at gaps of" + Gaps(laidAt);
        for (size_t i = 1; i < sweptAt.size(); ++i)
            if (sweptAt[i] - sweptAt[i - 1] != 4) return "mines were swept at gaps of" + Gaps(sweptAt);
        if (ticks >= kMinesSweepAt && laidAt.size() != kMinesLaid)
            return LabFormat("%.0f mines were laid before the sweep, not %.0f", laidAt.size(), kMinesLaid);
        if (!laidAt.empty() && laidAt.front() > 80) return "the layer never reached its nav point";
        if (ticks >= kMinesSweepAt + 80 && sweptAt.size() != kMinesLaid)
            return LabFormat("%.0f mines were swept, not %.0f", sweptAt.size(), kMinesLaid);
        if (sweptAt.size() == kMinesLaid && ticks > sweptAt.back() + 2 && iFieldGoneAt < 0)
            return "the empty field stayed";
        if (iFieldGoneAt >= 0 && sweptAt.size() != kMinesLaid) return "the field ended with mines left";
        return {};
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&layerModel, &marker, &fx.mine, &fx.explosion, &fx.shield, &fx.impact, MineGroup_pSharedModel()};
        c.unitTypes = {const_cast<cssUnitType*>(&layer.type)};
        return c;
    }
    static void vSaveList(cssStream& s, const std::vector<int32_t>& list) {
        s << " " << static_cast<int32_t>(list.size());
        for (int32_t v : list) s << " " << v;
    }
    static bool bLoadList(cssStream& s, std::vector<int32_t>& list) {
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n < 0 || n > 4096) return false;
        list.assign(static_cast<size_t>(n), 0);
        for (int32_t& v : list) s >> v;
        return !s.bFailed();
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{3} << " " << Lab_iBodyIndex(field.pGet()) << " " << Lab_iBodyIndex(ship.pGet())
          << " " << Lab_iBodyIndex(nav.pGet()) << "\n laidAt:";
        vSaveList(s, laidAt);
        s << " sweptAt:";
        vSaveList(s, sweptAt);
        s << " lastMines:";
        vSaveList(s, lastMines);
        s << " lastDistances: " << static_cast<int32_t>(lastDistances.size());
        for (float d : lastDistances) s << " " << d;
        s << " iNotNearest: " << iNotNearest << " iMostFields: " << iMostFields << " iFieldGoneAt: " << iFieldGoneAt
          << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        field.vSet(nullptr);
        ship.vSet(nullptr);
        nav.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t n = 0, index = -1;
        s >> n;
        if (s.bFailed() || n != 3) return false;
        s >> index;
        field.vSet(Lab_pBodyAt(index));
        s >> index;
        ship.vSet(Lab_pBodyAt(index));
        s >> index;
        nav.vSet(Lab_pBodyAt(index));
        if (!bLoadList(s, laidAt) || !bLoadList(s, sweptAt) || !bLoadList(s, lastMines)) return false;
        s >> n;
        if (s.bFailed() || n < 0 || n > 4096) return false;
        lastDistances.assign(static_cast<size_t>(n), 0.0f);
        for (float& d : lastDistances) s >> d;
        s >> iNotNearest >> iMostFields >> iFieldGoneAt;
        if (s.bFailed() || !ship.pGet()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeMines() { return std::make_unique<MinesScenario>(); }
