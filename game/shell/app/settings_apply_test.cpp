/*
 * Checks that applying the global settings reaches the current scene's far plane, the user render
 * states and the display flags of the bodies. The test installs the program's target, builds the
 * state catalogue and swaps in its own scene and body list before it calls vApply. It then changes
 * one value to check that an unusable far plane is ignored. Since all of this works on globals,
 * the old settings and body list are put back at the end.
 */
#include <gtest/gtest.h>

#include "game/bodies/body.h"
#include "game/foundation/list.h"
#include "game/scene/presets.h"
#include "game/scene/viewport.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/config/settings_apply.h"
#include "game/world/world.h"

namespace {

TEST(SettingsApplyTest, FarPlaneUserRenderStatesAndDisplaySwitches) {
    qel::Installed<SettingsTarget>::Scope program(&App_rSettingsTarget());
    States_vBuildCatalogue();
    auto savedStates = g_Settings.States;
    float savedBack = g_Settings.Scene.back_clip;
    int savedSun = g_Settings.Bodies.flag_sun, savedPlanet2 = g_Settings.Bodies.flag_home_planet2;
    int savedOverride = g_Settings.Audio.flag_override_all_audio;
    g_Settings.Audio.flag_override_all_audio = 1;  // no sound system here
    cssScene scene;
    pCurrentScene = &scene;
    cssBody sun(TRANSFORMTYPE_SUN, nullptr), p1(TRANSFORMTYPE_PLANET, nullptr), p2(TRANSFORMTYPE_PLANET, nullptr),
        p3(TRANSFORMTYPE_PLANET, nullptr);
    cssNode* saved = pWorldBodyList;
    pWorldBodyList = nullptr;
    // p2 is the middle one of the three planets, so it is the second in the list whichever end new
    // nodes are added to.
    for (cssBody* b : {&p3, &p2, &p1, &sun}) pAddNodeData(b, pWorldBodyList);
    g_Settings.States.flag_wire = 1;
    // Off selects point filtering, which the target writes as 1 for both magnification and
    // minification.
    g_Settings.States.tex_filter = 0;
    g_Settings.Scene.back_clip = 30000.0f;
    g_Settings.Bodies.flag_sun = 0;
    g_Settings.Bodies.flag_home_planet2 = 0;
    g_Settings.vApply();
    EXPECT_FLOAT_EQ(scene.fFarPlane, 30000.0f);
    EXPECT_EQ(StatesUser->RenderStates[D3DRENDERSTATE_FILLMODE].uValue, D3DFILL_WIREFRAME);
    EXPECT_EQ(StatesUser->TextureStageStates[cssStates::iTextureSlot(0, D3DTSS_MAGFILTER)].uValue, 1u);
    EXPECT_EQ(StatesUser->TextureStageStates[cssStates::iTextureSlot(0, D3DTSS_MINFILTER)].uValue, 1u);
    EXPECT_EQ(StatesDefault->RenderStates[D3DRENDERSTATE_FILLMODE].uValue, D3DFILL_SOLID);  // only StatesUser
    EXPECT_EQ(sun.iDisplayFlag, 0);
    EXPECT_EQ(p1.iDisplayFlag, 1);
    EXPECT_EQ(p2.iDisplayFlag, 0);
    EXPECT_EQ(p3.iDisplayFlag, 1);  // only the first two planets have switches
    g_Settings.Scene.back_clip = 1.0f;  // not above 1.0: ignored
    g_Settings.vApply();
    EXPECT_FLOAT_EQ(scene.fFarPlane, 30000.0f);
    // The bodies are locals of this test, so the global list must not refer to them after it
    // returns.
    iDeleteNodeList(pWorldBodyList);
    pWorldBodyList = saved;
    g_Settings.States = savedStates;
    g_Settings.Scene.back_clip = savedBack;
    g_Settings.Bodies.flag_sun = savedSun;
    g_Settings.Bodies.flag_home_planet2 = savedPlanet2;
    g_Settings.Audio.flag_override_all_audio = savedOverride;
    // Restoring the fields alone would leave the test's values in StatesUser; applying them again
    // carries the old ones over while the target is still installed.
    g_Settings.vApply();
}

}  // namespace
