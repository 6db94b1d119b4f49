// The script classes whose behaviour is built: one explicit specialization
// per member a class replaces (bExecute or bEvaluate, pcDescribe,
// iGetPlayer, vAfterRead), grouped by the file that defines them, e.g.
//     template <> bool cssTableCondition<cssAlwaysCondition>::bEvaluate(const int* Player);
// Every other class keeps the generated member ("not built": an action
// finishes, a condition does not hold). Included by triggerclasses.h only,
// after the classes and before any use of their members.
#pragma once

// flowclasses.cpp
template <> bool cssTableCondition<cssAlwaysCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssAlwaysCondition>::pcDescribe();

// flowactions.cpp
template <> bool cssTableAction<cssCompleteMissionObjectiveAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssCompleteMissionObjectiveAction>::pcDescribe();
template <> bool cssTableAction<cssFailedMissionObjectiveAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssFailedMissionObjectiveAction>::pcDescribe();
template <> bool cssTableAction<cssRemoveMissionObjectiveAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssRemoveMissionObjectiveAction>::pcDescribe();
template <> bool cssTableAction<cssSetNextScenarioAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetNextScenarioAction>::pcDescribe();
// Takes the running scenario's load offset off a read record's location.
void vAfterNextScenarioLoad(cssSetNextScenarioAction& a);
