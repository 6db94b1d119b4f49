#include "tools/qeldatagen/gen_carriers.h"

#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_sfx.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

namespace stdfs = std::filesystem;

// The carriers of the written archive, loaded back as the game loads them,
// give their door components and silos exactly the counts they were made with.
TEST(GenCarriers, EachCarrierLoadsWithItsDoorsBerthsInteriorsPlotsAndPods) {
    const stdfs::path root = stdfs::temp_directory_path() / ("qel_gencarriers_" + std::to_string(::getpid()));
    stdfs::create_directories(root / "models");
    stdfs::create_directories(root / "modelsfx");
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    std::vector<std::string> problems;
    const bool ok = bCheckCarriers(root.string(), problems, nullptr);
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(ok) << all;
    stdfs::remove_all(root);
}

// Without the archive the check fails with a reason instead of counting nothing.
TEST(GenCarriers, AMissingArchiveIsReported) {
    std::vector<std::string> problems;
    EXPECT_FALSE(bCheckCarriers("/nonexistent/qel-carriers", problems, nullptr));
    ASSERT_FALSE(problems.empty());
}

}  // namespace
