// The simulation-settings record: filled from the local settings, forced by
// the network profile, and hashed over its simulation fields only.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/bodytuning.h"
#include "game/bodies/simulation.h"
#include "game/shell/config/netlink.h"
#include "game/shell/config/settings.h"

namespace {

// Every field of the record as the visitor lists it.
struct Field {
    std::string name;
    size_t offset;
    size_t size;
    SimulationMark mark;
};

std::vector<Field> Fields(const SimulationSettings& record) {
    std::vector<Field> out;
    const auto* base = reinterpret_cast<const unsigned char*>(&record);
    record.vVisitFields([&](const char* name, const void* p, size_t n, SimulationMark mark) {
        out.push_back({name, static_cast<size_t>(static_cast<const unsigned char*>(p) - base), n, mark});
    });
    return out;
}

}  // namespace

TEST(SimulationRecord, TheVisitorListsEveryByteOnce) {
    // A field added to the record but not to its table would be neither
    // hashed nor forced: the table must cover the record, in order, without
    // gaps or overlaps.
    const SimulationSettings record;
    size_t next = 0;
    for (const Field& f : Fields(record)) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(next, f.offset);
        next = f.offset + f.size;
    }
    EXPECT_EQ(sizeof(SimulationSettings), next);
    EXPECT_EQ(&g_Simulation.Tuning, &g_BodyTuning);  // the body code's tuning is the record's
}

TEST(SimulationRecord, AWorldTakesTheLocalSettings) {
    auto settings = std::make_unique<Settings>();
    SimulationSettings fresh;
    // The record's defaults are the settings' defaults: a world that never
    // fills it (the test worlds) runs as one begun on untouched settings.
    SimulationSettings filled;
    filled.vFillFromSettings(*settings);
    EXPECT_EQ(fresh.uDigest(), filled.uDigest());

    BodiesSettings& b = settings->Bodies;
    b.help_friends_factor = 2.5f;
    b.dismantle_factor = 0.25f;
    b.queue_factor = 3.0f;
    b.fast_docking = 1;
    b.flag_override_ai = 1;
    b.flag_override_support_units = 1;
    b.bUseMaxBaseSU = 1;
    b.flag_override_research_tree = 1;
    b.flag_override_resources = 1;
    b.pause_ai_widescreen = 1;
    settings->Interface.flag_queue = 1;
    settings->Debug.attack_in_group = 0;
    settings->Debug.max_attack_group = 9;
    settings->Debug.use_group_attack = 0;
    settings->Debug.use_good_formations = 0;
    settings->Debug.MaxFormationSize = 7;
    b.probe_explosion_radius = 2500.0f;
    b.maximum_dock = 12;
    filled.Tuning.bInvincible = 1;  // the settings tool's own value: a world keeps it
    filled.vFillFromSettings(*settings);

    EXPECT_EQ(2.5f, filled.fHelpFriendsFactor);
    EXPECT_EQ(0.25f, filled.fDismantleFactor);
    EXPECT_EQ(3.0f, filled.fQueueFactor);
    EXPECT_EQ(1, filled.bFastDocking);
    EXPECT_EQ(1, filled.bOverrideAi);
    EXPECT_EQ(1, filled.bOverrideSupportUnits);
    EXPECT_EQ(1, filled.bUseMaxBaseSU);
    EXPECT_EQ(1, filled.bOverrideResearchTree);
    EXPECT_EQ(1, filled.bOverrideResources);
    EXPECT_EQ(1, filled.bPauseAiWidescreen);
    EXPECT_EQ(1, filled.bQueues);
    EXPECT_EQ(0, filled.iAttackInGroup);
    EXPECT_EQ(9, filled.iMaxAttackGroup);
    EXPECT_EQ(0, filled.bUseGroupAttack);
    EXPECT_EQ(0, filled.bUseGoodFormations);
    EXPECT_EQ(7, filled.iMaxFormationSize);
    EXPECT_EQ(2500.0f, filled.fProbeExplosionRadius);
    EXPECT_EQ(12, filled.iMaximumDock);
    EXPECT_EQ(1, filled.Tuning.bInvincible);
    EXPECT_NE(fresh.uDigest(), filled.uDigest());
}

TEST(SimulationRecord, TheNetworkProfileForcesTheSharedValuesWhateverTheLocalSettingsSay) {
    // Two machines with opposite local settings and tools: every simulation
    // field of every byte flipped on one of them.
    SimulationSettings plain, odd;
    for (const Field& f : Fields(odd)) {
        if (f.mark != SimulationMark::Simulation) continue;
        auto* p = reinterpret_cast<unsigned char*>(&odd) + f.offset;
        for (size_t i = 0; i < f.size; ++i) p[i] = static_cast<unsigned char>(p[i] ^ 0x5a);
    }
    ASSERT_NE(plain.uDigest(), odd.uDigest());
    // The display is the local machine's own: a different level of detail
    // keeps the digest.
    odd.Tuning.bFixedLOD = 1;
    odd.Tuning.iFixedLOD = 3;
    odd.Tuning.afLOD[2] = 0.5f;

    plain.vApplyNetworkProfile();
    odd.vApplyNetworkProfile();
    EXPECT_EQ(plain.uDigest(), odd.uDigest());
    EXPECT_EQ(1, odd.Tuning.bFixedLOD);  // the profile leaves the display alone

    // The shared values themselves.
    EXPECT_EQ(1.0f, odd.fHelpFriendsFactor);
    EXPECT_EQ(1.0f, odd.fDismantleFactor);
    EXPECT_EQ(1, odd.bQueues);  // as the game profile sets "flag_queue"
    EXPECT_EQ(2.0f, odd.fQueueFactor);
    EXPECT_EQ(0, odd.bFastDocking);
    EXPECT_EQ(0, odd.bOverrideAi);
    EXPECT_EQ(0, odd.bOverrideSupportUnits);
    EXPECT_EQ(0, odd.bOverrideResearchTree);
    EXPECT_EQ(0, odd.bOverrideResources);
    EXPECT_EQ(0, odd.bPauseAiWidescreen);  // no screen's fade holds a network game
    EXPECT_EQ(0, odd.Tuning.bForceComputerPlayers);
    EXPECT_EQ(3, odd.iAttackInGroup);
    EXPECT_EQ(6, odd.iMaxAttackGroup);
    EXPECT_EQ(1, odd.bUseGroupAttack);
    EXPECT_EQ(20, odd.iMaxFormationSize);
    EXPECT_EQ(1, odd.bMessages);
    EXPECT_EQ(0, odd.Tuning.bInvincible);
    EXPECT_EQ(25.0f, odd.Tuning.fDocProxCheck);
    EXPECT_EQ(0, odd.Tuning.bNoSpotSearch);  // carriers look for a launch spot
    EXPECT_EQ(0, odd.Tuning.bDoctrineReturnToPosition);
    EXPECT_EQ(10000.0f, odd.fProbeExplosionRadius);  // a probe's ring and the probes' choice
    EXPECT_EQ(1000, odd.iMaximumDock);               // the support units a jumping carrier calls in
}

TEST(SimulationRecord, TheDigestFollowsSimulationFieldsAndNoDisplayOne) {
    const SimulationSettings base;
    const uint64_t digest = base.uDigest();
    for (const Field& f : Fields(base)) {
        SCOPED_TRACE(f.name);
        SimulationSettings changed = base;
        auto* p = reinterpret_cast<unsigned char*>(&changed) + f.offset;
        p[f.size - 1] = static_cast<unsigned char>(p[f.size - 1] ^ 0x01);
        if (f.mark == SimulationMark::Simulation)
            EXPECT_NE(digest, changed.uDigest());
        else
            EXPECT_EQ(digest, changed.uDigest());
    }
    // A field that a world's settings fill, changed through the settings.
    auto settings = std::make_unique<Settings>();
    settings->Bodies.help_friends_factor = 1.5f;
    SimulationSettings filled;
    filled.vFillFromSettings(*settings);
    EXPECT_NE(digest, filled.uDigest());
}

namespace {
class NetworkGameLink : public NetworkLink {
public:
    bool bNetworkGame() override { return bGame; }
    bool bGame = false;
};
}  // namespace

TEST(SimulationRecord, AWorldBeginsFromTheLocalSettingsOrInANetworkGameFromTheProfile) {
    const SimulationSettings saved = g_Simulation;
    const int savedFastDocking = g_Settings.Bodies.fast_docking;
    const float savedDismantle = g_Settings.Bodies.dismantle_factor;
    NetworkGameLink link;
    qel::Installed<NetworkLink>::Scope installed{&link};
    g_Settings.Bodies.fast_docking = 1;
    g_Settings.Bodies.dismantle_factor = 4.0f;

    Simulation_vBeginWorld();
    EXPECT_EQ(1, g_Simulation.bFastDocking);
    EXPECT_EQ(4.0f, g_Simulation.fDismantleFactor);
    EXPECT_EQ(1, g_BodySettings.bFastDock);  // the body code reads the record

    link.bGame = true;
    Simulation_vBeginWorld();
    EXPECT_EQ(0, g_Simulation.bFastDocking);
    EXPECT_EQ(1.0f, g_Simulation.fDismantleFactor);
    EXPECT_EQ(0, g_BodySettings.bFastDock);
    EXPECT_EQ(1, g_Settings.Bodies.fast_docking);  // the local settings are untouched

    g_Settings.Bodies.fast_docking = savedFastDocking;
    g_Settings.Bodies.dismantle_factor = savedDismantle;
    g_Simulation = saved;
}
