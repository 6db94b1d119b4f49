/*
 * Checks the keyframe tracks and the shared name table through their public calls, with death
 * tests for misuse that must end the process. A track starts as a plain AnimationKeys and becomes
 * a richer class as keys are added, so the tests carry on with the pointer that an add returns.
 * Vertex lists passed in belong to the track, while a list from vGetMorphingAt belongs to the
 * test.
 */
#include "game/Lib/animation/include/anikeys.h"

#include "game/Lib/animation/anim_test_util.h"

#include <gtest/gtest.h>

namespace {

const cssQuaternion kQ1(1.0f, 0.0f, 0.0f, 0.0f);
const cssQuaternion kQ2(0.0f, 1.0f, 0.0f, 0.0f);

// The second spelling finds the first entry, so the text stays as first added while the hold count
// rises to 2. Both calls accept null.
TEST(SharedNames, CaseInsensitiveInternAndReleaseByPointer) {
    const char* a = GlobalNameManager.pAddName("SpineTestName");
    const char* b = GlobalNameManager.pAddName("SPINETESTNAME");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "SpineTestName");
    EXPECT_EQ(GlobalNameManager.iHolds(a), 2);
    GlobalNameManager.vReleaseName(a);
    GlobalNameManager.vReleaseName(a);
    EXPECT_EQ(GlobalNameManager.iHolds(a), 0);
    EXPECT_EQ(GlobalNameManager.pAddName(nullptr), nullptr);
    GlobalNameManager.vReleaseName(nullptr);
}

TEST(SharedNamesDeathTest, ReleasingAnUnknownPointerEndsTheProcess) {
    const char* a = GlobalNameManager.pAddName("PrivateCopyName");
    char copy[] = "PrivateCopyName";
    // Release matches the address and not the text, so an equal copy is unknown. The failing call
    // runs in a child process, which leaves the parent's hold in place for the release below.
    EXPECT_EXIT(GlobalNameManager.vReleaseName(copy), ::testing::ExitedWithCode(1),
                "NameManager did not find name to release: PrivateCopyName");
    GlobalNameManager.vReleaseName(a);
}

TEST(KeyframeTracks, AddingAKeyOfAMissingKindUpgradesAndReleasesTheOldObject) {
    AnimationKeys* plain = new AnimationKeys(30);
    plain->pName = GlobalNameManager.pAddName("UpgradeArm");
    plain->vAddRef();  // a second holder watches the old object
    AnimationKeys* rot = plain->pAddRotationKey(2.0f, &kQ1);
    ASSERT_NE(rot, plain);
    EXPECT_EQ(rot->iGetKind(), ANIMKEYS_ROTATION);
    EXPECT_EQ(plain->iRefCount, 1);
    EXPECT_EQ(rot->pName, plain->pName);
    EXPECT_EQ(rot->iFrameCount, 30);
    int n;
    RotationKey* keys;
    rot->vGetRotationKeys(n, keys);
    EXPECT_EQ(n, 1);
    plain->vRelease();

    // Rotation + morphing, then a translation: all keys copied into a full track.
    AnimationKeys* rm = rot->pAddMorphingKey(1.0f, 1, new MorphVertex[1]{{1, 2, 3, 0, 1, 0, 0.5f, 0.5f}});
    EXPECT_EQ(rm->iGetKind(), ANIMKEYS_ROTATION_MORPHING);
    D3DVECTOR v(1, 2, 3);
    // Kind 5 lacks translation, so this makes a kind 7 object. The rotation key from time 2 has
    // now survived two upgrades, and the vertex list must stay readable after rm is released.
    AnimationKeys* full = rm->pAddTranslationKey(4.0f, &v);
    EXPECT_EQ(full->iGetKind(), ANIMKEYS_FULL);
    full->vGetRotationKeys(n, keys);
    EXPECT_EQ(n, 1);
    MorphKey* mk;
    full->vGetMorphingKeys(n, mk);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(mk[0].pVertices[0].tu, 0.5f);
    // Full tracks take every kind in place.
    EXPECT_EQ(full->pAddImpulse(1.0f, &v), full);
    full->vRelease();
}

TEST(KeyframeTracks, SameTimeReplacesOutOfOrderKeysSortAndImpulsesAppend) {
    AnimationKeys* k = new AnimationKeys(20);
    k = k->pAddRotationKey(10.0f, &kQ1);
    k = k->pAddRotationKey(2.0f, &kQ1);
    k = k->pAddRotationKey(6.0f, &kQ1);
    // Time 2 is already taken, so the count stays at 3 and kQ2 replaces kQ1 there; the x of 1
    // checked below tells them apart.
    k = k->pAddRotationKey(2.0f, &kQ2);
    int n;
    RotationKey* keys;
    k->vGetRotationKeys(n, keys);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(keys[0].fTime, 2.0f);
    EXPECT_EQ(keys[0].qRotation.x, 1.0f);
    EXPECT_EQ(keys[1].fTime, 6.0f);
    EXPECT_EQ(keys[2].fTime, 10.0f);
    D3DVECTOR v(1, 0, 0);
    // Impulses live in the translation part, so the first one upgrades the rotation track. The
    // second has the same time yet is added beside it, giving 2.
    k = k->pAddImpulse(3.0f, &v);
    k = k->pAddImpulse(3.0f, &v);
    EXPECT_EQ(k->iGetKind(), ANIMKEYS_ROTATION_TRANSLATION);
    ImpulseKey* imp;
    k->vGetImpulses(n, imp);
    EXPECT_EQ(n, 2);
    // Deleting every translation key keeps the kind.
    TranslationKey* moves;
    k->vGetTranslationKeys(n, moves);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(k->iGetKind(), ANIMKEYS_ROTATION_TRANSLATION);
    EXPECT_EQ(k->pRemoveRotationKey(6.0f), k);
    k->vGetRotationKeys(n, keys);
    EXPECT_EQ(n, 2);
    k->vRelease();
}

TEST(KeyframeTracks, MorphKeyReplacedAtSameTimeFreesTheOldList) {
    AnimationKeys* k = new AnimationKeys(20);
    k = k->pAddMorphingKey(0.0f, 1, new MorphVertex[1]{{1, 1, 1, 0, 0, 1, 0, 0}});
    k = k->pAddMorphingKey(0.0f, 2, new MorphVertex[2]{{2, 2, 2, 0, 0, 1, 0, 0}, {3, 3, 3, 0, 0, 1, 0, 0}});
    int n;
    MorphKey* mk;
    k->vGetMorphingKeys(n, mk);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(mk[0].nVertices, 2);
    EXPECT_EQ(k->bIsEmpty(), 1);  // morph keys do not count
    k->vRelease();                // the sanitizer build catches a leaked list
}

TEST(KeyframeTracks, MakeTranslationRelative) {
    AnimationKeys* k = new AnimationKeys(20);
    D3DVECTOR a(1, 2, 3), b(4, 6, 8);
    k = k->pAddTranslationKey(0.0f, &a);
    k = k->pAddTranslationKey(5.0f, &b);
    // The first key (1, 2, 3) is subtracted from both, so the second becomes (4-1, 6-2, 8-3) = (3,
    // 4, 5), and the removed offset ends up as the loop translation.
    k->vMakeTranslationRelative();
    int n;
    TranslationKey* keys;
    k->vGetTranslationKeys(n, keys);
    EXPECT_EQ(keys[0].x, 0.0f);
    EXPECT_EQ(keys[1].x, 3.0f);
    EXPECT_EQ(keys[1].y, 4.0f);
    EXPECT_EQ(keys[1].z, 5.0f);
    D3DVECTOR loop;
    k->rGetLoopTranslation(&loop);
    EXPECT_EQ(loop, D3DVECTOR(1, 2, 3));
    k->vRelease();
}

TEST(KeyframeTracks, MorphingInterpolatesAcrossTheCycleEnd) {
    AnimationKeys* k = new AnimationKeys(20);
    k = k->pAddMorphingKey(2.0f, 1, new MorphVertex[1]{{0, 0, 0, 0, 0, 0, 0.25f, 0}});
    k = k->pAddMorphingKey(12.0f, 1, new MorphVertex[1]{{10, 0, 0, 0, 0, 0, 0.75f, 0}});
    // The cycle has 20 frames, so the gap after the key at 12 runs on to the first key's next
    // turn, at 2 + 20 = 22. Time 16 is 4/10 through it: 10 - 4 = 6. Time 0 counts as 20, 8/10
    // through: 2. Texture coordinates are not blended but come from the earlier key.
    struct {
        float t, x, tu;
    } cases[] = {{7.0f, 5.0f, 0.25f}, {16.0f, 6.0f, 0.75f}, {0.0f, 2.0f, 0.75f}, {12.0f, 10.0f, 0.75f}};
    for (const auto& c : cases) {
        int n;
        MorphVertex* v;
        k->vGetMorphingAt(c.t, n, v);
        ASSERT_EQ(n, 1);
        EXPECT_FLOAT_EQ(v[0].x, c.x) << "t=" << c.t;
        EXPECT_EQ(v[0].tu, c.tu) << "t=" << c.t;
        delete[] v;
    }
    k->vRelease();
}

TEST(KeyframeTracksDeathTest, ProgrammingErrorsEndTheProcess) {
    EXPECT_EXIT(
        {
            AnimationKeys* k = new AnimationKeys(20);
            k->vSetLoopTranslation(0, 0, 0);  // accepted silently
            k->vSetLoopTranslation(0, 0, 1);
        },
        ::testing::ExitedWithCode(1), "Could not set loopTranslat");
    // Time 2 has no key, yet the message is about the last key: the count is tested before the
    // time is looked up.
    EXPECT_EXIT(
        {
            AnimationKeys* k = new AnimationKeys(20);
            k = k->pAddRotationKey(1.0f, &kQ1);
            k->pRemoveRotationKey(2.0f);
        },
        ::testing::ExitedWithCode(1), "only one element was left at that moment");
    EXPECT_EXIT(
        {
            AnimationKeys* k = new AnimationKeys(20);
            k = k->pAddRotationKey(1.0f, &kQ1);
            k = k->pAddRotationKey(3.0f, &kQ1);
            k->pRemoveRotationKey(2.0f);
        },
        ::testing::ExitedWithCode(1), "Cannot delete the key frame, it is not present in the animation");
    EXPECT_EXIT(
        {
            AnimationKeys* k = new AnimationKeys(20);
            k->pRemoveRotationKey(2.0f);
        },
        ::testing::ExitedWithCode(1), "Animation doesn't support rotation keys, cannot remove");
    // The full track is empty too, so the kind decides and not the number of keys.
    EXPECT_EXIT(
        {
            AnimationKeys* full = CreateAnimationKeys(ANIMKEYS_FULL, 20);
            AnimationKeys* rot = CreateAnimationKeys(ANIMKEYS_ROTATION, 20);
            rot->vCopyFromFull(static_cast<const AnimationFullKeys&>(*full));
        },
        ::testing::ExitedWithCode(1), "Illegal operation");
}

}  // namespace
