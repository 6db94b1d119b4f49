// The sky's lightning is only seen: the world runs the same with the 3D
// star field switched off, so peers that show it and peers that do not
// stay in step.
#include <gtest/gtest.h>

#include "game/foundation/random.h"
#include "game/shell/config/settings.h"
#include "tools/qel-lab/lab/lab.h"

TEST(SkyScenario, TheDigestIsTheSameWithTheStarFieldOnAndOff) {
    const LabScenarioInfo* sky = pFindLabScenario("sky");
    ASSERT_NE(sky, nullptr);
    LabOptions options;
    options.iTicks = 200;
    const int saved = g_Settings.Bodies.flag_starfield3d;
    const int32_t localState = LocalRandomState;
    LabResult runs[2];
    int32_t localAfter[2] = {};
    for (int on : {1, 0}) {
        g_Settings.Bodies.flag_starfield3d = on;
        LocalRandomState = 7;
        runs[on] = RunLabScenario(*sky, options);
        localAfter[on] = LocalRandomState;
        EXPECT_EQ(runs[on].failure, "") << on;
    }
    g_Settings.Bodies.flag_starfield3d = saved;
    LocalRandomState = localState;
    // The lightning played (it drew from the local stream) only with the
    // star field on: the equal digests below are those of a sky that flashed.
    EXPECT_NE(localAfter[1], localAfter[0]);
    EXPECT_EQ(runs[0].uDigest, runs[1].uDigest);
    ASSERT_EQ(runs[0].digests.size(), runs[1].digests.size());
    for (size_t t = 0; t < runs[0].digests.size(); ++t) ASSERT_EQ(runs[0].digests[t], runs[1].digests[t]) << t;
}
