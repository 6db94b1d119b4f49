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

// countconditions.cpp
template <> bool cssTableCondition<cssAccumulateCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssAccumulateCondition>::pcDescribe();
template <> int cssTableCondition<cssAccumulateCondition>::iGetPlayer();
template <> bool cssTableCondition<cssBringCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssBringCondition>::pcDescribe();
template <> int cssTableCondition<cssBringCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCommandCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCommandConditionAt>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandConditionAt>::pcDescribe();
template <> int cssTableCondition<cssCommandConditionAt>::iGetPlayer();
template <> bool cssTableCondition<cssCommandLeastCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandLeastCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandLeastCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCommandLeastAtCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandLeastAtCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandLeastAtCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCommandLessThanCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandLessThanCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandLessThanCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCommandConditionLessThanAt>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandConditionLessThanAt>::pcDescribe();
template <> int cssTableCondition<cssCommandConditionLessThanAt>::iGetPlayer();
template <> bool cssTableCondition<cssCommandMostCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandMostCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandMostCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCommandMostAtCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandMostAtCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandMostAtCondition>::iGetPlayer();
template <> bool cssTableCondition<cssGroupOfCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssGroupOfCondition>::pcDescribe();
