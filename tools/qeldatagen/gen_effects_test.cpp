// The effects' data files the generator writes: read back by the game's
// loaders over the generated model archive, and the same bytes every run.
#include "tools/qeldatagen/gen_effects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/effects/effectdefs.h"
#include "game/effects/particlescripts.h"
#include "game/effects/weapondefs.h"
#include "tools/qeldatagen/gen_models.h"

namespace {

namespace stdfs = std::filesystem;

// Binary mode keeps the bytes exactly as written, which the byte-for-byte comparison needs. A file
// that cannot be opened comes back as an empty string rather than as a failure, so the two
// searches for known keys also show that real contents were read.
std::string ReadAll(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(GenEffects, WrittenFilesLoadWithTheGamesLoadersAndRepeatByteForByte) {
    // The process id keeps runs at the same time out of each other's folders.
    const stdfs::path root = stdfs::temp_directory_path() / ("qel_geneffects_" + std::to_string(::getpid()));
    stdfs::create_directories(root / "models");
    stdfs::create_directories(root / "races");
    // The model archive is made first, because the check below looks up the models the definitions
    // name in it.
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenEffectFiles(root.string()));
    std::vector<std::string> problems;
    EXPECT_TRUE(bCheckEffectFiles(root.string(), problems, nullptr));
    for (const std::string& p : problems) ADD_FAILURE() << p;

    const std::string effects = ReadAll(root / "races" / "effects.ini");
    const std::string weapons = ReadAll(root / "races" / "weapons.ini");
    const std::string scripts = ReadAll(root / "scripts.txt");
    EXPECT_NE(effects.find("Explosion39="), std::string::npos);
    EXPECT_NE(weapons.find("TIP_TEX FX_BURS3.BMP"), std::string::npos);
    // The second run writes over the same folder, while the strings above still hold what the
    // first run wrote.
    ASSERT_TRUE(GenEffectFiles(root.string()));
    EXPECT_EQ(ReadAll(root / "races" / "effects.ini"), effects);
    EXPECT_EQ(ReadAll(root / "races" / "weapons.ini"), weapons);
    EXPECT_EQ(ReadAll(root / "scripts.txt"), scripts);
    stdfs::remove_all(root);
}

TEST(GenEffects, SampleFilesCoverWhatTheGameLooksUpByNumber) {
    const DefinitionFileText effects = SampleEffectsFile();
    EXPECT_GE(effects.aSections[EFFECT_EXPLOSION].asRecords.size(), 40u);
    EXPECT_GE(effects.aSections[EFFECT_SCANNER].asRecords.size(), 8u);
    // The sections are added up because the limit is on their total: at most one less than
    // kEffectListRoom.
    size_t models = 0;
    for (const auto& s : effects.aSections) models += s.asRecords.size();
    EXPECT_LE(models, size_t(kEffectListRoom - 1));
    EXPECT_GE(SampleScriptList().size(), 44u);
    EXPECT_EQ(SampleScriptFiles().size(), 6u);
    for (const ParticleScriptListLine& line : SampleScriptList())
        EXPECT_LE(line.sFile.size(), size_t(kParticleScriptNameMax)) << line.sFile;
}

}  // namespace
