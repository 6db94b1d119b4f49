// The simulation tuning values the body code reads, and its read-only view
// of the settings record.
#pragma once

#include "game/shell/config/settings.h"

// The simulation tuning values (the settings tool's switches and the combat
// values). All are simulation inputs: a network game runs the network profile.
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
    // "Live Update" of the tools: the viewing bodies' AI slots run outside
    // the world tick (cssPlayer::vUpdateViewBodies) while the editor is off.
    int bLiveViewBodies = 0;

    // The values every peer of a network game starts from.
    void vApplyNetworkProfile();
};
extern BodyTuning g_BodyTuning;

// The settings the body code reads: a read-only view of the settings record.
// Tests change a value by writing the record itself.
struct BodySettings {
    const int& bAutoYup = g_Settings.Bodies.flag_auto_yup;  // idle ships level themselves
    const int& bScenarioEditMode = g_Settings.Scenario.flag_scenario_edit_mode;
    const float& fDreadnaughtRamFactor = g_Settings.Bodies.dreadnaught_ram_factor;  // "dreadnaught_ram_factor"
    const int& bDrawNavPoints = g_Settings.Bodies.flag_navpoint;  // "flag_navpoint" (drawing only)
    const int& bFormationYup = g_Settings.Bodies.bFormationYupInCombat;
    // "fast_docking": docked bodies wait in the carrier's bays, not on its plots.
    const int& bFastDock = g_Settings.Bodies.fast_docking;  // "Formation Yup": an attacking formation levels its roll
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
    const int& bOverrideAi = g_Settings.Bodies.flag_override_ai;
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
