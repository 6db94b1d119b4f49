// The settings that the transform chain and the camera read. The settings
// record (game/shell/settings.h) fills this at start-up and whenever it is
// reloaded; until then the defaults of the settings file's key table hold.
// Angles are in radians (the settings file gives degrees).
#pragma once

struct SceneConfig {
    // [Bodies]
    int body_acceleration = 1;  // default acceleration flag of every new transform
    int body_break = 1;         // default braking flag of every new transform
    int body_limit_angles = 1;  // iFaceTarget clamps its angles by rDeltaAnglesMax
    int body_Ybehaviour = 1;    // the steering levels the roll axis
    float body_Yhover = 0.0f;   // radians, added to the levelling roll
    // [Scene]
    int cam_mode = 2;
    float cam_pitch = 0.10471976f;  // 6 degrees
    float cam_yaw = 0.0f;
    float cam_roll = 0.0f;
    float cam_dis = 15.0f;
    float field_of_vision = 0.92677f;  // 53.1 degrees
    // [Settings]
    int bPause = 0;  // bit 0: the game is paused
};

// The one configuration the chain reads (constant-initialised, no start-up work).
extern SceneConfig g_SceneConfig;
