#include "game/bodies/simulation.h"

#include <cstring>

#include "game/bodies/bodyhash.h"
#include "game/shell/config/netlink.h"
#include "game/shell/config/settings.h"

SimulationSettings g_Simulation;
BodyTuning& g_BodyTuning = g_Simulation.Tuning;

void SimulationSettings::vFillFromSettings(const Settings& settings) {
    // The tuning is the settings tool's own record: a world keeps it as the
    // tool left it.
    fHelpFriendsFactor = settings.Bodies.help_friends_factor;
    fDismantleFactor = settings.Bodies.dismantle_factor;
    bQueues = settings.Interface.flag_queue;
    fQueueFactor = settings.Bodies.queue_factor;
    bFastDocking = settings.Bodies.fast_docking;
    bOverrideAi = settings.Bodies.flag_override_ai;
    bOverrideSupportUnits = settings.Bodies.flag_override_support_units;
    bUseMaxBaseSU = settings.Bodies.bUseMaxBaseSU;
    bOverrideResearchTree = settings.Bodies.flag_override_research_tree;
    bOverrideResources = settings.Bodies.flag_override_resources;
    bPauseAiWidescreen = settings.Bodies.pause_ai_widescreen;
    iAttackInGroup = settings.Debug.attack_in_group;
    iMaxAttackGroup = settings.Debug.max_attack_group;
    bUseGroupAttack = settings.Debug.use_group_attack;
    bUseGoodFormations = settings.Debug.use_good_formations;
    iMaxFormationSize = settings.Debug.MaxFormationSize;
    bAutoYup = settings.Bodies.flag_auto_yup;
    fDreadnaughtRamFactor = settings.Bodies.dreadnaught_ram_factor;
    bFormationYup = settings.Bodies.bFormationYupInCombat;
    bShips = settings.Bodies.flag_ships;
    bCapitalPush = settings.Bodies.flag_capital_push;
    bBlasters = settings.Bodies.flag_blaster;
    bSatellites = settings.Bodies.flag_satellite;
    fProbeExplosionRadius = settings.Bodies.probe_explosion_radius;
    iMaximumDock = settings.Bodies.maximum_dock;
}

void SimulationSettings::vApplyNetworkProfile() {
    // The shared values are the defaults, which are the settings' own, with
    // the game profile's queues and the docking check of network games: no
    // developer switch, tool value or local preference reaches a network
    // game. What only this machine's screen shows stays its own.
    SimulationSettings shared;
    shared.bQueues = 1;
    shared.Tuning.fDocProxCheck = 25.0f;
    const auto* self = reinterpret_cast<const unsigned char*>(this);
    auto* to = reinterpret_cast<unsigned char*>(&shared);
    vVisitFields([&](const char*, const void* p, size_t n, SimulationMark mark) {
        if (mark == SimulationMark::Display)
            std::memcpy(to + (static_cast<const unsigned char*>(p) - self), p, n);
    });
    *this = shared;
}

uint64_t SimulationSettings::uDigest() const {
    BodyHash hash;
    vVisitFields([&](const char*, const void* p, size_t n, SimulationMark mark) {
        if (mark == SimulationMark::Simulation) hash.vBytes(p, n);
    });
    return hash.h;
}

void Simulation_vBeginWorld() {
    g_Simulation.vFillFromSettings(g_Settings);
    if (netLink().bNetworkGame()) g_Simulation.vApplyNetworkProfile();
}
