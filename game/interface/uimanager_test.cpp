// The interface manager lends the player camera to the sound code while it
// lives, refreshed every world frame.
#include "game/interface/interface.h"
#include "game/interface/uiinstall_test_support.h"

#include "game/bodies/navpoint.h"
#include "game/foundation/installed.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/scriptview.h"
#include "game/shell/device/fonts.h"
#include "game/shell/input/di.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/scene/viewport.h"
#include "game/shell/audio/sound_world.h"

#include <gtest/gtest.h>

namespace {

TEST(InterfaceSoundView, TheManagerLendsThePlayerCameraToTheSoundCodeWhileItLives) {
    ASSERT_FALSE(qel::Installed<SoundView>::bInstalled());
    {
        CUIManager ui;
        ASSERT_TRUE(qel::Installed<SoundView>::bInstalled());
        EXPECT_EQ(pSoundView(), &ui.m_SoundView);

        cssScene scene;
        scene.Camera.rEye = D3DVECTOR{10.0f, 20.0f, 30.0f};
        scene.Camera.mView = D3DMatrixIdentity();
        scene.Camera.mView.m[3][0] = -10.0f;
        scene.Camera.mView.m[3][1] = -20.0f;
        scene.Camera.mView.m[3][2] = -30.0f;
        scene.Camera.WorldMatrix = D3DMatrixIdentity();
        cssScene* saved = pCurrentScene;
        pCurrentScene = &scene;
        ui.m_bFullMap = 1;
        ui.m_fSavedCameraDistance = 500.0f;
        ui.vWorldHook();
        pCurrentScene = saved;

        const SoundView& v = *pSoundView();
        EXPECT_EQ(v.mCamera.m[3][0], -10.0f);
        EXPECT_EQ(v.mCamera.m[3][2], -30.0f);
        EXPECT_EQ(v.vCameraPosition.y, 20.0f);
        EXPECT_EQ(v.vCameraForward.z, 1.0f);  // the camera looks along its third row
        EXPECT_TRUE(v.bFullMap);
        EXPECT_EQ(v.fSavedMapDistance, 500.0f);
        EXPECT_EQ(v.iViewingPlayer, 0);
        EXPECT_TRUE(v.selection.empty());
    }
    EXPECT_FALSE(qel::Installed<SoundView>::bInstalled());
}

// A view installed by somebody else is left alone when the manager goes.
TEST(InterfaceSoundView, AViewInstalledLaterOutlivesTheManager) {
    SoundView other;
    {
        CUIManager ui;
        qel::Installed<SoundView>::install(&other);
    }
    EXPECT_EQ(pSoundView(), &other);
    qel::Installed<SoundView>::install(nullptr);
}

// The movie script's camera resets and state clears reach the manager the
// program made, and nothing while there is none.
TEST(InterfaceMovieCalls, TheScriptsResetsReachTheLivingManager) {
    const InterfaceInstalledScope installed;
    CUIManager* const kept = g_pUIManager;
    g_pUIManager = nullptr;
    Movie_Interface().vResetCamera(kMovieResetCameraMode);
    Movie_Interface().vClearState();
    {
        CUIManager ui;
        g_pUIManager = &ui;
        ui.m_iScriptCameraMode = 1;
        Movie_Interface().vResetCamera(kMovieResetCameraMode);
        Movie_Interface().vClearState();
        Movie_Interface().vResetCamera(-1);
        EXPECT_EQ(ui.m_iScriptCameraMode, kMovieResetCameraMode);
        EXPECT_EQ(ui.m_iScriptCameraResets, 2);
        EXPECT_EQ(ui.m_iScriptStateClears, 1);
        g_pUIManager = nullptr;
    }
    g_pUIManager = kept;
}

// CAMERA ZOOM measures the camera against half the world's radius: a new
// interface starts with the whole playable sphere, so a camera near its
// target reads as close (with no radius at all, every view read as far).
TEST(InterfaceScriptView, ANewInterfaceMeasuresZoomAgainstThePlayableSphere) {
    CUIManager ui;
    CUIManager* const kept = g_pUIManager;
    g_pUIManager = &ui;
    EXPECT_EQ(UI_ScriptView().fWorldRadius(), 1000000.0f);
    g_pUIManager = kept;
}

}  // namespace
