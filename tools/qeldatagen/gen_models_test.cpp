/*
 * Writes the model archive into a temporary folder, opens it with the game's archive reader, looks
 * up a sample of names and compares the number of members with the sum of the source lists.
 */
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_world.h"
#include "tools/qeldatagen/gen_effects.h"
#include "tools/qeldatagen/gen_carriers.h"
#include "tools/qeldatagen/gen_players.h"

#include "game/foundation/big_file.h"
#include "tools/qel-pod/samples.h"
#include "tools/qel-pod/samples_generated.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

namespace stdfs = std::filesystem;

TEST(GenModels, ArchiveHoldsEveryModelAndTexture) {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const stdfs::path root = stdfs::temp_directory_path() / ("qel_genmodels_" + std::to_string(::getpid()));
    stdfs::create_directories(root / "models");
    ASSERT_TRUE(GenModelArchive(root.string()));
    BigFileArchive* archive = BigFile_Open((root / "models" / "pod.res").c_str());
    ASSERT_NE(archive, nullptr);
    for (const char* name : {"lfgt01.pod", "ELFGT01.POD", "sprt01.pod", "esprt01.pod", "ast1.pod", "ast4.pod", "AST00.pod", "ast72.pod",
                             "plan1.pod", "sun.pod", "dummy.pod", "mine1.pod", "frtr01.pod", "ERBAS01.POD", "LFGT01.BMP", "framnum.bmp", "DAM03_32B.BMP", "ring1.bmp",
                             "FX_BURS3.BMP", "STAR0.BMP", "NEBULA.BMP", "LTNG.BMP"}) {
        unsigned char* data = nullptr;
        int size = 0;
        ASSERT_TRUE(BigFile_FindMember(name, &data, &size)) << name;
        ASSERT_NE(data, nullptr);
        // Comparing four bytes with "PD3" includes its terminating NUL. A bitmap is known by its
        // first two bytes, "BM".
        EXPECT_TRUE(std::memcmp(data, "PD3", 4) == 0 || std::memcmp(data, "BM", 2) == 0) << name;
        BigFile_FreeMemberData(data);
    }
    // These are the same ten lists the builder packs. A list added there has to be added here too,
    // and a member lost or packed twice changes the count.
    EXPECT_EQ(archive->members.size(),
              podw::SampleModels().size() + podw::SampleTextures().size() + podw::SampleGeneratedTextures().size() +
                  CarrierSampleModels().size() + CarrierSampleTextures().size() + PlayerRosterModels().size() +
                  SceneryClassSampleModels().size() + EffectSampleTextures().size() +
                  EffectSampleModels().size() + AsteroidRowSampleModels().size());
    BigFile_Close(archive);
    stdfs::remove_all(root);
}

}  // namespace
