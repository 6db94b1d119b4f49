/*
 * Runs the event script generator in a temporary folder of its own, then reads the result twice:
 * through the generator's check and through cssMovieScript, the class that loads scripts in the
 * game. The second test overwrites the good file with damaged bytes and expects the check to
 * refuse each one. The fixture deletes the folder and puts back the one global setting the tests
 * change.
 */
#include "tools/qeldatagen/gen_events.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/foundation/installed.h"
#include "game/interface/uiaction.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/shell/config/settings.h"

namespace fs = std::filesystem;

namespace {

class GenEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/qel_genevents_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        g_Settings.Bodies.flag_script_v1 = savedScriptV1;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path() const { return (fs::path(dir) / EventScriptFile().sPath).string(); }
    std::string Read() const {
        std::ifstream f(Path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& bytes) const {
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string dir;
    // Taken when the fixture is constructed, before a test body can change the setting.
    int savedScriptV1 = g_Settings.Bodies.flag_script_v1;
};

// The title card is written, passes its own check and is what the game's
// script reader takes: three commands, the last at the end frame, played on
// the world as it stands.
TEST_F(GenEvents, TheTitleCardIsWrittenAndReadBackByTheGamesReader) {
    std::string error;
    ASSERT_TRUE(GenEventScripts(dir, error)) << error;
    EXPECT_TRUE(bCheckEventScript(dir, error)) << error;
    // The generator and its check install the command factory only for the length of their own
    // calls, so loading the script directly needs a scope here.
    qel::Installed<MovieCommands>::Scope commands{&UI_MovieCommands()};
    g_Settings.Bodies.flag_script_v1 = 1;
    cssMovieScript script;
    ASSERT_TRUE(script.bLoadFile(Path().c_str()));
    EXPECT_EQ(script.iCommandCount(), EventScriptFile().iCommands);
    EXPECT_EQ(script.iEndFrame, EventScriptFile().iEndFrame);
    EXPECT_TRUE(script.sEnvironment().empty());
}

// A damaged title card fails the check and says which file.
TEST_F(GenEvents, ADamagedTitleCardFailsTheCheck) {
    std::string error;
    ASSERT_TRUE(GenEventScripts(dir, error)) << error;
    const std::string good = Read();
    // Three bytes cut from the end, one byte too many, and four extra bytes in front. The explicit
    // length 4 is needed because the literal contains zero bytes.
    const std::string cases[] = {good.substr(0, good.size() - 3), good + "x", std::string("\x05\0\0\0", 4) + good};
    for (const std::string& bad : cases) {
        Write(bad);
        // Cleared so that the file name found below comes from this case's message.
        error.clear();
        EXPECT_FALSE(bCheckEventScript(dir, error));
        EXPECT_NE(error.find("title.evt"), std::string::npos) << error;
    }
    fs::remove(Path());
    EXPECT_FALSE(bCheckEventScript(dir, error));
}

}  // namespace
