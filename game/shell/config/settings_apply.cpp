// Settings::vApply and AudioSettings::vApply: the record hands its parts to
// the layers that own what they switch (game/shell/config/settings_apply.h).
#include "game/shell/config/settings_apply.h"

#include "game/shell/config/settings.h"

void AudioSettings::vApply() { qel::Installed<AudioSettingsTarget>::get().vApply(*this); }

void Settings::vApply() {
    SettingsTarget& target = qel::Installed<SettingsTarget>::get();
    target.vApplyFarPlane(Scene.back_clip);
    Audio.vApply();
    target.vApplyUserStates(States);
    target.vApplyDisplaySwitches(Bodies);
}
