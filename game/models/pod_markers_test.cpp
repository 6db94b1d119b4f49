// The marker pass (launchers, mines, guns and station doors grown from their
// dummy starts; marker submeshes) and the damage pieces of a model's damaged
// companion file.
#include "game/models/pod.h"
#include "game/models/pod_test_support.h"

#include <cstring>
#include <filesystem>

namespace {

using namespace podtest;

class PodMarkers : public PodFixture {
protected:
    static const PodSubmesh* Find(const cssObjMesh& m, const char* name) {
        for (const PodSubmesh* s : m.submeshes)
            if (strcmp(s->acName, name) == 0) return s;
        return nullptr;
    }
};

TEST_F(PodMarkers, DummyStartsGrowPivotAnimatedAndSpriteParts) {
    const struct {
        const char* file;
        const char* stored;
        std::vector<std::pair<std::string, uint32_t>> grown;  // the submeshes after the stored one
    } cases[] = {
        {"lfgt1.pod", "MISS01:S01", {{"MISS01^S01", SUBMASK_PIVOT}, {"MISS01!S01", SUBMASK_ANIM}}},
        {"mrec1.pod", "MISS02:S01", {{"MINE02^S01", SUBMASK_PIVOT}, {"MINE02!S01", SUBMASK_ANIM}}},
        {"lfgt1.pod", "GUN01:S01", {{"GUN01!S01", SUBMASK_ANIM}}},
        {"base5l2.pod", "DOOR01@:S01", {{"DOOR01@:S01", SUBMASK_SPRITE}}},
        {"kelp1.pod", "DOOR01@:S01", {}},  // station doors only
        {"kelp1.pod", "MISS01;S01", {}},   // dummy ends stay alone
        {"crus1.pod", "MISS01:S01", {}},   // ship codes skip the pass
        {"turt2.pod", "GUN01:S01", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.stored);
        auto m = LoadDisk(c.file, Pod({Quad("HULL01_S01"), Quad(c.stored, 0, "HULL.BMP", 4)}));
        ASSERT_EQ(m->iSubmeshCount(), 2 + int(c.grown.size())) << ::testing::PrintToString(Names(*m));
        const PodSubmesh& stored = *m->submeshes[1];
        EXPECT_STREQ(stored.acTexture, "HULL.BMP");  // the stored submesh stays as read
        for (size_t i = 0; i < c.grown.size(); ++i) {
            const PodSubmesh& g = *m->submeshes[2 + i];
            EXPECT_EQ(g.acName, c.grown[i].first);
            EXPECT_EQ(g.uMask, c.grown[i].second);
            EXPECT_STREQ(g.acTexture, "FRAMNUM.BMP");
            EXPECT_EQ(g.vertices, stored.vertices);
            EXPECT_FLOAT_EQ(g.rDummyStart.x, 4.0f);  // the centre
            EXPECT_EQ(g.iParent, 0);
        }
        if (!c.grown.empty()) {
            EXPECT_GE(textures.firstFlags("FRAMNUM.BMP"), 0);
        }
        EXPECT_EQ(m->iTotalVertices, 4 * m->iSubmeshCount());
    }
}

TEST_F(PodMarkers, LaunchersBindTheirPivotToEveryPartOfTheirName) {
    auto m = LoadDisk("lfgt1.pod", Pod({Quad("MISS01_S01", -1, "HULL.BMP", 0), Quad("MISS01:S01", -1, "HULL.BMP", 6)}));
    ASSERT_EQ(Names(*m), (std::vector<std::string>{"MISS01_S01", "MISS01:S01", "MISS01^S01", "MISS01!S01"}));
    for (const PodSubmesh* s : m->submeshes) {
        EXPECT_EQ(s->bHasAttach, 1) << s->acName;
        EXPECT_FLOAT_EQ(s->rAttach.x, 6.0f) << s->acName;  // the launcher's centre
    }
    // The launcher body gets the launcher's dummy start.
    EXPECT_EQ(m->submeshes[0]->bHasDummyStart, 1);
    EXPECT_FLOAT_EQ(m->submeshes[0]->rDummyStart.x, 6.0f);
}

TEST_F(PodMarkers, MarkersAreCollectedOnBothRoadsOutsideShipCodes) {
    const Bytes bytes = Pod({Quad("HULL01_S01"), Quad("HULL01.S02", -1, "HULL.BMP", 3)});
    for (const char* file : {"kelp1.pod", "crus1.pod"}) {
        SCOPED_TRACE(file);
        const bool collected = file[0] == 'k';
        for (bool archive : {false, true}) {
            auto m = archive ? LoadArchive(file, bytes) : LoadDisk(file, bytes);
            const PodSubmesh* hull = Find(*m, archive ? "DEFA01_S01" : "HULL01_S01");
            ASSERT_NE(hull, nullptr);
            // The hull's marker slot 2 holds the marker's centre.
            EXPECT_EQ(hull->iMarkerCount, collected && !archive ? 1 : 0);
            if (collected && !archive) {
                EXPECT_FLOAT_EQ(hull->arMarkers[1].x, 3.0f);
            }
        }
    }
}

class PodDamage : public PodFixture {
protected:
    void SetUp() override {
        PodFixture::SetUp();
        qel::copyText(savedFolder, sizeof savedFolder, g_Settings.models_directory);
        qel::copyText(g_Settings.models_directory, sizeof g_Settings.models_directory, "qeldata\\models");
    }
    void TearDown() override {
        qel::copyText(g_Settings.models_directory, sizeof g_Settings.models_directory, savedFolder);
        PodFixture::TearDown();
    }
    // Loads the model from an archive that also holds its companion.
    std::unique_ptr<cssObjMesh> LoadWithCompanion(const std::string& file, const Bytes& model,
                                                  const std::string& companionFile, const Bytes& companion) {
        OpenArchive("pod" + std::to_string(archives.size()) + ".res", {{file, model}, {companionFile, companion}});
        auto m = std::make_unique<cssObjMesh>();
        EXPECT_EQ(m->Mesh_LoadPOD(("qeldata\\models\\" + file).c_str()), m.get());
        return m;
    }
    char savedFolder[256] = {};
};

TEST_F(PodDamage, CompanionRunsOfOneBaseNameBecomePieces) {
    const Bytes model = Pod({Quad("HULL01_S01")});
    const Bytes companion = Pod({Quad("PART01_S01", 3, "HULL.BMP", 0), Quad("PIEC01_S02", 0, "HULL.BMP", 2),
                                 Quad("GUN01_S01", -1, "HULL.BMP", 50), Quad("PIEC02_S01", 1, "HULL.BMP", 10, 2)});
    g_Settings.Object.object_damage_types = 0;
    auto m = LoadWithCompanion("kelp1.pod", model, "KELP1X.POD", companion);
    ASSERT_EQ(m->children.size(), 2u);
    const cssObjMesh &a = *m->children[0], &b = *m->children[1];
    EXPECT_EQ(a.iKind, POD_KIND_DAMAGE);
    EXPECT_STREQ(a.acName, "KELP1X_PIEC01_S01");  // "PART" pieces renamed, the gun dropped
    EXPECT_STREQ(a.acOldName, "KELP1X0");
    EXPECT_STREQ(b.acName, "KELP1X_PIEC02_S01");
    EXPECT_STREQ(b.acOldName, "KELP1X1");
    ASSERT_EQ(Names(a), (std::vector<std::string>{"PIEC01_S01", "PIEC01_S02"}));
    ASSERT_EQ(b.iSubmeshCount(), 1);
    EXPECT_EQ(a.iTotalVertices, 8);
    EXPECT_EQ(b.iTotalIndices, 12);
    for (const cssObjMesh* p : {&a, &b})
        for (const PodSubmesh* s : p->submeshes) {
            EXPECT_EQ(s->iParent, -1);
            EXPECT_EQ(s->pOwner, m.get());
        }
    // Each piece is centred on its own parts: the two quads at x 0 and 2 now lie at -1 and 1.
    EXPECT_FLOAT_EQ(a.submeshes[0]->rCentre.x, -1.0f);
    EXPECT_FLOAT_EQ(a.submeshes[1]->rCentre.x, 1.0f);
    EXPECT_FLOAT_EQ(a.submeshes[0]->rAttach.x, 1.0f);
}

TEST_F(PodDamage, NoCompanionIsSoughtUnlessTheSettingAsks) {
    const Bytes model = Pod({Quad("HULL01_S01")});
    const Bytes companion = Pod({Quad("PIEC01_S01"), Quad("PIEC02_S01")});
    auto off = LoadWithCompanion("kelp1.pod", model, "KELP1X.POD", companion);  // default "2"
    EXPECT_TRUE(off->children.empty());
    // A missing companion is no error; the disk road never looks for one.
    g_Settings.Object.object_damage_types = 0;
    cssObjMesh lone;
    OpenArchive("other.res", {{"kelp2.pod", model}});
    ASSERT_EQ(lone.Mesh_LoadPOD("qeldata\\models\\kelp2.pod"), &lone);
    EXPECT_TRUE(lone.children.empty());
    EXPECT_TRUE(lone.sProblem.empty());
    auto disk = LoadDisk("kelp1.pod", model);
    EXPECT_TRUE(disk->children.empty());
    // Cruiser pieces: parts other than "PIEC" are marked with a leading "X".
    auto crus = LoadWithCompanion("crus1.pod", model, "CRUS1X.POD", Pod({Quad("HULL01_S01"), Quad("PIEC01_S01")}));
    ASSERT_EQ(crus->children.size(), 2u);
    EXPECT_STREQ(crus->children[0]->submeshes[0]->acName, "XULL01_S01");
    EXPECT_STREQ(crus->children[1]->submeshes[0]->acName, "PIEC01_S01");
}

// The companion lies in the models folder as every model path takes it: with
// the setting empty, its default "qeldata\\models" (here read from the disk),
// not a rooted "\\KELP3X.POD".
TEST_F(PodDamage, CompanionIsSoughtInTheModelsFolderAlsoWhenTheSettingIsEmpty) {
    std::filesystem::create_directories(Path("qeldata/models"));
    WriteFile("qeldata/models/KELP3X.POD", Pod({Quad("PIEC01_S01"), Quad("PIEC02_S01")}));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    g_Settings.models_directory[0] = 0;
    g_Settings.Object.object_damage_types = 0;
    g_Settings.Object.flag_seekharddrive = 1;  // the model itself is only in the archive
    OpenArchive("kelp3.res", {{"kelp3.pod", Pod({Quad("HULL01_S01")})}});
    cssObjMesh m;
    EXPECT_EQ(m.Mesh_LoadPOD("qeldata\\models\\kelp3.pod"), &m);
    std::filesystem::current_path(before);
    EXPECT_EQ(m.children.size(), 2u);
}

}  // namespace
