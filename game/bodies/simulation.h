// The simulation-settings record: every value from the settings that steers
// the shared simulation, in one place. A world fills it from the local
// settings when it begins; a network game start forces the shared values of
// the network profile over it, and peers compare its digest before they run.
// Readers of these inputs read the record, never the settings themselves;
// switches that only change what one screen shows stay in the settings.
#pragma once

#include <cstddef>
#include <cstdint>

struct Settings;

// The simulation tuning values (the settings tool's switches and the combat
// values), part of the record below. Which of them steer the simulation and
// which only the display is marked in SimulationSettings::vVisitFields.
struct BodyTuning {
    int bOverrideDoctrine = 0, bOverrideStats = 0, bOverrideExpl = 0, bOverrideDebris = 0;
    int bOverrideBuildSize = 0;
    int bInvincible = 0;
    int bFriendlyFire = 0;
    int bFriendlyCollisionDamage = 0;
    int bCheckBox6 = 0;
    float fReduceShockwaveFactor = 1.0f;
    float fBankMaxMass = 500.0f;
    float fDeltaAngCap = 0.1f, fDeltaAngDest = 0.1f, fDeltaAngSCap = 0.1f;
    float fDamageRatio = 0.25f;
    float fFormTranslationSpeedFactor = 0.35f;  // the combat speed factor
    float fFormTranslationAccelFactor = 0.5f;   // the combat acceleration factor
    float fDocProxCheck = 0.0f;
    // World states the bodies read.
    int bNoKills = 0;          // the script action "NO KILLS"
    int bHoloMode = 0;         // holographic mode
    int bFogOfWar = 1;
    // The weapon switches of the settings tool: hits pass shields whole; no
    // missiles are launched.
    int bOverrideShields = 0, bOverrideMissiles = 0;
    // The level of detail of the settings tool: with bFixedLOD set the level
    // iFixedLOD, else the first threshold of afLOD (ended by 0.0) at or below
    // a body's projected size, kept within iMinLOD..iMaxLOD. With
    // bCullSmallBodies set, bodies smaller on screen than their unit type's
    // minimum sizes (else fMinScreenX by fMinScreenY, pixels) are not drawn.
    int bFixedLOD = 0, iFixedLOD = 0, iMinLOD = 0, iMaxLOD = 8;
    float afLOD[9] = {0.05f, 0.01f, 0.005f, 0.001f, 0.0005f, 0.0001f, 5e-05f, 0.0f, 0.0f};
    int bCullSmallBodies = 0;
    float fMinScreenX = 0.0f, fMinScreenY = 0.0f;
    // The players' debug switches: "Stop Player Updates" ends a player's
    // update after its support-unit balance, "Skip Sightings" leaves its
    // sightings unexamined, "No Dead Units" books no support units for lost
    // units. "Dump Research Trees" writes the trees of players 0 and 1 when a
    // world ends (a developer file, no simulation input).
    int bStopPlayerUpdates = 0;
    int bSkipSightings = 0;
    int bNoDeadUnits = 0;
    int bDumpResearchTrees = 0;
    // "Force Computer Players": a player record loaded in a game started
    // from the front end's game setup (or a network game, whose profile
    // clears the switch) makes its player a computer player.
    int bForceComputerPlayers = 0;
    // "Live Update" of the tools: the viewing bodies' AI slots run outside
    // the world tick (cssPlayer::vUpdateViewBodies) while the editor is off.
    int bLiveViewBodies = 0;
    // The launch-spot search switch: on, no free launch spot of a carrier's
    // model is looked for (the search answers none).
    int bNoSpotSearch = 0;
    // "Doctrine return to position": a human player's ships and groups go
    // back to where a doctrine fight began once it ends (a computer
    // player's always do).
    int bDoctrineReturnToPosition = 0;
};

// Whether a field of the record steers the simulation (hashed, and forced by
// the network profile) or only the local display (neither).
enum class SimulationMark { Simulation, Display };

struct SimulationSettings {
    // The settings tool's switches and the combat values (bodies).
    BodyTuning Tuning;
    // "Help Friends Factor": the reach, in sensor ranges, within which a hit
    // calls the victim's team mates to help.
    float fHelpFriendsFactor = 1.0f;
    // "Dismantle Factor": the share of a unit type's cost a dismantled body
    // is worth to the scripts.
    float fDismantleFactor = 1.0f;
    // "Queues" (flag_queue): orders build over time at "queue_factor".
    int bQueues = 0;
    float fQueueFactor = 2.0f;
    // "fast_docking": docked bodies wait in the carrier's bays.
    int bFastDocking = 0;
    // "flag_override_ai": the bodies' computers stop thinking.
    int bOverrideAi = 0;
    // Human players get unlimited support units; bases give at most their
    // maximum while bUseMaxBaseSU is on; designs ignore the research tree.
    int bOverrideSupportUnits = 0;
    int bUseMaxBaseSU = 0;
    int bOverrideResearchTree = 0;
    // "flag_override_resources": research pays nothing while an item runs
    // (the whole cost still goes at completion).
    int bOverrideResources = 0;
    // "pause_ai_widescreen": research waits while this machine shows a fade
    // or letterbox (the network profile clears it: no screen steers a
    // network game).
    int bPauseAiWidescreen = 0;
    // Group attacks: "attack_in_group", "max_attack_group", "use_group_attack".
    int iAttackInGroup = 3;
    int iMaxAttackGroup = 6;
    int bUseGroupAttack = 1;
    // "Use Max Form" and its maximum formation size.
    int bUseGoodFormations = 1;
    int iMaxFormationSize = 20;
    // "Messages": alerts are posted as lines (and the references they keep).
    int bMessages = 1;
    // The bodies' switches: idle ships level themselves ("flag_auto_yup"),
    // a dreadnaught's chance to ram, an attacking formation levels its roll
    // ("Formation Yup"), ships move and think ("flag_ships"), capital ships
    // push their side's ships aside ("flag_capital_push"), bolts fly
    // ("flag_blaster"), satellites move, think and collide ("flag_satellite").
    int bAutoYup = 1;
    float fDreadnaughtRamFactor = 0.0001f;
    int bFormationYup = 0;
    int bShips = 1;
    int bCapitalPush = 1;
    int bBlasters = 1;
    int bSatellites = 1;
    // "probe_explosion_radius": how far a probe's shock ring grows (and the
    // nearest sighting a probe flies to); "maximum_dock": the support units
    // a jumping carrier calls in at most.
    float fProbeExplosionRadius = 10000.0f;
    int iMaximumDock = 1000;

    // Copies the inputs from the settings (a world begins).
    void vFillFromSettings(const Settings& settings);
    // Forces the values every peer of a network game starts from, whatever
    // the local settings say.
    void vApplyNetworkProfile();
    // 64-bit FNV-1a over the simulation fields in their order (display-only
    // fields left out): equal on peers that will run alike.
    uint64_t uDigest() const;

    // Walks the fields: f(name, pointer, size, mark). One table serves the
    // digest, the tests and the lab's listing.
    template <class F>
    void vVisitFields(F&& f) const;
};
extern SimulationSettings g_Simulation;

// A world begins: the record is filled from the local settings, and in a
// network game (the network layer says one runs) forced to the network
// profile.
void Simulation_vBeginWorld();

template <class F>
void SimulationSettings::vVisitFields(F&& f) const {
    using M = SimulationMark;
    const BodyTuning& t = Tuning;
#define QEL_SIM_FIELD(obj, field, mark) f(#field, static_cast<const void*>(&(obj).field), sizeof((obj).field), mark)
    QEL_SIM_FIELD(t, bOverrideDoctrine, M::Simulation);
    QEL_SIM_FIELD(t, bOverrideStats, M::Simulation);
    QEL_SIM_FIELD(t, bOverrideExpl, M::Simulation);
    QEL_SIM_FIELD(t, bOverrideDebris, M::Simulation);
    QEL_SIM_FIELD(t, bOverrideBuildSize, M::Simulation);
    QEL_SIM_FIELD(t, bInvincible, M::Simulation);
    QEL_SIM_FIELD(t, bFriendlyFire, M::Simulation);
    QEL_SIM_FIELD(t, bFriendlyCollisionDamage, M::Simulation);
    QEL_SIM_FIELD(t, bCheckBox6, M::Simulation);
    QEL_SIM_FIELD(t, fReduceShockwaveFactor, M::Simulation);
    QEL_SIM_FIELD(t, fBankMaxMass, M::Simulation);
    QEL_SIM_FIELD(t, fDeltaAngCap, M::Simulation);
    QEL_SIM_FIELD(t, fDeltaAngDest, M::Simulation);
    QEL_SIM_FIELD(t, fDeltaAngSCap, M::Simulation);
    QEL_SIM_FIELD(t, fDamageRatio, M::Simulation);
    QEL_SIM_FIELD(t, fFormTranslationSpeedFactor, M::Simulation);
    QEL_SIM_FIELD(t, fFormTranslationAccelFactor, M::Simulation);
    QEL_SIM_FIELD(t, fDocProxCheck, M::Simulation);
    QEL_SIM_FIELD(t, bNoKills, M::Simulation);
    QEL_SIM_FIELD(t, bHoloMode, M::Simulation);
    QEL_SIM_FIELD(t, bFogOfWar, M::Simulation);
    QEL_SIM_FIELD(t, bOverrideShields, M::Simulation);
    QEL_SIM_FIELD(t, bOverrideMissiles, M::Simulation);
    QEL_SIM_FIELD(t, bFixedLOD, M::Display);
    QEL_SIM_FIELD(t, iFixedLOD, M::Display);
    QEL_SIM_FIELD(t, iMinLOD, M::Display);
    QEL_SIM_FIELD(t, iMaxLOD, M::Display);
    QEL_SIM_FIELD(t, afLOD, M::Display);
    QEL_SIM_FIELD(t, bCullSmallBodies, M::Display);
    QEL_SIM_FIELD(t, fMinScreenX, M::Display);
    QEL_SIM_FIELD(t, fMinScreenY, M::Display);
    QEL_SIM_FIELD(t, bStopPlayerUpdates, M::Simulation);
    QEL_SIM_FIELD(t, bSkipSightings, M::Simulation);
    QEL_SIM_FIELD(t, bNoDeadUnits, M::Simulation);
    QEL_SIM_FIELD(t, bDumpResearchTrees, M::Display);
    QEL_SIM_FIELD(t, bForceComputerPlayers, M::Simulation);
    QEL_SIM_FIELD(t, bLiveViewBodies, M::Simulation);
    QEL_SIM_FIELD(t, bNoSpotSearch, M::Simulation);
    QEL_SIM_FIELD(t, bDoctrineReturnToPosition, M::Simulation);
    QEL_SIM_FIELD(*this, fHelpFriendsFactor, M::Simulation);
    QEL_SIM_FIELD(*this, fDismantleFactor, M::Simulation);
    QEL_SIM_FIELD(*this, bQueues, M::Simulation);
    QEL_SIM_FIELD(*this, fQueueFactor, M::Simulation);
    QEL_SIM_FIELD(*this, bFastDocking, M::Simulation);
    QEL_SIM_FIELD(*this, bOverrideAi, M::Simulation);
    QEL_SIM_FIELD(*this, bOverrideSupportUnits, M::Simulation);
    QEL_SIM_FIELD(*this, bUseMaxBaseSU, M::Simulation);
    QEL_SIM_FIELD(*this, bOverrideResearchTree, M::Simulation);
    QEL_SIM_FIELD(*this, bOverrideResources, M::Simulation);
    QEL_SIM_FIELD(*this, bPauseAiWidescreen, M::Simulation);
    QEL_SIM_FIELD(*this, iAttackInGroup, M::Simulation);
    QEL_SIM_FIELD(*this, iMaxAttackGroup, M::Simulation);
    QEL_SIM_FIELD(*this, bUseGroupAttack, M::Simulation);
    QEL_SIM_FIELD(*this, bUseGoodFormations, M::Simulation);
    QEL_SIM_FIELD(*this, iMaxFormationSize, M::Simulation);
    QEL_SIM_FIELD(*this, bMessages, M::Simulation);
    QEL_SIM_FIELD(*this, bAutoYup, M::Simulation);
    QEL_SIM_FIELD(*this, fDreadnaughtRamFactor, M::Simulation);
    QEL_SIM_FIELD(*this, bFormationYup, M::Simulation);
    QEL_SIM_FIELD(*this, bShips, M::Simulation);
    QEL_SIM_FIELD(*this, bCapitalPush, M::Simulation);
    QEL_SIM_FIELD(*this, bBlasters, M::Simulation);
    QEL_SIM_FIELD(*this, bSatellites, M::Simulation);
    QEL_SIM_FIELD(*this, fProbeExplosionRadius, M::Simulation);
    QEL_SIM_FIELD(*this, iMaximumDock, M::Simulation);
#undef QEL_SIM_FIELD
}
