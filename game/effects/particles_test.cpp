#include "game/effects/particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/effects/effects.h"
#include "game/effects/effectsinstall_test_support.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

bool bListed(const std::vector<cssParticleDebris*>& list, const cssParticleDebris* d) {
    return std::find(list.begin(), list.end(), d) != list.end();
}

// The effects make a cluster's pieces as debris kept among the cluster
// members, not among the free debris, and let go of them again.
TEST(ParticleDebris, ClusterPiecesAreKeptApartFromFreeDebris) {
    WorldHarness world{1, 3};
    cssBodyModel rock;
    rock.name = "ROCK";
    rock.fRadius = 60.0f;
    cssBody* made = Effects_rClusterMembers().pMakeMember(&rock, nullptr);
    auto* piece = dynamic_cast<cssParticleDebris*>(made);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->iTransformType, TRANSFORMTYPE_PARTICLE_DEBRIS);
    EXPECT_EQ(piece->iOwner, -1);
    EXPECT_EQ(piece->TranslationVector.x, 0.0f);
    EXPECT_TRUE(bListed(cssParticleDebris::ClusterMemberList(), piece));
    EXPECT_FALSE(bListed(cssParticleDebris::FreeDebrisList(), piece));
    Effects_rClusterMembers().vReleaseMember(piece);
    EXPECT_FALSE(bListed(cssParticleDebris::ClusterMemberList(), piece));
    world.vClear();
    EXPECT_TRUE(cssParticleDebris::ClusterMemberList().empty());
}

// The debris record in both forms: every value comes back, but the flag of
// the persistent-debris list, which a loaded piece is not on.
TEST(ParticleDebris, RecordRoundTripsInBothForms) {
    WorldHarness world{1, 3};
    cssBodyModel rock;
    rock.name = "ROCK";
    rock.fRadius = 60.0f;
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        auto* d = new cssParticleDebris(2, D3DVECTOR(5, 6, 7), D3DVECTOR(1, 0, 0), 1.0f, &rock, nullptr, nullptr, -1);
        d->iTTL = 700;
        d->rPosOffset = D3DVECTOR(1, 2, 3);
        d->rEmitVelocity = D3DVECTOR(0.5f, 0, 0);
        d->rSpin = D3DVECTOR(0.1f, -0.2f, 0);
        d->iPuffsLeft = 17;
        d->iCountdown = 450;
        d->iInPersistentList = 1;
        d->aiSpare[1] = 9;
        d->fMaterial = 12.5f;
        d->fHitPoints = 33.0f;
        d->iSourceWord = 4;
        const std::string saved = sBodyRecord(d, compact);
        auto* back = new cssParticleDebris(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), 1.0f, &rock, nullptr, nullptr, -1);
        ASSERT_TRUE(bLoadBodyRecord(back, saved, compact));
        EXPECT_EQ(back->iKind, 2);
        EXPECT_EQ(back->iTTL, 700);
        EXPECT_EQ(back->rPosOffset.z, 3.0f);
        EXPECT_EQ(back->rEmitVelocity.x, 0.5f);
        EXPECT_EQ(back->rSpin.y, -0.2f);
        EXPECT_EQ(back->iPuffsLeft, 17);
        EXPECT_EQ(back->iCountdown, 450);
        EXPECT_EQ(back->iInPersistentList, 0);
        EXPECT_EQ(back->aiSpare[0], -1);
        EXPECT_EQ(back->aiSpare[1], 9);
        EXPECT_EQ(back->fMaterial, 12.5f);
        EXPECT_EQ(back->fHitPoints, 33.0f);
        EXPECT_EQ(back->iSourceWord, 4);
        EXPECT_EQ(back->TranslationVector.y, 6.0f);
        // A record cut short is refused.
        EXPECT_FALSE(bLoadBodyRecord(back, saved.substr(0, saved.size() / 2), compact));
        world.vClear();
    }
}

// The bodies read and take a piece of debris' artifact through the
// installed effects: its two spare words; any other body holds none.
TEST(ParticleDebris, TheInstalledEffectsKeepAnArtifactInTheSpareWords) {
    const EffectsInstallScope keep;
    WorldHarness world{1, 3};
    Effects_vInstall();
    BodyEffects& effects = qel::Installed<BodyEffects>::get();
    cssBodyModel rock;
    rock.fRadius = 60.0f;
    auto* d = new cssParticleDebris(2, D3DVECTOR(5, 6, 7), D3DVECTOR(1, 0, 0), 1.0f, &rock, nullptr, nullptr, -1);
    int32_t size = 0, type = 0;
    ASSERT_TRUE(effects.bGetDebrisArtifact(d, &size, &type));
    EXPECT_EQ(size, -1);
    EXPECT_EQ(type, -1);
    effects.vSetDebrisArtifact(d, 3, 7);
    EXPECT_EQ(d->aiSpare[0], 3);
    EXPECT_EQ(d->aiSpare[1], 7);
    cssBody* other = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 5.0f, D3DVECTOR(0, 0, 0));
    EXPECT_FALSE(effects.bGetDebrisArtifact(other, &size, &type));
    world.vClear();
}

}  // namespace
