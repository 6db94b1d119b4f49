// asteroid-cluster: an asteroid cluster of twelve rock pieces, alone in its
// field, turns about its up axis (0.01 a tick) and drifts past a lone mine.
// The pieces ride at their offsets in the cluster's frame; those the size of
// a ship or more are tested against the mine the cluster touches, and meet
// it as they sweep by. From tick 100 one piece is
// shot every 25 ticks; once the last is gone the cluster ends, and its field
// with it. Observed every tick: each living piece stands at its offset turned
// by the cluster and moves with the cluster's spin and drift (within what one
// step turns: the pieces follow before the cluster takes its own step).
#include "tools/qel-lab/lab/asteroidscenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/asteroidcluster.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/effects/particles.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/savedworld.h"
#include "game/world/worldservices.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

constexpr int kPieces = 12;
constexpr int kFirstShot = 100;
constexpr int kShotEvery = 25;
const D3DVECTOR kClusterSpin(0.0f, 0.01f, 0.0f);
const D3DVECTOR kClusterDrift(4.0f, 0.0f, 0.0f);
const D3DVECTOR kClusterStart(-800.0f, 0.0f, 0.0f);

// The world's pair test, counting the pieces that met the mine.
class CountingPairTests final : public BodyPairTests {
public:
    int32_t iMeetings = 0;
    bool bTestPair(cssWorldTransform* first, cssWorldTransform* second) override {
        const bool met = World_rBodyPairTests().bTestPair(first, second);
        if (met && second->iTransformType == TRANSFORMTYPE_MINE) ++iMeetings;
        return met;
    }
};

class AsteroidClusterScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{65};
    AsteroidModelTable table{40.0f};
    cssBodyModel clusterModel;
    cssBodyModel mineModel;  // the harness's marker bodies
    // The pieces are the effects' debris; the cluster tests them against
    // what it touches through the world's collision manager.
    qel::Installed<ClusterMembers>::Scope membersScope{&Effects_rClusterMembers()};
    CountingPairTests pairs;
    qel::Installed<BodyPairTests>::Scope pairsScope{&pairs};
    WorldHarness world{1, 65, WorldHarness::ScenarioWorld{}};
    // Held weakly: a cluster that ended goes with the next deletion pass.
    cssHandle<cssBodyTransform> cluster;
    int32_t iGroupId = -1;
    // What was seen: the largest miss of a piece's place and speed, the
    // tick the cluster ended (0: not yet) and the fewest pieces of a live
    // cluster (the pieces' meetings with the mine are counted by `pairs`).
    float fPlaceMiss = 0.0f;
    float fSpeedMiss = 0.0f;
    int32_t iEndedAt = 0;
    int32_t iLivePieces = kPieces;

    AsteroidClusterScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        if (OrbitGroup::List().empty()) OrbitGroup::s_iCounter = 0;
        clusterModel.name = "SPHERE";
        clusterModel.fRadius = 700.0f;
        mineModel.name = "marker";
        mineModel.fRadius = 120.0f;
        world.pAddMarker(TRANSFORMTYPE_MINE, mineModel.fRadius, D3DVECTOR(400.0f, 0.0f, 0.0f))->IsCollidable = 1;
        auto* group = new OrbitGroup();
        std::snprintf(group->Name, sizeof group->Name, "%s", "Debris field");
        group->Params = std::make_unique<OrbitParams>();
        iGroupId = group->iId;
        auto* c = new cssAsteroidCluster(&clusterModel, nullptr, kClusterStart, group);
        c->rRotationSpeed = kClusterSpin;
        c->rTranslationSpeed = kClusterDrift;
        c->IsCollidable = 1;
        // A steady drift and spin: no engine, no brakes.
        c->bIsAccelerated = 0;
        c->bIsBreaked = 0;
        cluster.vSet(c);
        // A ring of pieces, every third above or below it.
        for (int i = 0; i < kPieces; ++i) {
            const float a = 6.2831855f * static_cast<float>(i) / kPieces;
            const float up = i % 3 == 0 ? 150.0f : i % 3 == 1 ? -150.0f : 0.0f;
            const D3DVECTOR offset(500.0f * std::cos(a), up, 500.0f * std::sin(a));
            cssBody* piece = Effects_rClusterMembers().pMakeMember(table.pRow(i % 4), nullptr);
            c->vAddMember(piece, offset);
        }
    }
    ~AsteroidClusterScenario() override {
        cluster.vSet(nullptr);
        Lab_vClearWorldAndFields(world);
    }

    cssAsteroidCluster* pCluster() const { return dynamic_cast<cssAsteroidCluster*>(cluster.pGet()); }
    WorldHarness& World() override { return world; }

    void vTick() override {
        world.vTick();
        // A shot piece: the first one still there.
        const int tick = world.iUpdateCounter;
        cssAsteroidCluster* c = pCluster();
        if (c && !c->bDestroyed && tick >= kFirstShot && (tick - kFirstShot) % kShotEvery == 0)
            for (const cssAsteroidCluster::Member& m : c->aMembers)
                if (cssBody* piece = m.prBody.get(); piece && !piece->bDestroyed) {
                    piece->bDestroy(false);
                    break;
                }
    }

    void vObserve(int ticks) override {
        cssAsteroidCluster* c = pCluster();
        if (!c || c->bDestroyed) {
            if (!iEndedAt) iEndedAt = ticks;
            return;
        }
        int32_t live = 0;
        for (const cssAsteroidCluster::Member& m : c->aMembers) {
            const cssBody* piece = m.prBody.get();
            if (!piece || piece->bDestroyed) continue;
            ++live;
            D3DVECTOR at, swept, w;
            vRotateVector(*c, at, m.rOffset);
            at = at + c->TranslationVector;
            rCrossProduct(w, c->rRotationSpeed, m.rOffset);
            vRotateVector(*c, swept, w);
            const float miss = Magnitude(piece->TranslationVector - at);
            // The pieces start at rest: their first step lags the cluster's.
            if (ticks > 1) fPlaceMiss = std::max(fPlaceMiss, miss);
            fSpeedMiss = std::max(fSpeedMiss, Magnitude(piece->rTranslationSpeed - (swept + c->rTranslationSpeed)));
        }
        iLivePieces = std::min(iLivePieces, live);
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue cat;
        cat.models = table.Models();
        cat.models.push_back(&clusterModel);
        cat.models.push_back(&mineModel);
        return cat;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        const int32_t present = cluster.pGet() ? 1 : 0;
        s << " bCluster: " << present << "\n";
        if (present) s << " nbBodies: " << int32_t{1} << " " << Lab_iBodyIndex(cluster.pGet()) << "\n";
        s << " iGroupId: " << iGroupId << " fPlaceMiss: " << fPlaceMiss << " fSpeedMiss: " << fSpeedMiss
          << " iEndedAt: " << iEndedAt << " iLivePieces: " << iLivePieces << " iMeetings: " << pairs.iMeetings
          << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        cluster.vSet(nullptr);
        Lab_vClearWorldAndFields(world);
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t present = -1;
        s >> present;
        if (s.bFailed() || (present != 0 && present != 1)) return false;
        if (present) {
            std::vector<cssBodyTransform*> list;
            if (!Lab_bReadBodyList(s, 1, list)) return false;
            cluster.vSet(list[0]);
        }
        s >> iGroupId >> fPlaceMiss >> fSpeedMiss >> iEndedAt >> iLivePieces >> pairs.iMeetings;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        // Above and behind the cluster, looking down on its ring.
        frame->eye = D3DVECTOR(0.0f, 1800.0f, -2600.0f);
        frame->angles = D3DVECTOR(0.55f, 0.0f, 0.0f);
        return true;
    }
    // The pieces are placed and take their speeds before the cluster's own
    // step, so they lag it by what one step turns (|w|^2 |o| = 0.05 here).
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (fPlaceMiss > 0.2f) return LabFormat("a piece stood %.3f from its place in the cluster", fPlaceMiss);
        if (fSpeedMiss > 0.06f) return LabFormat("a piece moved %.4f off the cluster's spin and drift", fSpeedMiss);
        const int lastShot = kFirstShot + (kPieces - 1) * kShotEvery;
        if (ticks <= lastShot) {
            if (iEndedAt) return LabFormat("the cluster ended at tick %.0f with pieces left", iEndedAt);
            return {};
        }
        if (!iEndedAt) return "the cluster outlived its last piece";
        if (iEndedAt > lastShot + 2) return LabFormat("the cluster ended only at tick %.0f", iEndedAt);
        if (pFindOrbitGroup(iGroupId)) return "the field outlived its only cluster";
        if (!pairs.iMeetings) return "no piece ever met the mine the cluster passed";
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeAsteroidCluster() { return std::make_unique<AsteroidClusterScenario>(); }
