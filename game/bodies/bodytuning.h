// The simulation tuning values the body code reads, and its read-only view
// of the simulation record and of the local settings.
#pragma once

#include "game/bodies/simulation.h"
#include "game/shell/config/settings.h"

// The tuning lives in the simulation-settings record (simulation.h); this
// name is kept for its many readers.
extern BodyTuning& g_BodyTuning;

// The settings the body code reads, read-only: the simulation inputs from the
// simulation record, the display and editor switches from the local
// settings. Tests change a value by writing the record it views.
struct BodySettings {
    const int& bAutoYup = g_Simulation.bAutoYup;  // idle ships level themselves
    const int& bScenarioEditMode = g_Settings.Scenario.flag_scenario_edit_mode;
    const float& fDreadnaughtRamFactor = g_Simulation.fDreadnaughtRamFactor;  // "dreadnaught_ram_factor"
    const int& bDrawNavPoints = g_Settings.Bodies.flag_navpoint;  // "flag_navpoint" (drawing only)
    const int& bFormationYup = g_Simulation.bFormationYup;  // "Formation Yup": an attacking formation levels its roll
    // "fast_docking": docked bodies wait in the carrier's bays, not on its plots.
    const int& bFastDock = g_Simulation.bFastDocking;
    // The nearest the near plane is set by the bodies' distances alone.
    const float& fMinNearClip = g_Settings.Scene.min_near_clip;
    // "flag_ships": while it is off, ships neither move, think nor animate.
    const int& bShips = g_Simulation.bShips;
    // "flag_satellite": while it is off, satellites neither move, think,
    // collide nor animate.
    const int& bSatellites = g_Simulation.bSatellites;
    // "flag_capital_push": moving capital ships and cargo ships push their
    // own side's ships out of the way.
    const int& bCapitalPush = g_Simulation.bCapitalPush;
    // "flag_blaster": bolts move and hit only while it is on.
    const int& bBlasters = g_Simulation.bBlasters;
    // "flag_override_ai": the bodies' computers stop thinking.
    const int& bOverrideAi = g_Simulation.bOverrideAi;
    // "probe_explosion_radius": a probe flies to no sighting nearer than it.
    const float& fProbeExplosionRadius = g_Simulation.fProbeExplosionRadius;
    // "maximum_dock": the support units a jumping carrier calls in at most.
    const int& iMaximumDock = g_Simulation.iMaximumDock;
    // Banking of the drawn ship model (display only): "flag_banking", the
    // three channel factors and the three maxima (radians).
    const int& bBanking = g_Settings.Bodies.flag_banking;
    const float& fBankingFactorRot = g_Settings.Bodies.fBankingFactorRot;
    const float& fBankingFactorAv = g_Settings.Bodies.fBankingFactorAv;
    const float& fBankingFactorAvX = g_Settings.Bodies.fBankingFactorAvX;
    const float& fBankingMaxRoll = g_Settings.Bodies.fBankingMaxRoll;
    const float& fBankingMaxPitch = g_Settings.Bodies.fBankingMaxPitch;
    const float& fBankingMaxYaw = g_Settings.Bodies.fBankingMaxYaw;
};
inline constexpr BodySettings g_BodySettings{};
