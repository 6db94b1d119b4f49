// The one table of "QEL.INI" keys: section group, key text, type, default text,
// the field it fills and its special rules. settings.cpp walks it to read and
// write every section.
#pragma once

#include <cstddef>

struct Settings;

enum class SettingGroup {
    SettingsFirst,  // "Settings": game_mode, bPause, ... flag_user8
    Folders,        // "Settings": folder and table keys (Settings::bReadFolders)
    Debug,
    Video,
    Audio,
    Multiplayer,
    FrontEnd,
    Interface,
    Object,
    States,
    Scene,
    Bodies,
    Scenario,
    Editor,  // "Settings": the editor keys, read last and only below game_mode 1
    Count
};

enum class SettingType {
    Int,          // atoi rules
    Int01,        // atoi rules, stored as 0 or 1
    Float,        // atof rules
    Degrees,      // atof rules, times kDegreesToRadians
    OneMinusCos,  // degrees in the file, stored as 1 - cos(angle)
    Cos,          // degrees in the file, stored as cos(angle)
    Bool,         // atoi rules, one byte: 1 when non-zero
    IntBool,      // read with GetPrivateProfileIntA and a numeric default; one byte
    Text,         // copied, cut to the field
    SoundsDebug,  // not stored: switches the sound folder key of the section
    Path,         // text; the field becomes pathBase + pathInfix + the text
};

enum : unsigned {
    kSoundFolder = 1u << 0,  // read from "SoundDebugDirectory" while "sounds_debug" is set
};

// The values an int key may take. Outside it the value is clamped to the
// range (useDefault false) or replaced by the key's default, with a warning
// that names the key, the text given and the value used. A text that is not
// a whole number is replaced by the default. With `choices`, only the values
// listed are taken (and the range spans them).
struct SettingRange {
    int min;
    int max;
    bool useDefault;
    const int* choices = nullptr;
    int choiceCount = 0;
};

struct SettingKey {
    SettingGroup group;
    const char* key;
    SettingType type;
    const char* defaultText;
    // The field inside the group's part (for SettingsFirst and Editor: inside
    // Settings). Null only for SoundsDebug.
    void* (*field)(void* part) = nullptr;
    size_t textSize = 0;  // Text: size of the field
    int writeOrder = 0;   // > 0: written back, in ascending order
    int (*limit)(const void* part) = nullptr;  // upper limit of an int
    void* (*alsoField)(void* part) = nullptr;  // a second int that receives the value
    unsigned flags = 0;
    const char* (*pathBase)(const void* part) = nullptr;  // Path: folder it hangs from, or none
    const char* pathInfix = nullptr;                       // Path: text between base and value
    bool (*condition)(const void* part) = nullptr;         // read only when this holds
    const SettingRange* range = nullptr;                   // Int: the values it may take
};

const char* SettingGroupSection(SettingGroup group);
const SettingKey* SettingKeysBegin();
const SettingKey* SettingKeysEnd();
