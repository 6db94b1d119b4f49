/*
 * Loads settings records from a QEL.INI in a temporary folder and checks the fields, the warnings
 * and the text that a save leaves behind. Most tests go through load(), which writes the file if
 * given text and then calls vLoad on a new record; the save tests change fields, call
 * bWriteUserSettings and read the file back raw or through the profile functions. A load also
 * reaches state outside the record: the two global option records, the editor list selections, the
 * installed debug switches and the warning list. The order of loads and checks therefore matters
 * inside a test.
 */
#include "game/shell/config/settings.h"

#include "game/shell/config/settings_keys.h"
#include "game/shell/config/game_options.h"
#include "game/foundation/big_file.h"
#include "game/shell/config/settings_keys.h"
#include "game/shell/config/game_options.h"
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Loading writes some keys into the global option records, so both are put back to their
    // initial values before each test. The reset happens once per test, not between the loads of a
    // table test.
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qel_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        *g_pGameOptions = GameOptionsRecord{};
        *g_pScenarioOptions = ScenarioOptionsRecord{};
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string iniFile() const { return dir_ + "/QEL.INI"; }
    // Binary mode keeps the line ends exactly as the test wrote them. The stream is a temporary
    // that closes at the end of the statement, so the file is complete before a load reads it.
    // Text from an earlier call is replaced.
    void putIni(const std::string& text) const { std::ofstream(iniFile(), std::ios::binary) << text; }
    std::string getIni() const {
        std::ifstream in(iniFile(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Loads a fresh record from a QEL.INI holding `text` (no file when null).
    std::unique_ptr<Settings> load(const char* text) {
        // Null does not delete anything: a QEL.INI already in the folder is read as it stands.
        // Tests use load(nullptr) both for a missing file and to read back what a save or putIni
        // left there.
        if (text) putIni(text);
        auto s = std::make_unique<Settings>();
        s->vLoad(dir_.c_str());
        return s;
    }
    // Lists the key names of a section in file order. With a null key the profile call returns the
    // names one after another, each closed by a zero, so the loop steps by length plus one: for
    // keys a and bc, i goes 0, 2, 5 and stops. A section that is missing or has no keys gives an
    // empty list.
    std::vector<std::string> keysOf(const char* section) const {
        char buf[8192];
        DWORD n = GetPrivateProfileStringA(section, nullptr, "", buf, sizeof buf, iniFile().c_str());
        std::vector<std::string> out;
        for (DWORD i = 0; i < n; i += DWORD(std::strlen(buf + i)) + 1) out.emplace_back(buf + i);
        return out;
    }

    std::string dir_;
};

TEST_F(SettingsTest, WithoutAFileEveryDefaultApplies) {
    auto s = load(nullptr);
    EXPECT_EQ(s->Video.screen_width, 640);
    EXPECT_EQ(s->Video.screen_height, 480);
    EXPECT_EQ(s->Video.bit_depth, 16);
    EXPECT_EQ(s->Video.bWindowFrame, 0);
    EXPECT_EQ(s->game_speed, 2);
    EXPECT_EQ(s->game_mode, 0);
    EXPECT_EQ(s->RunInBackground, 1);
    EXPECT_EQ(s->Scenario.flag_scenario_edit_mode, 0);
    EXPECT_EQ(s->bScenarioEditorPause, 0);
    EXPECT_EQ(s->Audio.sound_3d_enabled, 32);  // counts as on
    EXPECT_STREQ(s->Audio.SoundDirectory, "sounds");
    EXPECT_TRUE(s->Multiplayer.net_world_checksum);
    EXPECT_FALSE(s->Multiplayer.net_log_checksum);
    EXPECT_TRUE(s->Interface.draw_body_frames);
    EXPECT_EQ(s->FrontEnd.fe_max_v, 256);
    // The default is given in degrees and stored in radians: 53.1 degrees is about 0.92677. The
    // next line repeats the check against a plain number, so a wrong factor shared by both sides
    // would still show.
    EXPECT_FLOAT_EQ(s->Scene.field_of_vision, 53.1f * 0.017453292f);
    EXPECT_NEAR(s->Scene.field_of_vision, 0.92677f, 1e-5f);
    EXPECT_FLOAT_EQ(s->Scene.back_clip, 64500.0f);
    EXPECT_EQ(s->Bodies.frame_rate_locked, 24);
    // Each of these array elements has its own numbered key, so the defaults are checked one by
    // one.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(s->Bodies.tvw_angle[i], 1.0f);
        EXPECT_FLOAT_EQ(s->Bodies.tvw_weapons[i], 1.0f);
    }
    EXPECT_FLOAT_EQ(s->Bodies.formation_travel_acc_factor, 0.85f);
    EXPECT_FLOAT_EQ(s->Bodies.LOD7, 5e-05f);
    // The file holds an angle and the record holds 1 - cos(angle). The default of 45 degrees is
    // 0.7853981 radians, which gives about 0.2929.
    EXPECT_NEAR(s->Bodies.avoid_any_limit_angle, 1.0f - std::cos(0.7853981f), 1e-6f);
    const AsteroidFieldSettings& field = *s->Bodies.pDefaultAsteroidField;
    EXPECT_EQ(field.num_asteroid, 200);
    EXPECT_FLOAT_EQ(field.ast_plane_span, 15.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(field.ast_pecentage_with_resources, 0.1f);
    EXPECT_EQ(field.Resource_Max, 100000);
    // These keys fill the global option records instead of the Settings record. iMaxBaseSU fills
    // both, so the two copies must agree after a load.
    EXPECT_EQ(g_pGameOptions->iSupportUnits, 100);
    EXPECT_EQ(g_pGameOptions->fAIRes, 8000);
    EXPECT_EQ(g_pScenarioOptions->iMaxBaseSU, 30);
    EXPECT_EQ(s->Bodies.iMaxBaseSU, 30);
    EXPECT_STREQ(s->Scenario.BluePlanet, "Zavuruzi");
    EXPECT_STREQ(s->Scenario.load_game_name, "0");
    EXPECT_EQ(s->Scenario.player_num, 0);
    EXPECT_EQ(s->Debug.warning_on, 1);
    EXPECT_EQ(s->Debug.aliases, 1);

    // Folders: save games and scenarios share one folder, event scripts and
    // their texts another.
    EXPECT_EQ(std::string(s->ini_path), dir_ + "\\QEL.INI");
    // The record joins its paths with a backslash, while iniFile() uses a slash for the same file.
    EXPECT_STREQ(s->data_directory, "qeldata");
    EXPECT_STREQ(s->tmp_directory, "qeldata\\tmp");
    EXPECT_STREQ(s->scenario_directory, "qeldata\\scenarios");
    EXPECT_STREQ(s->save_game_directory, "qeldata\\scenarios");
    EXPECT_STREQ(s->scenario_header_directory, "qeldata\\scenarios\\headers");
    EXPECT_STREQ(s->event_script_directory, "qeldata\\scenarios\\event_script");
    EXPECT_STREQ(s->event_script_text_directory, "qeldata\\scenarios\\event_script");
    EXPECT_STREQ(s->controls_file, "qeldata\\frontend\\keys\\defkeys.cfg");
    EXPECT_STREQ(s->intro_bink, "qeldata\\movies\\qel_intro.bik");
    EXPECT_STREQ(s->front_end_textures_directory, "qeldata\\textures\\frontend");
    EXPECT_STREQ(s->logos_directory, "qeldata\\textures\\logos");
    // These two defaults do not start with the data folder, unlike the paths above, so moving the
    // data folder should not be expected to move them.
    EXPECT_STREQ(s->units_art, "textures\\game");
    EXPECT_STREQ(s->dbf_location, "dbf");

    // Loading never creates the file.
    EXPECT_FALSE(std::filesystem::exists(iniFile()));
}

// One key in a file, one expectation on the loaded record.
TEST_F(SettingsTest, KeyRulesTable) {
    // Each row is loaded into a new record and checked by its function. A limit can come from
    // another key: num_asteroid=500 ends as 200 alone but stays 500 with num_asteroid_max=1000,
    // even though that key stands on a later line. The two limit angles reach 1.0 from different
    // formulas: 1 - cos(90 degrees) and cos(0 degrees).
    struct Case {
        const char* file;
        std::function<void(const Settings&)> check;
    } cases[] = {
        {"[Scenario]\nplayer_num=12\n", [](const Settings& s) { EXPECT_EQ(s.Scenario.player_num, 8); }},
        {"[Scenario]\nplayer_num=5\n", [](const Settings& s) { EXPECT_EQ(s.Scenario.player_num, 5); }},
        {"[Scenario]\nplayer_num=-3\n", [](const Settings& s) { EXPECT_EQ(s.Scenario.player_num, 0); }},
        {"[Bodies]\nnum_asteroid=500\n",
         [](const Settings& s) { EXPECT_EQ(s.Bodies.pDefaultAsteroidField->num_asteroid, 200); }},
        {"[Bodies]\nnum_asteroid=500\nnum_asteroid_max=1000\n",
         [](const Settings& s) { EXPECT_EQ(s.Bodies.pDefaultAsteroidField->num_asteroid, 500); }},
        {"[Scene]\ncam_pitch=90\n", [](const Settings& s) { EXPECT_FLOAT_EQ(s.Scene.cam_pitch, 1.5707963f); }},
        {"[Bodies]\nfBankingMaxRoll=180\n",
         [](const Settings& s) { EXPECT_FLOAT_EQ(s.Bodies.fBankingMaxRoll, 180.0f * 0.017453292f); }},
        {"[Bodies]\navoid_any_limit_angle=90\n",
         [](const Settings& s) { EXPECT_FLOAT_EQ(s.Bodies.avoid_any_limit_angle, 1.0f); }},
        {"[Bodies]\navoid_target_limit_angle=0\n",
         [](const Settings& s) { EXPECT_FLOAT_EQ(s.Bodies.avoid_target_limit_angle, 1.0f); }},
        {"[Bodies]\nformation_acc_factor=0.5f\n",
         [](const Settings& s) { EXPECT_FLOAT_EQ(s.Bodies.formation_acc_factor, 0.5f); }},
        {"[Bodies]\ntvw_hits3=2.5\n",
         [](const Settings& s) {
             // The digit at the end of the key is the array index. Element 2 keeps its default,
             // which shows that the value went to one element and not to its neighbour.
             EXPECT_FLOAT_EQ(s.Bodies.tvw_hits[3], 2.5f);
             EXPECT_FLOAT_EQ(s.Bodies.tvw_hits[2], 1.0f);
         }},
        {"[Bodies]\nast_plane_angleX=30\nResource_Min=7\n",
         [](const Settings& s) {
             // The asteroid field sits behind a pointer in Bodies, yet its keys are read from the
             // same section. The angle is converted, 30 degrees to about 0.5236, and the resource
             // count is stored as given.
             EXPECT_FLOAT_EQ(s.Bodies.pDefaultAsteroidField->ast_plane_angleX, 30.0f * 0.017453292f);
             EXPECT_EQ(s.Bodies.pDefaultAsteroidField->Resource_Min, 7);
         }},
        {"[Bodies]\niMaxBaseSU=44\niSupportUnits=7\n",
         [](const Settings& s) {
             // One key fills two fields here, the one in Bodies and its copy in the global
             // scenario options. Code that changes one after the load has to think of the other.
             EXPECT_EQ(s.Bodies.iMaxBaseSU, 44);
             EXPECT_EQ(g_pScenarioOptions->iMaxBaseSU, 44);
             EXPECT_EQ(g_pGameOptions->iSupportUnits, 7);
         }},
        {"[Scenario]\nflag_shared_research=1\n[Debug]\nfAIRes=1234\n",
         [](const Settings& s) {
             // Two sections feed the same global record: the research flag comes from "Scenario"
             // and fAIRes from "Debug".
             EXPECT_EQ(g_pGameOptions->flag_shared_research, 1);
             EXPECT_EQ(g_pGameOptions->fAIRes, 1234);
         }},
        {"[States]\nno_textures=5\n", [](const Settings& s) { EXPECT_EQ(s.States.no_textures, 1); }},
        {"[Interface]\ndraw_body_frames=0\nno_fogowar_circles=7\n",
         [](const Settings& s) {
             // Non-zero numbers count as true for these one-byte fields, so 7 switches the flag
             // on.
             EXPECT_FALSE(s.Interface.draw_body_frames);
             EXPECT_TRUE(s.Interface.no_fogowar_circles);
         }},
        {"[Interface]\ndraw_body_frames=\n",  // empty number: the numeric default
         [](const Settings& s) { EXPECT_TRUE(s.Interface.draw_body_frames); }},
        {"[Multiplayer]\nnet_log_bodies=3\nnet_world_checksum=0\n",
         [](const Settings& s) {
             EXPECT_TRUE(s.Multiplayer.net_log_bodies);
             EXPECT_FALSE(s.Multiplayer.net_world_checksum);
         }},
        {"[Video]\ntexture_mode_world=\n",  // an empty number reads as 0
         [](const Settings& s) { EXPECT_EQ(s.Video.texture_mode_world, 0); }},
        {"[FrontEnd]\nfe.max_v=128\n", [](const Settings& s) { EXPECT_EQ(s.FrontEnd.fe_max_v, 128); }},
        {"[Debug]\nhealth_bars=0\n",
         [](const Settings& s) {
             // A key missing from a section that is present still gets its default, so aliases
             // stays 1.
             EXPECT_EQ(s.Debug.health_bars, 0);
             EXPECT_EQ(s.Debug.aliases, 1);
         }},
        {"[Audio]\nsounds_debug=1\nSoundDirectory=ignored\n",
         [](const Settings& s) { EXPECT_STREQ(s.Audio.SoundDirectory, "sounds/debug"); }},
        {"[Audio]\nsounds_debug=1\nSoundDebugDirectory=dbg\nMusicDirectory=tunes\n",
         [](const Settings& s) {
             // While sounds_debug is set, the sound folder comes from SoundDebugDirectory and
             // SoundDirectory is ignored. The row above, without that key, falls back to
             // sounds/debug. The music folder is not affected by the switch.
             EXPECT_STREQ(s.Audio.SoundDirectory, "dbg");
             EXPECT_STREQ(s.Audio.MusicDirectory, "tunes");
         }},
        {"[Scenario]\nPartsSel=4\nBluePlanet=Blue Folk\n",
         [](const Settings& s) {
             // The list selection goes to a global outside the record, and SetUp does not reset
             // it. The planet name shows that a space inside a text value is kept.
             EXPECT_EQ(g_EditorListSelections.PartsSel, 4);
             EXPECT_STREQ(s.Scenario.BluePlanet, "Blue Folk");
         }},
        {"[Settings]\nflag_write_dbf=1\n", [](const Settings& s) { EXPECT_EQ(s.flag_write_dbf, 0); }},
        {"[Settings]\nflag_read_dbf=1\nflag_write_dbf=1\n",
         [](const Settings& s) { EXPECT_EQ(s.flag_write_dbf, 1); }},
        {"[Settings]\ntmp_directory=mytmp\n",
         [](const Settings& s) { EXPECT_STREQ(s.tmp_directory, "qeldata\\mytmp"); }},
        {"[Settings]\nfront_end_directory=fe2\n",
         [](const Settings& s) {
             // Paths are built from other paths, so a new front end folder also moves the keys
             // folder and, through it, the controls file. The front end textures hang from the
             // data folder and stay where they were.
             EXPECT_STREQ(s.front_end_directory, "qeldata\\fe2");
             EXPECT_STREQ(s.keys_directory, "qeldata\\fe2\\keys");
             EXPECT_STREQ(s.controls_file, "qeldata\\fe2\\keys\\defkeys.cfg");
             EXPECT_STREQ(s.control_positions, "qeldata\\fe2\\controls.dat");
             EXPECT_STREQ(s.front_end_textures_directory, "qeldata\\textures\\frontend");
         }},
        {"[Settings]\nscenario_directory=maps\nunits_art=hires\n",
         [](const Settings& s) {
             // The campaign and event script folders follow scenario_directory. The save game
             // folder does not, although its default is the same text, because it has its own
             // value under the data folder.
             EXPECT_STREQ(s.campaign_directory, "qeldata\\maps\\campaigns");
             EXPECT_STREQ(s.event_script_directory, "qeldata\\maps\\event_script");
             EXPECT_STREQ(s.save_game_directory, "qeldata\\scenarios");
             EXPECT_STREQ(s.scenario_header_directory, "qeldata\\scenarios\\headers");  // no key moves it
             EXPECT_STREQ(s.units_art, "textures\\hires");
         }},
        {"[SETTINGS]\nRUNINBACKGROUND=0\nFlag_User3=1\n",
         [](const Settings& s) {
             // Section and key names are matched without regard to case.
             EXPECT_EQ(s.RunInBackground, 0);
             EXPECT_EQ(s.flag_user3, 1);
         }},
    };
    // The trace prints the row's file text with a failure. The global option records carry over
    // from row to row, so a load has to set their values again itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto s = load(c.file);
        c.check(*s);
    }
}

// game_mode 1 and 2 lay a set of fixed values over what the file says, and game_mode 0 leaves the
// file's values in force. flag_fps=1 stands in all four rows but survives in the two with
// game_mode 0. In modes 1 and 2 the support units go from 100 to 200 and the far plane from 64500
// to 9900000.
TEST_F(SettingsTest, GameModeProfileTable) {
    struct Case {
        const char* file;
        int editMode, editorPause, windowFrame, flagFps, supportUnits;
        float backClip;
    } cases[] = {
        // The game profile: the edit key is not read and the profile forces 0.
        {"[Settings]\ngame_mode=2\nflag_scenario_edit_mode=1\n[Debug]\nflag_fps=1\n", 0, 0, 0, 0, 200, 9900000.0f},
        // No profile: the edit key counts and freezes the world in a framed window.
        {"[Settings]\ngame_mode=0\nflag_scenario_edit_mode=1\n[Debug]\nflag_fps=1\n", 1, 1, 1, 1, 100, 64500.0f},
        // The editor profile.
        {"[Settings]\ngame_mode=1\n[Debug]\nflag_fps=1\n", 1, 1, 1, 0, 200, 9900000.0f},
        {"[Settings]\ngame_mode=0\n[Debug]\nflag_fps=1\n", 0, 0, 0, 1, 100, 64500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto s = load(c.file);
        EXPECT_EQ(s->Scenario.flag_scenario_edit_mode, c.editMode);
        EXPECT_EQ(s->bScenarioEditorPause, c.editorPause);
        EXPECT_EQ(s->Video.bWindowFrame, c.windowFrame);
        EXPECT_EQ(s->Debug.flag_fps, c.flagFps);
        // This is a global that is not reset between rows. The expected 200, 100, 200, 100
        // therefore also shows that a profile's value does not leak into the next load.
        EXPECT_EQ(g_pGameOptions->iSupportUnits, c.supportUnits);
        EXPECT_FLOAT_EQ(s->Scene.back_clip, c.backClip);
    }
    // The editor profile wins over keys that are in the file: max_lod=3 becomes 10 and flag_dust=1
    // becomes 0. It also turns on both dbf flags, which in the "Settings" section depend on each
    // other: a write flag without the read flag is loaded as 0.
    auto editor = load("[Settings]\ngame_mode=1\n[Bodies]\nmax_lod=3\nflag_dust=1\n");
    EXPECT_EQ(editor->flag_write_dbf, 1);
    EXPECT_EQ(editor->flag_read_dbf, 1);
    EXPECT_EQ(editor->Bodies.max_lod, 10);
    EXPECT_EQ(editor->Bodies.flag_dust, 0);
    EXPECT_EQ(editor->FrontEnd.load_menu, 1);
}

TEST_F(SettingsTest, WriteUserSettingsWritesOnlyTheUserSections) {
    // The text holds what a player may have added by hand: comments, an unknown key with spaces
    // around its equals sign and a section the save does not write. All of it has to survive.
    const std::string original =
        "; my notes\r\n"
        "[Settings]\r\n"
        "game_mode=0\r\n"
        "[Video]\r\n"
        "screen_width=1024\r\n"
        "my_key = mine\r\n"
        "[Bodies]\r\n"
        "frame_rate_locked=30\r\n"
        "; tuned by hand\r\n";
    auto s = load(original.c_str());
    EXPECT_EQ(s->Video.screen_width, 1024);
    // Two of the changes are in sections the save writes and the third, in "Bodies", is not. The
    // reload at the end tells them apart.
    s->Video.bit_depth = 32;
    s->FrontEnd.fe_play_movies = 0;
    s->Bodies.frame_rate_locked = 99;
    ASSERT_TRUE(s->bWriteUserSettings(iniFile().c_str()));

    const std::string text = getIni();
    // rfind with position 0 matches at the very start or not at all, so this asks whether the file
    // begins with the given text.
    EXPECT_EQ(text.rfind("; my notes\r\n[Settings]\r\ngame_mode=0\r\n[Video]\r\nscreen_width=1024\r\nmy_key = mine\r\n", 0),
              0u);
    EXPECT_NE(text.find("[Bodies]\r\nframe_rate_locked=30\r\n; tuned by hand\r\n"), std::string::npos);

    std::vector<std::string> video = keysOf("Video");
    // Keys already in the file keep their place, so screen_width and my_key come first. The
    // missing ones follow in the write order of the key table, which makes a change of that order
    // visible here.
    std::vector<std::string> wantVideo = {
        "screen_width",         "my_key",               "flag_video_device_detection", "flag_fullscreen",
        "voodoo_card",          "loading_screen",       "screen_height",               "bit_depth",
        "center_window",        "texture_mode",         "texture_mode_units",          "texture_mode_world",
        "texture_mode_planets", "texture_mode_nebulas", "texture_mode_effects",        "texture_mode_explosions",
        "texture_mode_weapons", "texture_mode_LOD",     "texture_mode_extra",          "texture_mode_mipmap"};
    EXPECT_EQ(video, wantVideo);
    std::vector<std::string> audio = keysOf("Audio");
    EXPECT_EQ(audio.size(), 28u);
    // These keys are read but not written back. The sounds_debug switch has no field to write
    // from, and it changes which key the sound folder is read from.
    for (const char* left : {"sounds_debug", "SoundDirectory", "MusicDirectory"})
        EXPECT_EQ(std::find(audio.begin(), audio.end(), left), audio.end()) << left;
    EXPECT_EQ(keysOf("FrontEnd"), (std::vector<std::string>{"game_in_background", "fe_play_movies"}));
    // Saving must not add keys to sections it does not own.
    for (const char* none : {"Multiplayer", "Interface", "Object", "States", "Scene", "Scenario", "Debug"})
        EXPECT_TRUE(keysOf(none).empty()) << none;

    // This reads the file that was just saved. The frame rate comes back as 30 because the 99 set
    // in memory was not written.
    auto again = load(nullptr);
    EXPECT_EQ(again->Video.bit_depth, 32);
    EXPECT_EQ(again->FrontEnd.fe_play_movies, 0);
    EXPECT_EQ(again->Bodies.frame_rate_locked, 30);
}

// In edit mode a save reports success without touching the file. The first half reaches edit mode
// through game_mode=1, the second through flag_scenario_edit_mode=1 with game_mode=0.
TEST_F(SettingsTest, WriteUserSettingsLeavesTheFileAloneInTheEditor) {
    const std::string original = "[Settings]\r\ngame_mode=1\r\n[Video]\r\nscreen_width=800\r\n";
    auto s = load(original.c_str());
    s->Video.screen_width = 1600;
    EXPECT_TRUE(s->bWriteUserSettings(iniFile().c_str()));
    EXPECT_EQ(getIni(), original);

    std::filesystem::remove(iniFile());
    auto quiet = load("[Settings]\r\ngame_mode=0\r\nflag_scenario_edit_mode=1\r\n");
    // The file is removed after the load, so a save that did write would have to create it again,
    // and the last check would see it.
    std::filesystem::remove(iniFile());
    EXPECT_TRUE(quiet->bWriteUserSettings(iniFile().c_str()));
    EXPECT_FALSE(std::filesystem::exists(iniFile()));
}

TEST_F(SettingsTest, WithoutAFileTheWriteCreatesItWithDefaults) {
    auto s = load(nullptr);
    // The save gets the record's own path, with its backslash, and the checks below read through
    // the slash form. Both have to reach the same file.
    ASSERT_TRUE(s->bWriteUserSettings(s->ini_path));
    char buf[16];
    // The fallback text is empty, so a missing key cannot pass for a saved default.
    GetPrivateProfileStringA("Video", "screen_width", "", buf, sizeof buf, iniFile().c_str());
    EXPECT_STREQ(buf, "640");
    GetPrivateProfileStringA("Audio", "sound_3d_enabled", "", buf, sizeof buf, iniFile().c_str());
    EXPECT_STREQ(buf, "32");
    EXPECT_EQ(getIni().rfind("[Video]\r\nflag_video_device_detection=0\r\n", 0), 0u);
}

TEST_F(SettingsTest, GarbageFileLoadsWithoutCrashing) {
    std::string junk = "\xEF\xBB\xBF";
    // 131 is odd, so each run of 256 steps yields every byte value once, among them zero, line
    // ends and brackets. 4000 steps cover each value at least 15 times.
    for (int i = 0; i < 4000; ++i) junk += char((i * 131 + 7) % 256);
    // After the junk come entries that are well placed but extreme: numbers too long for an int,
    // texts longer than their fields, a line without an equals sign, an empty key and a section
    // header cut off by the end of the file.
    junk += "\n[Video]\nscreen_height=" + std::string(400, '7') + "\nbit_depth=-99999999999\n";
    junk += "no equals here\n=\n[Scenario]\nBluePlanet=" + std::string(300, 'B') + "\n";
    junk += "load_game_name=" + std::string(1000, 'n') + "\n";
    junk += "[Settings]\ntmp_directory=" + std::string(600, 't') + "\n[";
    putIni(junk);  // holds zero bytes: written whole, not as a C string
    auto s = load(nullptr);
    EXPECT_EQ(s->Video.screen_width, 640);  // not in the file: its default
    EXPECT_EQ(s->Video.screen_height, 480);  // no display is that tall: the default, named
    EXPECT_EQ(s->Video.bit_depth, 16);
    // 300 letters are cut to 63, which leaves room for the closing zero.
    EXPECT_EQ(std::strlen(s->Scenario.BluePlanet), 63u);
    EXPECT_EQ(std::strlen(s->Scenario.load_game_name), 255u);
    // The cut applies to the joined path and not to the text alone: 8 characters of folder and
    // separator plus 247 of the 600 letters make 255.
    EXPECT_EQ(std::strlen(s->tmp_directory), 255u);
    EXPECT_EQ(std::string(s->tmp_directory).rfind("qeldata\\ttt", 0), 0u);
    EXPECT_EQ(s->Scenario.GreenPlanet, std::string("Rudiri"));
}

TEST_F(SettingsTest, GlobalRecordBindsTheDebugSwitches) {
    // The installed switches outlive the test, so the earlier ones are kept here and put back at
    // the end.
    DebugSwitches* before = &qel::Installed<DebugSwitches>::get();
    putIni("[Debug]\nstuffout_on=1\ntrace_on=1\nprint_on_ai_build=1\n");
    g_Settings.vLoad(dir_.c_str());
    // Loading the global record installs its Debug part, so code that asks for the switches sees
    // the values from the file. The addresses are compared because equal values would not prove
    // that it is the same object.
    ASSERT_EQ(&qel::Installed<DebugSwitches>::get(), static_cast<DebugSwitches*>(&g_Settings.Debug));
    EXPECT_EQ(qel::Installed<DebugSwitches>::get().stuffout_on, 1);
    EXPECT_EQ(qel::Installed<DebugSwitches>::get().trace_on, 1);
    EXPECT_EQ(qel::Installed<DebugSwitches>::get().print_on_ai_build, 1);
    EXPECT_EQ(qel::Installed<DebugSwitches>::get().error_on, 0);

    // A second record does not take the binding.
    auto other = std::make_unique<Settings>();
    other->vLoad(dir_.c_str());
    EXPECT_EQ(&qel::Installed<DebugSwitches>::get(), static_cast<DebugSwitches*>(&g_Settings.Debug));
    qel::Installed<DebugSwitches>::install(before);
}

TEST_F(SettingsTest, LoadFindsTheFileInTheCurrentFolderInAnyCase) {
    // Folder, section and key all differ in case from what the program asks for, so each of the
    // three has to be matched without regard to it.
    std::ofstream(dir_ + "/qel.ini", std::ios::binary) << "[video]\r\nSCREEN_WIDTH=1280\r\n";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    auto s = std::make_unique<Settings>();
    // Without an argument the load takes the current folder, so the folder is changed just before
    // and put back right after, ahead of the checks and the removal of the temporary folder.
    s->vLoad();
    std::filesystem::current_path(previous);
    EXPECT_EQ(s->Video.screen_width, 1280);
    // 8 is the length of the backslash plus QEL.INI. The path keeps the capital spelling even
    // though the file on disk is in small letters.
    EXPECT_EQ(std::string(s->ini_path).size(), std::strlen(s->working_directory) + 8);
    EXPECT_EQ(std::string(s->ini_path).substr(std::strlen(s->working_directory)), "\\QEL.INI");
}

TEST(SettingsKeys, TableIsWellFormed) {
    // Every key is unique within its section and every field is reachable.
    auto s = std::make_unique<Settings>();
    // Uniqueness is checked by section name and not by group, because several groups share the
    // "Settings" section and a repeated key there would be read twice from the same line.
    std::vector<std::pair<std::string, std::string>> seen;
    for (const SettingKey* k = SettingKeysBegin(); k != SettingKeysEnd(); ++k) {
        std::string section = SettingGroupSection(k->group);
        for (const auto& [sec, key] : seen)
            EXPECT_FALSE(sec == section && key == k->key) << section << "/" << k->key;
        seen.emplace_back(section, k->key);
        if (k->type == SettingType::SoundsDebug) continue;
        ASSERT_NE(k->field, nullptr) << k->key;
        // The field functions take an untyped pointer to their group's part, so the right part has
        // to be chosen here. Groups without a case of their own work on the whole record.
        void* part = nullptr;
        switch (k->group) {
            case SettingGroup::Video: part = &s->Video; break;
            case SettingGroup::Audio: part = &s->Audio; break;
            case SettingGroup::Multiplayer: part = &s->Multiplayer; break;
            case SettingGroup::FrontEnd: part = &s->FrontEnd; break;
            case SettingGroup::Interface: part = &s->Interface; break;
            case SettingGroup::Object: part = &s->Object; break;
            case SettingGroup::States: part = &s->States; break;
            case SettingGroup::Scene: part = &s->Scene; break;
            case SettingGroup::Bodies: part = &s->Bodies; break;
            case SettingGroup::Scenario: part = &s->Scenario; break;
            case SettingGroup::Debug: part = &s->Debug; break;
            default: part = s.get(); break;
        }
        EXPECT_NE(k->field(part), nullptr) << k->key;
        if (k->type == SettingType::Text || k->type == SettingType::Path) {
            // A size of 1 would hold just the closing zero, and a text key left at the default
            // size of 0 would have no room at all.
            EXPECT_GT(k->textSize, 1u) << k->key;
        }
    }
}

}  // namespace

namespace {

// True when one single warning contains all the words; words spread over several warnings do not
// count. With no warnings the answer is false.
bool saysAll(const std::vector<std::string>& warnings, std::initializer_list<const char*> words) {
    for (const std::string& w : warnings) {
        bool all = true;
        for (const char* word : words) all = all && w.find(word) != std::string::npos;
        if (all) return true;
    }
    return false;
}

TEST_F(SettingsTest, OutOfRangeValuesAreClampedOrDefaultedWithAWarningAndNotWrittenBack) {
    // The warnings belong to the latest load, so the checks on this record have to come before the
    // next load below.
    auto s = load(
        "[Audio]\nsound_ui_volume=-1\nsound_music_volume=2147483647\nsound_hum_volume=127\n"
        "[Video]\ntexture_mode=9\ntexture_mode_world=-3\ntexture_mode_units=3\n"
        "[Scenario]\nplayer_num=12\n");
    struct Case {
        const char* key;
        int stored;
        int expected;
    } cases[] = {
        {"sound_ui_volume", s->Audio.sound_ui_volume, 0},       // clamped to the range
        {"sound_music_volume", s->Audio.sound_music_volume, 127},
        {"texture_mode", s->Video.texture_mode, 1},             // no nearest mode: the default
        {"texture_mode_world", s->Video.texture_mode_world, 1},
        {"player_num", s->Scenario.player_num, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stored, c.expected) << c.key;
        // The number has to appear in the same warning as the key, so the player learns which
        // value replaced the bad one.
        EXPECT_TRUE(saysAll(Settings_LoadWarnings(), {c.key, std::to_string(c.expected).c_str(), "is used"})) << c.key;
    }
    EXPECT_EQ(s->Audio.sound_hum_volume, 127);  // in range: kept, no warning
    EXPECT_EQ(s->Video.texture_mode_units, 3);
    EXPECT_FALSE(saysAll(Settings_LoadWarnings(), {"sound_hum_volume"}));

    // The display and the frame count: every value replaced is named with
    // the text given and the value used.
    auto display = load(
        "[Video]\nscreen_width=abc\nscreen_height=99999999999\nbit_depth=nan\n[Debug]\nnum_test_frames=-1\n");
    // Here the whole sentence is compared, with the section, the text as given, the reason and the
    // value used. A change of wording in the loader has to be made here as well.
    struct Named {
        const char* key;
        int stored, expected;
        const char* said;
    } named[] = {
        {"screen_width", display->Video.screen_width, 640, "[Video] screen_width=abc is not a whole number: 640 is used"},
        {"screen_height", display->Video.screen_height, 480,
         "[Video] screen_height=99999999999 is outside 200 to 16384: 480 is used"},
        {"bit_depth", display->Video.bit_depth, 16, "[Video] bit_depth=nan is not a whole number: 16 is used"},
        {"num_test_frames", display->Debug.num_test_frames, 0,
         "[Debug] num_test_frames=-1 is outside 0 to 2147483647: 0 is used"},
    };
    for (const Named& n : named) {
        EXPECT_EQ(n.stored, n.expected) << n.key;
        EXPECT_TRUE(saysAll(Settings_LoadWarnings(), {n.said})) << n.said;
    }
    // The last column says whether a warning is expected, so accepted values are checked for
    // silence too. Spaces around 32 do no harm, while 15 is replaced by 16 because the list of
    // depths decides and not a range.
    struct Depth {
        const char* file;
        int expected;
        bool named;
    } depths[] = {
        {"[Video]\nbit_depth=24\nscreen_width=320\nscreen_height=200\n", 24, false},
        {"[Video]\nbit_depth= 32 \n", 32, false},
        {"[Video]\nbit_depth=15\n", 16, true},
        {"[Video]\nbit_depth=-99999999999\n", 16, true},
    };
    for (const Depth& d : depths) {
        auto v = load(d.file);
        EXPECT_EQ(v->Video.bit_depth, d.expected) << d.file;
        EXPECT_EQ(saysAll(Settings_LoadWarnings(), {"bit_depth=", "is not 8, 16, 24 or 32: 16 is used"}), d.named)
            << d.file;
        // A height of 200 is the lowest allowed and passes silently. The check also shows that the
        // screen warnings of the load before the loop are gone.
        EXPECT_FALSE(saysAll(Settings_LoadWarnings(), {"screen_"})) << d.file;
    }

    // The first record is saved over the file of the last depth row, which has no "Audio" section.
    // The 127 and 0 read below can therefore come only from the corrected values in the record.
    ASSERT_TRUE(s->bWriteUserSettings(iniFile().c_str()));
    char text[32];
    GetPrivateProfileStringA("Audio", "sound_music_volume", "", text, sizeof text, iniFile().c_str());
    EXPECT_STREQ(text, "127");
    GetPrivateProfileStringA("Audio", "sound_ui_volume", "", text, sizeof text, iniFile().c_str());
    EXPECT_STREQ(text, "0");
}

TEST_F(SettingsTest, ADamagedSettingsFileOrMissingDataIsNamed) {
    // No file: the defaults, and nothing said about the file.
    auto none = load(nullptr);
    // A missing file is a normal first start and gets no warning, but the temporary folder has no
    // qeldata in it, and that is reported.
    EXPECT_FALSE(saysAll(Settings_LoadWarnings(), {"QEL.INI"}));
    EXPECT_TRUE(saysAll(Settings_LoadWarnings(), {"data folder", "qeldata"}));

    struct Case {
        const char* what;
        // The junk text is built with an explicit length, since it contains a zero byte that would
        // end a plain C string early.
        std::function<void(const std::string& ini)> damage;
        const char* says;
    } cases[] = {
        {"junk", [](const std::string& ini) { std::ofstream(ini, std::ios::binary) << std::string("\x01\xff\x7fgarbage\0\x02", 13); },
         "holds no [section]"},
        {"folder", [](const std::string& ini) { std::filesystem::create_directory(ini); }, "is a folder"},
    };
    for (const Case& c : cases) {
        // The last row leaves a folder in place of the file, so the removal has to handle a file,
        // a folder and nothing at all.
        std::filesystem::remove_all(iniFile());
        c.damage(iniFile());
        auto s = load(nullptr);
        EXPECT_EQ(s->Video.screen_width, 640) << c.what;
        EXPECT_TRUE(saysAll(Settings_LoadWarnings(), {"QEL.INI", c.says})) << c.what;
    }
}

TEST_F(SettingsTest, AMissingOrDamagedRaceArchiveIsNamedWithTheFailedCheck) {
    std::filesystem::create_directories(dir_ + "/qeldata/races");
    std::filesystem::create_directories(dir_ + "/qeldata/tmp");
    const std::filesystem::path old = std::filesystem::current_path();
    // The archive is looked up by a relative path, so the test has to run from inside the
    // temporary folder. The folders made above leave the archive itself as the one thing missing.
    std::filesystem::current_path(dir_);
    g_Settings.vLoad(dir_.c_str());
    EXPECT_FALSE(Settings_bUnpackRaceArchive());
    EXPECT_TRUE(saysAll(Settings_LoadWarnings(), {"races archive", "qeldata/races/ini.res", "missing"}));
    for (const std::string& w : Settings_LoadWarnings()) EXPECT_EQ(w.find('\\'), std::string::npos) << w;  // the player's slashes

    std::vector<unsigned char> image;
    ASSERT_TRUE(BigFile_bBuildImage({{"race0.ini", {'[', 'a', ']', '\n'}}}, image));
    // Flipping bits with a non-zero mask is certain to change the byte, and the size stays the
    // same, so the checksum is what has to catch it.
    image.back() ^= 0x55;  // the packed data no longer matches its checksum
    std::ofstream("qeldata/races/ini.res", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    EXPECT_FALSE(Settings_bUnpackRaceArchive());
    // The warning has to name the archive, the member by number and by name, and the check that
    // failed.
    EXPECT_TRUE(saysAll(Settings_LoadWarnings(), {"races archive", "member 0", "race0.ini", "checksum"}));
    // The current folder is restored before TearDown removes the temporary one.
    std::filesystem::current_path(old);
}

}  // namespace
