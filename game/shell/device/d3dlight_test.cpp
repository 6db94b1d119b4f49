// Device lights and materials: records, registries, release and re-creation.
#include "game/shell/device/d3dlight.h"

#include "game/foundation/qelstream.h"
#include "game/shell/testing/device_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qel::gfx::BackendKind;

// Takes the length from the stream, so a zero byte in the data does not cut the text short.
std::string text(const cssStream& s) { return std::string(s.pcGetData(), static_cast<size_t>(s.iGetLength())); }

// Writes with one callback and reads the result with the other, using the same flags and
// separators on both sides. Returns whether the reading stream stayed free of failure; the values
// are for the caller to compare.
template <class W, class R>
bool roundTrip(int flags, W write, R read, std::string* written = nullptr) {
    cssStream out;
    out.bOpen(flags, nullptr, STREAM_SEPARATORS);
    write(out);
    if (written) *written = text(out);
    cssStream in;
    in.bOpenBuffer(flags, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
    read(in);
    return !in.bFailed();
}

// Gives each test its own recording device, so Direct3D objects can be created and queried.
struct LightTest : ::testing::Test {
    devtest::TempFolder folder;
    std::unique_ptr<devtest::Device> dev;
    void SetUp() override {
        dev = std::make_unique<devtest::Device>(BackendKind::Recording);
        ASSERT_TRUE(dev->ok());
    }
    // Drops the device before the members are destroyed, so it is gone before the temporary
    // folder.
    void TearDown() override { dev.reset(); }
    LPDIRECT3D3 d3d() { return dev->fw()->m_pD3D; }
};

TEST_F(LightTest, NewLightsTakeTheDefaultsAndTheirType) {
    cssDeviceLight l;
    // The colour's alpha of 0 is deliberate: the check further down expects the default 1.0 to
    // win.
    l.pInitSpotLight(d3d(), D3DCOLORVALUE{0.5f, 0.25f, 1.0f, 0.0f}, D3DVECTOR(1, 2, 3), D3DVECTOR(0, 0, 1), 0.3f, 0.6f);
    EXPECT_EQ(l.dlLight.dwSize, 80u);
    EXPECT_EQ(l.dlLight.dltType, static_cast<DWORD>(D3DLIGHT_SPOT));
    EXPECT_EQ(l.dlLight.dwFlags, D3DLIGHT_ACTIVE);
    EXPECT_FLOAT_EQ(l.dlLight.dvAttenuation0, 1.0f);
    // The square root of FLT_MAX, as set in vInit.
    EXPECT_FLOAT_EQ(l.dlLight.dvRange, 1.8446743e19f);
    EXPECT_FLOAT_EQ(l.dlLight.dcvColor.a, 1.0f);
    EXPECT_FLOAT_EQ(l.dlLight.dvTheta, 0.3f);
    // The object exists but has not been given its description.
    EXPECT_EQ(l.iChanged, 1);
    EXPECT_NE(l.pLight, nullptr);
    cssDeviceLight p;
    p.pInitPointLight(d3d(), D3DCOLORVALUE{1, 1, 1, 1}, D3DVECTOR(0, 0, 0));
    // A point light takes no angles, so these are the defaults that the spot light above replaced.
    EXPECT_FLOAT_EQ(p.dlLight.dvTheta, 0.7853982f);
    EXPECT_FLOAT_EQ(p.dlLight.dvPhi, 1.0471976f);
    EXPECT_EQ(p.dlLight.dvDirection, D3DVECTOR(0, 0, 1));
    // Applying hands the description to the Direct3D light.
    p.vApply();
    EXPECT_EQ(p.iChanged, 0);
    D3DLIGHT2 got;
    // Asks the Direct3D object itself, which shows that vApply sent the type and did not just
    // clear the flag.
    ASSERT_EQ(p.pLight->GetLight(&got), D3D_OK);
    EXPECT_EQ(got.dltType, static_cast<DWORD>(D3DLIGHT_POINT));
}

TEST_F(LightTest, LightAndMaterialRecordsRoundTrip) {
    cssDeviceLight a;
    a.pInitSpotLight(d3d(), D3DCOLORVALUE{0.5f, 0.25f, 1.0f, 0.0f}, D3DVECTOR(1, 2, 3), D3DVECTOR(0, -1, 0), 0.3f, 0.6f);
    // Source and target get different alphas, 0.75 and 0.125, so the check can tell a kept alpha
    // from a loaded one.
    a.dlLight.dcvColor.a = 0.75f;
    // The record has to survive both the plain and the compact form of the stream.
    for (int flags : {0, static_cast<int>(STREAM_COMPACT)}) {
        SCOPED_TRACE(flags);
        cssDeviceLight b;
        // Plain defaults, so the spot light's angles, position and direction can only come from
        // the stream.
        b.vInit(d3d());
        b.dlLight.dcvColor.a = 0.125f;
        std::string written;
        ASSERT_TRUE(roundTrip(flags, [&](cssStream& s) { a.vSave(s); }, [&](cssStream& s) { b.vLoad(s); }, &written));
        // Labels are looked for only in the plain form.
        if (flags == 0) {
            EXPECT_NE(written.find(" Umbra: 0.3"), std::string::npos) << written;
            EXPECT_NE(written.find(" Penumbra: 0.6"), std::string::npos) << written;
            EXPECT_NE(written.find(" Color: "), std::string::npos);
            // rfind with position 0 matches only at the start: the text must open with the
            // record's leading space and its number 1.
            EXPECT_EQ(written.rfind(" 1\n", 0), 0u) << written;
        }
        EXPECT_FLOAT_EQ(b.dlLight.dvTheta, 0.3f);
        EXPECT_FLOAT_EQ(b.dlLight.dvPhi, 0.6f);
        EXPECT_EQ(b.dlLight.dvPosition, a.dlLight.dvPosition);
        EXPECT_EQ(b.dlLight.dvDirection, a.dlLight.dvDirection);
        EXPECT_FLOAT_EQ(b.dlLight.dcvColor.b, 1.0f);
        EXPECT_FLOAT_EQ(b.dlLight.dcvColor.a, 0.125f);  // alpha is not stored
        EXPECT_EQ(b.dlLight.dwFlags, a.dlLight.dwFlags);
        // Loading marks the light changed even though nothing has been applied yet.
        EXPECT_EQ(b.iChanged, 1);
    }
    cssDeviceMaterial m;
    m.pInit(d3d(), dev->fw()->m_pd3dDevice);
    m.dmMaterial.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    m.dmMaterial.ambient = {0.5f, 0.6f, 0.7f, 0.8f};
    m.dmMaterial.power = 12.5f;
    cssDeviceMaterial n;
    n.pInit(d3d(), dev->fw()->m_pd3dDevice);
    // Values that m does not have, so it shows if loading overwrites an alpha that the record
    // leaves out.
    n.dmMaterial.ambient.a = 0.9f;
    n.dmMaterial.specular.a = 0.33f;
    ASSERT_TRUE(roundTrip(0, [&](cssStream& s) { m.vSave(s); }, [&](cssStream& s) { n.vLoad(s); }));
    EXPECT_FLOAT_EQ(n.dmMaterial.diffuse.a, 0.4f);  // the diffuse alpha travels
    EXPECT_FLOAT_EQ(n.dmMaterial.ambient.g, 0.6f);
    EXPECT_FLOAT_EQ(n.dmMaterial.ambient.a, 0.9f);  // the others keep theirs
    EXPECT_FLOAT_EQ(n.dmMaterial.specular.a, 0.33f);
    EXPECT_FLOAT_EQ(n.dmMaterial.power, 12.5f);
    // Both materials have the default from pInit here, so this checks that the number comes
    // through the text unharmed.
    EXPECT_EQ(n.dmMaterial.dwRampSize, 16u);
    // pInit left this at 0; the load raised it.
    EXPECT_EQ(n.iChanged, 1);
}

TEST_F(LightTest, RegistriesKeepOrderAndEveryLightComesBackAfterARelease) {
    // Counts are compared with this start value, so lights listed elsewhere do not matter.
    const size_t before = DeviceLights_List().size();
    std::vector<std::unique_ptr<cssDeviceLight>> lights;
    for (int i = 0; i < 3; ++i) {
        lights.push_back(std::make_unique<cssDeviceLight>());
        lights.back()->pInitDirectionalLight(d3d(), D3DCOLORVALUE{1, 1, 1, 1}, D3DVECTOR(0, 0, 1));
    }
    // Releasing the middle one shows that the others close up and keep their order.
    lights[1]->vRelease();
    ASSERT_EQ(DeviceLights_List().size(), before + 2);
    EXPECT_EQ(DeviceLights_List()[before], lights[0].get());
    EXPECT_EQ(DeviceLights_List()[before + 1], lights[2].get());
    // The destructors take the lights out of the registry. The one released before is no longer
    // listed, and its second vRelease must do no harm.
    lights.clear();
    EXPECT_EQ(DeviceLights_List().size(), before);

    // Seventy lights: all of them are re-created after a release, the 65th
    // and later ones included.
    for (int i = 0; i < 70; ++i) {
        lights.push_back(std::make_unique<cssDeviceLight>());
        lights.back()->pInitPointLight(d3d(), D3DCOLORVALUE{1, 0, 0, 1}, D3DVECTOR(float(i), 0, 0));
        // Clears iChanged, so the 1 expected after the re-creation can only come from
        // DeviceLights_vRecreateAll.
        lights.back()->vApply();
    }
    DeviceLights_vReleaseAll();
    for (auto& l : lights) EXPECT_EQ(l->pLight, nullptr);
    DeviceLights_vRecreateAll();
    for (auto& l : lights) {
        EXPECT_NE(l->pLight, nullptr);
        EXPECT_EQ(l->iChanged, 1);
    }
    // The description outlives the release: light 69 still has the x it was created with.
    EXPECT_FLOAT_EQ(lights[69]->dlLight.dvPosition.x, 69.0f);

    // Materials: many more than the old room, each with a new handle after
    // a re-creation.
    std::vector<std::unique_ptr<cssDeviceMaterial>> mats;
    for (int i = 0; i < 5000; ++i) {
        mats.push_back(std::make_unique<cssDeviceMaterial>());
        mats.back()->pInit(d3d(), dev->fw()->m_pd3dDevice);
    }
    // At least 5000, because materials listed elsewhere would count too.
    EXPECT_GE(DeviceMaterials_List().size(), 5000u);
    const D3DMATERIALHANDLE first = mats[0]->hMaterial;
    const D3DMATERIALHANDLE last = mats[4999]->hMaterial;
    EXPECT_NE(first, 0u);
    DeviceMaterials_vReleaseAll();
    EXPECT_EQ(mats[0]->hMaterial, 0u);
    DeviceMaterials_vRecreateAll();
    EXPECT_NE(mats[0]->hMaterial, 0u);
    // A re-created material gets a fresh handle, so code may not hold on to the old one.
    EXPECT_NE(mats[0]->hMaterial, first);
    EXPECT_NE(mats[4999]->hMaterial, last);
    mats.clear();
    lights.clear();
}

}  // namespace
