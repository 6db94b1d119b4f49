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

// timers.cpp
template <> bool cssTableAction<cssSetTimerAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetTimerAction>::pcDescribe();
template <> bool cssTableAction<cssSetSwitchAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetSwitchAction>::pcDescribe();
template <> bool cssTableAction<cssSetSwitchCampaignAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetSwitchCampaignAction>::pcDescribe();
template <> bool cssTableAction<cssSetSwitchRandomAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetSwitchRandomAction>::pcDescribe();
template <> bool cssTableCondition<cssTimerCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssTimerCondition>::pcDescribe();
template <> bool cssTableCondition<cssElapsedTimeCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssElapsedTimeCondition>::pcDescribe();
template <> bool cssTableCondition<cssSwitchCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssSwitchCondition>::pcDescribe();
template <> bool cssTableCondition<cssSwitchCampaignCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssSwitchCampaignCondition>::pcDescribe();
template <> bool cssTableCondition<cssRandomCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssRandomCondition>::pcDescribe();
