// A saved asteroid cluster whose field a damaged save renumbered: the load
// gives a world whose cluster names a field that is not there and a field
// no rock or cluster joins. Nothing would end that field with its last
// member: the scenario's end takes it with the rest of its world.
#include <gtest/gtest.h>

#include <string>

#include "game/bodies/orbitgroup.h"
#include "game/foundation/qelstream.h"
#include "tools/qel-lab/lab/lab.h"

namespace {

TEST(AsteroidClusterSaves, AFieldNoBodyJoinsEndsWithTheScenario) {
    const LabScenarioInfo* info = pFindLabScenario("asteroid-cluster");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(OrbitGroup::List().empty());
    const std::vector<uint8_t> seed = Lab_FuzzSeed(*info, 5, false, 0);
    ASSERT_FALSE(seed.empty());
    std::string saved(seed.begin() + 1, seed.end());
    const size_t id = saved.find("\niId 0\n");
    ASSERT_NE(id, std::string::npos);
    saved.replace(id, 7, "\niId 8\n");
    {
        LabSession session;
        std::unique_ptr<LabScenario> sc = info->Make();
        std::string why;
        ASSERT_TRUE(Lab_bLoadScenario(*sc, saved, false, why)) << why;
        ASSERT_EQ(OrbitGroup::List().size(), 1u);
        EXPECT_EQ(OrbitGroup::List().front()->iId, 8);
        EXPECT_TRUE(OrbitGroup::List().front()->asteroids.empty());
        EXPECT_TRUE(OrbitGroup::List().front()->clusters.empty());
        // A second load replaces the world, its stray field with it.
        ASSERT_TRUE(Lab_bLoadScenario(*sc, saved, false, why)) << why;
        EXPECT_EQ(OrbitGroup::List().size(), 1u);
    }
    EXPECT_TRUE(OrbitGroup::List().empty());
}

}  // namespace
