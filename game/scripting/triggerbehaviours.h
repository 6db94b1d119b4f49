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
// Replacing one member leaves the other members of cssTableCondition<cssAlwaysCondition> to be
// generated as before. That is why evaluation and description each need a declaration of their
// own.
template <> const char* cssTableCondition<cssAlwaysCondition>::pcDescribe();
// The parameter list and return type must match the member as the template declares it. If that
// signature changes, each declaration here and its definition must change with it, or the
// specialization no longer matches anything and does not compile.
template <> bool cssTableAction<cssVictoryAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssVictoryAction>::pcDescribe();
// A full specialization is an ordinary function and not a template, so its body belongs in exactly
// one source file. A body placed in this header without inline would be defined again in each file
// that includes it, and the link would fail.
template <> bool cssTableAction<cssDefeatAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssDefeatAction>::pcDescribe();
template <> bool cssTableAction<cssPauseAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssPauseAction>::pcDescribe();
// Pausing and unpausing are two separate classes, each with its own bExecute, so a change to one
// does not carry over to the other.
template <> bool cssTableAction<cssUnPauseAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssUnPauseAction>::pcDescribe();
// Player is a pointer to const, so a body can read the number it points at but cannot change it
// for the caller through this parameter. The same holds for each bExecute and bEvaluate below.
template <> bool cssTableAction<cssPreserveAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssPreserveAction>::pcDescribe();
template <> bool cssTableAction<cssDestroyPersistantAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssDestroyPersistantAction>::pcDescribe();
template <> bool cssTableAction<cssGetPreviousInfo>::bExecute(const int* Player);
template <> const char* cssTableAction<cssGetPreviousInfo>::pcDescribe();
// This is a condition among actions: the group follows the defining file and not the kind of
// class. Check whether the template named is cssTableCondition or cssTableAction before copying a
// line, because the first is evaluated and the second executed.
template <> bool cssTableCondition<cssGameOverCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssGameOverCondition>::pcDescribe();
// From here to the end of this group only descriptions are declared. The behaviour of these
// classes is declared further down, under the file that defines it, so each class is split over
// two source files. For this one, bExecute is in the soundactions.cpp group.
template <> const char* cssTableAction<cssMuteAction>::pcDescribe();
template <> const char* cssTableAction<cssUnMuteAction>::pcDescribe();
// The matching bExecute is in the cameraactions.cpp group. A change to what the action does may
// therefore need its text changed here, in another source file.
template <> const char* cssTableAction<cssStartCameraRotateAction>::pcDescribe();
// The matching bEvaluate is in the standingconditions.cpp group. No iGetPlayer is declared in
// either place, so this class keeps the generated one, unlike the other conditions of that group.
template <> const char* cssTableCondition<cssBuildCondition>::pcDescribe();
// The matching bEvaluate is in the cameraconditions.cpp group.
template <> const char* cssTableCondition<cssNavOnCondition>::pcDescribe();
// The matching bEvaluate is in the interfaceactions.cpp group, which holds a few conditions after
// its actions.
template <> const char* cssTableCondition<cssSpeechQueueEmptyCondition>::pcDescribe();
// The matching bExecute is in the interfaceactions.cpp group.
template <> const char* cssTableAction<cssSetNextTutorialAction>::pcDescribe();
// The matching bEvaluate opens the cameraconditions.cpp group. Declaring this description there as
// well would be harmless, but defining it in both source files would give the linker two bodies
// for one function.
template <> const char* cssTableCondition<cssCameraDetachedCondition>::pcDescribe();

// cameraactions.cpp
template <> bool cssTableAction<cssCenterViewAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssCenterViewAction>::pcDescribe();
template <> bool cssTableAction<cssGlideViewAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssGlideViewAction>::pcDescribe();
// Unlike cssGlideViewAction above, this class also has a load step, vAfterGlidePositionLoad,
// declared at the end of the group. Its record holds a position and a point looked at, and both
// are adjusted after reading, so bExecute has to be written with that adjustment in mind.
template <> bool cssTableAction<cssGlideViewPositionAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssGlideViewPositionAction>::pcDescribe();
template <> bool cssTableAction<cssGlideResetAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssGlideResetAction>::pcDescribe();
template <> bool cssTableAction<cssFadeAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssFadeAction>::pcDescribe();
template <> bool cssTableAction<cssLookAtAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssLookAtAction>::pcDescribe();
template <> bool cssTableAction<cssWidescreenAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssWidescreenAction>::pcDescribe();
template <> bool cssTableAction<cssCameraModeAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssCameraModeAction>::pcDescribe();
template <> bool cssTableAction<cssHolographicModeAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssHolographicModeAction>::pcDescribe();
template <> bool cssTableAction<cssSetNearClipAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetNearClipAction>::pcDescribe();
// No pcDescribe follows because it is already declared in the flowclasses.cpp group. The class
// does not fall back to the generated description.
template <> bool cssTableAction<cssStartCameraRotateAction>::bExecute(const int* Player);
// Start and end are separate classes with separate bodies. No class in this group replaces
// iGetPlayer, so they all keep the generated one.
template <> bool cssTableAction<cssScriptStartAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssScriptStartAction>::pcDescribe();
template <> bool cssTableAction<cssScriptEndAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssScriptEndAction>::pcDescribe();
// Takes the running scenario's load offset off a read record's position and point looked at.
void vAfterGlidePositionLoad(cssGlideViewPositionAction& a);
// The camera's angles (rotation order 21) looking from `from` toward `to`, up being +y.
D3DVECTOR Script_rLookAngles(const D3DVECTOR& from, const D3DVECTOR& to);

// cameraconditions.cpp
template <> bool cssTableCondition<cssCameraDetachedCondition>::bEvaluate(const int* Player);
// The declaration must be visible before anything causes this member to be generated. If a source
// file used the member first, the program would be ill-formed, and the compiler is not obliged to
// report it.
template <> bool cssTableCondition<cssCameraRotationCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCameraRotationCondition>::pcDescribe();
template <> bool cssTableCondition<cssCameraZoomCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCameraZoomCondition>::pcDescribe();
template <> bool cssTableCondition<cssLookAtShipCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssLookAtShipCondition>::pcDescribe();
template <> bool cssTableCondition<cssSelectedShipsCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssSelectedShipsCondition>::pcDescribe();
template <> bool cssTableCondition<cssToggleViewCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssToggleViewCondition>::pcDescribe();
// The description of this condition is declared in the flowclasses.cpp group, so evaluation stands
// alone here.
template <> bool cssTableCondition<cssNavOnCondition>::bEvaluate(const int* Player);
template <> bool cssTableCondition<cssScriptTimeCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssScriptTimeCondition>::pcDescribe();

// combatconditions.cpp
template <> bool cssTableCondition<cssKillsCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssKillsCondition>::pcDescribe();
// This is the first class in the document to replace iGetPlayer. The function takes no arguments,
// so unlike bEvaluate it is not handed the Player pointer and has to get its answer from
// elsewhere, such as the object itself.
template <> int cssTableCondition<cssKillsCondition>::iGetPlayer();
template <> bool cssTableCondition<cssDamagedCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssDamagedCondition>::pcDescribe();
template <> int cssTableCondition<cssDamagedCondition>::iGetPlayer();
template <> bool cssTableCondition<cssDeathsCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssDeathsCondition>::pcDescribe();
template <> int cssTableCondition<cssDeathsCondition>::iGetPlayer();
// The least and most variants are distinct classes and share nothing through these declarations. A
// change to how kills are compared has to be checked in both bEvaluate bodies.
template <> bool cssTableCondition<cssKillsLeastCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssKillsLeastCondition>::pcDescribe();
template <> int cssTableCondition<cssKillsLeastCondition>::iGetPlayer();
template <> bool cssTableCondition<cssKillsMostCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssKillsMostCondition>::pcDescribe();
template <> int cssTableCondition<cssKillsMostCondition>::iGetPlayer();
template <> bool cssTableCondition<cssOpponentsCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssOpponentsCondition>::pcDescribe();
template <> int cssTableCondition<cssOpponentsCondition>::iGetPlayer();
// This class replaces more members than any other in the document: the usual three, then
// vAfterRead and pClone. Keep the five consistent with one another when its fields change.
template <> bool cssTableCondition<cssAttackCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssAttackCondition>::pcDescribe();
template <> int cssTableCondition<cssAttackCondition>::iGetPlayer();
// The replaced member itself does the work after reading here. The position adjustments elsewhere
// in this header are instead plain functions, such as vAfterNextScenarioLoad, that are handed the
// record or its vector.
template <> void cssTableCondition<cssAttackCondition>::vAfterRead();
// The return type is the base cssTriggerCondition and not this class, so callers handle the result
// through the base type. This is the one class here that replaces pClone, so a field added to it
// should be checked against this body as well as against vAfterRead.
template <> cssTriggerCondition* cssTableCondition<cssAttackCondition>::pClone();

// unitorders.cpp
template <> bool cssTableAction<cssBuildUnitAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssBuildUnitAction>::pcDescribe();
// Each class in this group replaces iGetPlayer along with bExecute and pcDescribe. A new order
// class that leaves it out would still compile, but would silently use the generated iGetPlayer.
template <> int cssTableAction<cssBuildUnitAction>::iGetPlayer();
template <> bool cssTableAction<cssMoveUnitsAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMoveUnitsAction>::pcDescribe();
template <> int cssTableAction<cssMoveUnitsAction>::iGetPlayer();
// This is a separate class from cssMoveUnitsAction, not an overload of it. Specializing a member
// for one class has no effect on the other, so all three members are declared again.
template <> bool cssTableAction<cssMoveUnitsToUnitInZoneAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMoveUnitsToUnitInZoneAction>::pcDescribe();
template <> int cssTableAction<cssMoveUnitsToUnitInZoneAction>::iGetPlayer();
template <> bool cssTableAction<cssDockWithAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssDockWithAction>::pcDescribe();
template <> int cssTableAction<cssDockWithAction>::iGetPlayer();
template <> bool cssTableAction<cssHyperspaceAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssHyperspaceAction>::pcDescribe();
template <> int cssTableAction<cssHyperspaceAction>::iGetPlayer();
// Dropping a declaration while its definition stays is dangerous. Files that see no specialization
// may generate the default body, and the program then holds two versions of one function with no
// error promised.
template <> bool cssTableAction<cssStopUnitAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssStopUnitAction>::pcDescribe();
template <> int cssTableAction<cssStopUnitAction>::iGetPlayer();
template <> bool cssTableAction<cssScanAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssScanAction>::pcDescribe();
template <> int cssTableAction<cssScanAction>::iGetPlayer();
template <> bool cssTableAction<cssSendRecoveryAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSendRecoveryAction>::pcDescribe();
template <> int cssTableAction<cssSendRecoveryAction>::iGetPlayer();

// groupactions.cpp
template <> bool cssTableAction<cssMakeFormationAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMakeFormationAction>::pcDescribe();
template <> int cssTableAction<cssMakeFormationAction>::iGetPlayer();
// Forming by name has its own class and its own three members beside cssMakeFormationAction, so
// behaviour the two should have in common must be kept the same in both bodies.
template <> bool cssTableAction<cssMakeFormationByNameAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMakeFormationByNameAction>::pcDescribe();
template <> int cssTableAction<cssMakeFormationByNameAction>::iGetPlayer();
template <> bool cssTableAction<cssSetDoctrineAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetDoctrineAction>::pcDescribe();
// The matching cssDoctrineCondition is declared in the standingconditions.cpp group. Look at both
// when the way a doctrine is stored changes.
template <> int cssTableAction<cssSetDoctrineAction>::iGetPlayer();
template <> bool cssTableAction<cssMakeGroupAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMakeGroupAction>::pcDescribe();
template <> int cssTableAction<cssMakeGroupAction>::iGetPlayer();

// playeractions.cpp
template <> bool cssTableAction<cssAISetAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssAISetAction>::pcDescribe();
template <> int cssTableAction<cssAISetAction>::iGetPlayer();
template <> bool cssTableAction<cssAlignmentAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssAlignmentAction>::pcDescribe();
template <> int cssTableAction<cssAlignmentAction>::iGetPlayer();
template <> bool cssTableAction<cssSetMoodAction>::bExecute(const int* Player);
// This is the one class in the group that does not replace iGetPlayer. It keeps the generated one,
// so do not assume its answer is worked out as for its neighbours.
template <> const char* cssTableAction<cssSetMoodAction>::pcDescribe();
template <> bool cssTableAction<cssSetResourcesAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetResourcesAction>::pcDescribe();
template <> int cssTableAction<cssSetResourcesAction>::iGetPlayer();
template <> bool cssTableAction<cssSetSupportUnitsAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetSupportUnitsAction>::pcDescribe();
template <> int cssTableAction<cssSetSupportUnitsAction>::iGetPlayer();
template <> bool cssTableAction<cssTechnologyAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssTechnologyAction>::pcDescribe();
template <> int cssTableAction<cssTechnologyAction>::iGetPlayer();
// The next two class names differ only in their endings, cssSetResearchAction and
// cssSetResearchabilityAction. Each has its own set of three members, so take care which one a
// search or an edit lands on.
template <> bool cssTableAction<cssSetResearchAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetResearchAction>::pcDescribe();
template <> int cssTableAction<cssSetResearchAction>::iGetPlayer();
template <> bool cssTableAction<cssSetResearchabilityAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetResearchabilityAction>::pcDescribe();
template <> int cssTableAction<cssSetResearchabilityAction>::iGetPlayer();

// standingconditions.cpp
template <> bool cssTableCondition<cssLeastResourcesCondition>::bEvaluate(const int* Player);
// Least and most are again two classes with no shared declaration, so a change to how resources
// are compared has to be made in both evaluations.
template <> const char* cssTableCondition<cssLeastResourcesCondition>::pcDescribe();
template <> int cssTableCondition<cssLeastResourcesCondition>::iGetPlayer();
template <> bool cssTableCondition<cssMostResourcesCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssMostResourcesCondition>::pcDescribe();
template <> int cssTableCondition<cssMostResourcesCondition>::iGetPlayer();
template <> bool cssTableCondition<cssResearchCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssResearchCondition>::pcDescribe();
template <> int cssTableCondition<cssResearchCondition>::iGetPlayer();
// cssResearchingCondition is a different class from cssResearchCondition just above, and each
// evaluates and describes itself separately.
template <> bool cssTableCondition<cssResearchingCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssResearchingCondition>::pcDescribe();
template <> int cssTableCondition<cssResearchingCondition>::iGetPlayer();
template <> bool cssTableCondition<cssTechnologyCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssTechnologyCondition>::pcDescribe();
template <> int cssTableCondition<cssTechnologyCondition>::iGetPlayer();
// Evaluation stands alone here because the description is declared in the flowclasses.cpp group.
// Its neighbours replace iGetPlayer, while this class keeps the generated one.
template <> bool cssTableCondition<cssBuildCondition>::bEvaluate(const int* Player);
template <> bool cssTableCondition<cssDoctrineCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssDoctrineCondition>::pcDescribe();
template <> int cssTableCondition<cssDoctrineCondition>::iGetPlayer();

// flowactions.cpp
template <> bool cssTableAction<cssSetMissionObjectivesAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetMissionObjectivesAction>::pcDescribe();
// Setting, completing, failing and removing an objective are four classes with four bodies. A
// change to how objectives are identified has to reach all of them.
template <> bool cssTableAction<cssCompleteMissionObjectiveAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssCompleteMissionObjectiveAction>::pcDescribe();
template <> bool cssTableAction<cssFailedMissionObjectiveAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssFailedMissionObjectiveAction>::pcDescribe();
template <> bool cssTableAction<cssRemoveMissionObjectiveAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssRemoveMissionObjectiveAction>::pcDescribe();
// This class has a load step as well, vAfterNextScenarioLoad below, which changes the record's
// location after it is read. bExecute and that step must agree on which origin the stored location
// is measured from.
template <> bool cssTableAction<cssSetNextScenarioAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetNextScenarioAction>::pcDescribe();
// Takes the running scenario's load offset off a read record's location.
void vAfterNextScenarioLoad(cssSetNextScenarioAction& a);

// areaactions.cpp
template <> bool cssTableAction<cssSetPlayableAreaAction>::bExecute(const int* Player);
// iGetPlayer is not replaced for this class. Its load step, declared next, deals with the centre
// of the area and takes the whole record by reference.
template <> const char* cssTableAction<cssSetPlayableAreaAction>::pcDescribe();
// Takes the running scenario's load offset off a read record's centre.
void vAfterPlayableAreaLoad(cssSetPlayableAreaAction& a);

// countconditions.cpp
template <> bool cssTableCondition<cssAccumulateCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssAccumulateCondition>::pcDescribe();
// All but the last class of this group replace iGetPlayer. When adding a counting condition,
// decide on this member explicitly, since omitting it gives the generated answer and no compile
// error.
template <> int cssTableCondition<cssAccumulateCondition>::iGetPlayer();
template <> bool cssTableCondition<cssBringCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssBringCondition>::pcDescribe();
template <> int cssTableCondition<cssBringCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCommandCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandCondition>::iGetPlayer();
// The names in this family do not follow one order: At comes after Condition here and in
// cssCommandConditionLessThanAt, but before it in cssCommandLeastAtCondition and
// cssCommandMostAtCondition. Use the exact spelling, as a search for one pattern misses the
// others.
template <> bool cssTableCondition<cssCommandConditionAt>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandConditionAt>::pcDescribe();
template <> int cssTableCondition<cssCommandConditionAt>::iGetPlayer();
template <> bool cssTableCondition<cssCommandLeastCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandLeastCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandLeastCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCommandLeastAtCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCommandLeastAtCondition>::pcDescribe();
template <> int cssTableCondition<cssCommandLeastAtCondition>::iGetPlayer();
// Less-than is a different class from least above. Mixing up the two names compiles without
// complaint, because both have the same three members with the same signatures.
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
// The group ends with the one class here that keeps the generated iGetPlayer.
template <> const char* cssTableCondition<cssGroupOfCondition>::pcDescribe();

// timers.cpp
template <> bool cssTableAction<cssSetTimerAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetTimerAction>::pcDescribe();
// The three switch-setting actions come before the conditions that read switches in this group.
// Plain and campaign switches have separate classes on both sides, so a change to either kind
// should be followed from the action to its condition.
template <> bool cssTableAction<cssSetSwitchAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetSwitchAction>::pcDescribe();
template <> bool cssTableAction<cssSetSwitchCampaignAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetSwitchCampaignAction>::pcDescribe();
template <> bool cssTableAction<cssSetSwitchRandomAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetSwitchRandomAction>::pcDescribe();
// From here on the group holds conditions, declared on cssTableCondition with bEvaluate in place
// of bExecute.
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
template <> bool cssTableCondition<cssMissionCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssMissionCondition>::pcDescribe();
// Among the timers.cpp classes, both actions and conditions, this is the only one that replaces
// iGetPlayer.
template <> int cssTableCondition<cssMissionCondition>::iGetPlayer();

// zoneactions.cpp
template <> bool cssTableAction<cssDamageUnitInZoneAction>::bExecute(const int* Player);
// Related zone actions are declared in the stateactions.cpp group, among them
// cssRepairUnitInZoneAction, so look there too when the handling of units in a zone changes.
template <> const char* cssTableAction<cssDamageUnitInZoneAction>::pcDescribe();

// unitactions.cpp
template <> bool cssTableAction<cssCreateUnitAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssCreateUnitAction>::pcDescribe();
template <> int cssTableAction<cssCreateUnitAction>::iGetPlayer();
// The Ex variant is a full class of its own with its own three members and inherits nothing from
// the specializations of cssCreateUnitAction. The load step at the end of the group takes a bare
// vector and not a record, so it can serve any class whose location is a D3DVECTOR.
template <> bool cssTableAction<cssCreateUnitActionEx>::bExecute(const int* Player);
template <> const char* cssTableAction<cssCreateUnitActionEx>::pcDescribe();
template <> int cssTableAction<cssCreateUnitActionEx>::iGetPlayer();
template <> bool cssTableAction<cssRemoveUnitAction>::bExecute(const int* Player);
// Neither of the two remove classes replaces iGetPlayer, while the two kill classes below both do.
// Copying one pair to make the other would get this wrong.
template <> const char* cssTableAction<cssRemoveUnitAction>::pcDescribe();
template <> bool cssTableAction<cssRemoveUnitAtAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssRemoveUnitAtAction>::pcDescribe();
template <> bool cssTableAction<cssKillUnitAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssKillUnitAction>::pcDescribe();
template <> int cssTableAction<cssKillUnitAction>::iGetPlayer();
template <> bool cssTableAction<cssKillUnitAtAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssKillUnitAtAction>::pcDescribe();
template <> int cssTableAction<cssKillUnitAtAction>::iGetPlayer();
template <> bool cssTableAction<cssExplodeBodyAction>::bExecute(const int* Player);
// iGetPlayer keeps its generated form here, unlike in the kill and steal classes on either side.
template <> const char* cssTableAction<cssExplodeBodyAction>::pcDescribe();
template <> bool cssTableAction<cssStealUnitAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssStealUnitAction>::pcDescribe();
template <> int cssTableAction<cssStealUnitAction>::iGetPlayer();
// Takes the running scenario's load offset off a read record's location.
void vAfterCreateUnitLoad(D3DVECTOR& location);

// stateactions.cpp
template <> bool cssTableAction<cssCloakAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssCloakAction>::pcDescribe();
template <> int cssTableAction<cssCloakAction>::iGetPlayer();
template <> bool cssTableAction<cssDisableAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssDisableAction>::pcDescribe();
template <> int cssTableAction<cssDisableAction>::iGetPlayer();
template <> bool cssTableAction<cssSetInvincibilityAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetInvincibilityAction>::pcDescribe();
template <> int cssTableAction<cssSetInvincibilityAction>::iGetPlayer();
template <> bool cssTableAction<cssSetCollisionAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetCollisionAction>::pcDescribe();
template <> int cssTableAction<cssSetCollisionAction>::iGetPlayer();
// This class and the last three of the group keep the generated iGetPlayer, while the other
// stateactions.cpp classes replace it.
template <> bool cssTableAction<cssNoKillAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssNoKillAction>::pcDescribe();
template <> bool cssTableAction<cssSetPersistAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetPersistAction>::pcDescribe();
template <> int cssTableAction<cssSetPersistAction>::iGetPlayer();
// The zone variant replaces the same three members as cssSetPersistAction, iGetPlayer included.
// cssSetPowerUpInZoneAction just below does not, so the words InZone in a name say nothing about
// which members are replaced.
template <> bool cssTableAction<cssSetPersistInZoneAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetPersistInZoneAction>::pcDescribe();
template <> int cssTableAction<cssSetPersistInZoneAction>::iGetPlayer();
template <> bool cssTableAction<cssSetPowerUpInZoneAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetPowerUpInZoneAction>::pcDescribe();
template <> bool cssTableAction<cssDamageFarForAsteroidAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssDamageFarForAsteroidAction>::pcDescribe();
template <> bool cssTableAction<cssRepairUnitInZoneAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssRepairUnitInZoneAction>::pcDescribe();

// stageactions.cpp
template <> bool cssTableAction<cssOpenSlipGateAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssOpenSlipGateAction>::pcDescribe();
// Opening has a load step of its own, vAfterOpenSlipGateLoad, and no such step is declared for
// closing. Only the opening record has places adjusted in this group's slip gate pair.
template <> bool cssTableAction<cssCloseSlipGateAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssCloseSlipGateAction>::pcDescribe();
template <> bool cssTableAction<cssMoveZoneAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMoveZoneAction>::pcDescribe();
// The moving, fog and visibility classes replace iGetPlayer, but the two slip gate classes above
// do not.
template <> int cssTableAction<cssMoveZoneAction>::iGetPlayer();
template <> bool cssTableAction<cssSetFOWAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetFOWAction>::pcDescribe();
template <> int cssTableAction<cssSetFOWAction>::iGetPlayer();
template <> bool cssTableAction<cssSetVisibilityAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetVisibilityAction>::pcDescribe();
template <> int cssTableAction<cssSetVisibilityAction>::iGetPlayer();
// Take the running scenario's load offset off a read record's places.
void vAfterOpenSlipGateLoad(cssOpenSlipGateAction& a);
// The record comes by non-const reference and is changed in place, with nothing returned. Since an
// offset is taken off, the step must run once per record read: a second call on the same record
// would take it off again.
void vAfterMoveZoneLoad(cssMoveZoneAction& a);

// detectconditions.cpp
template <> bool cssTableCondition<cssDetectedCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssDetectedCondition>::pcDescribe();
template <> int cssTableCondition<cssDetectedCondition>::iGetPlayer();
template <> bool cssTableCondition<cssDockedCondition>::bEvaluate(const int* Player);
// This is the one detection condition that keeps the generated iGetPlayer. The classes before and
// after it replace theirs.
template <> const char* cssTableCondition<cssDockedCondition>::pcDescribe();
template <> bool cssTableCondition<cssScannedCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssScannedCondition>::pcDescribe();
template <> int cssTableCondition<cssScannedCondition>::iGetPlayer();
template <> bool cssTableCondition<cssCannotHarvestCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssCannotHarvestCondition>::pcDescribe();
template <> int cssTableCondition<cssCannotHarvestCondition>::iGetPlayer();

// soundactions.cpp
template <> bool cssTableAction<cssPlayMP3Action>::bExecute(const int* Player);
template <> const char* cssTableAction<cssPlayMP3Action>::pcDescribe();
template <> bool cssTableAction<cssPlayMusicAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssPlayMusicAction>::pcDescribe();
// Only execution is declared for muting and unmuting here, since their descriptions are in the
// flowclasses.cpp group. Declare any other replaced member of these two classes once, beside the
// file that defines it.
template <> bool cssTableAction<cssMuteAction>::bExecute(const int* Player);
template <> bool cssTableAction<cssUnMuteAction>::bExecute(const int* Player);
template <> bool cssTableAction<cssPlayEventAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssPlayEventAction>::pcDescribe();

// interfaceactions.cpp
template <> bool cssTableAction<cssDisplayTextAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssDisplayTextAction>::pcDescribe();
template <> bool cssTableAction<cssTutorialTextAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssTutorialTextAction>::pcDescribe();
// The description is declared in the flowclasses.cpp group, so this class is not left with the
// generated text.
template <> bool cssTableAction<cssSetNextTutorialAction>::bExecute(const int* Player);
template <> bool cssTableAction<cssMiniMapPingAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMiniMapPingAction>::pcDescribe();
// The three ping classes are the only ones in this group to replace iGetPlayer. The text, log,
// element and tutorial classes keep the generated one.
template <> int cssTableAction<cssMiniMapPingAction>::iGetPlayer();
template <> bool cssTableAction<cssMiniMapKillPingAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMiniMapKillPingAction>::pcDescribe();
template <> int cssTableAction<cssMiniMapKillPingAction>::iGetPlayer();
template <> bool cssTableAction<cssMiniMapKillAllPingAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssMiniMapKillAllPingAction>::pcDescribe();
template <> int cssTableAction<cssMiniMapKillAllPingAction>::iGetPlayer();
template <> bool cssTableAction<cssSetLogEntryAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssSetLogEntryAction>::pcDescribe();
template <> bool cssTableAction<cssEnableUIElementAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssEnableUIElementAction>::pcDescribe();
template <> bool cssTableAction<cssTutorialModeAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssTutorialModeAction>::pcDescribe();
template <> bool cssTableAction<cssUIItemAction>::bExecute(const int* Player);
template <> const char* cssTableAction<cssUIItemAction>::pcDescribe();
// The group turns from actions to conditions here. The description of this one is in the
// flowclasses.cpp group.
template <> bool cssTableCondition<cssSpeechQueueEmptyCondition>::bEvaluate(const int* Player);
template <> bool cssTableCondition<cssUIEventCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssUIEventCondition>::pcDescribe();
// No other class in this header replaces vBeforeDelete. The replacement belongs to
// cssUIEventCondition alone and does not reach cssUIElementCondition below, so a class modelled on
// this one needs its own declaration to get the same treatment.
template <> void cssTableCondition<cssUIEventCondition>::vBeforeDelete();
template <> bool cssTableCondition<cssUIElementCondition>::bEvaluate(const int* Player);
template <> const char* cssTableCondition<cssUIElementCondition>::pcDescribe();

// The label of a head-up display item (0..15), "ERROR" for any other.
const char* Script_pcInterfaceItemName(int item);
