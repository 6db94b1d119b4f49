/*
 * Turns an orbit group's parameter block into rocks and debris clusters. A field run seeds the
 * random stream, draws a first due index for each kind with a quota, then offers every asteroid
 * index to the kinds in a fixed order until one takes it, with a plain rock as the last resort.
 * For a debris kind the new rock goes straight on to vGenerateDebrisField, which puts a cluster in
 * its place. All draws come from one stream, so adding, dropping or moving a single draw changes
 * everything generated after it.
 */
#include "game/world/asteroidgen.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "game/bodies/asteroid.h"
#include "game/bodies/asteroidcluster.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/orbitparams.h"
#include "game/foundation/random.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/players/race.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_names.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "game/world/world.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcreate.h"
#include "game/world/worlddefinition.h"
#include "platform/base/strings.h"
#include "platform/math/detm.h"

namespace {

// The spin of a cluster and of its pieces: a quarter degree a tick at most,
// times the record's factors.
constexpr float kDebrisSpinMax = 0.004363323f;
// Attempts to find a place for one piece.
constexpr int kDebrisPlaceAttempts = 100;
// The density classes' share of extra dust clouds.
constexpr float kDustShare[4] = {1.0f, 0.75f, 0.5f, 0.25f};

// A kind of asteroid the generator places: its quota and percentage in the
// block.
struct KindSlot {
    // Both pointers lead into the caller's OrbitParams, which must outlive the slot.
    int* piQuota;
    float* pfPercentage;
};

// The kinds of the block by name.
struct BlockKinds {
    KindSlot mining, enemyMining, artifactCap, artifactSCap;
    KindSlot alternate[3];  // "alernate 1" .. "alernate 3"
    KindSlot base[4], enemyBase[4];
    // Slots 0 and 1 come from the named fields, slots 2 to 7 from the arrays, so extra[7] is
    // aiNumberExtra[5].
    KindSlot extra[8];
    KindSlot destroyedBase;
    // Debris kinds have a quota but no percentage; the generator passes 0 for it.
    int* piDebris[5];

    explicit BlockKinds(OrbitParams& p)
        : mining{&p.ast_number_with_mine, &p.ast_percentage_with_mine},
          enemyMining{&p.ast_number_with_enemymine, &p.ast_percentage_with_enemymine},
          artifactCap{&p.ast_number_with_artifact1, &p.ast_percentage_with_artifact1},
          artifactSCap{&p.ast_number_with_artifact2, &p.ast_percentage_with_artifact2},
          alternate{{&p.ast_number_alternate1, &p.ast_percentage_alternate1},
                    {&p.ast_number_alternate2, &p.ast_percentage_alternate2},
                    {&p.ast_number_alternate3, &p.ast_percentage_alternate3}},
          base{{&p.ast_number_base1, &p.ast_percentage_base1},
               {&p.ast_number_base2, &p.ast_percentage_base2},
               {&p.ast_number_base3, &p.ast_percentage_base3},
               {&p.ast_number_base4, &p.ast_percentage_base4}},
          enemyBase{{&p.ast_number_enemybase1, &p.ast_percentage_enemybase1},
                    {&p.ast_number_enemybase2, &p.ast_percentage_enemybase2},
                    {&p.ast_number_enemybase3, &p.ast_percentage_enemybase3},
                    {&p.ast_number_enemybase4, &p.ast_percentage_enemybase4}},
          extra{{&p.ast_number_extra1, &p.ast_percentage_extra1},
                {&p.ast_number_extra2, &p.ast_percentage_extra2},
                {&p.aiNumberExtra[0], &p.afPercentageExtra[0]},
                {&p.aiNumberExtra[1], &p.afPercentageExtra[1]},
                {&p.aiNumberExtra[2], &p.afPercentageExtra[2]},
                {&p.aiNumberExtra[3], &p.afPercentageExtra[3]},
                {&p.aiNumberExtra[4], &p.afPercentageExtra[4]},
                {&p.aiNumberExtra[5], &p.afPercentageExtra[5]}},
          destroyedBase{&p.ast_number_destroyedbase, &p.ast_percentage_destroyedbase},
          piDebris{&p.aiNumberDebris[0], &p.aiNumberDebris[1], &p.aiNumberDebris[2], &p.aiNumberDebris[3],
                   &p.aiNumberDebris[4]} {}
};

// A quota the generator works with: a negative one (the editor's fields take
// them) counts as none, the same on every peer.
int iQuotaOf(const int* quota) { return std::max(0, *quota); }

// The state of every kind while one field is made.
struct FieldState {
    AsteroidKindState mining, enemyMining, artifactCap, artifactSCap;
    AsteroidKindState alternate[3], base[4], enemyBase[4], extra[8], destroyedBase, debris[5], resources;
};

// The first index of a kind with a quota, and its remaining quota.
void vDrawFirstIndex(int n, int quota, AsteroidKindState& state) {
    // Without a quota nothing is drawn, so switching a quota on shifts all later draws. With n =
    // 40 and quota 3 the first index falls in 0 to 10.
    state.iRemaining = quota;
    if (quota != 0) state.iNext = iGetRandomInt(0, n / (quota + 1));
}

// The k-th record of the type id in the group's debris list; null without.
const DebrisTypeEntry* pDebrisRecord(const OrbitGroup* group, int typeId, int k) {
    // k drops only on records of the wanted type, because the type test short-circuits the
    // decrement.
    if (!group || k < 0) return nullptr;
    for (const DebrisTypeEntry& e : group->debrisTypes)
        if (e.iType == typeId && k-- == 0) return &e;
    return nullptr;
}

// The index is checked against both the table's count and the vector's real size; outside either
// the result is null.
cssObject* pAsteroidClassObject(int k) {
    const WorldClassTable& table = g_WorldObjectClasses.aTables[WORLD_ASTEROID];
    if (k < 0 || k >= table.iCount || size_t(k) >= table.apr.size()) return nullptr;
    return table.apr[size_t(k)];
}

// The distance between two points.
float fDistance(const D3DVECTOR& a, const D3DVECTOR& b) { return Magnitude(a - b); }

// One random spin: three draws within the bounds, times the factors.
D3DVECTOR rDebrisSpin(const float factors[3]) {
    const D3DVECTOR spin = rGetRandomD3DVECTOR<D3DVECTOR>(-kDebrisSpinMax, kDebrisSpinMax);
    return D3DVECTOR(spin.x * factors[0], spin.y * factors[1], spin.z * factors[2]);
}

// The cluster's pieces as they are placed.
struct DebrisPlacer {
    // Works on references to the rock, cluster and record, so all three must stay alive while it
    // is in use. iPlaced counts the pieces kept, debris and dust alike.
    cssAsteroid& asteroid;
    cssAsteroidCluster& cluster;
    const DebrisTypeEntry& record;
    float fRadius;
    int iPlaced = 0;

    // A new piece at a random offset, spun and turned; null when none could
    // be made.
    cssBody* pMakePiece(const cssBodyModel* model, cssUnitType* type, D3DVECTOR& offset) {
        // The offset is drawn from a cube, not a sphere, so its corners lie outside the rock: with
        // radius 100, offset (90, 90, 0) is about 127 away and bInside rejects it. It is drawn
        // before the piece is made, so a failed creation still uses up the draws.
        offset = rGetRandomD3DVECTOR<D3DVECTOR>(-fRadius, fRadius);
        cssBody* piece = Cluster_Members().pMakeMember(model, type);
        if (!piece) return nullptr;
        piece->TranslationVector = asteroid.TranslationVector + offset;
        piece->rPositionOld = piece->TranslationVector;
        return piece;
    }
    void vDress(cssBody& piece) {
        Cluster_Members().vKeepPersistent(&piece);
        piece.IsCollidable = 0;
        // Factors 3 to 5 of the record turn the pieces; factors 0 to 2 turn the cluster as a
        // whole.
        piece.rRotationSpeed = rDebrisSpin(&record.afValues[3]);
        piece.RotationVector = rGetRandomD3DVECTOR<D3DVECTOR>(0.0f, detm::kTwoPi);
        // The matrices are rebuilt only after the rotation is set, otherwise they would not
        // reflect it.
        piece.vUpdRotationMatrix();
        piece.vUpdWorldMatrix();
    }
    // The piece lies within the rock: no larger than it and no farther from
    // its centre than its radius.
    bool bInside(const cssBody& piece) const {
        // Only the centre is held within the radius, so a piece near the edge may stick out of the
        // rock.
        return piece.fRadiusMax <= fRadius && fDistance(piece.TranslationVector, asteroid.TranslationVector) <= fRadius;
    }
    // No cluster near the rock overlaps the piece (the new one counts).
    bool bClearOfClusters(const cssBody& piece) const {
        for (const cssAsteroidCluster* c : cssAsteroidCluster::ClusterList()) {
            // Destroyed clusters and those centred farther from the rock than its radius are left
            // out of the overlap test.
            if (c->bDestroyed || fDistance(c->TranslationVector, asteroid.TranslationVector) > fRadius) continue;
            if (c->fRadiusMax + piece.fRadiusMax > fDistance(c->TranslationVector, piece.TranslationVector))
                return false;
        }
        return true;
    }
    void vKeep(cssBody& piece, const D3DVECTOR& offset) {
        // The offset is relative to the rock's centre, which is also where the cluster was
        // created.
        cluster.vAddMember(&piece, offset);
        ++iPlaced;
    }
    // One attempt to place a debris piece of the model.
    bool bTryDebris(const cssBodyModel* model) {
        D3DVECTOR offset;
        cssBody* piece = pMakePiece(model, pGetUnitTypeByModelName(model ? model->name.c_str() : nullptr, -1), offset);
        if (!piece) return false;
        // With the flag clear the material is forced to 0; with it set the piece keeps the
        // material it was made with.
        if (!record.aiValues[2]) Cluster_Members().vSetMaterial(piece, 0.0f);
        vDress(*piece);
        // The piece is dressed before it is tested, so a rejected attempt takes as many draws here
        // as a successful one.
        if (bInside(*piece) && bClearOfClusters(*piece)) {
            vKeep(*piece, offset);
            return true;
        }
        // A rejected piece never joined the cluster, so it has to be released and destroyed here.
        Cluster_Members().vReleaseMember(piece);
        piece->bDestroy(false);
        return false;
    }
    // Retries the same model at new random spots and gives up after the attempt limit, so a
    // crowded rock can end up with fewer pieces than asked for.
    bool bPlaceDebris(const cssBodyModel* model) {
        for (int attempt = 0; attempt < kDebrisPlaceAttempts; ++attempt)
            if (bTryDebris(model)) return true;
        return false;
    }
    // One attempt to place a dust cloud.
    bool bTryDust(const cssBodyModel* model, cssUnitType* type) {
        // Unlike debris, a cloud is tested only against the rock and may overlap clusters.
        D3DVECTOR offset;
        cssBody* piece = pMakePiece(model, type, offset);
        if (!piece) return false;
        piece->iTransformType = TRANSFORMTYPE_DEBRIS_CLOUD;
        if (record.aiValues[2]) Cluster_Members().vSetMaterial(piece, 10.0f);
        const float s = fGetRandomFloat(5.0f, 35.0f);
        // The scale is set before vDress so that the world matrix rebuilt there includes it.
        piece->vSetScaleXYZ(s, s, s);
        vDress(*piece);
        if (bInside(*piece)) {
            vKeep(*piece, offset);
            return true;
        }
        Cluster_Members().vReleaseMember(piece);
        piece->bDestroy(false);
        return false;
    }
};

// Whether the global entry is one of the record's (one of its items names a
// model of the entry).
bool bRecordHoldsEntry(const DebrisTypeEntry& record, const DebrisModelSet& entry) {
    // Models are matched by pointer, not by name, and null entries never match.
    for (const DebrisModelItem& item : record.items)
        for (const cssBodyModel* m : entry.models)
            if (m && item.pModel == m) return true;
    return false;
}

// Owns the models that a filled debris table points to. The table itself holds raw pointers, so
// both must be replaced or emptied together.
std::vector<std::shared_ptr<cssBodyModel>>& DebrisTableModels() {
    static std::vector<std::shared_ptr<cssBodyModel>> models;
    return models;
}

}  // namespace

// An asteroid of the class table's model index in the group (none when the
// table has no model there); with a debris record it becomes a debris field.
static void vMakeAsteroid(int modelIndex, OrbitParams* params, OrbitGroup* group, const DebrisTypeEntry* debris) {
    // The model comes from the asteroid model rows and the unit type from the class table, both at
    // the same index, so the two tables have to stay aligned. An index without a model makes
    // nothing; a missing class object only leaves the type null.
    const cssBodyModel* model = World_pAsteroidClassModel(modelIndex);
    if (!model) return;
    cssObject* object = pAsteroidClassObject(modelIndex);
    cssUnitType* type = object ? pGetUnitTypeByModel(object->pGetModel(0), -1) : nullptr;
    auto* asteroid = new cssAsteroid(model, type, params, group);
    if (debris) vGenerateDebrisField(asteroid, params, group, *debris);
}

std::vector<DebrisModelSet>& World_DebrisModelTable() {
    static std::vector<DebrisModelSet> table;
    return table;
}

void World_vFillDebrisModelTable() {
    std::vector<DebrisModelSet> table;
    std::vector<std::shared_ptr<cssBodyModel>> models;
    const stcModelTable& all = g_ModelTables.aprModels;
    for (int i = 0; i < all.iCount; ++i) {
        const cssObject* object = all.pGet(i);
        if (!object || qel::strnicmp(object->acName, "DEBRIS", 6) != 0) continue;
        std::shared_ptr<cssBodyModel> model = cssBodyModel::FromObject(*object);
        if (!model) continue;
        // The raw pointer is taken before the shared pointer is moved away on the next line.
        table.push_back(DebrisModelSet{{model.get()}});
        models.push_back(std::move(model));
    }
    // The new table goes in before the old owners are dropped, so the table does not point at
    // freed models in between.
    World_DebrisModelTable() = std::move(table);
    DebrisTableModels() = std::move(models);
}

void World_vEmptyDebrisModelTable() {
    // The raw pointers are cleared before their owners, for the same reason as in the fill.
    World_DebrisModelTable().clear();
    DebrisTableModels().clear();
}

const cssBodyModel* World_pAsteroidClassModel(int k) {
    const std::vector<const cssBodyModel*>& rows = AsteroidModelRows();
    return k >= 0 && size_t(k) < rows.size() ? rows[size_t(k)] : nullptr;
}

bool bPlaceAsteroidIfDue(int i, int modelIndex, AsteroidKindState& kind, int quota, float percentage,
                         OrbitParams* params, OrbitGroup* group, bool debris, const DebrisTypeEntry* record,
                         bool smooth) {
    const int n = params ? params->num_asteroid : 0;
    // The test is "at or before i", so a kind that was due while another took the index stays due
    // for the next one.
    if (kind.iRemaining > 0 && kind.iNext <= i) {
        int lo = 0, hi = 0;
        // The remaining count is not lowered per placement here; it keeps the stride constant and
        // drops to 0 once the last stride is reached. With n = 40 and quota 4 the stride is 10: a
        // placement at 13 draws the next index from 20 to 30, and one at 30 or later ends the
        // kind.
        if (smooth) {
            // A quota larger than the field would make the stride 0.
            const int s = std::max(1, n / kind.iRemaining);
            lo = s * ((i - 1) / s + 1);
            hi = lo + s >= n ? n - 1 : lo + s;
            if (i / s >= kind.iRemaining - 1) kind.iRemaining = 0;
        } else {
            // With n = 40 and quota 3, a first placement at 5 leaves 2 and draws the next index
            // from 6 to 20. The last draw may reach up to 40, past the final index, so the quota
            // is an upper limit and not a promise.
            kind.iRemaining -= 1;
            const float flo = float(i + 1);
            // With the quota used up the draw still happens; its result is
            // never used.
            float fhi = kind.iRemaining > 0 ? float(n) / float(kind.iRemaining) : flo;
            // Late placements can pass the spread point: at i = 25 with 2 left, 20 is raised to 26
            // and the range becomes a single index.
            if (fhi < flo) fhi = flo;
            lo = int(flo);
            hi = int(fhi);
        }
        kind.iNext = iGetRandomInt(lo, hi);
    } else if (quota != 0) {
        // A kind with a quota that is not due, or is used up, takes no draw and ignores its
        // percentage.
        return false;
    } else if (!(fGetRandomFloat(0.0f, 1.0f) < percentage)) {
        return false;
    }
    vMakeAsteroid(modelIndex, params, group, debris ? record : nullptr);
    return true;
}

void vGenerateAsteroidGroup(bool keepSeed, OrbitParams* params, OrbitGroup* group) {
    if (!params) return;
    OrbitParams& p = *params;
    // The track state is class-wide, so it is reset here and again at the end to keep one field
    // from affecting the next.
    cssAsteroid::vResetTrackState();
    vFlushDestroyedObjects();

    const bool network = qel::Installed<WorldGameState>::get().bNetworkGame();
    if (!keepSeed) {
        // The new seed is stored in the block, so a later run with keepSeed set can start from it.
        p.ast_rand_seed = network ? g_Settings.Bodies.pDefaultAsteroidField->ast_rand_seed
                                  : int(qel::Installed<RandomClock>::get().iSeconds());
        p.ast_rand_check = 0;
    }
    const int hostSeed = qel::Installed<RandomSwitches>::get().iNetGlobalRandomSeed();
    // A nonzero host seed wins only in a network game of mode 0 outside scenario editing. It seeds
    // the stream but leaves the block's own seed as it is.
    const bool useHost = network && g_Settings.game_mode == 0 && hostSeed != 0 &&
                         !g_Settings.Scenario.flag_scenario_edit_mode;
    vSetRandomSeed(useHost ? hostSeed : p.ast_rand_seed);

    cssAsteroid::iAsteroidCounter = 0;
    // The running orbit and the group's bounds all start again from the inner distance for each
    // run.
    p.fCurrentOrbit = p.ast_min_distance;
    if (group) {
        group->fMinOrbit = p.ast_min_distance;
        group->fMaxOrbit = p.ast_min_distance;
    }

    const int n = p.num_asteroid;
    BlockKinds k(p);
    FieldState st;
    // The order of these first draws is part of the result and differs from the placement order
    // below; swapping two lines changes the field a given seed produces.
    vDrawFirstIndex(n, iQuotaOf(k.mining.piQuota), st.mining);
    vDrawFirstIndex(n, iQuotaOf(k.enemyMining.piQuota), st.enemyMining);
    vDrawFirstIndex(n, iQuotaOf(k.artifactSCap.piQuota), st.artifactSCap);
    vDrawFirstIndex(n, iQuotaOf(k.artifactCap.piQuota), st.artifactCap);
    for (int a = 2; a >= 0; --a) vDrawFirstIndex(n, iQuotaOf(k.alternate[a].piQuota), st.alternate[a]);
    for (int b = 0; b < 4; ++b) vDrawFirstIndex(n, iQuotaOf(k.base[b].piQuota), st.base[b]);
    for (int b = 0; b < 4; ++b) vDrawFirstIndex(n, iQuotaOf(k.enemyBase[b].piQuota), st.enemyBase[b]);
    for (int d = 0; d < 5; ++d) vDrawFirstIndex(n, iQuotaOf(k.piDebris[d]), st.debris[d]);
    for (int e = 0; e < 8; ++e) vDrawFirstIndex(n, iQuotaOf(k.extra[e].piQuota), st.extra[e]);
    vDrawFirstIndex(n, iQuotaOf(k.destroyedBase.piQuota), st.destroyedBase);

    // The share becomes a count: n = 40 and 0.25 give 10 rocks, the first due at 0 to 4. The draw
    // is taken in both modes, though only smooth placement uses this state. The zero check also
    // guards the division.
    const int resources = int(float(n) * p.ast_pecentage_with_resources);
    st.resources.iRemaining = resources;
    if (resources != 0) st.resources.iNext = iGetRandomInt(0, n / resources);

    const bool smooth = p.iSmoothRandom != 0;
    const float share = p.ast_pecentage_with_resources;
    auto place = [&](int i, int index, AsteroidKindState& s, const KindSlot& slot) {
        return bPlaceAsteroidIfDue(i, index, s, iQuotaOf(slot.piQuota), *slot.pfPercentage, params, group, false,
                                   nullptr, smooth);
    };
    for (int i = 0; i < n; ++i) {
        // Picks one of four neighbouring rows for the kinds that have variants. It is drawn at
        // every index, even when an extra or debris kind then ignores it.
        const int v = iGetRandomInt(0, 3);
        bool placed = false;
        // The first kind to place ends the search, and the kinds after it take no draws for this
        // index. Extras come first, then debris, ruins, bases, mines and artifacts, with the
        // higher slot first inside each group.
        for (int e = 7; e >= 0 && !placed; --e) placed = place(i, 57 + e, st.extra[e], k.extra[e]);
        for (int d = 4; d >= 0 && !placed; --d) {
            const int quota = iQuotaOf(k.piDebris[d]);
            if (st.debris[d].iRemaining <= 0) continue;
            // Without smooth random the remaining count walks through the records: with quota 3
            // and 2 left, the second record of type d is used.
            const DebrisTypeEntry* record = pDebrisRecord(group, d, quota - st.debris[d].iRemaining);
            // A missing record skips the kind without spending its quota or taking a draw.
            if (!record) continue;
            placed = bPlaceAsteroidIfDue(i, 52 + d, st.debris[d], quota, 0.0f, params, group, true, record, smooth);
        }
        if (!placed) placed = place(i, 65 + v, st.destroyedBase, k.destroyedBase);
        for (int b = 3; b >= 0 && !placed; --b) placed = place(i, 36 + 4 * b + v, st.enemyBase[b], k.enemyBase[b]);
        for (int b = 3; b >= 0 && !placed; --b) placed = place(i, 20 + 4 * b + v, st.base[b], k.base[b]);
        if (!placed) placed = place(i, 16 + v, st.enemyMining, k.enemyMining);
        if (!placed) placed = place(i, 12 + v, st.mining, k.mining);
        if (!placed) placed = place(i, 8 + v, st.artifactSCap, k.artifactSCap);
        if (!placed) placed = place(i, 4 + v, st.artifactCap, k.artifactCap);
        if (placed) continue;
        if (smooth) {
            // The quota is passed as 0 because the count lives in the state. Once that is used up,
            // the call takes one draw against percentage 0, which cannot succeed.
            if (resources != 0 && st.resources.iNext <= i)
                placed = bPlaceAsteroidIfDue(i, 69 + v, st.resources, 0, 0.0f, params, group, false, nullptr, true);
            for (int a = 2; a >= 0 && !placed; --a) placed = place(i, a + 1, st.alternate[a], k.alternate[a]);
            if (!placed) vMakeAsteroid(0, params, group, nullptr);
        } else {
            for (int a = 2; a >= 0 && !placed; --a) {
                // Drawn before each alternate is tried, whether or not it is then placed. With
                // share 0.25 and a = 2, a draw of 0.1 selects row 72 and a draw of 0.6 row 3.
                const float d = fGetRandomFloat(0.0f, 1.0f);
                placed = place(i, d < share ? 70 + a : a + 1, st.alternate[a], k.alternate[a]);
            }
            if (!placed) vMakeAsteroid(fGetRandomFloat(0.0f, 1.0f) < share ? 69 : 0, params, group, nullptr);
        }
    }
    cssAsteroid::vResetTrackState();
}

void vGenerateDebrisField(cssAsteroid* asteroid, OrbitParams* params, OrbitGroup* group,
                          const DebrisTypeEntry& record) {
    (void)params;
    // The rock must still be live, since its position, radius and orbit mission are all read
    // below.
    if (!asteroid || asteroid->bDestroyed) return;
    const float r = asteroid->fRadiusMax;
    // At least 1, which prevents a division by zero. Radius 500 and divider 2 give 10 / 2 = 5
    // pieces; density class 1 adds int(3.75) = 3 clouds, for a total of 8. A class outside 0 to 3
    // adds none.
    const int divider = std::max(1, record.aiValues[0]);
    const int n = int(r / 50.0f) / divider;
    const int densityClass = record.aiValues[1];
    const float factor = densityClass >= 0 && densityClass < 4 ? kDustShare[densityClass] : 0.0f;
    const int total = int(float(n) * factor) + n;
    const std::vector<DebrisModelSet>& table = World_DebrisModelTable();
    const int m = int(table.size());

    const cssBodyModel* sphere = Body_ModelNames().pFindModelByName(pcWorldModelKey(WorldModelSlot::Sphere, 0));
    cssBodyModel fallback;
    auto* cluster = new cssAsteroidCluster(sphere ? sphere : &fallback,
                                           pGetUnitTypeByModelName(pcWorldModelKey(WorldModelSlot::Sphere, 0), 5),
                                           asteroid->TranslationVector, group);
    cluster->rRotationSpeed = rDebrisSpin(&record.afValues[0]);
    // An orbit mission at the head of the rock's list moves to the cluster, so that the cluster
    // orbits in its place. This has to happen before the rock is destroyed. The range check relies
    // on the order of the mission constants.
    if (const cssMission* head = asteroid->pGetMission(0);
        head && head->iType >= MISSION_ORBIT && head->iType <= MISSION_ORBIT_POSsnap_FACEsnap) {
        asteroid->vForgetOrbitCommand();
        if (cssMission* orbit = asteroid->prTakeMissionAt(0)) cluster->iAddMission(orbit);
    }

    DebrisPlacer placer{*asteroid, *cluster, record, r};
    // Kind 2 places the record's own items, kind 1 draws from table entries that share a model
    // with those items, and other kinds draw from the whole table. Kind 1 without items places no
    // debris.
    if (record.iFirst == 2) {
        for (const DebrisModelItem& item : record.items) {
            for (int repeat = 0; repeat < item.iValue && placer.iPlaced < n; ++repeat) {
                if (placer.iPlaced >= n) break;
                const float d = fGetRandomFloat(0.0f, 1.0f);
                // fValue is the chance of each repeat: at 0.25 about three in four are skipped,
                // each still costing its draw. Repeats stop once n pieces are placed.
                if (d > item.fValue) continue;
                placer.bPlaceDebris(item.pModel);
            }
        }
    } else if (!(record.iFirst == 1 && record.items.empty()) && m > 0) {
        // The picking loop below runs until it finds a usable entry, so it would never end if
        // there were none. This check must use the same condition as that loop.
        bool anyUsable = false;
        for (const DebrisModelSet& e : table)
            if (!e.models.empty() && (record.iFirst != 1 || bRecordHoldsEntry(record, e))) anyUsable = true;
        for (int piece = 0; piece < n && anyUsable; ++piece) {
            for (int attempt = 0; attempt < kDebrisPlaceAttempts; ++attempt) {
                const DebrisModelSet* entry = nullptr;
                while (!entry) {
                    // Each attempt picks a new entry and model, unlike bPlaceDebris, which retries
                    // one model. A piece whose attempts all fail is skipped.
                    const DebrisModelSet& e = table[size_t(iGetRandomInt(0, m - 1))];
                    if (!e.models.empty() && (record.iFirst != 1 || bRecordHoldsEntry(record, e))) entry = &e;
                }
                const int count = int(entry->models.size());
                if (placer.bTryDebris(entry->models[size_t(iGetRandomInt(0, count - 1))])) break;
            }
        }
    }
    // Scaling waits until the debris is placed because bClearOfClusters reads this cluster's
    // radius; enlarged earlier, it could overlap every spot inside the rock. Dust skips that test
    // and can follow.
    cluster->vSetScaleXYZ(1.5f * r, 1.5f * r, 1.5f * r);

    if (total > n) {
        cssObject* dust = Cluster_Members().pDustCloudObject();
        std::shared_ptr<cssBodyModel> dustModel = dust ? cssBodyModel::FromObject(*dust) : nullptr;
        cssUnitType* dustType = dust ? pGetUnitTypeByModel(dust->pGetModel(0), 5) : nullptr;
        // Without a dust model no clouds are made, and no draws are taken for them.
        for (int piece = 0; piece < total - n && dustModel; ++piece)
            for (int attempt = 0; attempt < kDebrisPlaceAttempts; ++attempt)
                if (placer.bTryDust(dustModel.get(), dustType)) break;
    }
    // The rock goes last because the placer reads its position for every piece.
    asteroid->bDestroy(false);
}
