#include "tools/qeldatagen/gen_carriers.h"

#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_sfx.h"
#include "tools/qeldatagen/gen_tables.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace stdfs = std::filesystem;

// The carriers of the written archive, loaded back as the game loads them,
// give their door components and silos exactly the counts they were made
// with, each for the unit type of its row in the written tables; the
// transport's race has its pod. Without the tables the check fails.
TEST(GenCarriers, EachCarrierLoadsWithItsDoorsBerthsInteriorsPlotsAndPods) {
    const stdfs::path root = stdfs::temp_directory_path() / ("qel_gencarriers_" + std::to_string(::getpid()));
    stdfs::create_directories(root / "models");
    stdfs::create_directories(root / "modelsfx");
    stdfs::create_directories(root / "dbf");
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    ASSERT_TRUE(GenTablesArchive(root.string()));
    std::vector<std::string> problems;
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    const bool ok = bCheckCarriers(root.string(), problems, report);
    std::fclose(report);
    const std::string lines = text ? text : "";
    std::free(text);
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(ok) << all;
    for (const CarrierSample& c : CarrierSamples())
        EXPECT_NE(lines.find(std::string("row \"") + c.row + "\" (type " + std::to_string(c.unitType) + ")"),
                  std::string::npos)
            << lines;
    EXPECT_NE(lines.find("launches \"Vazod Boarding Pod\""), std::string::npos) << lines;
    // The base has a garage behind its hangar: an inner door, a second berth
    // and interior, and three plots there beside the hangar's four.
    EXPECT_NE(lines.find("basec1.pod"), std::string::npos) << lines;
    EXPECT_NE(lines.find("doors 2 (inner 1), berths 2, interiors 2, plots 7"), std::string::npos) << lines;
    // The tables gone: the rows cannot be counted, and the check says so.
    stdfs::remove(root / "dbf" / "dbf.res");
    problems.clear();
    EXPECT_FALSE(bCheckCarriers(root.string(), problems, nullptr));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("tables"), std::string::npos) << problems[0];
    stdfs::remove_all(root);
}

// Without the archive the check fails with a reason instead of counting nothing.
TEST(GenCarriers, AMissingArchiveIsReported) {
    std::vector<std::string> problems;
    EXPECT_FALSE(bCheckCarriers("/nonexistent/qel-carriers", problems, nullptr));
    ASSERT_FALSE(problems.empty());
}

}  // namespace
