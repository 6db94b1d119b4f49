// What applying the settings record asks of the program: the far plane of the
// current scene, the user render states and the body display switches.
#include "game/bodies/body.h"
#include "game/scene/presets.h"
#include "game/scene/viewport.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/config/settings_apply.h"
#include "game/world/world.h"

namespace {

class ProgramSettingsTarget final : public SettingsTarget {
public:
    void vApplyFarPlane(float backClip) override {
        if (pCurrentScene) pCurrentScene->vSetFarPlane(backClip);
    }
    void vApplyUserStates(const StatesSettings& states) override {
        if (!StatesUser) return;
        StatesUser->vSetEntry(STATE_KIND_RENDER, D3DRENDERSTATE_FILLMODE, states.flag_wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID, 0);
        StateValue filter = states.tex_filter ? 2 : 1;  // linear or point, magnification and minification alike
        StatesUser->vSetEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_MAGFILTER, filter, 0);
        StatesUser->vSetEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_MINFILTER, filter, 0);
    }
    void vApplyDisplaySwitches(const BodiesSettings& bodies) override {
        vApplyBodyDisplaySwitches(bodies, pWorldBodyList);
    }
};

}  // namespace

SettingsTarget& App_rSettingsTarget() {
    static ProgramSettingsTarget target;
    return target;
}

void App_vInstallSettingsTarget() { qel::Installed<SettingsTarget>::install(&App_rSettingsTarget()); }
