// The players' view as the drawing and the view's fallbacks read it. The
// players install their implementation; the defaults have no viewer.
#pragma once

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;

class PlayerView {
public:
    virtual ~PlayerView() = default;
    // The player whose view is drawn (the fog of war of the drawing); -1 none.
    virtual int iViewingPlayer() { return -1; }
    // The eye of the viewing player's camera (drawing only); false without one.
    virtual bool bGetViewerEye(D3DVECTOR* eye) { return false; }
    // The viewing player flies its camera by hand: the camera is in one of
    // its free modes and its current command is the free command. The
    // bodies' transform-AI slot then leaves the keys to the camera.
    virtual bool bCameraFliesFree() { return false; }
    // The body the player's view and interface follow, and the view's
    // fallback body; null when none.
    virtual cssBodyTransform* prGetCurrentBody(int player) { return nullptr; }
    virtual cssBodyTransform* prGetDefaultBody(int player) { return nullptr; }
};

inline PlayerView& Players_View() { return qel::Installed<PlayerView>::get(); }
