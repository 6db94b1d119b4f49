/*
 * Tests the key binding table: which command a set of held keys selects, which commands a game
 * mode permits, and how the table is saved, loaded and shown as text. The fixture installs a fake
 * clock, a headless input backend and a host, creates the input device on top of them and resets
 * the bindings. Key presses go from the headless backend through DI_vPoll, and the Keys_ queries
 * see them after that poll. The settings and the binding table are globals, so SetUp puts them in
 * a known state for each test.
 */
#include "game/shell/input/keys.h"

#include "game/shell/input/di.h"
#include "game/shell/input/di_host.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qel::input::HeadlessInput;

class KeysTest : public ::testing::Test {
protected:
    // The clock, backend and host are installed before DI_bCreate, which is given the host's
    // window.
    void SetUp() override {
        qel::Installed<qel::time::Clock>::install(&clock);
        qel::Installed<qel::input::Backend>::install(&input);
        qel::Installed<DIHost>::install(&host);
        ASSERT_TRUE(DI_bCreate(nullptr, host.gameWindow));
        g_Settings.game_mode = 2;
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
        Keys_vSetDefaults();
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/qel_keys_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    // The device is released while its host, backend and clock are still installed. The bindings
    // and game mode are reset because they outlive the fixture.
    void TearDown() override {
        DI_vRelease();
        qel::Installed<DIHost>::install(nullptr);
        qel::Installed<qel::input::Backend>::install(nullptr);
        qel::Installed<qel::time::Clock>::install(nullptr);
        Keys_vSetDefaults();
        g_Settings.game_mode = 2;
        std::filesystem::remove_all(dir);
    }
    // The whole list goes down between two polls, so a modifier and its key arrive together.
    void press(const std::vector<int>& keys) {
        input.releaseAllKeys();
        DI_vPoll();  // everything up first, so each key is a new press
        clock.advance(16);
        for (int k : keys) input.setKey(k, true);
        DI_vPoll();
    }
    // Collects ids in ascending order. Comparing the whole list also catches a second command that
    // fires by mistake.
    std::vector<int> pressedCommands() {
        std::vector<int> out;
        for (int c = 0; c < KEY_COMMAND_COUNT; ++c)
            if (Keys_bCommandPressed(c)) out.push_back(c);
        return out;
    }
    std::string path(const char* name) { return dir + "/" + name; }

    qel::time::FakeClock clock;
    HeadlessInput input;
    DIDefaultHost host;
    std::string dir;
};

TEST_F(KeysTest, ModifierCombinationsSelectTheirBinding) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<int> expected;
    };
    // The three D rows differ only in the modifier, so a lookup that ignored modifiers would put
    // extra ids in the list.
    const std::vector<Case> cases = {
        {"D alone: objective screen", {DIK_D}, {KEYCMD_OBJECTIVE_SCREEN}},
        {"Ctrl+D: dock nearest", {DIK_LCONTROL, DIK_D}, {KEYCMD_DOCK_NEAREST}},
        {"Alt+D: doctrine screen", {DIK_LMENU, DIK_D}, {KEYCMD_DOCTRINE_SCREEN}},
        {"Shift+C: select all neighbours", {DIK_RSHIFT, DIK_C}, {KEYCMD_SELECT_ALL_NEIGHBORS}},
        {"C: select similar", {DIK_C}, {KEYCMD_SELECT_SIMILAR_NEIGHBORS}},
        {"J with everything held: hyper jump", {DIK_LSHIFT, DIK_LCONTROL, DIK_LMENU, DIK_J}, {KEYCMD_HYPER_JUMP}},
        {"keypad minus", {DIK_SUBTRACT}, {50}},
        {"Shift+F4: previous doctrine", {DIK_LSHIFT, DIK_F4}, {KEYCMD_PREVIOUS_DOCTRINE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.keys);
        EXPECT_EQ(pressedCommands(), c.expected);
    }
}

TEST_F(KeysTest, GameModeMasks) {
    // Mask-4 commands (editor and tools) never work in the game, do in the editor.
    press({DIK_S});
    EXPECT_FALSE(Keys_bCommandTriggered(KEYCMD_SCENEDIT_SELECTED_SCANNED));
    g_Settings.game_mode = 1;
    // No poll lies between the two checks: the same held key gives a new answer because the mode
    // alone has changed.
    EXPECT_TRUE(Keys_bCommandTriggered(KEYCMD_SCENEDIT_SELECTED_SCANNED));
    // Mode 0 with the scenario edit mode: everything without bit 1.
    g_Settings.game_mode = 0;
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    EXPECT_TRUE(Keys_bIsAllowed(KEYCMD_SCENEDIT_SELECTED_SCANNED));
    EXPECT_FALSE(Keys_bIsAllowed(KEYCMD_RESEARCH_SCREEN));
    // With the edit flag off, mode 0 swaps both answers.
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    EXPECT_FALSE(Keys_bIsAllowed(KEYCMD_SCENEDIT_SELECTED_SCANNED));
    EXPECT_TRUE(Keys_bIsAllowed(KEYCMD_RESEARCH_SCREEN));
    g_Settings.game_mode = 7;
    // The table has 1800 / 24 = 75 entries, so 74 is the last id, and 75 and -1 are refused as out
    // of range.
    EXPECT_TRUE(Keys_bIsAllowed(74));
    EXPECT_FALSE(Keys_bIsAllowed(75));
    EXPECT_FALSE(Keys_bIsAllowed(-1));
}

TEST_F(KeysTest, TypingIntoATextFieldTriggersNoCommand) {
    host.editFocus = true;
    press({DIK_LCONTROL, DIK_S});
    EXPECT_TRUE(pressedCommands().empty());
    press({DIK_ESCAPE});
    EXPECT_TRUE(pressedCommands().empty());
    // The same Ctrl+S now works, which shows that the edit focus alone had held it back.
    host.editFocus = false;
    press({DIK_LCONTROL, DIK_S});
    EXPECT_EQ(pressedCommands(), std::vector<int>{KEYCMD_QUICK_SAVE});
}

TEST_F(KeysTest, BindingsFileRoundTripsIn1800Bytes) {
    // The arguments after the key are shift, alt and ctrl. The -1 must reach the file as four 0xFF
    // bytes, and the 1 as 1, 0, 0, 0, low byte first.
    Keys_vSetBinding(KEYCMD_QUICK_SAVE, DIK_F9, -1, 1, 0);
    g_aKeyBindings[3].abUnused[1] = 0x5A;  // carried as it stands
    ASSERT_TRUE(Keys_bWriteBindings(path("bindings.dat").c_str()));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(qel::fs::readFile(path("bindings.dat"), bytes));
    ASSERT_EQ(bytes.size(), 1800u);
    // Record 47 at offset 47 × 24: index, key, shift, alt, ctrl, mask.
    const unsigned char* r = bytes.data() + 47 * 24;
    const unsigned char expected[24] = {47, 0, 0, 0, DIK_F9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                        1,  0, 0, 0, 0,      0, 0, 0, 1,    0,    0,    0};
    EXPECT_EQ(std::memcmp(r, expected, 24), 0);
    EXPECT_FALSE(std::filesystem::exists(path("bindings.dat.tmp")));

    // Back to the defaults first, so the F9 checked below can only come from the file.
    Keys_vSetDefaults();
    ASSERT_TRUE(Keys_bReadBindings(path("bindings.dat").c_str()));
    EXPECT_EQ(g_aKeyBindings[KEYCMD_QUICK_SAVE].iKey, DIK_F9);
    EXPECT_EQ(g_aKeyBindings[KEYCMD_QUICK_SAVE].iAlt, 1);
    EXPECT_EQ(g_aKeyBindings[3].abUnused[1], 0x5A);
    EXPECT_FALSE(Keys_bReadBindings(path("missing.dat").c_str()));
}

TEST_F(KeysTest, AShortFileReplacesOnlyWhatItHolds) {
    // Works on a copy, so the global table still holds the defaults when the file is read.
    KeyBinding table[KEY_COMMAND_COUNT];
    std::memcpy(table, g_aKeyBindings, sizeof table);
    for (int i = 0; i < 10; ++i) table[i].iKey = DIK_F12;
    // Ten records take 10 × 24 = 240 bytes. The 7 extra bytes hold the index of record 10 and
    // three bytes of its key, too little for a record.
    std::string image = Keys_sFormatBindings(table).substr(0, 240 + 7);  // ten records and a scrap
    ASSERT_TRUE(qel::fs::writeFileAtomic(path("short.dat"), image));
    ASSERT_TRUE(Keys_bReadBindings(path("short.dat").c_str()));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g_aKeyBindings[i].iKey, DIK_F12) << i;
    EXPECT_EQ(g_aKeyBindings[10].iKey, DIK_F1);  // left as it was
}

TEST_F(KeysTest, ABadScanCodeRejectsTheFileAndKeepsTheTable) {
    // A reader that kept only the low byte would take 256 for 0 and -1 for 255, both of which fit
    // the range.
    for (int32_t bad : {256, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(bad);
        std::string image = Keys_sFormatBindings(g_aKeyBindings);
        // Record 5 starts at byte 120 and its key at 124, low byte first: 256 is stored as 0, 1,
        // 0, 0.
        image[5 * 24 + 4] = static_cast<char>(bad & 0xFF);
        image[5 * 24 + 5] = static_cast<char>((bad >> 8) & 0xFF);
        image[5 * 24 + 6] = static_cast<char>((bad >> 16) & 0xFF);
        image[5 * 24 + 7] = static_cast<char>((bad >> 24) & 0xFF);
        image[0 * 24 + 4] = DIK_F11;  // a good change before the bad record
        ASSERT_TRUE(qel::fs::writeFileAtomic(path("bad.dat"), image));
        EXPECT_FALSE(Keys_bReadBindings(path("bad.dat").c_str()));
        // Record 0 held a valid F11, yet its old key stays: nothing from a rejected file may reach
        // the table.
        EXPECT_EQ(g_aKeyBindings[0].iKey, DIK_F3);
        EXPECT_EQ(g_aKeyBindings[5].iKey, DIK_D);
    }
}

TEST_F(KeysTest, NamesAndKeyTexts) {
    EXPECT_STREQ(Keys_pGetCommandName(KEYCMD_DOCK_NEAREST), "Dock Nearest");
    // Ids 9 and 74 are inside the table but have no name, and they answer null just like an id
    // outside it.
    EXPECT_EQ(Keys_pGetCommandName(9), nullptr);
    EXPECT_EQ(Keys_pGetCommandName(74), nullptr);
    EXPECT_EQ(Keys_pGetCommandName(-3), nullptr);
    EXPECT_STREQ(Keys_pGetKeyName(74), "P + Ctrl + Alt + Shift");
    // This command's key text is a single blank, not null and not an empty string.
    EXPECT_STREQ(Keys_pGetKeyName(KEYCMD_MAP_TOGGLE), " ");
    EXPECT_STREQ(Keys_pGetKeyName(KEYCMD_QUICK_LOAD), "L + Ctrl");
    Keys_vSetBinding(KEYCMD_QUICK_LOAD, DIK_GRAVE, 2, 0, 0);  // 2 counts as held, adds no text
    EXPECT_STREQ(Keys_pGetKeyName(KEYCMD_QUICK_LOAD), "`");
    Keys_vSetBinding(KEYCMD_QUICK_LOAD, DIK_NUMPADENTER, 0, 0, 0);
    EXPECT_STREQ(Keys_pGetKeyName(KEYCMD_QUICK_LOAD), "Unknown Key");
    EXPECT_STREQ(Keys_pGetScanCodeName(DIK_LSHIFT), "Unknown Key");
    EXPECT_STREQ(Keys_pGetScanCodeName(DIK_SYSRQ), "PrintScreen");
}

}  // namespace
