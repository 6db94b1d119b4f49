// The settings that the transform chain and the camera read: a read-only
// view of the settings record (game/shell/config/settings.h), so what they
// read is always what the record holds, reloads and the settings tool
// included. Angles are in radians (the settings file gives degrees).
// Tests and tools change a value by writing the record itself.
#pragma once

#include "game/shell/config/settings.h"

struct SceneConfig {
    // [Bodies]
    const int& body_acceleration = g_Settings.Bodies.body_acceleration;  // default acceleration flag of a transform
    const int& body_break = g_Settings.Bodies.body_break;                // default braking flag of a transform
    const int& body_limit_angles = g_Settings.Bodies.body_limit_angles;  // iFaceTarget clamps by rDeltaAnglesMax
    const int& body_Ybehaviour = g_Settings.Bodies.body_Ybehaviour;      // the steering levels the roll axis
    const float& body_Yhover = g_Settings.Bodies.body_Yhover;            // radians, added to the levelling roll
    // [Scene]
    const int& cam_mode = g_Settings.Scene.cam_mode;
    const float& cam_pitch = g_Settings.Scene.cam_pitch;
    const float& cam_yaw = g_Settings.Scene.cam_yaw;
    const float& cam_roll = g_Settings.Scene.cam_roll;
    const float& cam_dis = g_Settings.Scene.cam_dis;
    const float& field_of_vision = g_Settings.Scene.field_of_vision;
    // [Settings]
    const int& bPause = g_Settings.bPause;  // bit 0: the game is paused
};

// The one view the chain reads (constant-initialised, no start-up work).
inline constexpr SceneConfig g_SceneConfig{};

// Whether iFaceTarget clamps its angles this moment: the setting, unless a
// FreeAnglesScope is open (an attacking or harvesting ship turns freely for
// the length of its update; the setting itself stays as the player set it).
bool SceneConfig_bLimitAngles();

// Whether the steering levels the roll axis this moment (the "Up" switch):
// the setting `fallback` the caller reads, unless an UpSwitchScope is open.
int SceneConfig_iUpSwitch(int fallback);

// An attacking formation steers with its own "Up" value (its "Formation Yup"
// setting) for the length of its update; the setting itself stays.
class UpSwitchScope {
public:
    explicit UpSwitchScope(int up);
    ~UpSwitchScope();
    UpSwitchScope(const UpSwitchScope&) = delete;
    UpSwitchScope& operator=(const UpSwitchScope&) = delete;

private:
    int m_iWas;
};

class FreeAnglesScope {
public:
    explicit FreeAnglesScope(bool bFree);
    ~FreeAnglesScope();
    FreeAnglesScope(const FreeAnglesScope&) = delete;
    FreeAnglesScope& operator=(const FreeAnglesScope&) = delete;

private:
    bool m_bWasFree;
};
