/*
 * Applies one settings record with no targets installed, with both installed, and again after they
 * are gone, and compares the calls made. Without a target the base class bodies run and do
 * nothing.
 */
#include <gtest/gtest.h>

#include "game/shell/config/settings.h"
#include "game/shell/config/settings_apply.h"

#include <string>
#include <vector>

namespace {

// Records what applying the settings hands to the layers above, in order.
struct AppliedParts final : AudioSettingsTarget, SettingsTarget {
    // One object stands behind both interfaces, so their calls land in one list and its order
    // shows how the two interleave.
    std::vector<std::string> calls;
    void vApply(const AudioSettings& audio) override { calls.push_back("audio " + std::to_string(audio.sound_music_volume)); }
    void vApplyFarPlane(float backClip) override { calls.push_back("far " + std::to_string(int(backClip))); }
    void vApplyUserStates(const StatesSettings& states) override { calls.push_back("states " + std::to_string(states.flag_wire)); }
    void vApplyDisplaySwitches(const BodiesSettings& bodies) override { calls.push_back("switches " + std::to_string(bodies.flag_sun)); }
};

TEST(SettingsApplyTargets, EveryPartGoesToItsTargetInOrderAndNothingInstalledChangesNothing) {
    Settings settings;
    settings.Scene.back_clip = 3000.0f;
    settings.Audio.sound_music_volume = 77;
    settings.States.flag_wire = 1;
    settings.Bodies.flag_sun = 0;
    settings.vApply();  // nothing installed: the defaults answer
    settings.Audio.vApply();

    AppliedParts parts;
    {
        // Each interface has its own slot, so each needs its own Scope. The full apply records
        // four entries; the direct audio call adds the fifth.
        qel::Installed<AudioSettingsTarget>::Scope audio(&parts);
        qel::Installed<SettingsTarget>::Scope program(&parts);
        settings.vApply();
        settings.Audio.vApply();
    }
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"far 3000", "audio 77", "states 1", "switches 0", "audio 77"}));
    settings.vApply();  // the scopes put the defaults back
    EXPECT_EQ(parts.calls.size(), 5u);
}

}  // namespace
