// The sample models read from their archive with the textures registered in
// the shell's texture table on the recording device: every texture is found
// and keeps the load flags of its first registration.
#include "game/models/pod.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/testing/device_test_support.h"
#include "game/shell/config/settings.h"
#include "tools/qel-pod/samples.h"

#include <gtest/gtest.h>

namespace {

// Packs the sample models and bitmaps into one archive, loads each model through Mesh_LoadPOD,
// then asks the texture table what those loads left in it.
TEST(PodTextureTable, SampleTexturesAreFoundWithTheirLoadFlags) {
    devtest::TempFolder folder;
    devtest::Device dev(qel::gfx::BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    const ObjectSettings savedObject = g_Settings.Object;
    const VideoSettings savedVideo = g_Settings.Video;
    g_Settings.Object.flag_seekharddrive = 0;
    g_Settings.Video.bit_depth = 16;
    g_Settings.Video.voodoo_card = 0;
    // With no recorder installed, registrations go on to Textr_iAddTexture, so the table queried
    // below is the one being filled.
    qel::Installed<PodTextureRegistry>::install(nullptr);
    // The damage latch outlasts a single model load: had an earlier load taken it, no sample would
    // register with flag 32 and g_iPodDamageTexture would hold an old handle.
    Pod_vResetDamageTexture();

    std::vector<BigFileSource> members;
    for (const podw::SampleModel& m : podw::SampleModels()) {
        podw::Model model;
        std::string error;
        BigFileSource member{m.file, {}};
        ASSERT_TRUE(podw::bParseDescription(m.description, model, error) && podw::bWrite(model, member.data, error));
        members.push_back(std::move(member));
    }
    for (podw::SampleTexture& t : podw::SampleTextures()) members.push_back({t.file, std::move(t.bmp)});
    std::filesystem::create_directories("qeldata/models");
    ASSERT_TRUE(devtest::writeArchive("qeldata/models/pod.res", members));
    ASSERT_NE(BigFile_Open("qeldata/models/pod.res"), nullptr);

    for (const podw::SampleModel& m : podw::SampleModels()) {
        SCOPED_TRACE(m.file);
        cssObjMesh mesh;
        ASSERT_EQ(mesh.Mesh_LoadPOD(("qeldata\\models\\" + m.file).c_str()), &mesh);
        for (const PodSubmesh* s : mesh.submeshes) {
            EXPECT_GT(Textr_iFindTexture(s->acTexture), 0) << s->acName << " " << s->acTexture;
            // The second name matters only for glow submeshes here; elsewhere it may be the
            // FRAMNUM placeholder, which vRegisterTextures does not register from acTexture2.
            if (s->uMask & SUBMASK_GLOW) { EXPECT_GT(Textr_iFindTexture(s->acTexture2), 0) << s->acTexture2; }
        }
    }
    // At 16 bits nothing adds 4, so LFGT01.BMP gets 8 from its prefix alone. The 12 is what the
    // model-name rule passes ahead of the general registration, and DAM03_32B.BMP keeps 32
    // although the general step registers it again with 0.
    const struct {
        const char* name;
        int flags;
    } expected[] = {{"LFGT01.BMP", 8}, {"ELFGT01.BMP", 8}, {"SPRT01.BMP", 8}, {"ESPRT01.BMP", 8},
                    {"AST.BMP", 12},   {"PLANETG1.BMP", 12}, {"SUN.BMP", 0},   {"DAM01_8B.BMP", 9},
                    {"DAM03_32B.BMP", 32}, {"ENGLOWG.BMP", 0}};
    for (const auto& e : expected) {
        const int h = Textr_iFindTexture(e.name);
        ASSERT_GT(h, 0) << e.name;
        EXPECT_EQ(Textr_pGetSlot(h)->iLoadFlags, e.flags) << e.name;
    }
    EXPECT_EQ(g_iPodDamageTexture, Textr_iFindTexture("DAM03_32B.BMP"));

    Pod_vResetDamageTexture();
    g_Settings.Object = savedObject;
    g_Settings.Video = savedVideo;
}

}  // namespace
