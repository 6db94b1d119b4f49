// Where applying the settings record goes. The record sits below the layers
// that use what it holds, so it asks them through interfaces they install:
// the sound system takes the "Audio" part (installed by the sound system's
// installer), the program takes the far plane, the user render states and
// the body display switches (installed by the program). Nothing installed:
// applying changes nothing.
#pragma once

#include "game/foundation/installed.h"

struct AudioSettings;
struct StatesSettings;
struct BodiesSettings;

// AudioSettings::vApply: switches and volumes into the sound system.
class AudioSettingsTarget {
public:
    virtual ~AudioSettingsTarget() = default;
    virtual void vApply(const AudioSettings&) {}
};

// The rest of Settings::vApply, in its order around the audio part.
class SettingsTarget {
public:
    virtual ~SettingsTarget() = default;
    // The far clipping plane of the current scene.
    virtual void vApplyFarPlane(float) {}
    // The fill mode and the texture filters of the user render states.
    virtual void vApplyUserStates(const StatesSettings&) {}
    // The display switches of the world's bodies.
    virtual void vApplyDisplaySwitches(const BodiesSettings&) {}
};
