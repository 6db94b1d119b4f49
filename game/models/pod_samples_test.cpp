// The sample models of the data set, read by the game's own reader.
#include "game/models/pod.h"
#include "game/models/pod_test_support.h"
#include "tools/qel-pod/samples.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using namespace podtest;

// Adds the two helpers the sample tests share, turning a textual sample description into pod bytes
// and searching a loaded mesh set for a part by name and mask.
class PodSamples : public PodFixture {
protected:
    // A failed parse is recorded with EXPECT and does not stop the function, so the caller still
    // gets bytes, built from the model as the parser left it.
    Bytes Write(const podw::SampleModel& m) {
        podw::Model model;
        std::string error;
        EXPECT_TRUE(podw::bParseDescription(m.description, model, error)) << m.file << ": " << error;
        return Pod(model.submeshes);
    }
    // A reference has to be returned even for an unknown name, so the test is marked as failed and
    // the first sample stands in. The sample list must therefore not be empty.
    const podw::SampleModel& Sample(const std::string& file) {
        for (const podw::SampleModel& m : podw::SampleModels())
            if (m.file == file) return m;
        ADD_FAILURE() << file;
        return podw::SampleModels()[0];
    }
    // The name is matched by its beginning but the mask by equality, so a part that carries a
    // further mask bit does not count as found.
    static bool Has(const cssObjMesh& m, const char* prefix, uint32_t mask) {
        for (const PodSubmesh* s : m.submeshes)
            if (bPodBegins(s->acName, prefix) && s->uMask == mask) return true;
        return false;
    }
};

TEST_F(PodSamples, EveryModelLoadsOnBothRoadsWithEveryTextureShipped) {
    std::set<std::string> shipped;
    // Both sides of the later lookup are upper-cased, because the loader may ask for a texture in
    // another case than the one it is listed under.
    for (const podw::SampleTexture& t : podw::SampleTextures()) shipped.insert(qel::toUpper(t.file));
    for (const podw::SampleModel& m : podw::SampleModels()) {
        SCOPED_TRACE(m.file);
        // The log is emptied for each model, so a texture reported below belongs to the model
        // named in the trace.
        textures.calls.clear();
        const Bytes bytes = Write(m);
        auto disk = LoadDisk(m.file, bytes);
        auto archive = LoadArchive(m.file, bytes);
        EXPECT_TRUE(disk->sProblem.empty()) << disk->sProblem;
        EXPECT_TRUE(archive->sProblem.empty()) << archive->sProblem;
        // Checks both directions: dummy.pod must load without a submesh, and no other sample may
        // come out empty.
        EXPECT_EQ(disk->iSubmeshCount() == 0, m.file == "dummy.pod");
        for (const auto& [name, flags] : textures.calls) EXPECT_TRUE(shipped.count(qel::toUpper(name))) << name;
        // Only the parts that the marker pass grows from dummy starts use the placeholder.
        for (const PodSubmesh* s : archive->submeshes)
            if (!(s->uMask & (SUBMASK_PIVOT | SUBMASK_ANIM))) {
                EXPECT_STRNE(s->acTexture, "FRAMNUM.BMP") << s->acName;
            }
    }
}

TEST_F(PodSamples, FightersCarryHullWingsCockpitEngineBoostersLightsAndMounts) {
    for (const char* file : {"lfgt01.pod", "elfgt01.pod"}) {
        SCOPED_TRACE(file);
        auto m = LoadDisk(file, Write(Sample(file)));
        EXPECT_TRUE(Has(*m, "HULL", SUBMASK_DEFAULT));
        EXPECT_TRUE(Has(*m, "WING01", SUBMASK_DEFAULT));
        EXPECT_TRUE(Has(*m, "WING02", SUBMASK_DEFAULT));
        EXPECT_TRUE(Has(*m, "ENGN", SUBMASK_DEFAULT));
        // The cockpit glow is renamed by model code (a light, and in "LFGT" models a booster).
        EXPECT_TRUE(Has(*m, file[0] == 'l' ? "BOOS" : "LGT01", SUBMASK_GLOW));
        EXPECT_TRUE(Has(*m, "BOOS", SUBMASK_GLOW));
        EXPECT_TRUE(Has(*m, "LITE", SUBMASK_GLOW));
        EXPECT_TRUE(Has(*m, "GUN01", SUBMASK_DUMMYSTART));
        EXPECT_TRUE(Has(*m, "GUN02", SUBMASK_DUMMYSTART));
        EXPECT_TRUE(Has(*m, "GUN01!", SUBMASK_ANIM));
        EXPECT_TRUE(Has(*m, "GUN02!", SUBMASK_ANIM));
        // Nose along +z: longer than wide, and the wings reach beyond the hull.
        const PodSubmesh& hull = *m->submeshes[0];
        float hullWidth = 0, length = 0, span = 0;
        // The width is measured as a distance to either side of the axis, the length only towards
        // +z, so a model built nose backwards would fail the first comparison below.
        for (const PodVertex& v : hull.vertices) hullWidth = std::max(hullWidth, std::fabs(v.x)), length = std::max(length, v.z);
        for (const PodSubmesh* s : m->submeshes)
            for (const PodVertex& v : s->vertices) span = std::max(span, std::fabs(v.x));
        EXPECT_GT(length, hullWidth * 2);
        EXPECT_GT(span, hullWidth * 2);
    }
}

TEST_F(PodSamples, PortsAreRingsWithLightsAMountAndBerths) {
    for (const char* file : {"sprt01.pod", "esprt01.pod"}) {
        SCOPED_TRACE(file);
        const Bytes bytes = Write(Sample(file));
        auto disk = LoadDisk(file, bytes);
        EXPECT_TRUE(Has(*disk, "LITE", SUBMASK_GLOW));
        EXPECT_TRUE(Has(*disk, "GUN01", SUBMASK_DUMMYSTART));
        EXPECT_TRUE(Has(*disk, "PARK01", SUBMASK_DUMMYEND));
        // The ring: every vertex of the hull ring stands well off the axis.
        float inner = 1e9f;
        // The distance is taken in the x-z plane, so the ring is expected to lie around the y
        // axis. The minimum starts far above real distances so that the first vertex replaces it.
        for (const PodVertex& v : disk->submeshes[0]->vertices) inner = std::min(inner, std::hypot(v.x, v.z));
        EXPECT_GT(inner, 3.0f);
        // The archive road leaves the berths of space ports out (drop rules).
        auto archive = LoadArchive(file, bytes);
        EXPECT_FALSE(Has(*archive, "PARK", SUBMASK_DUMMYEND));
        // Neither port name is in the decal list of iDamageDecalCount, so nothing is added on the
        // archive road and the difference is exactly the two dropped parts.
        EXPECT_EQ(archive->iSubmeshCount(), disk->iSubmeshCount() - 2);
    }
}

TEST_F(PodSamples, AsteroidsAreDistinctLumpyRocks) {
    std::vector<std::vector<PodVertex>> shapes;
    for (const char* file : {"ast1.pod", "ast2.pod", "ast3.pod", "ast4.pod"}) {
        SCOPED_TRACE(file);
        auto m = LoadArchive(file, Write(Sample(file)));
        // This must stop the test on failure, since submeshes[0] is read right after it.
        ASSERT_EQ(m->iSubmeshCount(), 1);
        const PodSubmesh& rock = *m->submeshes[0];
        EXPECT_STREQ(rock.acName, "ASS01_S01");  // spared by the canonical names
        EXPECT_STREQ(rock.acTexture, "AST.BMP");
        EXPECT_EQ(textures.firstFlags("AST.BMP"), 12);
        // The nearest and farthest vertex distances from the origin start at opposite extremes, so
        // the first vertex sets both.
        float lo = 1e9f, hi = 0;
        for (const PodVertex& v : rock.vertices) {
            const float r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            lo = std::min(lo, r), hi = std::max(hi, r);
        }
        // With a farthest vertex at 8, for example, the nearest must lie below 6.
        EXPECT_LT(lo, hi * 0.75f);  // lumpy, not a ball
        shapes.push_back(rock.vertices);
    }
    // The first rock is the reference, and the vertex lists are compared element by element, so
    // the order of the vertices counts too.
    for (size_t i = 1; i < shapes.size(); ++i) EXPECT_NE(shapes[i], shapes[0]);
}

}  // namespace
