// What the body code will find in each sample unit's model after the archive
// road: the mesh effects ("aliases") that the model builder makes from the
// loaded submeshes, looked up the way the body components look them up (an
// alias tag with two-digit numbers counted from 01 until one is missing, of
// one alias type).
#include "game/models/mesh.h"
#include "game/models/pod.h"
#include "game/models/pod_test_support.h"
#include "tools/qel-pod/samples.h"

#include <cstring>

namespace {

using namespace podtest;

// Alias types of the mesh effects.
constexpr int kGlow = 2, kTranslucent = 3, kTransform = 4, kUV = 5, kLight = 6, kBillboard = 7;

struct Alias {
    std::string mesh;
    int type;
};

// The effects the model builder makes of a loaded mesh set: each submesh
// built into its mesh (the glow rule included), then one effect per effect bit.
std::vector<Alias> BuiltAliases(const cssObjMesh& m) {
    std::vector<Alias> out;
    for (PodSubmesh* s : m.submeshes) {
        const cssMesh mesh(s, {1, 1, 1}, nullptr);
        const uint32_t mask = mesh.uFlags;
        const std::pair<uint32_t, int> effects[] = {{SUBMASK_GLOW, kGlow},       {SUBMASK_TRANSLUSCENT, kTranslucent},
                                                    {SUBMASK_UVANIM, kUV},       {SUBMASK_ANIM, kTransform},
                                                    {SUBMASK_BILLBOARD, kBillboard}, {SUBMASK_LIGHT, kLight}};
        for (const auto& [bit, type] : effects) {
            if (!(mask & bit)) continue;
            if (bit == SUBMASK_ANIM && (mask & SUBMASK_BILLBOARD)) continue;
            out.push_back({s->acName, type});
        }
    }
    return out;
}

// Numbered nodes of a tag and type: "TAG01", "TAG02", ... until one is missing.
int Count(const std::vector<Alias>& aliases, const std::string& tag, int type) {
    for (int n = 1;; ++n) {
        const std::string node = tag + (n < 10 ? "0" : "") + std::to_string(n);
        bool found = false;
        for (const Alias& a : aliases) found |= a.type == type && bPodBegins(a.mesh.c_str(), node.c_str());
        if (!found) return n - 1;
    }
}

struct Needs {
    int mounts = 0, boosters = 0, lights = 0, berths = 0, doors = 0;
};

Needs Found(const std::vector<Alias>& a) {
    Needs n;
    for (const char* tag : {"GUN", "MISS", "TPDO", "MINE"}) n.mounts += Count(a, tag, kTransform);
    n.boosters = Count(a, "BOOS", kGlow);
    for (const char* tag : {"CPIT", "LITE", "NOSE", "LGT"}) n.lights += Count(a, tag, kGlow);
    n.berths = Count(a, "PARK", kGlow);
    for (const char* tag : {"ENRG", "DOOI"}) n.doors += Count(a, tag, kUV);
    return n;
}

class PodAliases : public PodFixture {};

// Each unit of the sample tables with what its body needs: the fighters fire
// from two gun mounts; the space ports defend themselves from a gun mount and
// open a door. Boosters, lights and parking berths are glow aliases, and the
// model builder's glow rule leaves glow effects only to "INTR" and "GUN"
// meshes outside the command ships (and the archive road names every other
// glowing submesh "GLOW01*S01"; it also drops the berths of space ports): no
// model data can give these units such aliases, so the samples carry their
// glowing parts for the look and the counts below are zero.
TEST_F(PodAliases, SampleUnitsGiveTheBodyCodeWhatItNeeds) {
    const struct {
        const char* file;
        Needs needs;
    } units[] = {
        // mounts, boosters, lights, berths, doors (a second booster is
        // renumbered 01 by the rename rows, so it is found once)
        {"lfgt01.pod", {2, 1, 1, 0, 0}},
        {"elfgt01.pod", {2, 1, 2, 0, 0}},
        {"sprt01.pod", {1, 0, 1, 0, 1}},
        {"esprt01.pod", {1, 0, 1, 0, 1}},
    };
    for (const auto& u : units) {
        SCOPED_TRACE(u.file);
        const podw::SampleModel* sample = nullptr;
        for (const podw::SampleModel& m : podw::SampleModels())
            if (m.file == u.file) sample = &m;
        ASSERT_NE(sample, nullptr);
        podw::Model model;
        std::string error;
        ASSERT_TRUE(podw::bParseDescription(sample->description, model, error)) << error;
        auto m = LoadArchive(u.file, Pod(model.submeshes));
        const Needs n = Found(BuiltAliases(*m));
        EXPECT_EQ(n.mounts, u.needs.mounts);
        EXPECT_EQ(n.boosters, u.needs.boosters);
        EXPECT_EQ(n.lights, u.needs.lights);
        EXPECT_EQ(n.berths, u.needs.berths);
        EXPECT_EQ(n.doors, u.needs.doors);
        // Every mount is an animated part with the gun's geometry, not a point.
        for (const PodSubmesh* s : m->submeshes)
            if (bPodBegins(s->acName, "GUN") && (s->uMask & SUBMASK_ANIM)) {
                EXPECT_GE(s->iVertexCount(), 8) << s->acName;
            }
    }
}

// The counting itself: numbers from 01 without a gap, one alias type.
TEST_F(PodAliases, NodesAreCountedUntilTheFirstMissingNumber) {
    const std::vector<Alias> a = {{"LITE01*S01", kGlow}, {"LITE02*S01", kGlow}, {"LITE04*S01", kGlow},
                                  {"GUN01!S01", kTransform}, {"GUN02!S01", kGlow}};
    EXPECT_EQ(Count(a, "LITE", kGlow), 2);
    EXPECT_EQ(Count(a, "GUN", kTransform), 1);
    cssObjMesh cmdo, plain;
    qel::copyText(cmdo.acName, sizeof cmdo.acName, "CMDO");
    PodSubmesh* glow = new PodSubmesh;
    qel::copyText(glow->acName, sizeof glow->acName, "BOOS01*S01");
    glow->uMask = SUBMASK_GLOW;
    glow->pOwner = &cmdo;
    cmdo.submeshes.push_back(glow);
    EXPECT_EQ(BuiltAliases(cmdo).size(), 1u);
    // Outside the command ships a plain glowing part becomes fixed glow; a
    // booster keeps its glow.
    qel::copyText(plain.acName, sizeof plain.acName, "LFGT01");
    for (const char* name : {"ENGN01*S01", "BOOS01*S01"}) {
        auto* s = new PodSubmesh;
        bCopySubmesh(s, glow);
        qel::copyText(s->acName, sizeof s->acName, name);
        s->pOwner = &plain;
        plain.submeshes.push_back(s);
    }
    const std::vector<Alias> built = BuiltAliases(plain);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].mesh, "BOOS01*S01");
}

}  // namespace
