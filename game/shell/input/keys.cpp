/*
 * Holds the live key binding table and answers whether a command's key combination is active in
 * the current game mode. A query goes through comboFor, which checks the range and the mode mask,
 * then hands the binding's key and modifier requirements to the DI layer. The table starts from
 * kDefaults and can be changed by Keys_vSetBinding, reset, or overwritten from a file. Reading and
 * writing share one fixed 24-byte record layout, and a command is identified by its position in
 * the table throughout.
 */
#include "game/shell/input/keys.h"

#include "game/foundation/datawarning.h"
#include "game/shell/config/netlink.h"
#include "game/shell/input/di.h"
#include "game/shell/config/settings.h"
#include "platform/base/byteorder.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <cstring>
#include <vector>

namespace {

// N lets several commands share a key: Home alone, Shift+Home and Ctrl+Home are rows 22, 23 and
// 24. With A in place of N, the plain Home row would also match when Shift or Ctrl is held.
constexpr int N = -1;  // must not be held
constexpr int H = 1;   // must be held
constexpr int A = 0;   // either

// A row's position in kDefaults is its command number, which the KeyCommand values and the records
// of a bindings file rely on, so rows must not be moved or inserted in between. The modifiers
// stand in the order shift, alt, ctrl. A null name means that Keys_pGetCommandName has nothing to
// show for the command.
struct DefaultBinding {
    int key, shift, alt, ctrl, mask;
    const char* name;
};

// clang-format off
constexpr DefaultBinding kDefaults[KEY_COMMAND_COUNT] = {
    {DIK_F3, N, N, N, 1, "Toggle Minimap"},
    {DIK_R, N, N, N, 2, "Research Screen"},
    {DIK_B, N, N, N, 1, "Build Screen"},
    {DIK_D, N, N, N, 2, "Objective Screen"},
    {DIK_G, N, H, N, 2, "Give Ships"},
    {DIK_D, N, H, N, 1, "Doctrine Screen"},
    {DIK_N, N, H, N, 1, "Name Body"},
    {DIK_ESCAPE, N, N, N, 1, "Escape Screen"},
    {DIK_F2, N, N, N, 1, "Fleet Screen"},
    {DIK_M, N, N, N, 1, nullptr},
    {DIK_F1, N, N, N, 1, nullptr},
    {DIK_F5, N, N, N, 1, nullptr},
    {DIK_I, N, N, H, 1, nullptr},
    {DIK_A, N, N, H, 1, nullptr},
    {DIK_E, N, N, H, 1, nullptr},
    {DIK_Z, N, N, H, 1, nullptr},
    {DIK_X, N, N, H, 1, nullptr},
    {DIK_W, N, N, H, 1, nullptr},
    {DIK_M, N, N, H, 1, "Make Formation"},
    {DIK_B, N, N, H, 1, "Break Formation"},
    {DIK_D, N, N, H, 1, "Dock Nearest"},
    {DIK_Q, N, N, H, 1, nullptr},
    {DIK_HOME, N, N, N, 1, nullptr},
    {DIK_HOME, H, N, N, 1, nullptr},
    {DIK_HOME, N, N, H, 1, nullptr},
    {DIK_I, N, H, N, 1, "Interface"},
    {DIK_O, N, H, N, 1, "Dots Toggle"},
    {DIK_TAB, N, N, N, 1, "More Info"},
    {DIK_SPACE, N, N, N, 1, "Map Toggle"},
    {DIK_RETURN, N, N, N, 1, "Chat"},
    {DIK_V, N, N, H, 1, "Voice Chat"},
    {DIK_J, A, A, A, 1, "Hyper Jump"},
    {DIK_T, N, N, N, 1, "Focus Selection"},
    {DIK_F, N, N, N, 1, "Focus"},
    {DIK_SPACE, N, N, H, 1, "Zoom Out"},
    {DIK_C, N, N, N, 1, "Select Similar Neighbors"},
    {DIK_C, H, N, N, 1, "Select All Neighbors"},
    {DIK_V, N, N, N, 1, "Select Formation"},
    {DIK_F4, N, N, N, 1, "Next Doctrine"},
    {DIK_F4, H, N, N, 1, "Previous Doctrine"},
    {DIK_BACK, N, N, N, 1, "Restore Selection"},
    {DIK_LEFT, N, N, N, 1, "Camera Left"},
    {DIK_RIGHT, N, N, N, 1, "Camera Right"},
    {DIK_UP, N, N, N, 1, "Camera Up"},
    {DIK_DOWN, N, N, N, 1, "Camera Down"},
    {DIK_PERIOD, N, N, N, 1, "Upgrade Building"},
    {DIK_L, N, N, H, 1, "Quick Load"},
    {DIK_S, N, N, H, 1, "Quick Save"},
    {DIK_P, N, N, N, 2, nullptr},
    {DIK_ADD, N, N, N, 2, nullptr},
    {DIK_SUBTRACT, N, N, N, 2, nullptr},
    {DIK_F7, N, N, N, 4, "Scenedit Brush Palette"},
    {DIK_F8, N, N, N, 4, "Scenedit Triggers"},
    {DIK_NUMPAD4, A, N, N, 4, "Debug TRFMAI Turn Yaw Neg"},
    {DIK_NUMPAD6, A, N, N, 4, "Debug TRFMAI Turn Yaw Pos"},
    {DIK_NUMPAD1, A, N, N, 4, "Debug TRFMAI Turn Pitch Pos"},
    {DIK_NUMPAD3, A, N, N, 4, "Debug TRFMAI Turn Pitch Neg"},
    {DIK_NUMPAD7, A, N, N, 4, "Debug TRFMAI Turn Roll Pos"},
    {DIK_NUMPAD9, A, N, N, 4, "Debug TRFMAI Turn Roll Neg"},
    {DIK_NUMPAD4, H, N, N, 4, nullptr},
    {DIK_NUMPAD6, H, N, N, 4, nullptr},
    {DIK_A, A, N, N, 4, "Debug TRFMAI Move Y Pos"},
    {DIK_Z, A, N, N, 4, "Debug TRFMAI Move Y Neg"},
    {DIK_NUMPAD8, A, N, N, 4, "Debug TRFMAI Move Z Pos"},
    {DIK_NUMPAD2, A, N, N, 4, "Debug TRFMAI Move Z Neg"},
    {DIK_NUMPAD0, N, N, N, 4, "Debug TRFMAI Reset Orientation"},
    {DIK_BACK, N, N, H, 4, "Debug TRFMAI Reset Position"},
    {DIK_DELETE, N, N, N, 4, "Scenedit Delete"},
    {DIK_SYSRQ, N, N, N, 1, nullptr},
    {DIK_Q, N, N, N, 4, nullptr},
    {DIK_S, N, N, N, 4, "Scenedit Selected Bodies Scanned"},
    {DIK_S, H, N, N, 4, "Scenedit Selected Bodies Not Scanned"},
    {DIK_H, N, N, N, 1, "Hop To Next Units"},
    {DIK_H, H, N, N, 1, "Hop To Previous Units"},
    {DIK_P, H, H, H, 4, nullptr},
};
// clang-format on

struct ScanName {
    // Pairs a scan code with the text shown for it. The modifier keys and keypad Enter have no
    // entry, so they read as "Unknown Key".
    int code;
    const char* text;
};
constexpr ScanName kScanNames[] = {
    {DIK_ESCAPE, "Escape"}, {DIK_1, "1"}, {DIK_2, "2"}, {DIK_3, "3"}, {DIK_4, "4"}, {DIK_5, "5"}, {DIK_6, "6"},
    {DIK_7, "7"}, {DIK_8, "8"}, {DIK_9, "9"}, {DIK_0, "0"}, {DIK_MINUS, "-"}, {DIK_EQUALS, "="},
    {DIK_BACK, "Backspace"}, {DIK_TAB, "Tab"}, {DIK_Q, "Q"}, {DIK_W, "W"}, {DIK_E, "E"}, {DIK_R, "R"},
    {DIK_T, "T"}, {DIK_Y, "Y"}, {DIK_U, "U"}, {DIK_I, "I"}, {DIK_O, "O"}, {DIK_P, "P"}, {DIK_LBRACKET, "["},
    {DIK_RBRACKET, "]"}, {DIK_RETURN, "Return"}, {DIK_A, "A"}, {DIK_S, "S"}, {DIK_D, "D"}, {DIK_F, "F"},
    {DIK_G, "G"}, {DIK_H, "H"}, {DIK_J, "J"}, {DIK_K, "K"}, {DIK_L, "L"}, {DIK_SEMICOLON, ";"},
    {DIK_APOSTROPHE, "'"}, {DIK_GRAVE, "`"}, {DIK_BACKSLASH, "\\"}, {DIK_Z, "Z"}, {DIK_X, "X"}, {DIK_C, "C"},
    {DIK_V, "V"}, {DIK_B, "B"}, {DIK_N, "N"}, {DIK_M, "M"}, {DIK_COMMA, ","}, {DIK_PERIOD, "."},
    {DIK_SLASH, "/"}, {DIK_MULTIPLY, "Numpad*"}, {DIK_SPACE, " "}, {DIK_CAPITAL, "Caps"}, {DIK_F1, "F1"},
    {DIK_F2, "F2"}, {DIK_F3, "F3"}, {DIK_F4, "F4"}, {DIK_F5, "F5"}, {DIK_F6, "F6"}, {DIK_F7, "F7"},
    {DIK_F8, "F8"}, {DIK_F9, "F9"}, {DIK_F10, "F10"}, {DIK_NUMLOCK, "Num"}, {DIK_SCROLL, "Scroll"},
    {DIK_NUMPAD7, "Numpad7"}, {DIK_NUMPAD8, "Numpad8"}, {DIK_NUMPAD9, "Numpad9"}, {DIK_SUBTRACT, "Numpad-"},
    {DIK_NUMPAD4, "Numpad4"}, {DIK_NUMPAD5, "Numpad5"}, {DIK_NUMPAD6, "Numpad6"}, {DIK_ADD, "Numpad+"},
    {DIK_NUMPAD1, "Numpad1"}, {DIK_NUMPAD2, "Numpad2"}, {DIK_NUMPAD3, "Numpad3"}, {DIK_NUMPAD0, "Numpad0"},
    {DIK_DECIMAL, "Numpad."}, {DIK_F11, "F11"}, {DIK_F12, "F12"}, {DIK_DIVIDE, "Numpad/"},
    {DIK_SYSRQ, "PrintScreen"}, {DIK_HOME, "Home"}, {DIK_UP, "Up"}, {DIK_PRIOR, "PageUp"}, {DIK_LEFT, "Left"},
    {DIK_RIGHT, "Right"}, {DIK_END, "End"}, {DIK_DOWN, "Down"}, {DIK_NEXT, "PageDown"}, {DIK_INSERT, "Insert"},
    {DIK_DELETE, "Delete"},
};

// The index must be in 0..74, as it is not checked here. Value-initialising the record zeroes
// abUnused, so formatting the defaults gives the same bytes each time and matches the static
// initialiser of g_aKeyBindings.
KeyBinding makeDefault(int i) {
    KeyBinding b{};
    b.iCommand = i;
    b.iKey = kDefaults[i].key;
    b.iShift = kDefaults[i].shift;
    b.iAlt = kDefaults[i].alt;
    b.iCtrl = kDefaults[i].ctrl;
    b.bMask = static_cast<uint8_t>(kDefaults[i].mask);
    return b;
}

// Fields are signed: a "must not be held" requirement is stored as FF FF FF FF and has to come
// back as -1, not as a large positive number that would mean "held".
int32_t readInt32(const unsigned char* p) { return qel::readLE32Signed(p); }

// The counterpart of readInt32. The cast to unsigned wraps, so -1 becomes 0xFFFFFFFF and survives
// the round trip.
void writeInt32(std::string& out, int32_t value) { qel::appendLE32(out, static_cast<uint32_t>(value)); }

bool commandInRange(int command) { return command >= 0 && command < KEY_COMMAND_COUNT; }

// Takes the key from the live table, so a rebinding applies from the next query on. A command that
// the current mode forbids reads as not pressed, whatever keys are held.
bool comboFor(int command, bool triggered) {
    if (!commandInRange(command) || !Keys_bIsAllowed(command)) return false;
    const KeyBinding& b = g_aKeyBindings[command];
    return triggered ? DI_bKeyComboTriggered(b.iKey, b.iShift, b.iAlt, b.iCtrl)
                     : DI_bKeyComboPressed(b.iKey, b.iShift, b.iAlt, b.iCtrl);
}

}  // namespace

// Built in place so that the table holds its defaults before any start-up step.
KeyBinding g_aKeyBindings[KEY_COMMAND_COUNT] = {
#define QEL_KB(i) {i, kDefaults[i].key, kDefaults[i].shift, kDefaults[i].alt, kDefaults[i].ctrl, \
                   static_cast<uint8_t>(kDefaults[i].mask), {0, 0, 0}}
    QEL_KB(0),  QEL_KB(1),  QEL_KB(2),  QEL_KB(3),  QEL_KB(4),  QEL_KB(5),  QEL_KB(6),  QEL_KB(7),
    QEL_KB(8),  QEL_KB(9),  QEL_KB(10), QEL_KB(11), QEL_KB(12), QEL_KB(13), QEL_KB(14), QEL_KB(15),
    QEL_KB(16), QEL_KB(17), QEL_KB(18), QEL_KB(19), QEL_KB(20), QEL_KB(21), QEL_KB(22), QEL_KB(23),
    QEL_KB(24), QEL_KB(25), QEL_KB(26), QEL_KB(27), QEL_KB(28), QEL_KB(29), QEL_KB(30), QEL_KB(31),
    QEL_KB(32), QEL_KB(33), QEL_KB(34), QEL_KB(35), QEL_KB(36), QEL_KB(37), QEL_KB(38), QEL_KB(39),
    QEL_KB(40), QEL_KB(41), QEL_KB(42), QEL_KB(43), QEL_KB(44), QEL_KB(45), QEL_KB(46), QEL_KB(47),
    QEL_KB(48), QEL_KB(49), QEL_KB(50), QEL_KB(51), QEL_KB(52), QEL_KB(53), QEL_KB(54), QEL_KB(55),
    QEL_KB(56), QEL_KB(57), QEL_KB(58), QEL_KB(59), QEL_KB(60), QEL_KB(61), QEL_KB(62), QEL_KB(63),
    QEL_KB(64), QEL_KB(65), QEL_KB(66), QEL_KB(67), QEL_KB(68), QEL_KB(69), QEL_KB(70), QEL_KB(71),
    QEL_KB(72), QEL_KB(73), QEL_KB(74),
#undef QEL_KB
};

// Resets whole records, masks and command numbers included, so it also undoes masks that came from
// a bindings file.
void Keys_vSetDefaults() { Keys_vGetDefaults(g_aKeyBindings); }

// The caller provides room for KEY_COMMAND_COUNT records; all of them are overwritten.
void Keys_vGetDefaults(KeyBinding* table) {
    for (int i = 0; i < KEY_COMMAND_COUNT; ++i) table[i] = makeDefault(i);
}

// Tests the live mask against the game mode. With the default masks 1, 2 and 4, mode 2 passes 1
// and 2, mode 1 passes all three, and mode 0 passes 1 and 2, or 1 and 4 while the scenario is
// being edited. So Objective Screen (mask 2) is off during editing and Scenedit Delete (mask 4) is
// on. The edit branch tests that bit 2 is absent, so a mask of 0 passes there although it fails
// the other mask tests.
bool Keys_bIsAllowed(int command) {
    if (!commandInRange(command)) return false;
    const int m = g_aKeyBindings[command].bMask;
    const int g = g_Settings.game_mode;
    bool allowed;
    if (g == 2)
        allowed = (m & 0x03) != 0;
    else if (g == 1)
        allowed = (m & 0x07) != 0;
    else if (g == 0)
        allowed = g_Settings.Scenario.flag_scenario_edit_mode ? (m & 0x02) == 0 : (m & 0x1B) != 0;
    else
        allowed = true;
    // Modes above 2 allow everything until a net link is running; then they fall back to the rule
    // of mode 2, and mask 4 commands stop working.
    if (allowed && g >= 2 && netLink().bIsRunning()) allowed = (m & 0x03) != 0;
    return allowed;
}

bool Keys_bCommandPressed(int command) { return comboFor(command, false); }
bool Keys_bCommandTriggered(int command) { return comboFor(command, true); }

// An out-of-range command or key is ignored without a report. The mask and the command number stay
// as they were, and nothing checks whether another command already uses the same combination.
void Keys_vSetBinding(int command, int key, int shift, int alt, int ctrl) {
    if (!commandInRange(command) || key < 0 || key > 255) return;
    KeyBinding& b = g_aKeyBindings[command];
    b.iKey = key;
    b.iShift = shift;
    b.iAlt = alt;
    b.iCtrl = ctrl;
}

// Whole records count, so 247 bytes give 10 records and the last 7 bytes are dropped. Input
// shorter than one record succeeds with a count of 0 and changes nothing. Only the scan code is
// validated; the modifiers, the mask and iCommand are taken as stored. On failure recordsRead is
// left untouched.
bool Keys_bParseBindings(const unsigned char* data, size_t size, KeyBinding* table, int* recordsRead) {
    size_t count = size / KEY_BINDING_RECORD_SIZE;
    // Callers pass tables of 75 records, so further input is cut off here before anything is
    // copied.
    if (count > KEY_COMMAND_COUNT) count = KEY_COMMAND_COUNT;
    std::vector<KeyBinding> parsed(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = data + i * KEY_BINDING_RECORD_SIZE;
        KeyBinding& b = parsed[i];
        // Kept only so that it is written back unchanged; the record still lands at index i,
        // whatever number it carries.
        b.iCommand = readInt32(p);
        b.iKey = readInt32(p + 4);
        b.iShift = readInt32(p + 8);
        b.iAlt = readInt32(p + 12);
        b.iCtrl = readInt32(p + 16);
        b.bMask = p[20];
        b.abUnused[0] = p[21];
        b.abUnused[1] = p[22];
        b.abUnused[2] = p[23];
        if (b.iKey < 0 || b.iKey > 255) return false;  // would index past the key table
    }
    // Copying waits until every record has passed, so a bad scan code in the last record cannot
    // leave the table half replaced.
    for (size_t i = 0; i < count; ++i) table[i] = parsed[i];
    if (recordsRead) *recordsRead = static_cast<int>(count);
    return true;
}

// Writes field by field, not as a memory copy, which keeps the layout independent of the host's
// byte order: five 4-byte integers, the mask and three unused bytes make 24 bytes. The order must
// match Keys_bParseBindings.
std::string Keys_sFormatBindings(const KeyBinding* table) {
    std::string out;
    out.reserve(KEY_BINDINGS_FILE_SIZE);
    for (int i = 0; i < KEY_COMMAND_COUNT; ++i) {
        const KeyBinding& b = table[i];
        writeInt32(out, b.iCommand);
        writeInt32(out, b.iKey);
        writeInt32(out, b.iShift);
        writeInt32(out, b.iAlt);
        writeInt32(out, b.iCtrl);
        out.push_back(static_cast<char>(b.bMask));
        for (uint8_t u : b.abUnused) out.push_back(static_cast<char>(u));
    }
    return out;
}

bool Keys_bReadBindings(const char* path) {
    if (!path) return false;
    std::vector<unsigned char> bytes;
    // A bindings file never holds more than the table: read no further.
    FILE* f = qel::fs::open(path, "rb");
    if (!f) {
        // No file keeps the bindings as they are; one that is there but
        // cannot be read is named.
        if (qel::fs::exists(path))
            DataWarning(path, "key bindings %s: unreadable or not a file; the bindings are unchanged", path);
        return false;
    }
    bytes.resize(KEY_BINDINGS_FILE_SIZE);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Only the bytes actually read are parsed. A truncated or empty file therefore counts as
    // success and leaves the remaining bindings alone; the warning below is for a scan code out of
    // range.
    if (Keys_bParseBindings(bytes.data(), got, g_aKeyBindings, nullptr)) return true;
    DataWarning(path, "key bindings %s: damaged; the bindings are unchanged", path);
    return false;
}

// Writes all 75 records from the live table, even when the file read earlier held fewer.
bool Keys_bWriteBindings(const char* path) {
    if (!path) return false;
    return qel::fs::writeFileAtomic(path, Keys_sFormatBindings(g_aKeyBindings));
}

// Returns null for unnamed commands as well as for numbers out of range, so callers must check.
// Command 74 has no name in kDefaults either, so the limit of 73 hides nothing.
const char* Keys_pGetCommandName(int command) {
    if (command < 0 || command > 73) return nullptr;
    return kDefaults[command].name;
}

// The result is a string literal and is never null, so it stays valid, unlike the buffer of
// Keys_pGetKeyName.
const char* Keys_pGetScanCodeName(int scanCode) {
    for (const ScanName& s : kScanNames)
        if (s.code == scanCode) return s.text;
    return "Unknown Key";
}

// Describes the live binding, not the default one. Quick Save on its defaults gives "S + Ctrl",
// while Hyper Jump, which accepts any modifiers, gives just "J". The longest text, "PrintScreen +
// Ctrl + Alt + Shift", has 32 characters and fits the buffer.
const char* Keys_pGetKeyName(int command) {
    static char text[64];
    if (!commandInRange(command)) {
        qel::copyText(text, sizeof text, "Unknown Key");
        return text;
    }
    const KeyBinding& b = g_aKeyBindings[command];
    std::string s = Keys_pGetScanCodeName(b.iKey);
    if (b.iCtrl == 1) s += " + Ctrl";
    if (b.iAlt == 1) s += " + Alt";
    if (b.iShift == 1) s += " + Shift";
    qel::copyText(text, sizeof text, s.c_str());
    return text;
}
