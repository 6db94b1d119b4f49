// The settings record: every option of "QEL.INI" and every data folder path.
//
// One global instance, g_Settings. Constructing it sets built-in values only;
// Settings::vLoad() (an explicit boot step) fills the tail defaults, the
// working folder and the default paths and reads the file. Every field that a
// key fills bears the key's own text as its name. The keys, their types and
// default texts live in one table (settings_keys.cpp); the readers and writers
// below walk it.
#pragma once

#include "game/shell/config/asteroid_field_settings.h"
#include "game/foundation/qelerror.h"
#include "platform/base/win32types.h"

#include <string>
#include <vector>
#include <memory>

// Degrees in the settings file become radians with this single-precision factor.
constexpr float kDegreesToRadians = 0.017453292f;

// Every reader uses a return buffer of this size; texts are cut to 255.
constexpr int kSettingsTextSize = 256;

// Section "Video".
struct VideoSettings {
    int flag_video_device_detection = 0;
    int flag_fullscreen = 0;
    int voodoo_card = 0;
    int loading_screen = 0;
    int screen_width = 640;
    int screen_height = 480;
    int bit_depth = 16;
    int texture_mode = 1;
    int texture_mode_units = 1;
    int texture_mode_world = 1;
    int texture_mode_planets = 1;
    int texture_mode_nebulas = 1;
    int texture_mode_effects = 1;
    int texture_mode_explosions = 1;
    int texture_mode_weapons = 1;
    int texture_mode_LOD = 1;
    int texture_mode_extra = 1;
    int texture_mode_mipmap = 1;
    int center_window = 0;
    // No key: a caption, border and menu when windowed (set in editor mode).
    int bWindowFrame = 0;

    BOOL bRead(const char* file);
    BOOL bWrite(const char* file) const;
};

// Section "Audio".
struct AudioSettings {
    int flag_override_all_audio = 0;
    int sound_ui_volume = 32;
    int sound_ui_enabled = 1;
    int sound_3d_volume = 64;
    int sound_3d_enabled = 32;
    int sound_hum_enabled = 1;
    int sound_hum_volume = 127;
    int sound_speech_enabled = 0;
    int sound_speech_volume = 64;
    int sound_music_enabled = 1;
    int sound_music_volume = 32;
    int sound_algorithm = 0;
    int sound_channels_3d = 4;
    int sound_channels_hum = 4;
    int sound_buffer_size = 16384;
    int sound_chatter_enabled = 1;
    int sound_chatter_start = 81;
    int sound_chatter_num = 1;
    int sound_unit_acknowledgements_enabled = 1;
    char SoundDirectory[260] = "sounds";
    char MusicDirectory[260] = "music";
    int small_combat_min_me = 5;
    int small_combat_min_enemy = 5;
    int small_volume = 33;
    int medium_combat_min_me = 30;
    int medium_combat_min_enemy = 30;
    int medium_volume = 66;
    int large_combat_min_me = 100;
    int large_combat_min_enemy = 100;
    int large_volume = 100;

    BOOL bRead(const char* file);
    // Every key except "sounds_debug" and the two folder keys.
    BOOL bWrite(const char* file) const;
    // Pushes the switches and volumes into the sound system, through the
    // target the sound system installs (game/shell/config/settings_apply.h).
    void vApply();
};

// Section "Multiplayer".
struct MultiplayerSettings {
    bool net_world_checksum = true;
    bool net_exe_checksum = true;
    bool net_log_checksum = false;
    bool net_log_physics = false;
    bool net_log_bodies = false;
    int net_global_random_seed = 0;
    int net_updates_per_frame = 20;
    int net_seconds_per_frame = 1;
    bool net_server_auto_download = false;
    int net_record = 0;

    BOOL bRead(const char* file);
};

// Section "FrontEnd".
struct FrontEndSettings {
    int loop_intro = 0;
    int load_menu = 1;
    int game_in_background = 1;
    int fe_use_camera_scripts = 0;
    int fe_reset_campaign_folders = 0;
    int fe_play_music = 0;
    int fe_texture_detail_level = 0;
    int fe_movie_resolution = 0;
    int fe_movie_bit_depth = 16;
    int fe_play_movies = 1;
    int fe_enable_lobby_debug = 1;
    int fe_debug_trace = 0;
    int fe_min_u = 0;
    int fe_min_v = 0;
    int fe_max_u = 256;
    int fe_max_v = 256;

    BOOL bRead(const char* file);
};

// Section "Interface".
struct InterfaceSettings {
    int flag_mini_map = 1;
    int flag_leader_icons = 1;
    int showIconsizedShipDots = 1;
    int showHilites = 1;
    int centerOnBase = 1;
    int showGroupNumbers = 1;
    int limit_zoom = 0;
    float cam_max_dist_factor = 2.0f;
    int flag_fog_of_war = 0;
    int flag_queue = 0;
    int orders_to_ships_only = 1;
    bool draw_body_frames = true;
    bool no_fogowar_circles = false;

    BOOL bRead(const char* file);
};

// Section "Object".
struct ObjectSettings {
    int flag_read_as_ini = 0;
    int flag_write_obj_file = 0;
    int flag_read_obj_file = 1;
    int flag_write_pod_file = 0;
    int flag_read_pod_file = 1;
    int object_types = 0;
    int object_damage_types = 2;
    int flag_seekharddrive = 0;
    int flag_optimize_loading = 0;

    BOOL bRead(const char* file);
};

// Section "States".
struct StatesSettings {
    int flag_force_user = 0;
    int culling = 2;
    int ambient = 160;
    int flag_wire = 0;
    int tex_filter = 1;
    int no_textures = 0;
    int use_texture_id = 0;
    int alpha_blending = 0;
    int materials = 0;
    int flag_mipmap = 0;
    int flag_environment_map = 0;

    BOOL bRead(const char* file);
};

// Section "Scene".
struct SceneSettings {
    int cam_mode = 2;
    float cam_pitch = 6.0f * kDegreesToRadians;
    float cam_yaw = 0.0f * kDegreesToRadians;
    float cam_roll = 0.0f * kDegreesToRadians;
    float cam_dis = 15.0f;
    int cam_interior = 0;
    int res_threshold_on = 0;
    float res_threshold_x = 1.0f;
    float res_threshold_y = 1.0f;
    float min_near_clip = 5.0f;
    float max_near_clip = 100.0f;
    float front_clip = 5.0f;
    float back_clip = 64500.0f;
    float field_of_vision = 53.1f * kDegreesToRadians;
    int bAutoRotateCamera = 0;
    int bCameraShake = 0;
    float parallax_ratio = 1.0f;

    BOOL bRead(const char* file);
};

// Section "Bodies".
struct BodiesSettings {
    int frame_rate_locked = 24;
    int flag_auto_yup = 1;
    int body_Ybehaviour = 1;
    float body_Yhover = 0.0f * kDegreesToRadians;
    int body_acceleration = 1;
    int body_break = 1;
    int body_stats = 1;
    int body_limit_angles = 1;
    int face_before_move = 1;
    float turn_face_angle = 1.0f * kDegreesToRadians;
    int bAvoidNearOnly = 1;
    int bIsBodyAvoiding = 1;
    float avoid_any_min_dist_factor = 1.05f;
    float avoid_target_min_dist_factor = 2.8f;
    float avoid_any_limit_angle = 0.29289323f;  // 1 - cos 45 degrees
    float avoid_target_limit_angle = 0.70710677f;  // cos 45 degrees
    int avoid_size_ratio_flag = 1;
    float avoid_size_ratio = 2.0f;
    // Target weights by class index 0 to 5 ("tvw_angle0" .. "tvw_weapons5").
    float tvw_angle[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float tvw_angle_zero[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float tvw_distance[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float tvw_class[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float tvw_hits[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float tvw_weapons[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float multi_attack_factor = 1.0f;
    float targeting_radius_factor = 1.0f;
    float fBeamTargetingRadiusFactor = 1.0f;
    float fMissilePowerFactor = 3.0f;
    int body_UseCombatManeuvers = 0;
    int body_SelectCombatManeuvers = 0;
    float linked_shield_min_dmg_ratio = 0.25f;
    int formation_split = 0;
    int friendly_fire = 0;
    int iBeamGrowth = 50;
    int capital_stay_on_target = 100;
    float fCapitalAttackSpan = 1.0f * kDegreesToRadians;
    int bCapitalFaceSmall = 0;
    int bFormationYupInCombat = 0;
    int same_target_nbr_frames = 4;
    int turret_same_target_nbr_frames = 4;
    int formation_snapped = 0;
    float formation_acc_factor = 0.75f;
    float formation_spd_factor = 0.9f;
    float formation_rot_acc_factor = -1.0f;
    float formation_rot_spd_factor = -1.0f;
    float formation_travel_rot_acc_factor = -1.0f;
    float formation_travel_rot_spd_factor = -1.0f;
    float formation_travel_acc_factor = 0.85f;
    float formation_travel_spd_factor = 0.85f;
    float fSpaceportAproachFactor = 1.5f;
    float fBaseAproachFactor = 0.1f;
    float fDreadnaughtAproachFactor = 1.1f;
    float fHeavyCruiserAproachFactor = 1.75f;
    float fBattleCruiserAproachFactor = 2.1f;
    float fDestroyerAproachFactor = 2.5f;
    float fCarrierAproachFactor = 2.5f;
    float fLargeSupportApproachFactor = 5.0f;
    float fSpaceportBreakOffFactor = 1.5f;
    float fBaseBreakOffFactor = 1.5f;
    float fDreadnaughtBreakOffFactor = 1.5f;
    float fHeavyCruiserBreakOffFactor = 1.5f;
    float fBattleCruiserBreakOffFactor = 1.5f;
    float fDestroyerBreakOffFactor = 1.0f;
    float fCarrierBreakOffFactor = 1.0f;
    float same_direction_approach = 1.0f;
    float fBreakOffPadding = 1.25f;
    float probe_explosion_radius = 10000.0f;
    float dreadnaught_ram_factor = 0.0001f;
    float capital_target_factor = 1.0f;
    int exclusive_capital_target = 0;
    float combat_move_in_sync = 0.95f;
    int iBeamPause = 0;
    int pause_ai_widescreen = 0;
    int flag_starfield3d = 1;
    int flag_fog = 1;
    int flag_dust = 1;
    int flag_dust1 = 1;
    int flag_dust2 = 0;
    int flag_sun = 1;
    int flag_asteroids = 1;
    int flag_home_planet1 = 1;
    int flag_home_planet2 = 1;
    int flag_satellite = 1;
    int flag_ships = 1;
    int flag_view_zones = 0;
    int flag_navpoint = 1;
    int flag_scanner = 1;
    int flag_explosion = 1;
    int flag_blaster = 1;
    int flag_shield = 0;
    int flag_beam = 0;
    int flag_show_interiors = 0;
    int nice_load_save = 0;
    int fast_planets = 0;
    int fast_docking = 0;
    int fast_visibility = 0;
    int fast_asteroids = 0;
    int fast_asteroids_draw = 0;
    int fast_light_beams = 0;
    int fast_booster_caps = 0;
    int new_fogowar = 0;
    int flag_ship_collision = 1;
    int flag_capital_push = 1;
    int flag_asteroid_push = 1;
    int flag_use_ship_collision_mass = 1;
    float fPushInFactor = 10.0f;
    float collision_damage_factor = 1.0f;
    float debris_damage_factor = 0.01f;
    float asteroid_damage_factor = 0.01f;
    int friendly_collision_damage = 0;
    int friendly_collision = 0;
    int flag_debris_collision = 1;
    int fixed_lod = 0;
    int min_lod = 0;
    int max_lod = 8;
    int locked_lod = 0;
    float LOD1 = 0.05f;
    float LOD2 = 0.01f;
    float LOD3 = 0.005f;
    float LOD4 = 0.001f;
    float LOD5 = 0.0005f;
    float LOD6 = 0.0001f;
    float LOD7 = 5e-05f;
    float LOD8 = 0.0f;
    int num_asteroid_max = 200;
    int iStarFieldNum = 1;
    int iStarNum = 100;
    int star_rand_check = 0;
    int flag_dynamic_exhaust = 0;
    int flag_script_v1 = 0;
    int flag_no_boosters = 0;
    int flag_banking = 0;
    int flag_banking_av = 0;
    float fBankingFactorRot = 10.0f;
    float reduce_cap_bank_av = 0.0f;
    float fBankingFactorAv = 1.0f;
    float fBankingFactorAvX = 1.0f;
    float fBankingMaxRoll = 60.0f * kDegreesToRadians;
    float fBankingMaxPitch = 60.0f * kDegreesToRadians;
    float fBankingMaxYaw = 60.0f * kDegreesToRadians;
    float fMaxBankMass = 2500.0f;
    float fDeltaAngleFactorCapital = 10.0f;
    float fDeltaAngleFactorDestroyer = 10.0f;
    float fDeltaAngleFactorSuperCap = 10.0f;
    float fMinHidingRadiusFactor = 5.0f;
    float fCloakRechargeFactor = 1.0f;
    int maximum_dock = 1000;
    int harvest_pickup_wait = 100;
    int harvest_drop_wait = 100;
    int repair_wait = 100;
    int instant_su = 1;
    int bUseMaxBaseSU = 0;
    int iMaxBaseSU = 30;
    int iDoctrineWait = 1000;
    float help_friends_factor = 1.0f;
    float dismantle_factor = 1.0f;
    float queue_factor = 2.0f;
    int flag_missile_view = 0;
    int flag_override_ai = 0;
    int flag_override_doctrine = 0;
    int iCheckProxforDoctrine = 25;
    int flag_override_resources = 0;
    int flag_override_research_tree = 0;
    int flag_view_collisions = 0;
    int flag_show_trajectory = 0;
    int flag_persitant_debris = 0;
    int flag_override_build_size = 0;
    int flag_override_collateral_dam = 0;
    int flag_override_missiles = 0;
    int flag_override_shields = 0;
    int flag_override_explosions = 0;
    int flag_override_debris = 0;
    int flag_override_turrets = 0;
    int flag_override_support_units = 0;
    int fast_follow = 0;
    int flag_expl_scripttest = 0;
    int bBoundingBox = 0;
    float reduce_shockwave_damage_factor = 20.0f;
    // No key: master switch of the display-switch step of Settings::vApply.
    int flag_display_switches = 1;
    // The default asteroid field, filled by the "ast_" keys and "num_asteroid".
    std::unique_ptr<AsteroidFieldSettings> pDefaultAsteroidField = std::make_unique<AsteroidFieldSettings>();

    BodiesSettings() = default;
    BodiesSettings(const BodiesSettings&) = delete;
    BodiesSettings& operator=(const BodiesSettings&) = delete;
    ~BodiesSettings() = default;

    BOOL bRead(const char* file);
};

// Section "Scenario".
struct ScenarioSettings {
    int player_num = 0;
    int flag_dual_saving = 0;
    int flag_load_objects = 1;
    int recreate_objects_on_load = 1;
    int load_stats = 1;
    int load_research_tree = 1;
    int convert_tree = 0;
    int develop_tree = 0;
    int flag_binary_saving = 0;
    int flag_binary_script = 0;
    int LoadBodyStat = 0;
    char load_game_name[256] = "0";
    int autosave = 1000;
    int enable_2000_tooltips = 0;
    int flag_edit_stats = 0;
    int flag_always_scenario_edit_dialog = 0;
    int flag_dev_trigger_mode = 0;
    char BluePlanet[64] = "Zavuruzi";
    char GreenPlanet[64] = "Rudiri";
    char Ancients[64] = "Zuzod";
    char Aliens[64] = "Viderer";
    char Aliens2[64] = "Aliens2";
    int flag_invincible = 0;
    int universe_size = 700000;
    float universe_depth = 80000.0f;
    float planet_orbit = 100000.0f;
    int overide_verify = 0;
    int flag_triggers = 0;
    int flag_system_triggers = 0;
    float flag_sun_damage = 0.0f;
    int flag_scenario_edit_mode = 0;
    int dev_scenario_edit_mode = 0;
    // No key: the current scenario path (the name the autosave uses).
    char current_scenario_path[256] = "";

    BOOL bRead(const char* file);
};

// Section "Debug". The switches the error reporters consult are the fields of
// DebugSwitches; the settings install this part (qel::Installed<DebugSwitches>).
struct DebugSettings : DebugSwitches {
    int warning_on = 1;
    int print_on_ai = 0;
    int print_sound_debug = 0;
    int print_triggers_debug = 0;
    int attack_in_group = 3;
    int max_attack_group = 6;
    int use_good_formations = 1;
    int MaxFormationSize = 20;
    float attack_H_Angle = 30.0f;
    float attack_V_Angle = 60.0f;
    int use_group_attack = 1;
    int doctrine_return_to_position = 1;
    int remove_saved_objectives = 0;
    int added_markers = 1;
    int memory_monitor_on = 0;
    int flag_show_program_state = 0;
    int flag_fps = 0;
    int flag_messages = 0;
    int flag_infobar = 0;
    int flag_infobar_collisions = 0;
    int flag_infobar_stats = 0;
    int flag_infobar_physics = 0;
    int flag_infobar_physics_trn = 0;
    int flag_infobar_physics_rot = 0;
    int flag_infobar_physics_sca = 0;
    int flag_infobar_physics_cam = 0;
    int flag_infobar_renders = 0;
    int flag_infobar_missions = 0;
    int flag_infobar_player = 0;
    int flag_infobar_memory = 0;
    int num_test_frames = 0;
    int flag_render = 1;
    int flag_second_viewport = 0;
    int flag_collisions = 0;
    int aliases = 1;
    int health_bars = 1;
    int ai_test = 0;
    int updates_per_sec_limit = 0;
    int show_body_mission_names = 0;
    int show_ai_action_names = 0;
    int player_sightings = 0;
    int show_sightings = 0;
    int show_ai_sightings = 0;
    int show_doctrine_names = 0;
    int show_turret_locations = 0;
    int show_hiding_locations = 0;
    int show_door_locations = 0;
    int show_formation_locations = 0;
    int showPlayableAreaBox = 0;
    int showRadarCircle = 0;
    int showGunTargets = 0;
    int showLensFlareNumber = 0;
    int smoothMouse = 0;
    int inverseMouse = 0;
    int use_wa = 0;
    int flag_FPU_check = 0;
    int fast_avoidance = 0;
    int fast_update_list = 0;
    int prProcessKeyboard = 0;

    BOOL bRead(const char* file);
};

// List selections of the unit and component table editors, remembered in the
// "Scenario" section; they belong to the tools, not to the record.
struct EditorListSelections {
    int PartsSel = 0;
    int PartsListViewSel1 = 0;
    int PartsListViewSel2 = 0;
    int PartsListViewSel3 = 0;
    int PartsListViewSel4 = 0;
    int PartsListViewSel5 = 0;
    int PartsListViewSel6 = 0;
    int PartsListViewSel7 = 0;
    int PartsListViewSel8 = 0;
    int BaseDefRaceSel = 0;
    int BaseDefListViewSel1 = 0;
    int BaseDefListViewSel2 = 0;
    int BaseDefListViewSel3 = 0;
    int BaseDefListViewSel4 = 0;
    int BaseDefListViewSel5 = 0;
    int BaseUnitRaceSel = 0;
    int BaseUnitListViewSel1 = 0;
    int BaseUnitListViewSel2 = 0;
    int BaseUnitListViewSel3 = 0;
    int BaseUnitListViewSel4 = 0;
    int BaseUnitListViewSel5 = 0;
    int HeroUnitRaceSel = 0;
    int HeroUnitListViewSel1 = 0;
    int HeroUnitListViewSel2 = 0;
    int HeroUnitListViewSel3 = 0;
    int HeroUnitListViewSel4 = 0;
    int HeroUnitListViewSel5 = 0;
    int BasePartsRaceSel = 0;
    int BasePartsListViewSel1 = 0;
    int BasePartsListViewSel2 = 0;
    int BasePartsListViewSel3 = 0;
    int BasePartsListViewSel4 = 0;
    int BasePartsListViewSel5 = 0;
};
inline EditorListSelections g_EditorListSelections;

struct Settings {
    VideoSettings Video;
    AudioSettings Audio;
    MultiplayerSettings Multiplayer;
    FrontEndSettings FrontEnd;
    InterfaceSettings Interface;
    ObjectSettings Object;
    StatesSettings States;
    SceneSettings Scene;
    BodiesSettings Bodies;
    ScenarioSettings Scenario;
    DebugSettings Debug;

    // Tail fields (section "Settings"). Texts are always zero-terminated.
    char working_directory[MAX_PATH] = "";
    char ini_path[MAX_PATH] = "";
    int game_mode = 2;
    int bPause = 0;
    int bScenarioEditorPause = 0;  // the world is frozen while the editor runs
    int game_speed = 2;
    int flag_read_dbf = 1;
    int flag_write_dbf = 0;
    int flag_verify_dbf = 0;
    char dbf_location[256] = "";
    int flag_recorder_mode = 0;
    int flag_console = 0;
    int flag_save_interval = 0;  // minutes between last-game saves
    char units_art[256] = "";
    char ui_art[256] = "";
    char cdrom_drive[256] = "";
    int mod_enabled = 0;
    char current_mod[256] = "";
    char data_directory[256] = "";
    char front_end_directory[256] = "";
    char keys_directory[256] = "";
    char binks_directory[256] = "";
    char front_end_textures_directory[256] = "";
    char intro_bink[256] = "";
    char controls_file[256] = "";
    char control_positions[256] = "";
    char scenario_directory[256] = "";
    char scenario_header_directory[256] = "";
    char campaign_directory[256] = "";
    char save_game_directory[256] = "";
    char save_game_text_directory[256] = "";
    char save_game_header_directory[256] = "";
    char event_script_directory[256] = "";
    char event_script_text_directory[256] = "";
    char player_directory[256] = "";
    char last_game_directory[256] = "";
    char tmp_directory[256] = "";
    char logos_directory[256] = "";
    char models_directory[256] = "";
    char modelsfx_directory[256] = "";
    int flag_background_anims = 0;
    int unlight = 0;
    int lens_flare = 0;
    int RunInBackground = 1;
    int flag_user1 = 0;
    int flag_user2 = 0;
    int flag_user3 = 0;
    int flag_user4 = 0;
    int flag_user5 = 0;
    int flag_user6 = 0;
    int flag_user7 = 0;
    int flag_user8 = 0;

    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Tail defaults, the working folder and ini_path, the default paths, then
    // bReadAll(ini_path); installs Debug as the debug switches. The editor icon
    // lists, the folder preparation and the races archive are separate boot
    // steps of the program entry, run after the instance lock.
    void vLoad();
    // The same for a given working folder (tests, tools).
    void vLoad(const char* workingFolder);

    // Every section in the fixed order, the game_mode profile and the editor
    // keys. Returns TRUE.
    BOOL bReadAll(const char* file);
    // The folder and table keys of `section` ("Settings"), each path rebuilt
    // from the value read and the folder it hangs from.
    BOOL bReadFolders(const char* file, const char* section);
    // Forces the fields of the editor (1) or game (2) profile.
    void vApplyGameMode();
    // "Video", "Audio" and two "FrontEnd" keys; nothing (and TRUE) while the
    // editor runs or the network layer runs.
    BOOL bWriteUserSettings(const char* file);
    // Far plane, audio, user render states and display switches, through the
    // targets the program and the sound system install
    // (game/shell/config/settings_apply.h).
    void vApply();

private:
    void vSetTailDefaults();
    void vBuildDefaultPaths();
    void vCheckSettingsFile() const;
};

extern Settings g_Settings;

// Unpacks the races archive of the data folder into the temporary folder
// (overwriting); a missing or damaged archive is named as a load warning.
bool Settings_bUnpackRaceArchive();
// The load's warnings (values out of range, a damaged settings file, missing
// data): each is said on stderr when found; this writes them as warnings to
// the trace files, once the run's trace files have been started afresh.
void Settings_vTraceLoadWarnings();
const std::vector<std::string>& Settings_LoadWarnings();
