/*
 * Fills the settings objects from QEL.INI and writes the player's choices back, driven by a table
 * of keys that gives the group, type, default and target field. Settings::vLoad sets defaults,
 * builds the folder paths and checks the file; bReadAll then reads group after group through
 * readGroup, readKey and storeInt. The game mode is applied after the main groups, since it
 * overrides part of what they read. Problems met on the way collect in s_loadWarnings until
 * Settings_vTraceLoadWarnings passes them on.
 */
#include "game/shell/config/settings.h"

#include "game/shell/config/netlink.h"
#include "game/shell/config/settings_keys.h"
#include "game/shell/config/game_options.h"
#include "game/foundation/big_file.h"
#include "game/foundation/qelerror.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

Settings g_Settings;

namespace {

// Lives for one readGroup call, so a "sounds_debug" value does not carry over to another section.
struct ReadState {
    bool soundsDebug = false;  // "sounds_debug" of the section read so far
};

// What the load found wrong. Said on stderr at once, and written to the trace
// files by Settings_vTraceLoadWarnings once this run's trace files exist.
std::vector<std::string> s_loadWarnings;

// Declared apart from its body to carry the format attribute, which lets the compiler check the
// arguments against fmt.
void loadWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void loadWarning(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The settings' paths are written the game's way ("qeldata\\tmp"); the
    // player reads them with forward slashes, as this system writes them.
    for (char* c = text; *c; ++c)
        if (*c == '\\') *c = '/';
    std::fprintf(stderr, "QEL: %s\n", text);
    s_loadWarnings.emplace_back(text);
}

// A number as a player writes one: spaces, a sign, digits, spaces. An empty
// value is 0, as for every number of the file.
bool bWholeNumberText(const char* text) {
    const char* c = text;
    while (*c == ' ' || *c == '\t') ++c;
    if (*c == '\0') return true;
    if (*c == '+' || *c == '-') ++c;
    // A sign needs a digit right after it: "-" and "+ 5" are refused, " -12 " passes.
    if (*c < '0' || *c > '9') return false;
    while (*c >= '0' && *c <= '9') ++c;
    while (*c == ' ' || *c == '\t') ++c;
    // Anything left over refuses the text, so "12abc" and "1.5" are not whole numbers.
    return *c == '\0';
}

bool bIsChoice(const SettingRange& r, int value) {
    for (int i = 0; i < r.choiceCount; ++i)
        if (r.choices[i] == value) return true;
    return false;
}

// Corrects a parsed number in two stages and then stores it: first against the limit worked out
// from the part, then against the fixed range of the key. The warnings quote the text as written
// next to the value used. A limit that depends on other fields sees them as they stand now, so
// their keys have to come earlier in the table.
void storeInt(const SettingKey& k, void* part, int value, const char* section, const char* text) {
    const int read = value;
    if (k.limit) {
        // Counts: never above their limit, and never negative.
        value = std::min(value, k.limit(part));
        // Taking the maximum last lets 0 win even over a negative limit. With a limit of 10, 25
        // becomes 10 and -3 becomes 0.
        value = std::max(value, 0);
        if (value != read)
            loadWarning("QEL.INI [%s] %s=%s is outside 0 to %d: %d is used", section, k.key, text, k.limit(part), value);
    }
    if (const SettingRange* r = k.range) {
        // The text is tested, not the value, because a stray word leaves no trace in the parsed
        // number.
        if (!bWholeNumberText(text)) {
            value = qel::atoiText(k.defaultText);
            loadWarning("QEL.INI [%s] %s=%s is not a whole number: %d is used", section, k.key, text, value);
        } else if (r->choices && !bIsChoice(*r, value)) {
            // Joins the choices for the message: 1, 2 and 4 give "1, 2 or 4".
            std::string listed;
            for (int i = 0; i < r->choiceCount; ++i)
                listed += (i == 0 ? "" : i + 1 == r->choiceCount ? " or " : ", ") + std::to_string(r->choices[i]);
            value = qel::atoiText(k.defaultText);
            loadWarning("QEL.INI [%s] %s=%s is not %s: %d is used", section, k.key, text, listed.c_str(), value);
        } else if (value < r->min || value > r->max) {
            // With a range of 0 to 4, a 9 becomes 4 by clamping, or the key's default when
            // useDefault is set. A listed choice comes through this test as well, so min and max
            // have to enclose the choices.
            value = r->useDefault ? qel::atoiText(k.defaultText) : std::clamp(value, r->min, r->max);
            loadWarning("QEL.INI [%s] %s=%s is outside %d to %d: %d is used", section, k.key, text, r->min, r->max,
                        value);
        }
    }
    if (void* f = k.field(part)) *static_cast<int*>(f) = value;
    // The second target gets the corrected value, so both fields agree.
    if (k.alsoField)
        if (void* f = k.alsoField(part)) *static_cast<int*>(f) = value;
}

// Reads one key and converts it by its type. The profile call hands back the default text when the
// key is missing, so defaults pass through the same conversion and checks as values from the file.
void readKey(const SettingKey& k, void* part, const char* section, const char* file, ReadState& state) {
    // The condition sees the part as filled so far. A key it rejects leaves its field untouched;
    // not even the default is stored.
    if (k.condition && !k.condition(part)) return;
    const char* key = k.key;
    const char* def = k.defaultText;
    // The flag was set by an earlier row of the same group, so the "sounds_debug" row has to stand
    // before the sound folder rows in the table.
    if ((k.flags & kSoundFolder) && state.soundsDebug) {
        key = "SoundDebugDirectory";
        def = "sounds/debug";
    }

    // This type goes through the integer call and returns here, so limits, ranges and their
    // warnings do not apply to it.
    if (k.type == SettingType::IntBool) {
        int v = int(GetPrivateProfileIntA(section, key, qel::atoiText(def), file));
        if (void* f = k.field(part)) *static_cast<bool*>(f) = v != 0;
        return;
    }

    char text[kSettingsTextSize];
    GetPrivateProfileStringA(section, key, def, text, sizeof text, file);
    // Handled before the field tests because the value goes into the state, not into the part.
    if (k.type == SettingType::SoundsDebug) {
        state.soundsDebug = qel::atoiText(text) != 0;
        return;
    }
    if (k.field == nullptr) return;
    void* f = k.field(part);
    if (f == nullptr) return;

    switch (k.type) {
        case SettingType::Int:
            storeInt(k, part, qel::atoiText(text), section, text);
            break;
        case SettingType::Int01:
            // Reduced before storeInt: "7" arrives as 1, so a range of 0 to 1 accepts it, while
            // the whole-number test still looks at the text.
            storeInt(k, part, qel::atoiText(text) != 0 ? 1 : 0, section, text);
            break;
        case SettingType::Float:
            *static_cast<float*>(f) = qel::atofText(text);
            break;
        case SettingType::Degrees:
            *static_cast<float*>(f) = qel::atofText(text) * kDegreesToRadians;
            break;
        // Turns an angle into a number that grows with it from 0 to 180 degrees: 0 gives 0, 60
        // gives 1 - 0.5 = 0.5 and 90 gives 1. The subtraction is done in double, since for small
        // angles the cosine is so close to 1 that a float would lose most digits.
        case SettingType::OneMinusCos:
            *static_cast<float*>(f) = float(1.0 - std::cos(double(qel::atofText(text) * kDegreesToRadians)));
            break;
        // Here a larger angle up to 180 degrees gives a smaller number: 0 gives 1 and 60 gives
        // 0.5.
        case SettingType::Cos:
            *static_cast<float*>(f) = float(std::cos(double(qel::atofText(text) * kDegreesToRadians)));
            break;
        case SettingType::Bool:
            *static_cast<bool*>(f) = qel::atoiText(text) != 0;
            break;
        case SettingType::Text:
            qel::copyText(static_cast<char*>(f), k.textSize, text);
            break;
        case SettingType::Path: {
            // The path is put together from the base as it stands at this moment, so a base filled
            // by another key must have been read before. A base "qeldata", an infix "\" and the
            // text "tmp" give "qeldata\tmp".
            std::string path = k.pathBase ? k.pathBase(part) : "";
            path += k.pathInfix ? k.pathInfix : "";
            path += text;
            qel::copyText(static_cast<char*>(f), k.textSize, path.c_str());
            break;
        }
        // Both types have returned above; the labels just complete the switch.
        case SettingType::IntBool:
        case SettingType::SoundsDebug:
            break;
    }
}

// Walks the whole table and reads the keys of one group in table order, which is what lets a later
// key build on an earlier one. The result says that there was a part and a file name, not that the
// file exists: without the file the keys take their defaults.
BOOL readGroup(SettingGroup group, void* part, const char* file, const char* section = nullptr) {
    if (part == nullptr || file == nullptr) return FALSE;
    if (section == nullptr) section = SettingGroupSection(group);
    ReadState state;
    for (const SettingKey* k = SettingKeysBegin(); k != SettingKeysEnd(); ++k)
        if (k->group == group) readKey(*k, part, section, file, state);
    return TRUE;
}

// Writes back the integer keys of a group that have a positive writeOrder; the other keys stay out
// of the file's update. The values are those now in the fields, so corrections made while reading
// are saved too.
BOOL writeGroup(SettingGroup group, const void* part, const char* file) {
    if (file == nullptr) return FALSE;
    ProfileWriteBatch batch(file);  // joins the caller's batch of the same file, if any
    std::vector<const SettingKey*> keys;
    for (const SettingKey* k = SettingKeysBegin(); k != SettingKeysEnd(); ++k)
        if (k->group == group && k->writeOrder > 0 && (k->type == SettingType::Int || k->type == SettingType::Int01))
            keys.push_back(k);
    // Keys with the same writeOrder keep their table order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SettingKey* a, const SettingKey* b) { return a->writeOrder < b->writeOrder; });
    BOOL ok = TRUE;
    const char* section = SettingGroupSection(group);
    for (const SettingKey* k : keys) {
        // The accessor takes a plain pointer, hence the cast; the field is just read.
        const void* f = k->field(const_cast<void*>(part));
        if (f == nullptr) continue;
        // Enough for the longest 32-bit number, "-2147483648", with its end.
        char text[16];
        qel::formatText(text, sizeof text, "%d", *static_cast<const int*>(f));
        // A key that fails marks the result but does not stop the remaining ones.
        if (!WritePrivateProfileStringA(section, k->key, text, file)) ok = FALSE;
    }
    if (!batch.commit()) ok = FALSE;
    return ok;
}

}  // namespace

// These methods pass their own object as an untyped part, so the group named here must be the one
// whose accessors expect this class. The compiler cannot notice a mix-up.
BOOL VideoSettings::bRead(const char* file) { return readGroup(SettingGroup::Video, this, file); }
BOOL VideoSettings::bWrite(const char* file) const { return writeGroup(SettingGroup::Video, this, file); }
BOOL AudioSettings::bRead(const char* file) { return readGroup(SettingGroup::Audio, this, file); }
BOOL AudioSettings::bWrite(const char* file) const { return writeGroup(SettingGroup::Audio, this, file); }
BOOL MultiplayerSettings::bRead(const char* file) { return readGroup(SettingGroup::Multiplayer, this, file); }
BOOL FrontEndSettings::bRead(const char* file) { return readGroup(SettingGroup::FrontEnd, this, file); }
BOOL InterfaceSettings::bRead(const char* file) { return readGroup(SettingGroup::Interface, this, file); }
BOOL ObjectSettings::bRead(const char* file) { return readGroup(SettingGroup::Object, this, file); }
BOOL StatesSettings::bRead(const char* file) { return readGroup(SettingGroup::States, this, file); }
BOOL SceneSettings::bRead(const char* file) { return readGroup(SettingGroup::Scene, this, file); }
BOOL BodiesSettings::bRead(const char* file) { return readGroup(SettingGroup::Bodies, this, file); }
BOOL ScenarioSettings::bRead(const char* file) { return readGroup(SettingGroup::Scenario, this, file); }
BOOL DebugSettings::bRead(const char* file) { return readGroup(SettingGroup::Debug, this, file); }

// Gives these fields a start value before the file is read; a key that fills one of them comes
// later in vLoad and wins. Mode 2 is the plain game of vApplyGameMode.
void Settings::vSetTailDefaults() {
    game_mode = 2;
    game_speed = 2;
    bPause = 0;
    bScenarioEditorPause = 0;
    flag_background_anims = 0;
    unlight = 0;
    lens_flare = 0;
    RunInBackground = 1;
    flag_user1 = flag_user2 = flag_user3 = flag_user4 = 0;
    flag_user5 = flag_user6 = flag_user7 = flag_user8 = 0;
    Scenario.flag_scenario_edit_mode = 0;
}

// Needs data_directory to be set. The rows run from top to bottom and several build on a field
// filled further up, so a row has to stay below its source: "qeldata" gives "qeldata\frontend",
// then "qeldata\frontend\keys", then "qeldata\frontend\keys\defkeys.cfg".
void Settings::vBuildDefaultPaths() {
    struct DefaultPath {
        char* field;
        const char* format;
        const char* of;
    } const paths[] = {
        {tmp_directory, "%s\\tmp", data_directory},
        {front_end_directory, "%s\\frontend", data_directory},
        {binks_directory, "%s\\movies", data_directory},
        {intro_bink, "%s\\qel_intro.bik", binks_directory},
        {control_positions, "%s\\controls.dat", front_end_directory},
        {keys_directory, "%s\\keys", front_end_directory},
        {controls_file, "%s\\defkeys.cfg", keys_directory},
        {scenario_directory, "%s\\scenarios", data_directory},
        {scenario_header_directory, "%s\\headers", scenario_directory},
        {save_game_directory, "%s\\scenarios", data_directory},
        {save_game_text_directory, "%s\\text", save_game_directory},
        {save_game_header_directory, "%s\\headers", save_game_directory},
        {campaign_directory, "%s\\campaigns", scenario_directory},
        {player_directory, "%s\\players", data_directory},
        {last_game_directory, "%s\\lastgame", save_game_directory},
        {models_directory, "%s\\models", data_directory},
        {modelsfx_directory, "%s\\modelsfx", data_directory},
        {front_end_textures_directory, "%s\\textures\\frontend", data_directory},
        {logos_directory, "%s\\textures\\logos", data_directory},
        {units_art, "%s\\textures\\game", data_directory},
        {ui_art, "%s\\textures\\ui", data_directory},
    };
    for (const DefaultPath& p : paths) {
        // The source may be the field's own neighbour; format through a copy.
        char of[256];
        qel::copyText(of, sizeof of, p.of);
        // The size is fixed, so a field added to the table needs room for 256 characters.
        qel::formatText(p.field, 256, p.format, of);
    }
}

void Settings::vLoad() {
    char folder[MAX_PATH] = "";
    DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    // The call gives 0 on failure and the size it needs when the buffer is too small; in both
    // cases "." stands for the current folder.
    if (n == 0 || n >= sizeof folder) qel::copyText(folder, sizeof folder, ".");
    vLoad(folder);
}

// The order of the steps matters: the default paths need the data folder, and the file is read
// after them so that its keys can replace them. Warnings of an earlier load are dropped first.
void Settings::vLoad(const char* workingFolder) {
    s_loadWarnings.clear();
    // 1. Tail defaults.
    vSetTailDefaults();
    // 2. Working folder and the settings file in it.
    qel::copyText(working_directory, sizeof working_directory, workingFolder ? workingFolder : ".");
    qel::formatText(ini_path, sizeof ini_path, "%s\\QEL.INI", working_directory);
    // 3. Table file options and the data folder (relative to the working folder).
    flag_read_dbf = 1;
    flag_write_dbf = 0;
    flag_verify_dbf = 0;
    qel::copyText(dbf_location, sizeof dbf_location, "qeldata\\dbf");
    qel::copyText(data_directory, sizeof data_directory, "qeldata");
    // 4. Default folder paths.
    vBuildDefaultPaths();
    // 5. The file. One that is there but cannot serve is named; the built-in
    // settings stand in for it.
    vCheckSettingsFile();
    bReadAll(ini_path);
    // Tested after the read, so it is the folder finally in force that is looked for. A missing
    // folder gives a warning and the load still completes.
    if (!qel::fs::isDirectory(qel::fs::join(working_directory, data_directory)))
        loadWarning("the data folder %s is missing from %s", data_directory, working_directory);
    // A Settings object loaded on the side must not replace the debug switches of the running
    // program.
    if (this == &g_Settings) qel::Installed<DebugSwitches>::install(&Debug);
}

// Gives warnings and changes no setting; vLoad goes on to bReadAll whatever is found. An empty
// file passes without a word, as it simply leaves the keys at their defaults.
void Settings::vCheckSettingsFile() const {
    if (!qel::fs::exists(ini_path)) return;  // no file: every key takes its default, as designed
    std::vector<unsigned char> bytes;
    if (qel::fs::isDirectory(ini_path)) {
        loadWarning("%s is a folder, not a settings file: the built-in settings are used", ini_path);
    } else if (!qel::fs::readFile(ini_path, bytes, size_t(16) << 20)) {
        loadWarning("%s cannot be read (or is larger than 16 MB): the built-in settings are used", ini_path);
    } else if (!bytes.empty()) {
        // The names themselves are not wanted. A cut list still gives a length above 0, so four
        // characters are enough to tell some sections from none.
        char names[4];
        if (GetPrivateProfileSectionNamesA(names, sizeof names, ini_path) == 0)
            loadWarning("%s holds no [section]: it is damaged, the built-in settings are used", ini_path);
    }
}

// Unpacks the races archive into the temporary folder, so vLoad must have set both folders before.
// False means that the archive is missing or was not fully unpacked, and a warning has then been
// recorded.
bool Settings_bUnpackRaceArchive() {
    char races[300];
    qel::formatText(races, sizeof races, "%s\\races\\ini.res", g_Settings.data_directory);
    if (!qel::fs::exists(races)) {
        loadWarning("the races archive %s is missing", races);
        return false;
    }
    if (BigFile_bExtractAll(races, g_Settings.tmp_directory, true)) return true;
    // A filled check text puts the failure down to a member of the archive; an empty one leaves
    // just the target folder to name.
    const BigFileProblem& problem = BigFile_LastProblem();
    if (!problem.check.empty())
        loadWarning("the races archive %s cannot be unpacked: member %d \"%s\": %s", races, problem.iMember,
                    BigFile_sPrintableName(problem.name.c_str()).c_str(), problem.check.c_str());
    else
        loadWarning("the races archive %s cannot be unpacked into %s", races, g_Settings.tmp_directory);
    return false;
}

void Settings_vTraceLoadWarnings() {
    // The text goes in as an argument, not as the format, because it can quote percent signs from
    // the settings file.
    for (const std::string& text : s_loadWarnings) WarningMessage("settings", __LINE__, ERR_MESSAGE, 0, "%s", text.c_str());
    // A second call therefore writes nothing, and Settings_LoadWarnings is empty from here on.
    s_loadWarnings.clear();
}

// Refers to the live list, which the next load or trace call empties; copy it to keep the texts.
const std::vector<std::string>& Settings_LoadWarnings() { return s_loadWarnings; }

// The section is a parameter, so the same folder keys can be taken from another section than
// "Settings".
BOOL Settings::bReadFolders(const char* file, const char* section) {
    return readGroup(SettingGroup::Folders, this, file, section);
}

// Reads the groups in a fixed order and gives TRUE in any case; the results of the single groups
// are not looked at. The mode is applied once the groups it overrides are filled, as otherwise the
// file would undo it.
BOOL Settings::bReadAll(const char* file) {
    readGroup(SettingGroup::SettingsFirst, this, file);
    bReadFolders(file, "Settings");
    Debug.bRead(file);
    Video.bRead(file);
    Audio.bRead(file);
    Multiplayer.bRead(file);
    FrontEnd.bRead(file);
    Interface.bRead(file);
    Object.bRead(file);
    States.bRead(file);
    Scene.bRead(file);
    Bodies.bRead(file);
    Scenario.bRead(file);
    vApplyGameMode();
    // Mode 0 and below also read the editor keys.
    if (game_mode < 1) readGroup(SettingGroup::Editor, this, file);
    // In mode 1 vApplyGameMode has just set the edit flag, so this always holds there; in mode 0
    // the flag keeps the value it got from the defaults or the file.
    if (game_mode <= 1 && Scenario.flag_scenario_edit_mode != 0) {
        bScenarioEditorPause = 1;
        Video.bWindowFrame = 1;
    }
    return TRUE;
}

// Forces the values that a normal game (mode 2) or the editor (mode 1) relies on, whatever the
// file says. Any other mode returns at once and keeps the file's values, which makes mode 0 the
// one for trying out single switches.
void Settings::vApplyGameMode() {
    if (game_mode != 1 && game_mode != 2) return;
    const bool editor = game_mode == 1;
    // The developer overlays are switched on in the file only to be seen:
    // say why they stay dark.
    for (const auto& [on, key] : {std::pair{Debug.flag_fps, "flag_fps"}, std::pair{Debug.flag_infobar, "flag_infobar"}})
        if (on != 0)
            loadWarning("QEL.INI [Debug] %s=%d is switched off by [Settings] game_mode=%d: 0 is used (game_mode=0 "
                        "keeps it)",
                        key, on, game_mode);

    // Comes after the warnings above, which quote the flags before they are cleared here.
    bPause = 0;
    Scenario.flag_scenario_edit_mode = editor ? 1 : 0;
    flag_read_dbf = 1;
    // Table files are read in both modes, but written in the editor alone.
    flag_write_dbf = editor ? 1 : 0;
    Debug.ai_test = 0;
    Debug.flag_fps = 0;
    Debug.flag_infobar = 0;
    FrontEnd.load_menu = 1;
    Bodies.nice_load_save = 1;
    Interface.limit_zoom = 1;
    Bodies.bIsBodyAvoiding = 1;
    Bodies.friendly_fire = 0;

    for (int* f : {&Bodies.flag_override_ai, &Bodies.flag_override_doctrine, &Bodies.flag_override_resources,
                   &Bodies.flag_override_research_tree, &Bodies.flag_override_build_size,
                   &Bodies.flag_override_missiles, &Bodies.flag_override_shields, &Bodies.flag_override_explosions,
                   &Bodies.flag_override_debris, &Bodies.flag_override_turrets, &Bodies.flag_override_support_units})
        *f = 0;
    // Replaces an "iSupportUnits" value that the readers have already stored in the options
    // record.
    if (g_pGameOptions) g_pGameOptions->iSupportUnits = 200;

    for (int* f : {&Bodies.flag_ship_collision, &Bodies.flag_capital_push, &Bodies.flag_asteroid_push,
                   &Bodies.flag_use_ship_collision_mass, &Bodies.flag_debris_collision, &Bodies.friendly_collision})
        *f = 1;
    Bodies.friendly_collision_damage = 0;
    Bodies.collision_damage_factor = 1.0f;
    Interface.flag_fog_of_war = 1;
    Interface.flag_queue = 1;
    Debug.flag_collisions = 1;
    Scene.min_near_clip = 20.0f;
    Scene.max_near_clip = 1000.0f;
    Scene.back_clip = 9900000.0f;

    // The drawing switches of the scene go on together, so a switch left off in the file cannot
    // hide ships or planets in a normal game.
    for (int* f : {&Bodies.flag_starfield3d, &Bodies.flag_fog, &Bodies.flag_sun, &Bodies.flag_home_planet1,
                   &Bodies.flag_home_planet2, &Bodies.flag_asteroids, &Bodies.flag_satellite, &Bodies.flag_ships,
                   &Bodies.flag_navpoint, &Bodies.flag_scanner, &Bodies.flag_blaster, &Bodies.flag_explosion,
                   &Bodies.flag_beam, &Bodies.flag_shield})
        *f = 1;
    for (int* f : {&Bodies.flag_dust, &Bodies.flag_dust1, &Bodies.flag_dust2, &Bodies.flag_view_zones}) *f = 0;
    // Opens the full span of detail levels, 0 to 10, with none fixed or locked.
    Bodies.fixed_lod = 0;
    Bodies.min_lod = 0;
    Bodies.locked_lod = 0;
    Bodies.max_lod = 10;
    Scenario.flag_triggers = 1;
    Scenario.flag_system_triggers = 1;
    Scenario.flag_invincible = 0;
}

// Saves the video, audio and front-end groups. While a scenario is edited or the network layer
// runs, nothing is written and the result is still TRUE, so a caller cannot take TRUE as proof of
// a save.
BOOL Settings::bWriteUserSettings(const char* file) {
    if (Scenario.flag_scenario_edit_mode != 0 || netLink().bIsRunning()) return TRUE;
    // Every key in one write of the file: all saved or, when it fails, none.
    ProfileWriteBatch batch(file);
    BOOL ok = Video.bWrite(file);
    // Each group is tried even when one before it failed; the batches that writeGroup opens join
    // the one above.
    if (!Audio.bWrite(file)) ok = FALSE;
    // FrontEnd goes through writeGroup directly, with the same group and part that its bRead uses.
    if (!writeGroup(SettingGroup::FrontEnd, &FrontEnd, file)) ok = FALSE;
    if (!batch.commit()) ok = FALSE;
    return ok;
}
