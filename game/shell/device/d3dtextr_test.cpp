// The texture table on the recording device.
#include "game/shell/device/d3dtextr.h"
#include "game/foundation/datawarning.h"
#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using qel::gfx::BackendKind;

// gtest builds a fresh fixture for each test, so files written by one test do not reach the next
// through this folder object. A device made in a test body is destroyed before the folder, because
// locals go before the fixture.
struct TextureTableTest : ::testing::Test {
    devtest::TempFolder folder;
};

// An inventory whose hardware device has the given texture caps.
void useTextureCaps(DWORD caps) {
    qel::gfx::Inventory inv = qel::gfx::machineInventory();
    for (auto& drv : inv.drivers)
        for (auto& dev : drv.devices) {
            // The bits are ORed in, so 0 leaves the inventory's own caps as they were. Hardware
            // and software tables both get them, which keeps the result independent of which one
            // is read.
            dev.hardware.dpcTriCaps.dwTextureCaps |= caps;
            dev.software.dpcTriCaps.dwTextureCaps |= caps;
        }
    devtest::useInventory(inv);
}

// Fetches the surface description of a handle's slot; dwSize has to be set before GetSurfaceDesc,
// which checks it. For a handle without a surface only dwSize is set here, so callers assert a
// good handle first.
DDSURFACEDESC2 descOf(int handle) {
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    const TextureSlot* s = Textr_pGetSlot(handle);
    if (s && s->pSurface) s->pSurface->GetSurfaceDesc(&d);
    return d;
}

TEST_F(TextureTableTest, SlotsAreSharedByBaseNameWithReferenceCounts) {
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    std::filesystem::create_directories("art");
    ASSERT_TRUE(devtest::writeBmp("art/Ship.bmp", 8, 8, [](int, int) { return 0x808080u; }));
    ASSERT_TRUE(devtest::writeBmp("other.bmp", 8, 8, [](int, int) { return 0x102030u; }));
    const int a = Textr_iAddTexture("art\\Ship.bmp", 0);
    ASSERT_GT(a, 0);
    // No SHIP.BMP was written outside the art folder, so the handle has to come from the table:
    // folder and letter case are ignored in the match. The flag 4 asks for 32 bits and has no
    // effect on a slot already loaded.
    const int b = Textr_iAddTexture("SHIP.BMP", 4);
    EXPECT_EQ(b, a);
    EXPECT_EQ(Textr_pGetSlot(a)->iRefCount, 2);
    EXPECT_EQ(Textr_pGetSlot(a)->iLoadFlags, 0);  // the first request's flags
    EXPECT_EQ(Textr_iFindTexture("c:\\x\\ship.bmp"), a);
    EXPECT_STREQ(Textr_pGetTextureName(a), "Ship.bmp");
    // Four bytes hold three characters and the terminator, so "Ship.bmp" is cut to "Shi".
    char small[4];
    EXPECT_EQ(Textr_pGetTextureName(a, small, sizeof small), small);
    EXPECT_STREQ(small, "Shi");

    // Two adds made the count 2. The first release leaves 1 and the surface stays; the second
    // reaches 0 and frees the slot. The lookup in between took no reference, or the surface would
    // outlive the second release.
    Textr_vReleaseTexture(a);
    EXPECT_NE(Textr_pGetSurface(a), nullptr);
    Textr_vReleaseTexture(a);
    EXPECT_EQ(Textr_pGetSurface(a), nullptr);
    EXPECT_EQ(Textr_iFindTexture("Ship.bmp"), -1);
    // The freed slot takes the next texture.
    EXPECT_EQ(Textr_iAddTexture("other.bmp", 0), a);
}

TEST_F(TextureTableTest, HandlesOutsideTheTableAreRefused) {
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    ASSERT_TRUE(devtest::writeBmp("one.bmp", 4, 4, [](int, int) { return 0xFFFFFFu; }));
    // Slot 1 must be occupied, so that a bad handle wrongly mapped to the first slot would show up
    // as a name, a surface or a lost reference.
    ASSERT_EQ(Textr_iAddTexture("one.bmp", 0), 1);
    // 0 and -1 are what a failed load and a failed lookup return, so callers may well pass them
    // on; 1025 is the first handle past the table.
    for (int h : {0, -1, -100, 1025, 100000}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(Textr_pGetSurface(h), nullptr);
        EXPECT_EQ(Textr_pGetTextureName(h), nullptr);  // not slot 1's name
        EXPECT_EQ(Textr_pGetSlot(h), nullptr);
        Textr_vReleaseTexture(h);
    }
    EXPECT_EQ(Textr_pGetSlot(1)->iRefCount, 1);
    // The wrappers clear the stage for such handles without touching slot 1.
    qel::gfx::clearRecordedCalls();
    // Both calls succeed and each records one cleared stage, hence the count of 2 below. The
    // record is emptied first so that earlier calls are not counted.
    EXPECT_EQ(dev.fw()->iSetTexture(0, 5000), D3D_OK);
    EXPECT_EQ(dev.fw()->iSetTexture(0, -1), D3D_OK);
    EXPECT_EQ(qel::gfx::countCalls("SetTexture 0 none"), 2);
}

TEST_F(TextureTableTest, SizesFollowTheDeviceCapsAndTheMipChain) {
    // Each row gives the caps, the bitmap's size and flags, then the expected texture size and
    // level count. With POW2, 100x60 grows to 128x64, and SQUAREONLY raises the shorter side to
    // 128 as well. A 64x64 texture gets no chain; 128 gives 128, 64, 32, 16 and 256 one level
    // more.
    struct Case {
        DWORD caps;
        int w, h, flags;
        DWORD tw, th;
        int levels;
    } cases[] = {
        {0, 100, 60, 0, 100, 60, 0},
        {D3DPTEXTURECAPS_POW2, 100, 60, 0, 128, 64, 0},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 100, 60, 0, 128, 128, 0},
        {0, 64, 64, TEXTR_MIPMAP, 64, 64, 0},
        {0, 128, 128, TEXTR_MIPMAP, 128, 128, 4},
        {0, 256, 256, TEXTR_MIPMAP, 256, 256, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " caps " << c.caps << " flags " << c.flags);
        // The caps have to be in place before the device is made, since the texture size is chosen
        // from the device's caps.
        useTextureCaps(c.caps);
        devtest::Device dev(BackendKind::Recording);
        ASSERT_TRUE(dev.ok());
        ASSERT_TRUE(devtest::writeBmp("t.bmp", c.w, c.h, [](int x, int y) { return DWORD((x * 7) ^ (y * 13)); }));
        const int h = Textr_iAddTexture("t.bmp", c.flags);
        ASSERT_GT(h, 0);
        DDSURFACEDESC2 d = descOf(h);
        EXPECT_EQ(d.dwWidth, c.tw);
        EXPECT_EQ(d.dwHeight, c.th);
        EXPECT_EQ(Textr_pGetSlot(h)->iMipLevels, c.levels);
        // 16-bit texture: 2 bytes per texel over every level.
        int expected = 0;
        DWORD lw = c.tw, lh = c.th;
        // A level count of 0 still means one surface, hence the max with 1. For 128x128 with 4
        // levels the sum is 2 * (16384 + 4096 + 1024 + 256) = 43520 bytes.
        for (int i = 0; i < std::max(c.levels, 1); ++i, lw /= 2, lh /= 2) expected += int(lw * lh * 2);
        EXPECT_EQ(Textr_pGetSlot(h)->iSize, expected);
        // The total equals this one texture's size, so the table must hold nothing from the
        // previous case, whose bitmap had the same name.
        EXPECT_EQ(Textr_iGetTotalSize(), expected);
        TextureInfo info;
        // The info call takes a 0-based index, while handles start at 1.
        ASSERT_TRUE(Textr_bGetTextureInfo(h - 1, &info));
        EXPECT_EQ(info.iBits, 16);
        EXPECT_EQ(info.pcArchive, nullptr);
    }
    // The byte sum of the last case written out, 256x256 down to 16x16, as a check on the loop
    // above.
    EXPECT_EQ(2 * (65536 + 16384 + 4096 + 1024 + 256), 174592);
}

TEST_F(TextureTableTest, MissingBitmapsAreListedAndOtherExtensionsFailQuietly) {
    {
        // A stale list is put in place first; the exact comparison below shows that the new run
        // replaces it instead of appending to it.
        std::ofstream old("MissingTextures.txt");
        old << "from the previous run\r\n";
    }
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    Textr_vDestroyTable();  // a new run
    Textr_vCreateTable();
    EXPECT_EQ(Textr_iAddTexture("gone1.bmp", 0), 0);
    EXPECT_EQ(Textr_iAddTexture("gone2.BMP", 0), 0);
    EXPECT_EQ(Textr_iAddTexture("notes.txt", 0), 0);
    // Binary mode keeps the carriage returns, so the line ends are compared byte for byte.
    std::ifstream f("MissingTextures.txt", std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), "gone1.bmp\r\ngone2.BMP\r\n");
    // A failed load keeps its slot: the next request finds it, without surfaces.
    EXPECT_EQ(Textr_iFindTexture("gone1.bmp"), 1);
    // A positive handle does not prove that a texture is usable: the first request returned 0,
    // this one returns the kept slot, and its surface is still null. The failed load counted as a
    // reference too, which makes 2.
    EXPECT_EQ(Textr_iAddTexture("gone1.bmp", 0), 1);
    EXPECT_EQ(Textr_pGetSurface(1), nullptr);
    EXPECT_EQ(Textr_pGetSlot(1)->iRefCount, 2);
}

TEST_F(TextureTableTest, ColourKeysBecomeAlphaAndCoverageBecomesA4R4G4B4) {
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    // An 8-bit picture with black and white entries.
    DibImage img;
    // Three bytes per entry, blue first; entries left at zero are black.
    BYTE palette[256 * 3] = {};
    palette[3] = palette[4] = palette[5] = 255;  // entry 1 white
    palette[6] = 255;                            // entry 2 blue
    ASSERT_TRUE(Dib_bCreate(&img, 4, 1, 8, palette));
    img.row(0)[0] = 0;
    img.row(0)[1] = 1;
    img.row(0)[2] = 2;
    img.row(0)[3] = 0;
    ASSERT_TRUE(Dib_bSaveBMP(&img, "keyed.bmp"));
    // The same picture is saved under a second name because slots are shared by base name and keep
    // the first flags. Loading one name with both keys would test only the first.
    ASSERT_TRUE(Dib_bSaveBMP(&img, "white.bmp"));
    struct Case {
        const char* name;
        int flags;
        bool transparent[4];
    } cases[] = {
        {"keyed.bmp", TEXTR_KEY_BLACK, {true, false, false, true}},
        {"white.bmp", TEXTR_KEY_WHITE, {false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int h = Textr_iAddTexture(c.name, c.flags);
        ASSERT_GT(h, 0);
        IDirectDrawSurface4* s = Textr_pGetSlot(h)->pSurface;
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        const DDPIXELFORMAT& pf = d.ddpfPixelFormat;
        EXPECT_TRUE(pf.dwFlags & DDPF_ALPHAPIXELS);
        EXPECT_EQ(pf.dwRGBBitCount, 16u);
        for (int x = 0; x < 4; ++x) {
            const BYTE* p = static_cast<BYTE*>(d.lpSurface) + x * 2;
            WORD v = WORD(p[0] | (p[1] << 8));
            // The alpha mask is read from the surface, so the check holds for whichever 16-bit
            // alpha format was chosen. Zero alpha bits mean a transparent texel; the pixels are
            // black, white, blue, black.
            EXPECT_EQ((v & pf.dwRGBAlphaBitMask) == 0, c.transparent[x]) << "texel " << x;
        }
        s->Unlock(nullptr);
    }
    // Fixed A4R4G4B4 textures take the coverage from the first byte of a
    // 24-bit pixel, or from the blue of a palette entry.
    DibImage four;
    BYTE pal16[16 * 3] = {};
    pal16[3] = 255;  // entry 1: blue 255
    pal16[6] = 128;  // entry 2: blue 128
    ASSERT_TRUE(Dib_bCreate(&four, 3, 1, 4, pal16));
    // At 4 bits a byte holds two pixels, the left one in the high half. The third pixel uses the
    // high half of the next byte, and its low half is padding.
    four.row(0)[0] = 0x12;  // entries 1, 2
    four.row(0)[1] = 0x00;  // entry 0
    ASSERT_TRUE(Dib_bSaveBMP(&four, "four.bmp"));
    // The colours are opposites in blue: 0xFFFF00 has blue 0 and gives coverage 0, while 0x0000FF
    // has blue 255 and gives full coverage.
    ASSERT_TRUE(devtest::writeBmp("cover.bmp", 2, 1, [](int x, int) { return x ? 0x0000FFu : 0xFFFF00u; }));
    for (const char* name : {"four.bmp", "cover.bmp"}) {
        SCOPED_TRACE(name);
        const int h = Textr_iAddTexture(name, TEXTR_FIXED_4444 | TEXTR_KEY_WHITE);
        ASSERT_GT(h, 0);
        IDirectDrawSurface4* s = Textr_pGetSlot(h)->pSurface;
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, 0xF000u);
        const BYTE* p = static_cast<BYTE*>(d.lpSurface);
        auto texel = [&](int x) { return WORD(p[x * 2] | (p[x * 2 + 1] << 8)); };
        if (std::string(name) == "four.bmp") {
            EXPECT_EQ(texel(0), 0xFFFF);
            // Blue 128 is coverage 128: 128 / 16 = 8 goes into the alpha bits and white fills the
            // rest, giving 0x8FFF.
            EXPECT_EQ(texel(1), 0x8FFF);
            EXPECT_EQ(texel(2), 0x0000);
        } else {
            EXPECT_EQ(texel(0), 0x0000);
            EXPECT_EQ(texel(1), 0xFFFF);
        }
        s->Unlock(nullptr);
    }
    // Without white text the alpha runs the other way: coverage 16 gives 15 - 1 = 14, so 0xE000,
    // and 15 still gives 0xF000. With it, 17 gives 17 / 16 = 1, so 0x1FFF.
    struct Cover {
        BYTE b;
        bool white;
        WORD v;
    } covers[] = {{0, true, 0x0000},   {255, true, 0xFFFF}, {128, true, 0x8FFF}, {17, true, 0x1FFF},
                  {0, false, 0xF000},  {15, false, 0xF000}, {16, false, 0xE000}, {255, false, 0x0000}};
    for (const Cover& c : covers) EXPECT_EQ(Textr_wCoverageToA4R4G4B4(c.b, c.white), c.v) << int(c.b) << c.white;
}

// A bitmap that cannot be used is named where the player sees it, once: one
// damaged inside an archive as the archive's member, one missing by its name.
TEST_F(TextureTableTest, AnUnusableBitmapIsNamedOnceAndAnArchiveMemberByItsArchive) {
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    Textr_vDestroyTable();
    Textr_vCreateTable();
    // The bytes start with the bitmap signature, but no valid header follows, so the member is
    // found in the archive and then fails to load.
    const std::string junk = "BM but nothing a bitmap needs";
    ASSERT_TRUE(devtest::writeArchive("logos.res", {{"7.bmp", std::vector<unsigned char>(junk.begin(), junk.end())}}));
    ASSERT_NE(BigFile_Open("logos.res"), nullptr);
    // Warnings already given are forgotten here, so that an earlier one cannot keep the expected
    // lines from being shown.
    vClearDataWarnings();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Textr_iAddTexture("7.bmp", 0), 0);
    EXPECT_EQ(Textr_iAddTexture("absent.bmp", 0), 0);
    Textr_iAddTexture("absent.bmp", 0);  // found in its kept slot: not named again
    const std::string shown = ::testing::internal::GetCapturedStderr();
    BigFile_Close(nullptr);
    EXPECT_NE(shown.find("texture logos.res:7.bmp: missing or damaged"), std::string::npos) << shown;
    EXPECT_NE(shown.find("texture absent.bmp: missing or damaged"), std::string::npos) << shown;
    // The first and the last occurrence are at the same position, so the name appears exactly
    // once.
    EXPECT_EQ(shown.find("absent.bmp"), shown.rfind("absent.bmp")) << shown;
    vClearDataWarnings();
}

TEST_F(TextureTableTest, ReloadRebuildsEveryTextureFromItsFileOrArchiveWithTheSameHandles) {
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    ASSERT_TRUE(devtest::writeBmp("loose.bmp", 16, 16, [](int, int) { return 0x00FF00u; }));
    // This loose file only supplies the bytes for the archive. Its name differs from both members,
    // so packed.bmp and second.bmp can be found only in art.res.
    ASSERT_TRUE(devtest::writeBmp("member.bmp", 16, 16, [](int, int) { return 0xFF0000u; }));
    std::vector<BigFileSource> members{{"packed.bmp", devtest::readFile("member.bmp")},
                                       {"second.bmp", devtest::readFile("member.bmp")}};
    ASSERT_TRUE(devtest::writeArchive("art.res", members));
    ASSERT_NE(BigFile_Open("art.res"), nullptr);
    const int loose = Textr_iAddTexture("loose.bmp", 0);
    const int packed = Textr_iAddTexture("some\\folder\\packed.bmp", 0);
    const int second = Textr_iAddTexture("some\\folder\\second.bmp", 0);
    // The archive is closed before the reload, which therefore has to open it again from the name
    // kept in the archive list.
    BigFile_Close(nullptr);
    ASSERT_GT(loose, 0);
    ASSERT_GT(packed, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(Textr_pGetSlot(loose)->iArchive, -1);
    EXPECT_EQ(Textr_pGetSlot(packed)->iArchive, 0);
    EXPECT_EQ(Textr_pGetSlot(second)->iArchive, 0);
    // The first texture of an archive lists the archive; later ones of a
    // listed archive keep only their base names.
    EXPECT_STREQ(Textr_pGetSlot(packed)->acFileName, "some\\folder\\packed.bmp");
    EXPECT_STREQ(Textr_pGetSlot(second)->acFileName, "second.bmp");
    ASSERT_EQ(Textr_iGetArchiveCount(), 1);
    TextureInfo info;
    ASSERT_TRUE(Textr_bGetTextureInfo(second - 1, &info));
    EXPECT_STREQ(info.pcArchive, "art.res");

    Textr_vReleaseAllSurfaces();
    EXPECT_EQ(Textr_pGetSurface(loose), nullptr);
    EXPECT_EQ(Textr_pGetSurface(packed), nullptr);
    // Releasing the surfaces keeps the slots with their names, which is why the handles still hold
    // after the reload.
    EXPECT_EQ(Textr_iFindTexture("packed.bmp"), packed);
    Textr_vReloadAll();
    EXPECT_NE(Textr_pGetSurface(loose), nullptr);
    EXPECT_NE(Textr_pGetSurface(packed), nullptr);
    EXPECT_NE(Textr_pGetSurface(second), nullptr);
    EXPECT_EQ(Textr_iFindTexture("loose.bmp"), loose);
    EXPECT_EQ(OpenArchives.iNormalCount, 0);  // the archive was closed again
}

TEST_F(TextureTableTest, WrappersReportMissingTexturesAndForwardStates) {
    devtest::Device dev(BackendKind::Recording);
    ASSERT_TRUE(dev.ok());
    cssDXFramework* fw = dev.fw();
    EXPECT_EQ(fw->pGetTexture(7), nullptr);
    EXPECT_EQ(fw->pGetTextureByName("none.bmp"), nullptr);
    qel::gfx::clearRecordedCalls();
    // The two calls use different stages, so an unknown name and a null name are counted apart.
    EXPECT_EQ(fw->iSetTextureByName(0, "none.bmp"), D3D_OK);
    EXPECT_EQ(fw->iSetTextureByName(1, nullptr), D3D_OK);
    EXPECT_EQ(qel::gfx::countCalls("SetTexture 0 none"), 1);
    EXPECT_EQ(qel::gfx::countCalls("SetTexture 1 none"), 1);
    // A render state the device refuses still answers 0; a refused stage state
    // answers the device's result.
    EXPECT_EQ(fw->iSetRenderState(static_cast<D3DRENDERSTATETYPE>(500), 1), 0);
    EXPECT_EQ(fw->iSetTextureStageState(0, D3DTSS_COLOROP, 99), DDERR_INVALIDPARAMS);
    EXPECT_EQ(fw->iSetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER), 0);
    // Starting from 0 makes sure that the value compared below was written by the getter.
    D3DSTATEVALUE v = 0;
    EXPECT_EQ(fw->iGetRenderState(D3DRENDERSTATE_ZFUNC, &v), 0);
    EXPECT_EQ(v, D3DCMP_GREATER);
    // Pointer-sized state values keep their high bits.
    const D3DSTATEVALUE wide = static_cast<D3DSTATEVALUE>(0x1234567890ull);
    fw->iSetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, wide);
    fw->iGetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, &v);
    // Cutting the value to 32 bits on the way in or out would leave 0x34567890 where state values
    // are 64 bits wide.
    EXPECT_EQ(v, wide);
}

}  // namespace
