// The game options record and the scenario settings record of the world. Both
// must exist before the settings are read: the settings readers store some of
// their keys here ("iSupportUnits", "flag_shared_research", "iMaxBaseSU", ...).
// The world subsystem owns the rest of these records; this header carries the
// fields the settings fill and the options the players read.
#pragma once

struct GameOptionsRecord {
    int iSupportUnits = 0;
    int iCapitalSupport = 0;
    int iFighterSupport = 0;
    int iAuxSupport = 0;
    int iProbeSupport = 0;
    int flag_shared_ressources = 0;
    int flag_shared_research = 0;
    int fAIRes = 0;  // the computer players' research budget, an int despite its name
    int iHeroOfferPeriod = 0;  // update ticks between hero offers (0: none)
    // The research speed factor (the game setup's; "RESEARCH X" changes it).
    float fResearchSpeed = 1.0f;
    // The build speed factor (the game setup's; "BUILD X" changes it).
    float fBuildSpeed = 1.0f;
    // Covert operations: the research descriptions name the spy manpower
    // bonus.
    int bCovertOps = 1;
    // The game was started from the front end's game setup: its seats, not
    // the loaded player records, decide the players' teams, names and logos.
    int bFrontEndGame = 0;
    // The computer players' difficulty, 0 (easiest) to 4; 2 is the plain
    // game (resources a script gives a computer player count as they are).
    int iAIDifficulty = 2;
};

struct ScenarioOptionsRecord {
    int iMaxBaseSU = 0;  // base support-unit maximum
};

// Constant-initialised: nothing runs before main.
inline GameOptionsRecord g_GameOptions;
inline ScenarioOptionsRecord g_ScenarioOptions;
inline GameOptionsRecord* g_pGameOptions = &g_GameOptions;
inline ScenarioOptionsRecord* g_pScenarioOptions = &g_ScenarioOptions;
