// Model instances: a sample ship built, listed and drawn on the recording
// device; sharing through the preloaded-object list; copies outliving their
// source; the model choice; the saved frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "game/foundation/qelstream.h"
#include "game/models/object.h"
#include "game/models/effects.h"
#include "game/models/models_test_support.h"
#include "game/models/sfx.h"
#include "game/models/pod_test_support.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"
#include "game/scene/testing/statedevice_fake_test.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tools/qel-pod/samples.h"

namespace {

using namespace podtest;

class ObjectTest : public PodFixture {
protected:
    FakeStateDevice dev;
    ScenarioSettings savedScenario = g_Settings.Scenario;
    std::string savedModels = g_Settings.models_directory;

    void SetUp() override {
        PodFixture::SetUp();
        States_vBuildCatalogue();
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
        std::vector<BigFileSource> members;
        for (const podw::SampleModel& m : podw::SampleModels()) {
            podw::Model model;
            std::string error;
            ASSERT_TRUE(podw::bParseDescription(m.description, model, error));
            members.push_back({m.file, Pod(model.submeshes)});
        }
        OpenArchive("pod.res", members);
    }
    void TearDown() override {
        FreeObjList();
        g_Settings.Scenario = savedScenario;
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", savedModels.c_str());
        StateCache_vReset();
        PodFixture::TearDown();
    }
    static std::unique_ptr<cssObject> Ship() {
        return std::make_unique<cssObject>("lfgt01.pod", D3DVECTOR{1, 1, 1}, Presets_pFind("StatesShip0"));
    }
};

using RecordingDevice = modeltest::RecordingFramework;

TEST_F(ObjectTest, ASampleShipFillsTheRenderListAndDrawsEveryMeshOnce) {
    RecordingDevice rec;
    ASSERT_TRUE(rec.ok);
    auto ship = Ship();
    EXPECT_STREQ(ship->acName, "lfgt01");
    cssModel* model = ship->pGetModel(0);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->iLevelCount(), 1);
    const cssModelLevel& level = *model->pGetLevel(0);
    ASSERT_GT(level.iMeshCount(), 1);
    cssRenderList list(64);
    EXPECT_EQ(ship->iAddToRenderList(&list, 0), level.iMeshCount());
    list.vSort(RENDERLIST_SORT_FRAME);
    // Groups: plain meshes first; textures by the stage-0 entry of each mesh.
    std::vector<std::pair<int, int>> expected;
    int plain = 0;
    for (int i = 0; i <= list.iLast; ++i) {
        auto* m = static_cast<cssMesh*>(list.ppData[i]);
        expected.emplace_back(m->iVertexCount(), m->iIndexCount());
        if (m->iGroup == 0) {
            ++plain;
            // A texture by name, or by id for the glowing boosters and lights.
            EXPECT_TRUE(m->pStates->pFindEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME, 0) != nullptr ||
                        m->pStates->pFindEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTUREID, 0) != nullptr)
                << m->acName;
        }
    }
    EXPECT_GE(plain, 1);
    // The hull's texture reaches the device before its draw.
    dev.take();
    qel::gfx::clearRecordedCalls();
    rec.fw->m_pd3dDevice->BeginScene();
    list.vDraw(&StateCache);
    rec.fw->m_pd3dDevice->EndScene();
    EXPECT_EQ(rec.Draws(), expected);
    bool hullTexture = false;
    for (const std::string& l : dev.take()) hullTexture = hullTexture || l == "TEX 0 name LFGT01.BMP";
    EXPECT_TRUE(hullTexture);
    int vertices = 0, indices = 0;
    for (const auto& [v, i] : expected) vertices += v, indices += i;
    EXPECT_EQ(vertices, model->iTotalVertices);
    EXPECT_EQ(indices, model->iTotalIndices);
    // Hidden instance, hidden model: nothing added.
    ship->iRenderFlag = 0;
    EXPECT_EQ(ship->iAddToRenderList(&list, 0), 0);
    ship->iRenderFlag = 2;
    model->iDrawSwitch = 0;
    EXPECT_EQ(ship->iAddToRenderList(&list, 0), 0);
}

TEST_F(ObjectTest, OptimisedLoadingSharesOneMeshSetAndCopiesOutliveTheirSource) {
    g_Settings.Object.flag_optimize_loading = 1;
    const int sets = cssObjMesh::s_iLiveCount;
    auto a = Ship();
    auto b = Ship();
    EXPECT_EQ(iObjListCount(), 1);
    EXPECT_EQ(cssObjMesh::s_iLiveCount, sets + 1);  // the listed set; the reduced ones are gone
    EXPECT_NE(pFindObjInList("qeldata\\models\\LFGT01.pod"), nullptr);
    auto copy = std::make_unique<cssObject>(a.get());
    EXPECT_EQ(copy->pChildren, a->pChildren);
    EXPECT_EQ(copy->bOwnsChildren, 0);
    const int meshes = copy->pGetModel(0)->pGetLevel(0)->iMeshCount();
    a.reset();
    b.reset();
    EXPECT_EQ(iObjListCount(), 1);  // stays until the list is freed
    // The copy still draws its shared buffers and bounds.
    RecordingDevice rec;
    ASSERT_TRUE(rec.ok);
    cssRenderList list(64);
    EXPECT_EQ(copy->iAddToRenderList(&list, 0), meshes);
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i <= list.iLast; ++i) {
        const auto* m = static_cast<cssMesh*>(list.ppData[i]);
        EXPECT_GT(m->iVertexCount(), 0);
        expected.emplace_back(m->iVertexCount(), m->iIndexCount());
    }
    qel::gfx::clearRecordedCalls();
    rec.fw->m_pd3dDevice->BeginScene();
    list.vDraw(&StateCache);
    rec.fw->m_pd3dDevice->EndScene();
    EXPECT_EQ(rec.Draws(), expected);
    EXPECT_GT(copy->pGetModel(0)->fRadius, 0.0f);
    FreeObjList();
    EXPECT_EQ(iObjListCount(), 0);
}

TEST_F(ObjectTest, MissingModelsAreEmptyAndOnlyTheFirstNonameIsListed) {
    g_Settings.Object.flag_optimize_loading = 1;
    const int sets = cssObjMesh::s_iLiveCount;
    cssObject a("nothere.pod", {1, 1, 1}, nullptr);
    cssObject b("norhere.pod", {1, 1, 1}, nullptr);
    ASSERT_NE(a.pGetModel(0), nullptr);
    EXPECT_EQ(a.pGetModel(0)->iLevelCount(), 0);
    EXPECT_EQ(iObjListCount(), 1);
    EXPECT_EQ(cssObjMesh::s_iLiveCount, sets + 1);  // the refused one did not leak
    EXPECT_EQ(pFindObjInList("qeldata\\models\\nothere.pod"), nullptr);
    // DUST models load the placeholder.
    bool listed = false;
    cssObjMesh* dust = cssObject::pLoadMeshSet("qeldata\\models\\DuSt07.pod", &listed);
    EXPECT_TRUE(listed);
    EXPECT_STREQ(dust->acName, "DUMMY");
}

TEST_F(ObjectTest, ModelChoiceByIndex) {
    auto ship = Ship();
    cssModel* p = ship->pGetModel(0);
    EXPECT_EQ(ship->pGetModel(-1), p);
    EXPECT_EQ(ship->pGetModel(1), nullptr);
    EXPECT_EQ(ship->pGetRefModel(), p);
    EXPECT_EQ(ship->pGetBoxModel(), p);
    EXPECT_EQ(ship->pGetLevel(-1, 0), nullptr);
    EXPECT_EQ(ship->pGetLevel(0, 0), p->pGetLevel(0));
    EXPECT_EQ(ship->pGetMesh(0, 0, 0), p->pGetMeshAt(0, 0));
    EXPECT_EQ(ship->pGetMesh(0, 0, 99), nullptr);
    ship->pBoxModel = std::make_unique<cssModel>(*p, ship->pStates);
    ship->bHasBoxModel = 1;
    EXPECT_EQ(ship->pGetModel(-1), ship->pBoxModel.get());
    g_ForcedLevelOfDetail.bOn = 1;
    cssRenderList list(64);
    EXPECT_EQ(ship->iAddToRenderList(&list, -1), ship->pBoxModel->pGetLevel(0)->iMeshCount());
    g_ForcedLevelOfDetail.bOn = 0;
    EXPECT_EQ(ship->iAddToRenderList(&list, 2), 0);
    // A null record runs nothing: every effect reports a skip.
    EXPECT_EQ(ship->bUpdAliases(nullptr, 1.0f), p->effects.empty() ? 1 : 0);
}

TEST_F(ObjectTest, SavedFrameReadsBackInBothFormsOrIsSkippedToItsEnd) {
    auto ship = Ship();
    for (int compact : {0, int(STREAM_COMPACT)}) {
        for (int loadObjects : {1, 0}) {
            SCOPED_TRACE(std::to_string(compact) + " " + std::to_string(loadObjects));
            g_Settings.Scenario.flag_load_objects = loadObjects;
            cssStream out;
            ASSERT_TRUE(out.bOpen(STREAM_SAVE | compact, nullptr, STREAM_SEPARATORS));
            ship->vSave(out);
            ship->vSaveReferences(out);
            out << static_cast<int32_t>(77);
            cssStream in;
            ASSERT_TRUE(in.bOpenBuffer(STREAM_LOAD | compact, out.pcGetData(), size_t(out.iGetLength()), STREAM_SEPARATORS));
            ship->vLoad(in);
            ship->vLoadReferences(in);
            int32_t after = 0;
            in >> after;
            EXPECT_EQ(after, 77);
            EXPECT_FALSE(in.bFailed());
            if (!compact) {
                const std::string text(out.pcGetData(), size_t(out.iGetLength()));
                EXPECT_EQ(text.find("\"EOJ\""), text.find("\"EOJ\"", 0));
                EXPECT_NE(text.find("\"EOJ\""), std::string::npos) << text;
            }
        }
    }
}

TEST_F(ObjectTest, MovingAModelMovesVerticesAndBounds) {
    auto ship = Ship();
    cssModel* m = ship->pGetModel(0);
    const D3DVECTOR centre = m->rCentre();
    const float x0 = m->pGetMeshAt(0, 0)->pVTX->vertices[0].x;
    ship->vMoveModel(m, centre);
    EXPECT_NEAR(m->rCentre().x, 0.0f, 1e-5f);
    EXPECT_NEAR(m->pGetMeshAt(0, 0)->pVTX->vertices[0].x, x0 - centre.x, 1e-5f);
    EXPECT_NEAR(m->pGetLevel(0)->rCentre().z, 0.0f, 1e-4f);
}

struct Owner : cssMeshOwner {
    int level = 0;
    bool cloak = false;
    const cssMesh* shape = nullptr;
    bool bMeshOwnerCloaked() const override { return level || cloak; }
    cssWorldTransform* pMeshOwnerTransform() override { return nullptr; }
    int iMeshOwnerCloakLevel() const override { return level; }
    bool bMeshOwnerCloakFlag() const override { return cloak; }
    const cssMesh* pMeshOwnerShapeMesh() const override { return shape; }
};

TEST_F(ObjectTest, MeshesDrawByTheirOwnersRules) {
    RecordingDevice rec;
    ASSERT_TRUE(rec.ok);
    DebugSettings savedDebug = g_Settings.Debug;
    auto set = modeltest::Set("AST01");
    cssMesh rock(modeltest::Add(*set, "ASS01_S01", "AST.BMP", 3), {1, 1, 1}, nullptr);
    cssMesh other(modeltest::Add(*set, "CRAT_A", "AST.BMP", 4), {1, 1, 1}, nullptr);
    cssMesh shape(modeltest::Add(*set, "ASS02_S01", "AST.BMP", 5), {1, 1, 1}, nullptr);
    EXPECT_EQ(rock.uDrawFlags(), 8u);
    rock.bDrawVisible = MESH_CLIP_NOCLIP;
    EXPECT_EQ(rock.uDrawFlags(), 12u);
    auto draws = [&](cssMesh& m) {
        qel::gfx::clearRecordedCalls();
        rec.fw->m_pd3dDevice->BeginScene();
        m.vDraw(&StateCache);
        rec.fw->m_pd3dDevice->EndScene();
        return rec.Draws();
    };
    using Draws = std::vector<std::pair<int, int>>;
    EXPECT_EQ(draws(rock), (Draws{{3, 3}}));
    // An asteroid with a shape mesh draws the shape through its "ASS" meshes only.
    Owner asteroid;
    asteroid.shape = &shape;
    rock.pOwner = &asteroid;
    other.pOwner = &asteroid;
    EXPECT_EQ(draws(rock), (Draws{{5, 9}}));
    EXPECT_EQ(draws(other), Draws{});
    // A cloaked body: translucent by its cloak, through the texture factor.
    Owner cloaked;
    cloaked.level = 50;
    cloaked.cloak = true;
    other.pOwner = &cloaked;
    dev.take();
    EXPECT_EQ(draws(other), (Draws{{4, 6}}));
    const std::vector<std::string> sent = dev.take();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "RS TEXTUREFACTOR 2130706528"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "TSS 0 ALPHAARG1 3"), sent.end());
    // "flag_render" off: the states go out, nothing is drawn.
    g_Settings.Debug.flag_render = 0;
    other.pOwner = nullptr;
    EXPECT_EQ(draws(other), Draws{});
    g_Settings.Debug = savedDebug;
}

TEST_F(ObjectTest, DebrisPiecesAreNamedAfterTheirParentAndFirstPart) {
    auto piece = modeltest::Set("LFGT01");
    modeltest::Add(*piece, "WING*1", "LFGT01.BMP");
    cssStatesObject parent(nullptr, nullptr, nullptr, nullptr, nullptr);
    cssObject debris(*piece, {1, 1, 1}, &parent);
    EXPECT_STREQ(debris.acName, "LFGT01X_WING_1");
    EXPECT_EQ(debris.pGetModel(0)->pGetLevel(0)->iMeshCount(), 1);
}

}  // namespace

namespace {

// The saved form of every effect of model 0 (compact: exact floats).
std::string EffectState(cssObject& o) {
    cssStream s(1 << 16);
    s.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    for (cssMeshAlias* a : o.pGetModel(0)->effects) a->vSave(s);
    return std::string(s.pcGetData(), size_t(s.iGetLength()));
}

void RunEffects(cssObject& o, int frames) {
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, nullptr);
    for (int i = 0; i < frames; ++i) o.bUpdAliases(&r, 1.0f);
}

TEST_F(ObjectTest, EffectsAreMadeCopiedAndContinueIdenticallyAfterSaveAndLoad) {
    auto ship = Ship();
    cssModel* m = ship->pGetModel(0);
    ASSERT_FALSE(m->effects.empty());
    cssMesh* gun = m->pFindMesh("GUN01", SUBMASK_ANIM, 0);
    ASSERT_NE(gun, nullptr);
    auto* turn = static_cast<cssMeshAliasTransform*>(m->pFindAlias(MESHALIAS_TRANSFORM, gun));
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(m->pFindAliasByName(MESHALIAS_TRANSFORM, "GUN01", 0), turn);
    ASSERT_EQ(turn->bParseLine("D3DTRANSFORMSTATE_WORLD AUTO ROT INC 0 3 0 MIN 0 0 0 MAX 0 359 0"), 1);
    auto* glow = static_cast<cssMeshAliasGlow*>(m->pFindAliasByName(MESHALIAS_GLOW, "BOOS", 0));
    ASSERT_NE(glow, nullptr);
    glow->vSetMode(ALIASMODE_GLOW_PINGPONG);

    cssObject copy(ship.get());
    EXPECT_EQ(EffectState(copy), EffectState(*ship));  // the copy takes the settings

    RunEffects(*ship, 9);  // mid-animation
    cssObject loaded(ship.get());
    cssStream out(1 << 16);
    ASSERT_TRUE(out.bOpen(STREAM_SAVE | STREAM_COMPACT, nullptr, STREAM_SEPARATORS));
    ship->pGetModel(0)->vSave(out);
    ship->pGetModel(0)->vSaveReferences(out);
    cssStream in(1 << 16);
    ASSERT_TRUE(in.bOpenBuffer(STREAM_LOAD | STREAM_COMPACT, out.pcGetData(), size_t(out.iGetLength()), STREAM_SEPARATORS));
    loaded.pGetModel(0)->vLoad(in);
    loaded.pGetModel(0)->vLoadReferences(in);
    ASSERT_FALSE(in.bFailed());
    EXPECT_EQ(EffectState(loaded), EffectState(*ship));
    RunEffects(*ship, 5);
    RunEffects(loaded, 5);
    EXPECT_EQ(EffectState(loaded), EffectState(*ship));
    EXPECT_NE(EffectState(loaded), EffectState(copy));  // it did move on
}

}  // namespace

namespace {

TEST_F(ObjectTest, CompanionFileGivesModelLinesRefAndBoxModelsAndEffectSettings) {
    const std::string savedFx = g_Settings.modelsfx_directory;
    std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", dir.c_str());
    const std::string sfx =
        "[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\nMODEL1=LOAD sprt01.pod\nMODEL2=LOAD ..\\\\lfgt01.pod\n"
        "MODEL3=ORIGINAL NOSFX\nRefModelIndex=1\nBoxModelIndex=2\n"
        "[LFGT010]\nBOOS01*S010=D3DLIGHTSTATE_MATERIAL BLINK EMISSIVE MIN 0 0 0 MAX 0.5 0.5 0.5 INC 0.1 0.1 0.1 PRO 1 0 0\n";
    WriteFile("LFGT01.sfx", Bytes(sfx.begin(), sfx.end()));
    auto ship = std::make_unique<cssObject>("lfgt01.pod", D3DVECTOR{1, 1, 1}, Presets_pFind("StatesShip0"));
    // Built: the ship, the port, the stripped ship (the line outside the folder yields nothing).
    EXPECT_EQ(ship->iModels(), 1);
    EXPECT_EQ(ship->bHasRefModel, 1);
    ASSERT_TRUE(ship->pRefModel);
    EXPECT_STREQ(ship->pRefModel->acName, "SPRT01");
    EXPECT_EQ(ship->bHasBoxModel, 1);
    auto* glow = static_cast<cssMeshAliasGlow*>(ship->pGetModel(0)->pFindAliasByName(MESHALIAS_GLOW, "BOOS01", 0));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->iMode, ALIASMODE_GLOW_BLINK);
    EXPECT_FLOAT_EQ(glow->I.fIntensityMax, 0.5f);
    std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", savedFx.c_str());
}

}  // namespace

namespace {

// A companion file in the test folder for the duration of a test.
class SfxFolder {
public:
    explicit SfxFolder(const std::string& dir) : saved(g_Settings.modelsfx_directory) {
        std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", dir.c_str());
    }
    ~SfxFolder() {
        std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", saved.c_str());
    }

private:
    std::string saved;
};

int MeshCount(const cssModel& m) {
    int n = 0;
    for (const cssModelLevel* l : m.levels) n += static_cast<int>(l->meshes.size());
    return n;
}

// "BoxModelIndex": missing gives boxes around model 0, 0 gives none, a valid
// index takes the box model out and fits one box per mesh of it.
TEST_F(ObjectTest, OrientedBoxesFollowTheBoxModelIndex) {
    SfxFolder folder(dir);
    struct Case {
        const char* box;  // the key's line, or ""
        int models;       // ordinary models left
        bool boxModel;
        bool boxes;
    };
    const Case cases[] = {{"", 2, false, true}, {"BoxModelIndex=0\n", 2, false, false}, {"BoxModelIndex=2\n", 1, true, true},
                          {"BoxModelIndex=3\n", 2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        const std::string sfx = std::string("[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\nMODEL1=LOAD sprt01.pod\n") + c.box;
        WriteFile("LFGT01.sfx", Bytes(sfx.begin(), sfx.end()));
        auto ship = Ship();
        EXPECT_EQ(ship->iModels(), c.models);
        EXPECT_EQ(ship->bHasBoxModel, c.boxModel ? 1 : 0);
        if (!c.boxes) {
            EXPECT_TRUE(ship->pBoxes->empty());
            continue;
        }
        const cssModel* around = c.boxModel ? ship->pBoxModel.get() : ship->pGetModel(0);
        ASSERT_NE(around, nullptr);
        ASSERT_EQ(static_cast<int>(ship->pBoxes->size()), MeshCount(*around));
        // Each box holds every vertex of its mesh along its own axes.
        size_t k = 0;
        for (const cssModelLevel* l : around->levels)
            for (const cssMesh* mesh : l->meshes) {
                const stcOrientedBox& b = (*ship->pBoxes)[k++];
                ASSERT_TRUE(mesh->pVTX);
                const float lo[3] = {b.rMin.x, b.rMin.y, b.rMin.z}, hi[3] = {b.rMax.x, b.rMax.y, b.rMax.z};
                for (const cssVertex& v : mesh->pVTX->vertices)
                    for (int a = 0; a < 3; ++a) {
                        const float d = v.x * b.frame.m[a][0] + v.y * b.frame.m[a][1] + v.z * b.frame.m[a][2];
                        EXPECT_GE(d, lo[a]);
                        EXPECT_LE(d, hi[a]);
                    }
            }
    }
}

// The effect keys carry the token of the mesh's highest bit: a [Meshes
// Effects] bit above the name's own token renames the mesh, and its lines are
// found under the new name, through the ini reader and through the line
// lists of "flag_read_as_ini" alike (a file with carriage returns).
TEST_F(ObjectTest, EffectKeysUseRetokenedNamesOnBothReadingRoads) {
    SfxFolder folder(dir);
    const std::string sfx =
        "[Models Data]\r\nMODEL0=ORIGINAL SUBNAME TEXTURE\r\n[Meshes Effects]\r\nBOOS01*S01=SUBMASK_TRANSLUSCENT\r\n"
        "[LFGT010]\r\nBOOS01#S010=D3DLIGHTSTATE_MATERIAL DIMDOWN EMISSIVE MIN 0.1 0.1 0.1 MAX 0.6 0.6 0.6 INC 0.2 0.2 0.2 PRO 1 0 0\r\n"
        "GUN01!S010=D3DTRANSFORMSTATE_WORLD AUTO ROT INC 0 5 0 MIN 0 0 0 MAX 0 90 0\r\n";
    WriteFile("LFGT01.sfx", Bytes(sfx.begin(), sfx.end()));
    for (int asIni : {0, 1}) {
        SCOPED_TRACE(asIni);
        g_Settings.Object.flag_read_as_ini = asIni;
        auto ship = Ship();
        cssModel* m = ship->pGetModel(0);
        // The booster now carries a glow and a translucency: the glow, first
        // in its holder, takes the material line.
        auto* t = static_cast<cssMeshAliasGlow*>(m->pFindAliasByName(MESHALIAS_GLOW, "BOOS01", 0));
        ASSERT_NE(t, nullptr);
        ASSERT_NE(m->pFindAliasByName(MESHALIAS_TRANSLUSCENT, "BOOS01", 0), nullptr);
        EXPECT_STREQ(t->pMesh->acName, "BOOS01#S01");
        EXPECT_EQ(t->iMode, ALIASMODE_GLOW_DIMDOWN);
        EXPECT_FLOAT_EQ(t->I.fIntensityMax, 0.6f);
        EXPECT_FLOAT_EQ(t->I.rEmissiveColor.z, 0.0f);  // no carriage return in the last number
        auto* gun = static_cast<cssMeshAliasTransform*>(m->pFindAliasByName(MESHALIAS_TRANSFORM, "GUN01", 0));
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->iMode, ALIASMODE_TRANSFORM_AUTO);
        EXPECT_NEAR(gun->rAngleMax.y, 90.0f * 0.017453292f, 1e-5f);
    }
    g_Settings.Object.flag_read_as_ini = 0;
}

// Only lines the section holds are read through the line lists: a mesh's
// line 1 in a second block of the same section is not seen, while the ini
// reader (one section per name) sees it.
TEST_F(ObjectTest, LineListsStopAtTheSectionsLines) {
    SfxFolder folder(dir);
    const std::string sfx =
        "[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\n[LFGT010]\nGUN01!S010=D3DTRANSFORMSTATE_WORLD AUTO ROT MAX 0 90 0\n"
        "[Other]\nx=1\n[LFGT010]\nGUN01!S011=D3DTRANSFORMSTATE_WORLD EVENT SCA MIN 2 2 2 MAX 2 2 2\n";
    WriteFile("LFGT01.sfx", Bytes(sfx.begin(), sfx.end()));
    for (int asIni : {1, 0}) {
        SCOPED_TRACE(asIni);
        g_Settings.Object.flag_read_as_ini = asIni;
        auto ship = Ship();
        auto* gun = static_cast<cssMeshAliasTransform*>(ship->pGetModel(0)->pFindAliasByName(MESHALIAS_TRANSFORM, "GUN01", 0));
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->rSizeMin.x, asIni ? 1.0f : 2.0f);
        EXPECT_EQ(gun->iMode, asIni ? ALIASMODE_TRANSFORM_AUTO : ALIASMODE_TRANSFORM_EVENT);
    }
    g_Settings.Object.flag_read_as_ini = 0;
}

}  // namespace

namespace {

// A paused world runs its family of modes over the model: glows, lights and
// billboards go on, animated parts and texture frames stand still.
TEST_F(ObjectTest, APausedWorldRunsOnlyThePausedFamily) {
    SfxFolder folder(dir);
    const std::string sfx =
        "[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\n[Meshes Effects]\nBOOS01*S01=SUBMASK_UVANIM\n[LFGT010]\n"
        "BOOS01*S010=D3DLIGHTSTATE_MATERIAL AUTO EMISSIVE MIN 0 0 0 MAX 1 1 1 INC 0.1 0.1 0.1 PRO 1 1 1\n"
        "BOOS01*S011=D3DTSS_QELTEXTURENAME AUTO FRAMES 4 ROWS 2 LOOP_FORWARD START 0 END 3 RATE 0.5\n"
        "GUN01!S010=D3DTRANSFORMSTATE_WORLD AUTO ROT INC 0 5 0 MIN 0 0 0 MAX 0 359 0\n";
    WriteFile("LFGT01.sfx", Bytes(sfx.begin(), sfx.end()));
    auto ship = Ship();
    cssModel* m = ship->pGetModel(0);
    auto* glow = static_cast<cssMeshAliasGlow*>(m->pFindAliasByName(MESHALIAS_GLOW, "BOOS01", 0));
    auto* frames = static_cast<cssMeshAliasUV*>(m->pFindAliasByName(MESHALIAS_UV, "BOOS01", 0));
    auto* gun = static_cast<cssMeshAliasTransform*>(m->pFindAliasByName(MESHALIAS_TRANSFORM, "GUN01", 0));
    ASSERT_TRUE(glow && frames && gun);
    const float angle = gun->pGetMeshBody()->RotationVector.y;
    const float frame = frames->pHandler->current_frame;
    for (int tick = 0; tick < 3; ++tick)
        for (int mode : kPausedAliasModes) {
            stcAliasUpdate r;
            cssMeshAlias::vInitCursor(r, nullptr);
            r.iMode = mode;
            r.bPaused = 1;
            ship->bUpdAliases(&r, 1.0f);
        }
    EXPECT_FLOAT_EQ(glow->I.fIntensity, 0.3f);
    EXPECT_EQ(gun->pGetMeshBody()->RotationVector.y, angle);
    EXPECT_EQ(frames->pHandler->current_frame, frame);
    // The running world moves them.
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, nullptr);
    ship->bUpdAliases(&r, 1.0f);
    EXPECT_NE(gun->pGetMeshBody()->RotationVector.y, angle);
    EXPECT_NE(frames->pHandler->current_frame, frame);
}

}  // namespace

namespace {

// The first model line's set gives the instance its debris pieces: one per
// child set, each reading its own marker file; the first list's pieces get 5
// added markers.
TEST_F(ObjectTest, DebrisPiecesOfBothChildListsReadTheirMarkers) {
    SfxFolder folder(dir);
    cssObjMesh set;
    std::snprintf(set.acName, sizeof set.acName, "%s", "WRECK");
    for (int list = 0; list < 2; ++list) {
        auto* child = new cssObjMesh;
        std::snprintf(child->acName, sizeof child->acName, "%s", list ? "WRECKB" : "WRECKA");
        modeltest::Add(*child, "PIEC01_S01", "HULL.BMP", 4);
        (list ? set.children2 : set.children).push_back(child);
    }
    const std::string adi = " iAddedMarkers: 1\n NbrNavChains: 1\n  NbrNavs: 0\n   piNavMarkersType: 0\n     pprNavMarkers: (1, 2, 3)\n";
    WriteFile("WRECKAX_PIEC01_S01.adi", Bytes(adi.begin(), adi.end()));
    cssObject owner(nullptr);
    vMakeDebrisPieces(owner, set);
    ASSERT_EQ(owner.pChildren->size(), 1u);
    ASSERT_EQ(owner.pChildren2->size(), 1u);
    const cssObject& a = *(*owner.pChildren)[0];
    EXPECT_STREQ(a.acName, "WRECKAX_PIEC01_S01");
    ASSERT_EQ(a.pNavigation->chains.size(), 1u);
    EXPECT_FLOAT_EQ(a.pNavigation->chains[0][0].z, 3.0f);
    EXPECT_EQ(a.pNavigation->iAddedMarkers, 5);
    EXPECT_EQ((*owner.pChildren2)[0]->pNavigation->iAddedMarkers, -1);  // no file, and not the first list
    // Lists the instance has already are kept.
    const cssObject* first = (*owner.pChildren)[0].get();
    vMakeDebrisPieces(owner, set);
    EXPECT_EQ((*owner.pChildren)[0].get(), first);
}

}  // namespace

namespace {

// The ".adi" marker chains of a model name are read, and its damage decals
// placed at the first marker of the first chain of type 1, by the instance
// that loads the model's set from its file with "flag_optimize_loading"; a
// later instance shares the placed set without reading the file, a copy
// shares the chains. Without the setting no ordinary instance reads them.
TEST_F(ObjectTest, MarkerFileIsReadAndDecalsPlacedByTheInstanceThatLoadsTheSet) {
    SfxFolder folder(dir);
    const std::string adi =
        " iAddedMarkers: 3\n NbrNavChains: 2\n  NbrNavs: 0\n   piNavMarkersType: 0\n     pprNavMarkers: ( 9 , 9 , 9 )\n"
        "  NbrNavs: 1\n   piNavMarkersType: 1\n     pprNavMarkers: ( 2 , 1 , 0.5 )\n     pprNavMarkers: ( 7 , 7 , 7 )\n";
    WriteFile("LFGT01.adi", Bytes(adi.begin(), adi.end()));
    auto hole = [](const cssObject& o) {
        const cssMesh* m = o.pGetModel(0)->pFindMesh("HOLE01", 0xFFFFFFFFu, 0);
        EXPECT_TRUE(m && m->pVTX);
        return m && m->pVTX ? m->pVTX->rCentre() : D3DVECTOR{0, 0, 0};
    };
    for (int lines : {0, 1}) {
        SCOPED_TRACE(lines);
        // Without model lines, and with the template line of the companion file.
        const std::string sfx = lines ? "[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\n" : "";
        WriteFile("LFGT01.sfx", Bytes(sfx.begin(), sfx.end()));
        g_Settings.Object.flag_optimize_loading = 0;
        auto plain = Ship();
        EXPECT_TRUE(plain->pNavigation->chains.empty());
        EXPECT_EQ(plain->pNavigation->iAddedMarkers, -1);
        const D3DVECTOR c = hole(*plain);

        g_Settings.Object.flag_optimize_loading = 1;
        auto first = Ship();
        ASSERT_EQ(first->pNavigation->chains.size(), 2u);
        EXPECT_EQ(first->pNavigation->iAddedMarkers, 3);
        EXPECT_EQ(first->pNavigation->lengths[1], 1);
        EXPECT_EQ(first->pNavigation->types[1], 1);
        const D3DVECTOR placed = hole(*first);
        EXPECT_NEAR(placed.x, 2.0f + 2.25f * c.x, 1e-4f);
        EXPECT_NEAR(placed.y, 1.0f + 2.25f * c.y, 1e-4f);
        EXPECT_NEAR(placed.z, 0.5f + 2.25f * c.z, 1e-4f);
        cssObject copy(first.get());
        EXPECT_EQ(copy.pNavigation->chains.size(), 2u);
        auto later = Ship();  // the listed set, decals already placed
        EXPECT_TRUE(later->pNavigation->chains.empty());
        EXPECT_NEAR(hole(*later).x, placed.x, 1e-4f);
        FreeObjList();
    }
}

// The model count keeps every model line, also those that load nothing,
// while the models built stay packed; the ref and box models taken out get
// their radius from the effect settings like the others.
TEST_F(ObjectTest, ModelCountKeepsEveryLineAndRefModelsGetTheirRadius) {
    SfxFolder folder(dir);
    // A hull of one small quad and a flare card of edge 20 around it.
    podw::Submesh flare = Quad("FLAR01&S01", -1, "FLARE.BMP");
    flare.vertices.clear(), flare.indices.clear();
    podw::Shape card;
    card.kind = "quad";
    card.size = D3DVECTOR{20, 20, 20};
    std::string error;
    ASSERT_TRUE(podw::bGenerate(card, flare, error)) << error;
    OpenArchive("extra.res", {{"flare01.pod", Pod({Quad("HULL01_S01"), flare})}});
    const std::string sfx =
        "[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\nMODEL1=NOTHING HERE\nMODEL2=LOAD flare01.pod\n";
    WriteFile("LFGT01.sfx", Bytes(sfx.begin(), sfx.end()));
    {
        auto ship = Ship();
        EXPECT_EQ(ship->iModelCount, 3);
        EXPECT_EQ(ship->iModels(), 2);
        ASSERT_NE(ship->pGetModel(1), nullptr);
        EXPECT_STREQ(ship->pGetModel(1)->acName, "FLARE01");
        EXPECT_EQ(ship->pGetModel(2), nullptr);
        cssRenderList list(64);
        EXPECT_EQ(ship->iAddToRenderList(&list, 2), 0);
        EXPECT_GT(ship->pGetModel(1)->fRadius, 9.0f);  // the flare counts
    }
    // The flare's section (read under its built index 1) leaves it out of the
    // radius; the model is then taken out as the ref model.
    const std::string withRef = "[Models Data]\nMODEL0=ORIGINAL SUBNAME TEXTURE\nMODEL1=LOAD flare01.pod\nRefModelIndex=1\n"
                                "[FLARE011]\nFLAR01&S010=D3DTS_BILLBOARD AUTO SIZENOT\n";
    WriteFile("LFGT01.sfx", Bytes(withRef.begin(), withRef.end()));
    auto ship = Ship();
    EXPECT_EQ(ship->iModelCount, 1);
    ASSERT_TRUE(ship->pRefModel);
    EXPECT_STREQ(ship->pRefModel->acName, "FLARE01");
    EXPECT_LT(ship->pRefModel->fRadius, 2.0f);
}

}  // namespace
