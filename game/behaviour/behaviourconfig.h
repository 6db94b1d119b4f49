// The settings that the follow, shadow and guard commands read: a read-only
// view of the settings record (game/shell/config/settings.h). Angles are in
// radians (the settings file gives degrees). Tests and tools change a value
// by writing the record itself.
#pragma once

#include "game/bodies/simulation.h"
#include "game/shell/config/settings.h"

struct BehaviourConfig {
    // [Debug]: markers added per shortest leg of a fast follow path.
    const int& added_markers = g_Settings.Debug.added_markers;
    // [Bodies]
    const int& capital_stay_on_target = g_Settings.Bodies.capital_stay_on_target;  // ticks
    const float& fCapitalAttackSpan = g_Settings.Bodies.fCapitalAttackSpan;        // radians
    const int& bCapitalFaceSmall = g_Settings.Bodies.bCapitalFaceSmall;
    // The simulation record: the combat settings' "Use Max Form" and its maximum formation
    // size: while the switch is on, a guard joins only a guard formation with
    // fewer members than the maximum.
    const int& use_good_formations = g_Simulation.bUseGoodFormations;
    const int& MaxFormationSize = g_Simulation.iMaxFormationSize;
    // [Scenario]: the scenario editor runs.
    const int& flag_scenario_edit_mode = g_Settings.Scenario.flag_scenario_edit_mode;
};

inline constexpr BehaviourConfig g_BehaviourConfig{};
