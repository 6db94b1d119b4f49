// Key bindings: the 75 keyboard commands of the game, the editor and the
// tools, each a key with Shift/Alt/Ctrl requirements and a game-mode mask;
// stored as a whole in the 1800-byte bindings files.
#pragma once

#include <cstdint>
#include <string>

constexpr int KEY_COMMAND_COUNT = 75;
constexpr int KEY_BINDING_RECORD_SIZE = 24;
constexpr int KEY_BINDINGS_FILE_SIZE = KEY_COMMAND_COUNT * KEY_BINDING_RECORD_SIZE;  // 1800

// Command numbers with a display name (the others are used by number).
enum KeyCommand : int {
    KEYCMD_TOGGLE_MINIMAP = 0,
    KEYCMD_RESEARCH_SCREEN = 1,
    KEYCMD_BUILD_SCREEN = 2,
    KEYCMD_OBJECTIVE_SCREEN = 3,
    KEYCMD_GIVE_SHIPS = 4,
    KEYCMD_DOCTRINE_SCREEN = 5,
    KEYCMD_NAME_BODY = 6,
    KEYCMD_ESCAPE_SCREEN = 7,
    KEYCMD_FLEET_SCREEN = 8,
    KEYCMD_MAKE_FORMATION = 18,
    KEYCMD_BREAK_FORMATION = 19,
    KEYCMD_DOCK_NEAREST = 20,
    KEYCMD_INTERFACE = 25,
    KEYCMD_DOTS_TOGGLE = 26,
    KEYCMD_MORE_INFO = 27,
    KEYCMD_MAP_TOGGLE = 28,
    KEYCMD_CHAT = 29,
    KEYCMD_VOICE_CHAT = 30,
    KEYCMD_HYPER_JUMP = 31,
    KEYCMD_FOCUS_SELECTION = 32,
    KEYCMD_FOCUS = 33,
    KEYCMD_ZOOM_OUT = 34,
    KEYCMD_SELECT_SIMILAR_NEIGHBORS = 35,
    KEYCMD_SELECT_ALL_NEIGHBORS = 36,
    KEYCMD_SELECT_FORMATION = 37,
    KEYCMD_NEXT_DOCTRINE = 38,
    KEYCMD_PREVIOUS_DOCTRINE = 39,
    KEYCMD_RESTORE_SELECTION = 40,
    KEYCMD_CAMERA_LEFT = 41,
    KEYCMD_CAMERA_RIGHT = 42,
    KEYCMD_CAMERA_UP = 43,
    KEYCMD_CAMERA_DOWN = 44,
    KEYCMD_UPGRADE_BUILDING = 45,
    KEYCMD_QUICK_LOAD = 46,
    KEYCMD_QUICK_SAVE = 47,
    KEYCMD_SCENEDIT_BRUSH_PALETTE = 51,
    KEYCMD_SCENEDIT_TRIGGERS = 52,
    KEYCMD_SCENEDIT_DELETE = 67,
    KEYCMD_SCENEDIT_SELECTED_SCANNED = 70,
    KEYCMD_SCENEDIT_SELECTED_NOT_SCANNED = 71,
    KEYCMD_HOP_NEXT_UNITS = 72,
    KEYCMD_HOP_PREVIOUS_UNITS = 73,
};

struct KeyBinding {
    int32_t iCommand;  // the record's own position; stored, never used for look-up
    int32_t iKey;      // DirectInput scan code 0..255
    int32_t iShift;    // > 0 held, < 0 not held, 0 either
    int32_t iAlt;
    int32_t iCtrl;
    uint8_t bMask;     // game-mode mask
    uint8_t abUnused[3];
};
extern KeyBinding g_aKeyBindings[KEY_COMMAND_COUNT];

// Restores the built-in defaults.
void Keys_vSetDefaults();
// Copies the built-in defaults into a table of 75 records.
void Keys_vGetDefaults(KeyBinding* table);
bool Keys_bIsAllowed(int command);
bool Keys_bCommandPressed(int command);
bool Keys_bCommandTriggered(int command);
void Keys_vSetBinding(int command, int key, int shift, int alt, int ctrl);

// Reads up to 75 records over the table from its start; a short file
// replaces only the records it holds (a trailing partial record is ignored).
// False, with the table unchanged, when the file cannot be opened or any
// record names a scan code outside 0..255.
bool Keys_bReadBindings(const char* path);
// Writes the 75 records (through a temporary file that replaces the old one).
bool Keys_bWriteBindings(const char* path);

// Parses / formats the 1800-byte form (exposed for tests and tools).
bool Keys_bParseBindings(const unsigned char* data, size_t size, KeyBinding* table, int* recordsRead);
std::string Keys_sFormatBindings(const KeyBinding* table);

const char* Keys_pGetCommandName(int command);
// Key text with " + Ctrl", " + Alt", " + Shift" for requirements of exactly
// 1; one static buffer that the next call overwrites.
const char* Keys_pGetKeyName(int command);
const char* Keys_pGetScanCodeName(int scanCode);
