/*
 * Checks how a submesh's texture field becomes texture names and registration flags. Each case
 * writes a one-quad model in memory, loads it by the disk road under a chosen file name, and
 * inspects the submesh or the calls kept by the recorder. The file name matters as much as the
 * field, because many substitutions depend on the model name. The damage test loads two models in
 * a row, since the latch it checks has to outlast a load.
 */
#include "game/models/pod.h"
#include "game/models/pod_test_support.h"

namespace {

using namespace podtest;

class PodTextures : public PodFixture {
protected:
    // The texture names of one submesh as the disk road reads it.
    const PodSubmesh& Read(const std::string& file, const std::string& name, const std::string& field) {
        mesh = LoadDisk(file, Pod({Quad(name, -1, field)}));
        EXPECT_EQ(mesh->iSubmeshCount(), 1);
        return *mesh->submeshes[0];
    }
    // Owns the submesh that Read returns by reference, so that reference is valid only until the
    // next Read.
    std::unique_ptr<cssObjMesh> mesh;
};

TEST_F(PodTextures, NamesFromTheTextureField) {
    struct Case {
        const char* file;
        const char* submesh;
        const char* field;
        const char* texture;
        const char* glow;
    };
    // FRAMNUM.BMP in the last column means that no glow name was made. Only the ENG01*S01 rows
    // have the glow mark, and AFGT2.BMP there shows the prefix exchange to AFGT1G.BMP.
    const Case cases[] = {
        {"kelp1.pod", "HULL01_S01", "", "FRAMNUM.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "HULL01_S01", "hull.tga", "HULL.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "HULL01_S01", "hull.BMP", "HULL.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "HULL01_S01", "hull.bmp", "HULL.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "HULL01_S01", "hull", "HULL.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "ROCK01_S01", "aster01a.bmp", "AST.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "ROCK01_S01", "asteroid.bmp", "ASTEROID.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "PIVT01^S01", "hull.bmp", "FRAMNUM.BMP", "FRAMNUM.BMP"},
        {"vort5.pod", "HULL01_S01", "hull.bmp", "VORT256A.TGA", "FRAMNUM.BMP"},
        {"fogsphere3.pod", "FOG01#S01", "neb-1a.bmp", "NEB-3A.BMP", "FRAMNUM.BMP"},
        {"fogsphere.pod", "FOG01#S01", "neb-1a.bmp", "NEB-2A.BMP", "FRAMNUM.BMP"},
        {"fogsphere12.pod", "FOG01#S01", "fog-top.bmp", "FOG-TOP12.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "ENG01*S01", "AFGT2.BMP", "AFGT2.BMP", "AFGT1G.BMP"},
        {"kelp1.pod", "ENG01*S01", "HULL.BMP", "HULL.BMP", "HULLG.BMP"},
        {"plan2.pod", "PLAN01_S01", "planetg2.bmp", "PLANETB2.BMP", "FRAMNUM.BMP"},
        {"moon1.pod", "PLAN01_S01", "planetg1.bmp", "MOON1.BMP", "FRAMNUM.BMP"},
        {"pdead.pod", "PLAN01_S01", "planetg1.bmp", "PDEAD1.BMP", "FRAMNUM.BMP"},
        {"dummy.pod", "HULL01_S01", "hull.bmp", "FRAMNUM.BMP", "FRAMNUM.BMP"},
        {"crus1.pod", "BCAP01_S01", "hull.bmp", "CAPY.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "BOOS01_S01", "boostst2.bmp", "BOSTY.BMP", "FRAMNUM.BMP"},
        {"assshp1.pod", "CRSP01%S01", "hull.bmp", "DAM03_32B.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "HULL01_S01", "cmdo2.bmp", "CMDO1.BMP", "FRAMNUM.BMP"},
        // A texture name that would leave the texture folders is not used.
        {"kelp1.pod", "HULL01_S01", "../a.bmp", "FRAMNUM.BMP", "FRAMNUM.BMP"},
        {"kelp1.pod", "HULL01_S01", "a\\b.bmp", "FRAMNUM.BMP", "FRAMNUM.BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.field);
        const PodSubmesh& s = Read(c.file, c.submesh, c.field);
        EXPECT_STREQ(s.acTexture, c.texture);
        EXPECT_STREQ(s.acTexture2, c.glow);
    }
    // The third name keeps its mixed case: the extension was rewritten, but the upper-case step
    // covers only acTexture.
    EXPECT_STREQ(Read("kelp1.pod", "HULL01_S01", "cmdo2.bmp").acTexture3, "cmdo2.BMP");
}

TEST_F(PodTextures, RegistrationFlags) {
    struct Case {
        int bitDepth;
        int voodoo;
        const char* file;
        const char* submesh;
        const char* field;
        const char* texture;
        int flags;  // of the first registration
    };
    // Pairs of rows isolate one setting or rule. HULL.BMP goes from 0 to 4 with the bit depth, and
    // PLANET.BMP gets 12 only while voodoo_card is 0. ENGG.BMP stays at 0 at 32 bits because its
    // first registration passes 0.
    const Case cases[] = {
        {16, 0, "kelp1.pod", "HULL01_S01", "hull.bmp", "HULL.BMP", 0},
        {32, 0, "kelp1.pod", "HULL01_S01", "hull.bmp", "HULL.BMP", 4},
        {16, 0, "kelp1.pod", "HULL01_S01", "lfgt01.bmp", "LFGT01.BMP", 8},
        {32, 0, "kelp1.pod", "HULL01_S01", "sprt01.bmp", "SPRT01.BMP", 12},
        {32, 0, "kelp1.pod", "DOOR01@S01", "door.bmp", "DOOR.BMP", 2},
        {32, 0, "plan1.pod", "PLAN01_S01", "planet.bmp", "PLANET.BMP", 12},
        {16, 1, "plan1.pod", "PLAN01_S01", "planet.bmp", "PLANET.BMP", 0},
        {32, 0, "kelp1.pod", "ENG01*S01", "eng.bmp", "ENGG.BMP", 0},
        {32, 0, "kelp1.pod", "VORT01%S01", "vort.bmp", "VORT.BMP", 16},
        {16, 0, "assshp1.pod", "CRSP01%S01", "hull.bmp", "DAM03_32B.BMP", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.submesh);
        // Names repeat between cases, so without clearing, firstFlags would find the HULL.BMP of
        // an earlier case. The latch is reset for the same reason, or the last case could depend
        // on those before it.
        textures.calls.clear();
        Pod_vResetDamageTexture();
        g_Settings.Video.bit_depth = c.bitDepth;
        g_Settings.Video.voodoo_card = c.voodoo;
        Read(c.file, c.submesh, c.field);
        EXPECT_EQ(textures.firstFlags(c.texture), c.flags);
    }
}

TEST_F(PodTextures, OnlyTheFirstDamageSubmeshRegistersTheDamageTexture) {
    // Both parts qualify for the damage registration, but the first takes the latch. The second is
    // then registered only by the general step, with 0 at the fixture's 16 bits, so counting calls
    // with 32 gives one.
    const Bytes bytes = Pod({Quad("CRSP01%S01", -1, "a.bmp"), Quad("BURN01%S01", -1, "b.bmp")});
    LoadDisk("assshp1.pod", bytes);
    const int first = g_iPodDamageTexture;
    EXPECT_NE(first, 0);
    int damageRegistrations = 0;
    for (const auto& [name, flags] : textures.calls) damageRegistrations += flags == 32;
    EXPECT_EQ(damageRegistrations, 1);
    // The recorder returns its call count as the handle, so a second damage registration would
    // give a higher number and show up here.
    LoadDisk("assshp2.pod", bytes);
    EXPECT_EQ(g_iPodDamageTexture, first);
}

}  // namespace
