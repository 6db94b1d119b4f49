// Settings::vApply: pushes the far plane, the audio part, the user render
// states and the body display switches.
#include "game/bodies/body.h"
#include "game/scene/presets.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"

void Settings::vApply() {
    if (pCurrentScene) pCurrentScene->vSetFarPlane(Scene.back_clip);
    Audio.vApply();
    if (StatesUser) {
        StatesUser->vSetEntry(STATE_KIND_RENDER, D3DRENDERSTATE_FILLMODE, States.flag_wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID, 0);
        StateValue filter = States.tex_filter ? 2 : 1;  // linear or point, magnification and minification alike
        StatesUser->vSetEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_MAGFILTER, filter, 0);
        StatesUser->vSetEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_MINFILTER, filter, 0);
    }
    vApplyBodyDisplaySwitches(Bodies, pWorldBodyList);
}
