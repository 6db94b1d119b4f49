// The simulation tuning values the body code reads, and its read-only view
// of the settings record.
#pragma once

#include "game/bodies/simulation.h"
#include "game/shell/config/settings.h"

// The tuning lives in the simulation-settings record (simulation.h); this
// name is kept for its many readers.
extern BodyTuning& g_BodyTuning;

// The settings the body code reads: a read-only view of the settings record.
// Tests change a value by writing the record itself.
struct BodySettings {
    const int& bAutoYup = g_Settings.Bodies.flag_auto_yup;  // idle ships level themselves
    const int& bScenarioEditMode = g_Settings.Scenario.flag_scenario_edit_mode;
    const float& fDreadnaughtRamFactor = g_Settings.Bodies.dreadnaught_ram_factor;  // "dreadnaught_ram_factor"
    const int& bDrawNavPoints = g_Settings.Bodies.flag_navpoint;  // "flag_navpoint" (drawing only)
    const int& bFormationYup = g_Settings.Bodies.bFormationYupInCombat;
    // "fast_docking": docked bodies wait in the carrier's bays, not on its plots.
    const int& bFastDock = g_Simulation.bFastDocking;  // "Formation Yup": an attacking formation levels its roll
    // The nearest the near plane is set by the bodies' distances alone.
    const float& fMinNearClip = g_Settings.Scene.min_near_clip;
    // "flag_ships": while it is off, ships neither move, think nor animate.
    const int& bShips = g_Settings.Bodies.flag_ships;
    // "flag_capital_push": moving capital ships and cargo ships push their
    // own side's ships out of the way.
    const int& bCapitalPush = g_Settings.Bodies.flag_capital_push;
    // "flag_blaster": bolts move and hit only while it is on.
    const int& bBlasters = g_Settings.Bodies.flag_blaster;
    // "flag_override_ai": the bodies' computers stop thinking.
    const int& bOverrideAi = g_Simulation.bOverrideAi;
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
