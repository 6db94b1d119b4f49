/*
 * Checks key evaluation against values worked out by hand, then the file format in both
 * directions. The evaluation tests build tracks in memory and ask for times inside, on and across
 * the ends of the cycle. The file tests write an animation, load it and look at the relative root,
 * scaling and name search, then damage the bytes of a good file one place at a time and expect a
 * refusal that names the fault. Each test releases its AnimatedFrames with vRelease instead of
 * deleting it.
 */
#include "game/Lib/animation/Anim.h"

#include "game/Lib/animation/anim_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using animtest::TempFolder;

// Compares component by component, so a quaternion and its negative count as different although
// they are the same rotation.
void ExpectQuat(const cssQuaternion& a, const cssQuaternion& b) {
    EXPECT_NEAR(a.w, b.w, 1e-6f);
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}

TEST(AnimationEvaluation, RotationAcrossTheCycle) {
    const cssQuaternion q0 = animtest::AxisAngle(0, 1, 0, 0.0f);
    const cssQuaternion q1 = animtest::AxisAngle(0, 1, 0, 1.2f);
    AnimatedFrames* f = animtest::MakeFrames(20, {{"EvalArm", {{0, q0.w, q0.x, q0.y, q0.z}, {10, q1.w, q1.x, q1.y, q1.z}}, {}}});
    AnimationKeys* track = f->ppTracks[0];
    // Keys at 0 and 10 of 20 frames. Time 5 is halfway from q0 to q1; time 15 is 5 into the 10
    // frames from q1 back to q0, again 0.5; time 10 is exactly on q1, hence weight 0 from there.
    struct {
        float t;
        float weight;  // slerp from q0 (0) towards q1, or from q1 back to q0 (negative: 1 + weight)
        bool back;
    } cases[] = {{5.0f, 0.5f, false}, {15.0f, 0.5f, true}, {10.0f, 0.0f, true}};
    for (const auto& c : cases) {
        cssQuaternion r, expected;
        D3DVECTOR t;
        EvaluateAnimationKeys(track, c.t, &r, &t, 0);
        if (c.back)
            QuaternionSlerp(&expected, c.weight, q1, q0);
        else
            QuaternionSlerp(&expected, c.weight, q0, q1);
        ExpectQuat(r, expected);
        // The track has no translation keys, which evaluates to zero.
        EXPECT_EQ(t, D3DVECTOR(0, 0, 0));
    }
    f->vRelease();
}

TEST(AnimationEvaluation, BeforeTheFirstKeyAndTheLoopSegment) {
    // Keys at 5 and 10 of 20 frames, t = 2: from the key at 10 to the key at 5,
    // u = 2 + (20 - 10) = 12 of span (20 - 10) + 5 = 15.
    AnimatedFrames* f = animtest::MakeFrames(20, {{"EvalLeg", {}, {{5, 0, 0, 0}, {10, 15, 0, 0}}}});
    AnimationKeys* track = f->ppTracks[0];
    track->vSetLoopTranslation(3, 0, 0);
    cssQuaternion r;
    D3DVECTOR t;
    const float s = 12.0f / 15.0f;
    EvaluateAnimationKeys(track, 2.0f, &r, &t, 0);
    // 15 * (1 - 0.8) = 3; the loop translation set above has no part in it while bLoop is 0.
    EXPECT_FLOAT_EQ(t.x, 15.0f * (1.0f - s));  // straight back to the first key
    EvaluateAnimationKeys(track, 2.0f, &r, &t, 1);
    // 15 + 0.8 * 3 = 17.4, past the last key instead of back towards the first.
    EXPECT_FLOAT_EQ(t.x, 15.0f + s * (0.0f + 3.0f));  // P + s (Q + L)
    ExpectQuat(r, QuaternionIdentity);
    f->vRelease();
}

TEST(AnimationFiles, WriterAndReaderRoundTripWithTheRootMadeRelative) {
    TempFolder dir;
    std::string path = animtest::WriteAni(dir, "WALK.ANI", 24,
                                          {{"", {}, {{0, 1, 2, 3}, {6, 5, 6, 7}}},
                                           {"RtArm", {{0, 1, 0, 0, 0}, {12, 0, 0, 1, 0}}, {}}});
    auto* f = new AnimatedFrames;
    std::string error;
    ASSERT_EQ(f->bLoad(path.c_str(), &error), 1) << error;
    EXPECT_EQ(f->iFrameCount, 24);
    ASSERT_EQ(f->nTracks, 2);
    int n;
    TranslationKey* tk;
    f->ppTracks[0]->vGetTranslationKeys(n, tk);
    ASSERT_EQ(n, 2);
    // The first key (1, 2, 3) was taken off the second, (5, 6, 7), leaving 4 on each axis; the
    // first key itself is kept as the loop translation.
    EXPECT_EQ(tk[1].x, 4.0f);
    EXPECT_EQ(tk[1].z, 4.0f);
    D3DVECTOR loop;
    f->ppTracks[0]->rGetLoopTranslation(&loop);
    EXPECT_EQ(loop, D3DVECTOR(1, 2, 3));
    f->vScaleTranslations(2.0f);
    f->ppTracks[0]->rGetLoopTranslation(&loop);
    EXPECT_EQ(loop, D3DVECTOR(2, 4, 6));
    // tk was fetched before the scaling and still shows the new value, (6 - 2) * 2 = 8, because
    // the keys are scaled in place.
    EXPECT_EQ(tk[1].y, 8.0f);
    EXPECT_EQ(f->ppTracks[1]->iGetKind(), ANIMKEYS_ROTATION);

    // Found by interned pointer only.
    const char* arm = GlobalNameManager.pAddName("RTARM");
    // The part was given as RtArm and is found through the interned pointer for RTARM.
    EXPECT_EQ(f->pFindTrack(arm), f->ppTracks[1]);
    // A local array has an address of its own, so it cannot match even with the right letters.
    char copy[] = "RtArm";
    EXPECT_EQ(f->pFindTrack(copy), nullptr);
    GlobalNameManager.vReleaseName(arm);

    // A missing file is an empty animation, and no error.
    EXPECT_EQ(f->bLoad(dir.file("NONE.ANI").c_str(), &error), 1);
    // The object held two tracks before this load, so this also shows that the old content is
    // dropped.
    EXPECT_EQ(f->nTracks, 0);
    f->vRelease();
}

// Malformed files are refused with the file name and the offset.
TEST(AnimationFiles, MalformedFilesAreRefusedWithTheirPlace) {
    auto* f = animtest::MakeFrames(20, {{"BadFace", {{0, 1, 0, 0, 0}}, {{0, 1, 1, 1}}}});
    AnimationKeys* k = f->ppTracks[0];
    // The add call may return another object, so the result has to go back into the slot or the
    // list would keep a stale pointer.
    f->ppTracks[0] = k->pAddMorphingKey(3.0f, 2, new MorphVertex[2]{});
    std::string good;
    ASSERT_TRUE(f->bSaveToMemory(good));
    f->vRelease();
    // Returns a damaged copy and leaves good untouched. The offsets follow the file layout: 0 is
    // the frame count, 4 the track count, 8 the name and 8 + 256 the rotation key count.
    auto patch = [&](size_t at, int32_t v) {
        std::string b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    std::string noTerminator = good;
    // Fills the whole name field, so no zero is left within its 256 bytes.
    std::memset(&noTerminator[8], 'A', 256);
    // Past the header, the name and the three counts, at 276, lies the time of the first rotation
    // key.
    std::string nanTime = patch(8 + 256 + 12, 0x7FC00000);
    // The truncated case loses 5 bytes of the last vertex. The key counts still pass, and the
    // vertex count is what fails: 2 * 32 = 64 bytes are needed and 59 are left.
    struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", std::string(), "offset 0: Error reading file"},
        {"truncated in a morph vertex list", good.substr(0, good.size() - 5), "Error reading file"},
        {"negative track count", patch(4, -2), "offset 4: negative track count"},
        {"huge track count", patch(4, 1 << 28), "track count beyond the end"},
        {"negative key count", patch(8 + 256, -1), "negative rotation key count"},
        {"zero frames", patch(0, 0), "frame count must be at least 1"},
        {"name without terminator", noTerminator, "offset 8: part name without its terminating zero"},
        {"not a number", nanTime, "not a finite number"},
    };
    for (const auto& c : cases) {
        auto* a = new AnimatedFrames;
        std::string error;
        EXPECT_EQ(a->bLoadFromMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "BAD.ANI",
                                     &error),
                  0)
            << c.what;
        EXPECT_NE(error.find("BAD.ANI: "), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(a->nTracks, 0) << c.what;
        a->vRelease();
    }
    // The undamaged bytes must load, which shows that the refusals above come from the patches. No
    // error string is passed here, as it is optional.
    auto* a = new AnimatedFrames;
    EXPECT_EQ(a->bLoadFromMemory(reinterpret_cast<const uint8_t*>(good.data()), good.size(), "GOOD.ANI"), 1);
    a->vRelease();
}

}  // namespace
