// The one table of the script action and condition classes: the type number
// (scenario files, the trigger editor and the network rely on it), the type
// name (what a trigger block stores and what decides the class on reading),
// the class, the trigger editor's entry, the record version and the saved
// parameters in their order.
//
// Every row's version is its class's current record version (1 or more).
// Parameters:
//   P_INT(member, label, default)            a whole number
//   P_UINT(member, label, default)           a whole number outside the save checksum
//   P_FLOAT(member, label, default)          a float
//   P_VEC(member, label)                     a vector, (0, 0, 0) by default
//   P_VEC_AT(member, label, x, y, z)         a vector with another default
//   P_INT_BARE(member, label, default)       a whole number followed by a bare line end
//   P_INT_QUOTED(member, label, default)     a whole number followed by a double quote and a
//                                            line end in the text form (nothing in the compact)
//   P_TEXT_BARE(member, capacity, label)     a text followed by a bare line end
//   P_TEXT_AT(member, capacity, label, text) a text with a default
//   P_VEC_SINCE(member, label, v), P_FLOAT_SINCE(member, label, default, v),
//   P_TEXT_AT_SINCE(member, capacity, label, text, v): saved from record version v on
//   P_ACTIVE()                               the common " iActive: " stands here, not after
//                                            the parameters
//   P_NO_ACTIVE()                            the record has no " iActive: " (always active)
//   P_ZONE_FLAG(member, capacity)            an unlabelled flag (1: a zone is named), then
//                                            " Zone: " and the zone's name only when it is 1
//   P_BODIES(member, label)                  a count and that many body references
//   P_TEXT(member, capacity, label)          a text (capacity with the terminator), empty
//   P_INT_SINCE(member, label, default, v)   a whole number saved from record version v on
//   P_TEXT_SINCE(member, capacity, label, v) a text saved from record version v on
//   P_HELD_TEXT(member, capacity)            a text held outside the record (the scenario's
//                                            text member carries it)
//   P_TAIL()                                 the common " iActive: " and " nextid: " stand here,
//                                            not after the parameters
//   P_OBJECTIVE(member)                      a mission objective of its own, its record whole
//   P_UNIT(member, capacity, label), P_UNIT_AT(member, capacity, label, text),
//   P_UNIT_SINCE(member, capacity, label, v), P_UNIT_AT_SINCE(member, capacity, label, text, v):
//                                            a unit specifier: saved as the P_TEXT forms, with
//                                            its parsed form (member##Parsed) recomputed after
//                                            every read and clone, never saved
// Every record ends " iActive: ", " nextid: " after the parameters.
//
// This header is included several times with different meanings of the
// macros; it has no include guard on purpose.

// A(type, type name, class, editor entry or nullptr, version, (parameters))
#define QEL_TRIGGER_ACTION_TABLE(A)                                                                                    \
    A(0, ACTION_AI_SET, cssAISetAction, "AI SET", 1, (P_INT(Player, " Player: ", -1) P_INT(iAI, " iAI: ", -1)))        \
    A(1, ACTION_ALIGNMENT, cssAlignmentAction, "ALIGNMENT", 1,                                                         \
      (P_INT(Player, " Player: ", -1) P_INT(iAlignment, " iAlignment: ", -1)))                                         \
    A(2, ACTION_BUILD_UNIT, cssBuildUnitAction, "BUILD UNIT", 2,                                                       \
      (P_TEXT(Unit, 80, " Unit: ") P_UNIT_AT_SINCE(acBuildUnit, 80, " acBuildUnit: ", "all", 2)                        \
       P_INT(Player, " Player: ", -1) P_INT(iAmount, " iAmount: ", -1)))                                               \
    A(3, ACTION_CENTER_VIEW, cssCenterViewAction, "CENTER VIEW", 1, (P_UNIT(TargetUnit, 80, " TargetUnit: ")))         \
    A(4, ACTION_CENTER_VIEW_GLIDE, cssGlideViewAction, "CENTER GLIDE VIEW", 1,                                         \
      (P_UNIT(TargetUnit, 80, " TargetUnit: ") P_INT(iDistance, " iDistance: ", 0)                                     \
       P_INT(iNumFrames, " iNumFrames: ", 0) P_FLOAT(HDist, " HDist: ", 0.0f) P_FLOAT(VDist, " VDist: ", 0.0f)         \
       P_INT(bSaveOld, " bSaveOld: ", 1) P_INT(iSelect, " iSelect: ", 0) P_VEC(rFaceOffset, " rFaceOffset: ")))        \
    A(5, ACTION_CENTER_VIEW_GLIDE_POSITION, cssGlideViewPositionAction, "CENTER GLIDE VIEW ON POSITION", 2,            \
      (P_INT(iNumFrames, " iNumFrames: ", 0) P_VEC(rPos, " rPos: ")                                                    \
       P_UNIT_SINCE(TargetUnit, 80, " TargetUnit: ", 2) P_VEC(rLookat, " rLookat: ")                                   \
       P_INT_SINCE(bTrack, " bTrack: ", 0, 2) P_INT(bSaveOld, " bSaveOld: ", 1)))                                      \
    A(6, ACTION_CENTER_VIEW_GLIDE_RESET, cssGlideResetAction, "CENTER GLIDE VIEW RESET", 1,                            \
      (P_INT(iNumFrames, " iNumFrames: ", 0)))                                                                         \
    A(7, ACTION_CLOAK, cssCloakAction, "CLOAK", 1,                                                                     \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 80, " Unit: ") P_INT(State, " State: ", -1)))                       \
    A(8, ACTION_CLOSESLIPGATE, cssCloseSlipGateAction, "CLOSE SLIPGATE", 2,                                            \
      (P_INT(iId, " iId: ", -1) P_FLOAT_SINCE(fGrowRate, " fGrowRate: ", 0.0f, 2)))                                    \
    A(9, ACTION_COMPLETE_MISSION_OBJECTIVE, cssCompleteMissionObjectiveAction, "COMPLETE MISSION OBJECTIVE", 1,        \
      (P_INT(iObjective, " iObjective: ", -1)))                                                                        \
    A(10, ACTION_CREATE_UNIT, cssCreateUnitAction, "CREATE UNIT", 2,                                                   \
      (P_TEXT_BARE(Unit, 256, " Unit: ") P_VEC_AT(location, " location: ", 2.5e7f, 2.5e7f, 2.5e7f)                     \
       P_VEC_SINCE(ori, " ori: ", 2) P_INT(iNumber, " iNumber: ", -1) P_INT(Player, " Player: ", -1)))                 \
    A(11, ACTION_CREATE_UNIT_EX, cssCreateUnitActionEx, "CREATE UNIT WITH PROPERTIES", 2,                              \
      (P_TEXT_BARE(Unit, 256, " Unit: ") P_TEXT(acName, 256, " acName: ")                                              \
       P_VEC_AT(location, " location: ", 2.5e7f, 2.5e7f, 2.5e7f) P_VEC_SINCE(ori, " ori: ", 2)                         \
       P_INT(Player, " Player: ", -1) P_INT(iNumber, " iNumber: ", -1)))                                               \
    A(12, ACTION_DAMAGE_UNIT_IN_ZONE, cssDamageUnitInZoneAction, "DAMAGE UNIT IN ZONE", 1,                             \
      (P_TEXT(Zone, 80, " Zone: ") P_FLOAT(Damage, " Damage: ", -1.0f) P_INT(Formula, " Formula: ", 0)                 \
       P_INT(bSolarShieldsProtect, " Formula: ", -1)))                                                                 \
    A(13, ACTION_DEFEAT, cssDefeatAction, "DEFEAT", 1, ())                                                             \
    A(14, ACTION_DESTROY_PERSISTANT, cssDestroyPersistantAction, "DESTROY PERSISTANT", 1, ())                          \
    A(15, ACTION_DISABLE, cssDisableAction, "DISABLE", 1,                                                              \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 80, " Unit: ") P_INT(State, " State: ", -1)))                       \
    A(16, ACTION_DISPLAY_TEXT, cssDisplayTextAction, "DISPLAY TEXT", 1,                                                \
      (P_INT(x, " x: ", -1) P_INT(y, " y: ", -1) P_INT(iSize, " iSize: ", -1) P_INT(iColor, " iColor: ", -1)           \
       P_INT(iStyle, " iStyle: ", -1) P_INT(iDuration, " iDuration: ", -1)                                             \
       P_INT(flag_pop_up, " flag_pop_up: ", 0) P_HELD_TEXT(acText, 10000)))                                            \
    A(17, ACTION_SET_TUTORIAL_TEXT, cssTutorialTextAction, "DISPLAY TEXT BOX", 1,                                      \
      (P_INT(iHorizontal, " iHorizontal: ", -1) P_INT(iVertical, " iVertical: ", -1) P_INT(iWidth, " iWidth: ", -1)    \
       P_INT(iPicture, " iPicture: ", -1) P_INT(bPause, " bPause: ", 0) P_INT(bVisible, " bVisible: ", 1)              \
       P_INT(bFunkyNext, " bFunkyNext: ", 0) P_INT(bVisibleNext, " bVisibleNext: ", 1)                                 \
       P_INT(iAutoClose, " iAutoClose: ", 0) P_HELD_TEXT(acText, 10000)))                                              \
    A(18, ACTION_DOCK_WITH, cssDockWithAction, "DOCK WITH", 1,                                                         \
      (P_UNIT(Unit, 80, " Unit: ") P_INT(Player, " Player: ", -1) P_INT(Dock, " Dock: ", -1)))                         \
    A(19, ACTION_SET_NEXT_TUTRIAL, cssSetNextTutorialAction, "ENABLE NEXT BUTTON", 1, ())                              \
    A(20, ACTION_EXPLODE_BODY, cssExplodeBodyAction, "EXPLODE BODY", 1,                                                \
      (P_UNIT(acUnit, 256, " acUnit: ") P_ACTIVE() P_INT(bDebris, " bDebris: ", 1)))                                   \
    A(21, ACTION_FADE, cssFadeAction, "FADE", 1,                                                                       \
      (P_INT(iDir, " iDir: ", -1) P_INT(iMode, " iMode: ", -1) P_INT(iTime, " iTime: ", -1)                            \
       P_INT(iDelay, " iDelay: ", -1)))                                                                                \
    A(22, ACTION_FAILED_MISSION_OBJECTIVE, cssFailedMissionObjectiveAction, "FAILED MISSION OBJECTIVE", 1,             \
      (P_INT(iObjective, " iObjective: ", -2)))                                                                        \
    A(23, ACTION_GET_PREVIOUS_INFO, cssGetPreviousInfo, "GET PREVIOUS INFO", 1, ())                                    \
    A(24, ACTION_HYPER_SPACE, cssHyperspaceAction, "HYPERSPACE", 1,                                                    \
      (P_UNIT(Unit, 80, " Unit: ") P_INT(Player, " Player: ", -1) P_VEC(location, " location: ")))                     \
    A(25, ACTION_KILL_UNIT, cssKillUnitAction, "KILL UNIT", 1,                                                         \
      (P_UNIT(Unit, 80, " Unit: ") P_INT(Player, " Player: ", -1) P_INT(bDebris, " bDebris: ", 1)))                    \
    A(26, ACTION_KILL_UNIT_AT, cssKillUnitAtAction, "KILL UNIT AT", 1,                                                 \
      (P_UNIT(Unit, 80, " Unit: ") P_INT(Player, " Player: ", -1) P_TEXT(Zone, 80, " Zone: ")                          \
       P_INT(bDebris, " bDebris: ", 1)))                                                                               \
    A(27, ACTION_LOOKAT_BODY, cssLookAtAction, "LOOK AT BODY", 1, (P_UNIT(Unit, 80, " Unit: ")))                       \
    A(28, ACTION_MAKEFORMATION, cssMakeFormationAction, "MAKE FORMATION BY BODY", 1,                                   \
      (P_INT(iPlayer, " iPlayer: ", -1) P_BODIES(Bodies, " Bodies: ")))                                                \
    A(29, ACTION_MAKEFORMATIONBYNAME, cssMakeFormationByNameAction, "MAKE FORMATION BY NAME", 1,                       \
      (P_UNIT(Unit, 256, " Unit: ") P_TEXT(acZone, 256, " acZone: ") P_INT(iPlayer, " iPlayer: ", -1)))                \
    A(30, ACTION_MINIMAP_PING, cssMiniMapPingAction, "MINIMAP PING", 1,                                                \
      (P_UNIT(Unit, 80, " Unit: ") P_VEC_AT(location, " location: ", 2.5e7f, 2.5e7f, 2.5e7f)                           \
       P_INT(iPlayer, " iPlayer: ", -1) P_INT(iColor, " iColor: ", -1)))                                               \
    A(31, ACTION_MINIMAP_PING_KILL, cssMiniMapKillPingAction, "MINIMAP PING KILL", 1,                                  \
      (P_UNIT(Unit, 80, " Unit: ") P_INT(iPlayer, " iPlayer: ", -1)))                                                  \
    A(32, ACTION_MINIMAP_PING_KILL_ALL, cssMiniMapKillAllPingAction, "MINIMAP PING KILL ALL", 1,                       \
      (P_INT(iPlayer, " iPlayer: ", -1)))                                                                              \
    A(33, ACTION_MOVE_UNIT, cssMoveUnitsAction, "MOVE UNIT", 2,                                                        \
      (P_UNIT(Unit, 32, " Unit: ") P_TEXT(acZone, 80, " acZone: ") P_INT(iPlayer, " iPlayer: ", -1)                    \
       P_INT(iPlayer2, " iPlayer2: ", -1) P_VEC_AT(location, " location: ", 2.5e7f, 2.5e7f, 2.5e7f)                    \
       P_UNIT(TargetUnit, 32, " TargetUnit: ") P_INT(flag_addinit, " flag_addinit: ", 0)                               \
       P_INT_SINCE(bNow, " bNow: ", 0, 2)))                                                                            \
    A(34, ACTION_MOVE_UNIT_TO_UNIT_IN_ZONE, cssMoveUnitsToUnitInZoneAction, "MOVE UNIT TO UNIT IN ZONE", 1,            \
      (P_UNIT(Unit, 32, " Unit: ") P_TEXT(acZone, 80, " acZone: ") P_INT(iPlayer, " iPlayer: ", -1)                    \
       P_INT(iPlayer2, " iPlayer2: ", -1) P_UNIT(TargetUnit, 32, " TargetUnit: ")))                                    \
    A(35, ACTION_MOVE_ZONE, cssMoveZoneAction, "MOVE ZONE", 1,                                                         \
      (P_TEXT(Zone, 80, " Zone: ") P_INT(Player, " Player: ", -1) P_TEXT(Unit, 80, " Unit: ")                          \
       P_VEC_AT(Location, " Location: ", 2.5e7f, 2.5e7f, 2.5e7f)))                                                     \
    A(36, ACTION_OPENSLIPGATE, cssOpenSlipGateAction, "OPEN SLIP GATE", 2,                                             \
      (P_VEC_AT(rSrcLocation, " rSrcLocation: ", 2.5e7f, 2.5e7f, 2.5e7f)                                               \
       P_VEC_AT(rDstLocation, " rDstLocation: ", 2.5e7f, 2.5e7f, 2.5e7f)                                               \
       P_VEC_AT(rOrientation, " rOrientation: ", 2.5e7f, 2.5e7f, 2.5e7f) P_FLOAT(fSize, " fSize: ", -1.0f)             \
       P_FLOAT(fRate, " fRate: ", -1.0f) P_INT(iId, " iId: ", -1) P_INT(iPortalID, " iPortalID: ", 0)                  \
       P_INT(bCanEnter, " bCanEnter: ", 1) P_INT_SINCE(bFOW, " bCanEnter: ", 1, 2)))                                   \
    A(37, ACTION_PLAY_EVENT, cssPlayEventAction, "PLAY EVENT", 1,                                                      \
      (P_TEXT(acEvent, 260, " acEvent: ") P_INT(iMode, " iMode: ", 0)))                                                \
    A(38, ACTION_PLAY_MP3, cssPlayMP3Action, "PLAY MP3", 1,                                                            \
      (P_TEXT(prMusic, 260, " prMusic: ") P_INT_BARE(iMode, " iMode: ", 0)))                                           \
    A(39, ACTION_PRESERVE, cssPreserveAction, "PRESERVE", 1, ())                                                       \
    A(40, ACTION_REMOVE_MISSION_OBJECTIVE, cssRemoveMissionObjectiveAction, "REMOVE MISSION OBJECTIVE", 1,             \
      (P_INT(iObjective, " iObjective: ", -1)))                                                                        \
    A(41, ACTION_REMOVE_UNIT, cssRemoveUnitAction, "REMOVE UNIT", 1, (P_UNIT(Units, 32, " Units: ")))                  \
    A(42, ACTION_REMOVE_AT_UNIT, cssRemoveUnitAtAction, "REMOVE UNIT AT", 1,                                           \
      (P_UNIT(Units, 32, " Units:") P_TEXT(Zone, 80, " Zone: ")))                                                      \
    A(43, ACTION_REAPAIR_UNIT_IN_ZONE, cssRepairUnitInZoneAction, "REPAIR UNIT IN ZONE", 1,                            \
      (P_TEXT(Zone, 80, " Zone: ") P_FLOAT(Repair, " Repair: ", -1.0f) P_INT(Formula, " Formula: ", 0)))               \
    A(44, ACTION_SCAN_BODY, cssScanAction, "SCAN BODY", 1,                                                             \
      (P_INT(iPlayer, " iPlayer: ", -1) P_UNIT(acBody, 256, " acBody: ")))                                             \
    A(45, ACTION_SET_COLLISION, cssSetCollisionAction, "SET COLLISION", 1,                                             \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 80, " Unit: ") P_ZONE_FLAG(Zone, 80)                                \
       P_INT(State, " State: ", -1)))                                                                                  \
    A(46, ACTION_SET_COUNTDOWN_TIMER, cssSetTimerAction, "SET TIMER", 1,                                               \
      (P_INT(Function, " Function: ", -1) P_UINT(SecondsStart, " SecondsStart: ", 0)                                   \
       P_UINT(SecondsEnd, " SecondsEnd: ", 0) P_INT(iShow, " iShow: ", 1) P_INT(iTimer, " iTimer: ", -1)))             \
    A(47, ACTION_SET_DOCTRINE, cssSetDoctrineAction, "SET DOCTRINE", 2,                                                \
      (P_INT(Function, " Function: ", -1) P_INT(Seconds, " Seconds: ", -1) P_UNIT(acUnit, 256, " acUnit: ")))          \
    A(48, ACTION_SET_FOG_OF_WAR, cssSetFOWAction, "SET FOW OF SHIP", 1,                                                \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 80, " Unit: ") P_INT(State, " State: ", -1)))                       \
    A(49, ACTION_SET_INVINCIBILITY, cssSetInvincibilityAction, "SET INVINCIBILITY", 1,                                 \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 80, " Unit: ") P_ZONE_FLAG(Zone, 80)                                \
       P_INT(State, " State: ", -1)))                                                                                  \
    A(50, ACTION_SET_LOG_ENTRY, cssSetLogEntryAction, "SET LOG ENTRY", 1,                                              \
      (P_INT(iLogType, " iLogType: ", -1) P_HELD_TEXT(acName, 5000) P_HELD_TEXT(acDetails, 10000)))                    \
    A(51, ACTION_SET_MISSION_OBJECTIVES, cssSetMissionObjectivesAction, "SET MISSION OBJECTIVES", 1,                   \
      (P_TAIL() P_OBJECTIVE(Objective)))                                                                               \
    A(52, ACTION_SET_MOOD, cssSetMoodAction, "SET MOOD", 1,                                                            \
      (P_INT(iRace, " iRace: ", -1) P_INT(iMood, " iMood: ", -1)))                                                     \
    A(53, ACTION_NEXT_SCENARIO, cssSetNextScenarioAction, "SET NEXT SCENARIO", 2,                                      \
      (P_TEXT(prFile, 260, " prFile: ") P_INT(iMini, " iMini: ", 0) P_VEC(rLocation, " rLocation: ")                   \
       P_VEC(rFace, " rFace: ") P_INT(iSave, " iSave: ", 1) P_INT(iDelete, " iDelete: ", 0)                            \
       P_INT(iSaveNext, " iSaveNext: ", 1) P_INT_SINCE(iReturnFromMini, " iReturnFromMini: ", 0, 2)))                  \
    A(54, ACTION_SET_PERSIST, cssSetPersistAction, "SET PERSISTANCE", 1,                                               \
      (P_UNIT(Unit, 80, " Unit: ") P_INT(Player, " Player: ", -1) P_INT(bPersist, " bPersist: ", 1)))                  \
    A(55, ACTION_SET_PERSIST_IN_ZONE, cssSetPersistInZoneAction, "SET PERSISTANCE IN ZONE", 1,                         \
      (P_UNIT(Unit, 80, " Unit: ") P_INT(Player, " Player: ", -1) P_TEXT(Zone, 80, " Zone: ")                          \
       P_INT(bPersist, " bPersist: ", 1) P_INT(iMax, " iMax: ", 0)))                                                   \
    A(56, ACTION_SET_PLAYABLE_AREA, cssSetPlayableAreaAction, "SET PLAYABLE AREA", 1,                                  \
      (P_FLOAT(fCenterX, " fCenterX: ", 0.0f) P_FLOAT(DiameterX, " DiameterX: ", 0.0f)                                 \
       P_FLOAT(fCenterY, " fCenterY: ", 0.0f) P_FLOAT(DiameterY, " DiameterY: ", 0.0f)                                 \
       P_FLOAT(fCenterZ, " fCenterZ: ", 0.0f) P_FLOAT(DiameterZ, " DiameterZ: ", 0.0f)))                               \
    A(57, ACTION_SET_POWER_UP_IN_ZONE, cssSetPowerUpInZoneAction, "SET POWER UP IN ZONE", 1,                           \
      (P_TEXT(Zone, 80, " Zone: ") P_FLOAT(fPowerUp, " fPowerUp: ", -1.0f) P_INT(iType, " iType: ", 0)))               \
    A(58, ACTION_SET_RESEARCH, cssSetResearchAction, "SET RESEARCH", 1,                                                \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iOnOff, " iOnOff: ", -1) P_INT(iResearchId, " prResearch: ", -1)))       \
    A(59, ACTION_SET_RESEARCHABILITY, cssSetResearchabilityAction, "SET RESEARCHABLITY", 1,                            \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iOnOff, " iOnOff: ", -1) P_INT(iResearchId, " prResearch: ", -1)))       \
    A(60, ACTION_SET_RESOURCES, cssSetResourcesAction, "SET RESOURCES", 1,                                             \
      (P_INT(Function, " Function: ", -1) P_INT(Amount, " Amount: ", -1) P_INT(Player, " Player: ", -1)))              \
    A(61, ACTION_SET_SUPPORT_UNITS, cssSetSupportUnitsAction, "SET SUPPORT UNITS", 1,                                  \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iSU, " iSU: ", -1)))                                                     \
    A(62, ACTION_SET_SWITCH, cssSetSwitchAction, "SET SWITCH", 1,                                                      \
      (P_INT(iSwitchLevel, " iSwitchLevel: ", -1) P_INT(Switch, " Switch: ", -1)))                                     \
    A(63, ACTION_SET_SWITCH_CAMPAIGN, cssSetSwitchCampaignAction, "SET SWITCH CAMPAIGN", 1,                            \
      (P_INT(iSwitchLevel, " iSwitchLevel: ", -1) P_INT(Switch, " Switch: ", -1)))                                     \
    A(64, ACTION_SET_SWITCH_RANDOM, cssSetSwitchRandomAction, "SET SWITCH RANDOM", 1,                                  \
      (P_INT(iSwitch1, " iSwitch1: ", -1) P_INT(iSwitch2, " iSwitch2: ", -1)))                                         \
    A(65, ACTION_SET_VISIBILITY, cssSetVisibilityAction, "SET VISIBILITY", 1,                                          \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iVis, " iVis: ", -1) P_INT(iHolo, " iHolo: ", 0)                         \
       P_UNIT(acUnit, 80, " acUnit: ")))                                                                               \
    A(66, ACTION_STEAL, cssStealUnitAction, "STEAL UNIT", 1,                                                           \
      (P_UNIT(Unit, 32, " Unit: ") P_INT(iPlayer, " iPlayer: ", -1)))                                                  \
    A(67, ACTION_STOP_UNIT, cssStopUnitAction, "STOP UNIT", 1,                                                         \
      (P_UNIT(Unit, 32, " Unit: ") P_INT(iPlayer, " iPlayer: ", -1)))                                                  \
    A(68, ACTION_VICTORY, cssVictoryAction, "VICTORY", 1, ())                                                          \
    A(69, ACTION_WIDESCREEN, cssWidescreenAction, "WIDESCREEN", 1,                                                     \
      (P_INT(iDir, " iDir: ", -1) P_INT(iMode, " iMode: ", -1) P_INT(iTime, " iTime: ", -1)))                          \
    A(70, ACTION_CAMERA_MODE, cssCameraModeAction, "CAMERA MODE", 1, (P_INT(iMode, " iMode: ", -1)))                   \
    A(71, ACTION_ENABLE_UIELEMENT, cssEnableUIElementAction, "ENABLE UI ELEMENT", 1,                                   \
      (P_INT(iElement, " iElement: ", -1) P_INT(iState, " iState: ", -1)))                                             \
    A(72, ACTION_HOLOGRAPHIC_MODE, cssHolographicModeAction, "HOLOGRAPHIC MODE", 1, (P_INT(iMode, " iMode: ", -1)))    \
    A(73, ACTION_MAKE_GROUP, cssMakeGroupAction, "MAKE GROUP", 1,                                                      \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iNumber, " iNumber: ", -1) P_BODIES(Bodies, " Bodies: ")                 \
       P_NO_ACTIVE()))                                                                                                 \
    A(74, ACTION_NOKILL, cssNoKillAction, "NO KILLS", 1, (P_INT(iState, " iState: ", -1)))                             \
    A(75, ACTION_SET_NEAR_CLIP, cssSetNearClipAction, "SET NEAR CLIP", 1, (P_FLOAT(fClip, " fClip: ", -1.0f)))         \
    A(76, ACTION_SET_TUTORIAL_MODE, cssTutorialModeAction, "SET TUTORIAL MODE", 1, (P_INT(iMode, " iMode: ", -1)))     \
    A(77, ACTION_START_ROTATION, cssStartCameraRotateAction, "START CAMERA ROTATION", 1, ())                           \
    A(78, ACTION_UIEVENT, cssUIItemAction, "UI ITEM", 2,                                                               \
      (P_INT(iHorizontal, " iHorizontal: ", -1) P_INT(iVertical, " iVertical: ", -1)                                   \
       P_INT(iState, " iVertical: ", -1)))                                                                             \
    A(79, ACTION_DAMAGE_NOT_NEAR_ASTEROID, cssDamageFarForAsteroidAction, nullptr, 1,                                  \
      (P_FLOAT(Damage, " Damage: ", -1.0f) P_INT(Formula, " Formula: ", -1)))                                          \
    A(80, ACTION_MUTE, cssMuteAction, nullptr, 1, ())                                                                  \
    A(81, ACTION_PAUSE_GAME, cssPauseAction, nullptr, 1, ())                                                           \
    A(82, ACTION_PLAY_MUSIC, cssPlayMusicAction, nullptr, 1,                                                           \
      (P_INT_QUOTED(iRace, " iRace: ", -1) P_INT_QUOTED(iMood, " iMood: ", -1)                                         \
       P_INT_QUOTED(iVariant, " iVariant: ", -1)))                                                                     \
    A(83, ACTION_SCRIPT_END, cssScriptEndAction, nullptr, 1, (P_INT(iIdentity, " iIdentity: ", -1)))                   \
    A(84, ACTION_SCRIPT_START, cssScriptStartAction, nullptr, 1,                                                       \
      (P_INT(iIdentity, " iIdentity: ", -1) P_INT(iId, " iId: ", -1) P_UNIT(acUnit, 256, " acUnit: ")))                \
    A(85, ACTION_SEND_RECOVERY, cssSendRecoveryAction, nullptr, 1,                                                     \
      (P_INT(iPlayer, " iPlayer: ", -1) P_TEXT(acBody, 256, " acBody: ") P_INT(iNumber, " iNumber: ", -1)              \
       P_UNIT_AT(acHero, 256, " acHero: ", "any")))                                                                    \
    A(86, ACTION_TECHNOLOGY, cssTechnologyAction, nullptr, 1,                                                          \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iSize, " iSize: ", -1) P_INT(iType, " iType: ", -1)))                    \
    A(87, ACTION_UNMUTE, cssUnMuteAction, nullptr, 1, ())                                                              \
    A(88, ACTION_UNPAUSE, cssUnPauseAction, nullptr, 1, ())

// C(type, type name, class, editor entry or nullptr, type label, version, (parameters)); the type label is
// what the record writes before the type (most write " CondtionType: ").
#define QEL_TRIGGER_CONDITION_TABLE(C)                                                                                 \
    C(0, CONDITION_ACCUMULATE, cssAccumulateCondition, "ACCUMULATE", " CondtionType: ", 1,                             \
      (P_INT(Player, " Player: ", -1) P_INT(Accumulates, " Accumulates: ", -1)                                         \
       P_INT(iComparison, " iComparison: ", -1)))                                                                      \
    C(1, CONDITION_ALWAYS, cssAlwaysCondition, "ALWAYS", " CondtionType: ", 1, ())                                     \
    C(2, CONDITION_BRING, cssBringCondition, "BRING", " CondtionType: ", 1,                                            \
      (P_INT(Player, " Player: ", -1) P_INT(Bring, " Bring: ", -1) P_UNIT(Unit, 32, " Unit: ")                         \
       P_TEXT(Zone, 80, " Zone: ") P_INT(iCapture, " iCapture: ", -1)))                                                \
    C(3, CONDITION_COMMAND, cssCommandCondition, "COMMAND", " CondtionType: ", 1,                                      \
      (P_INT(Player, " Player: ", -1) P_INT(Amount, " Amount: ", -1) P_INT(iDisabled, " iDisabled: ", 0)               \
       P_UNIT(Unit, 32, " Unit: ")))                                                                                   \
    C(4, CONDITION_COMMAND_AT, cssCommandConditionAt, "COMMAND AT", " CondtionType: ", 1,                              \
      (P_INT(Player, " Player: ", -1) P_INT(Amount, " Amount: ", -2) P_UNIT(Unit, 32, " Unit: ")                       \
       P_TEXT(Zone, 80, " Zone: ")))                                                                                   \
    C(5, CONDITION_COMMAND_LEAST, cssCommandLeastCondition, "COMMAND LEAST", " CondtionType: ", 1,                     \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 32, " Unit: ")))                                                    \
    C(6, CONDITION_COMMAND_LEAST_AT, cssCommandLeastAtCondition, "COMMAND LEAST AT", " CondtionType: ", 1,             \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 32, " Unit: ") P_TEXT(Zone, 80, " Zone: ")))                        \
    C(7, CONDITION_COMMAND_LESSTHAN, cssCommandLessThanCondition, "COMMAND LESS THAN", " CondtionType: ", 1,           \
      (P_INT(Player, " Player: ", -1) P_INT(Amount, " Amount: ", -1) P_UNIT(Unit, 32, " Unit: ")))                     \
    C(8, CONDITION_COMMAND_LESSTHAN_AT, cssCommandConditionLessThanAt, "COMMAND LESS THAN AT", " CondtionType: ", 1,   \
      (P_INT(Player, " Player: ", -1) P_INT(Amount, " Amount: ", -1) P_UNIT(Unit, 32, " Unit: ")                       \
       P_TEXT(Zone, 80, " Zone: ")))                                                                                   \
    C(9, CONDITION_COMMAND_MOST, cssCommandMostCondition, "COMMAND MOST", " CondtionType: ", 1,                        \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 32, " Unit: ")))                                                    \
    C(10, CONDITION_COMMAND_MOST_AT, cssCommandMostAtCondition, "COMMAND MOST AT", " CondtionType: ", 1,               \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 32, " Unit: ") P_TEXT(Zone, 80, " Zone: ")))                        \
    C(11, CONDITION_COUNTDOWN_TIMER, cssTimerCondition, "COUNTDOWN TIMER", " ConditionID: ", 1,                        \
      (P_INT(iTimer, " iTimer: ", -1)))                                                                                \
    C(12, CONDITION_DAMAGED, cssDamagedCondition, "DAMAGED", " ConditionType: ", 1,                                    \
      (P_INT(Player, " Player: ", -1) P_INT(iPercent, " iPercent: ", -1) P_INT(iDamaged, " iDamaged: ", -1)            \
       P_UNIT(acName, 32, " acName: ")))                                                                               \
    C(13, CONDITION_DEATHS, cssDeathsCondition, "DEATHS", " ConditionID: ", 1,                                         \
      (P_INT(Player, " Player: ", -1) P_INT(NumDeaths, " NumDeaths: ", -1)))                                           \
    C(14, CONDITION_DETECTED, cssDetectedCondition, "DETECTED", " ConditionID: ", 1,                                   \
      (P_INT(Player, " Player: ", -1) P_INT(Player2, " Player2: ", -1) P_INT(iMode, " iMode: ", -1)                    \
       P_INT(iRange, " iRange: ", 0) P_UNIT(acUnit, 32, " acUnit: ") P_UNIT(acName, 32, " acName: ")))                 \
    C(15, CONDITION_ELAPSED_TIME, cssElapsedTimeCondition, "ELAPSED TIME", " CondtionType: ", 1,                       \
      (P_INT(Seconds, " Seconds: ", -1)))                                                                              \
    C(16, CONDITION_GAME_OVER, cssGameOverCondition, "GAME OVER", " CondtionType: ", 1, ())                            \
    C(17, CONDITION_KILL, cssKillsCondition, "KILL", " CondtionType: ", 1,                                             \
      (P_INT(Player, " Player: ", -1) P_INT(NumOfKills, " NumOfKills: ", -1) P_UNIT(Unit, 32, " Unit: ")))             \
    C(18, CONDITION_LEAST_KILLS, cssKillsLeastCondition, "LEAST KILLS", " ConditionID: ", 1,                           \
      (P_INT(Player, " Player: ", -1)))                                                                                \
    C(19, CONDITION_LEAST_RESOURCES, cssLeastResourcesCondition, "LEAST RESOURCES", " CondtionType: ", 1,              \
      (P_INT(Player, " Player: ", -1)))                                                                                \
    C(20, CONDITION_MOST_KILLS, cssKillsMostCondition, "MOST KILLS", " ConditionID: ", 1,                              \
      (P_INT(Player, " Player: ", -1)))                                                                                \
    C(21, CONDITION_MOST_RESOURCES, cssMostResourcesCondition, "MOST RESOURCES", " CondtionType: ", 1,                 \
      (P_INT(Player, " Player: ", -1)))                                                                                \
    C(22, CONDITION_OPPONENTS, cssOpponentsCondition, "OPPONENTS", " CondtionType: ", 1,                               \
      (P_INT(Player, " Player: ", -1) P_INT(NumOfOpponents, " NumOfOpponents: ", -1)))                                 \
    C(23, CONDITION_RESEARCH, cssResearchCondition, "RESEARCH", " CondtionType: ", 1,                                  \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iResearchId, " prResearch: ", -1)))                                      \
    C(24, CONDITION_SCANNED, cssScannedCondition, "SCANNED", " CondtionType: ", 1,                                     \
      (P_INT(iPlayer, " iPlayer: ", -1) P_UNIT(acUnit, 80, " acUnit: ")))                                              \
    C(25, CONDITION_SPEECH_QUEUE_EMPTY, cssSpeechQueueEmptyCondition, "SPEECH QUEUE EMPTY", " CondtionType: ", 1,      \
      ())                                                                                                              \
    C(26, CONDITION_SWITCH, cssSwitchCondition, "SWITCH", " CondtionType: ", 1,                                        \
      (P_INT(iSwitchLevel, " iSwitchLevel: ", -1) P_INT(Switch, " Switch: ", -1) P_INT(bCond, " bCond: ", 1)))         \
    C(27, CONDITION_SWITCH_CAMPAIGN, cssSwitchCampaignCondition, "SWITCH CAMPAIGN", " CondtionType: ", 1,              \
      (P_INT(iSwitchLevel, " iSwitchLevel: ", -1) P_INT(Switch, " Switch: ", -1) P_INT(bCond, " bCond: ", 1)))         \
    C(28, CONDITION_UI_EVENT, cssUIEventCondition, "UI EVENT", " CondtionType: ", 1,                                   \
      (P_INT(iEvent, " iEvent: ", -1)))                                                                                \
    C(29, CONDITION_ATTACK, cssAttackCondition, "UNIT IS ATTACKED", " CondtionType: ", 1,                              \
      (P_UNIT(Unit, 32, " Unit: ") P_INT(Player, " Player: ", -1)))                                                    \
    C(30, CONDITION_BUILD, cssBuildCondition, "BUILD", " CondtionType: ", 1, ())                                       \
    C(31, CONDITION_CAMERADETACHED, cssCameraDetachedCondition, "CAMERA DETACHED", " CondtionType: ", 1, ())           \
    C(32, CONDITION_CAMERAROTATE, cssCameraRotationCondition, "CAMERA ROTATE", " CondtionType: ", 1,                   \
      (P_FLOAT(fXRot, " fXRot: ", 1000.0f) P_FLOAT(fYRot, " fYRot: ", 1000.0f)))                                       \
    C(33, CONDITION_CAMERAZOOM, cssCameraZoomCondition, "CAMERA ZOOM", " CondtionType: ", 1,                           \
      (P_INT(iView, " iView: ", -1)))                                                                                  \
    C(34, CONDITION_GROUP_OF, cssGroupOfCondition, "CREATE GROUP", " CondtionType: ", 1,                               \
      (P_INT(iShips, " iShips: ", -1) P_UNIT(acUnit, 80, " acUnit: ")))                                                \
    C(35, CONDITION_DOCTRINE, cssDoctrineCondition, "DOCTRINE", " CondtionType: ", 2,                                  \
      (P_INT(Player, " Player: ", -1) P_UNIT(Unit, 32, " Unit: ") P_INT(iDoctrine, " iDoctrine: ", -1)))               \
    C(36, CONDITION_LOOKAT_SHIP, cssLookAtShipCondition, "LOOK AT SHIP", " CondtionType: ", 1,                         \
      (P_UNIT(acUnit, 80, " acUnit: ")))                                                                               \
    C(37, CONDITION_MISSION, cssMissionCondition, "MISSION", " CondtionType: ", 1,                                     \
      (P_INT(Player, " Player: ", -1) P_INT(iMission, " iMission: ", -1) P_UNIT(Unit, 256, " Unit: ")                  \
       P_INT(iTotal, " iTotal: ", -1)))                                                                                \
    C(38, CONDITION_RESEARCHING, cssResearchingCondition, "RESEARCHING", " CondtionType: ", 1,                         \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iResearchId, " prResearch: ", -1)))                                      \
    C(39, CONDITION_SELECTED_SHIPS, cssSelectedShipsCondition, "SELECTED SHIPS", " CondtionType: ", 1,                 \
      (P_INT(iShips, " iShips: ", -1) P_UNIT(acUnit, 80, " acUnit: ")))                                                \
    C(40, CONDITION_TOGGLEVIEW, cssToggleViewCondition, "TOGGLEVIEW", " CondtionType: ", 1,                            \
      (P_INT(iView, " iView: ", -1)))                                                                                  \
    C(41, CONDITION_UI_ELEMENT, cssUIElementCondition, "UI ELEMENT", " CondtionType: ", 1,                             \
      (P_INT(iElement, " iElement: ", -1) P_INT(iState, " iState: ", -1)))                                             \
    C(42, CONDITION_NAVON, cssNavOnCondition, "WAYPOINT MODE", " CondtionType: ", 1, ())                               \
    C(43, CONDITION_CANNOT_HARVEST, cssCannotHarvestCondition, nullptr, " CondtionType: ", 1,                          \
      (P_INT(Player, " Player: ", -1)))                                                                                \
    C(44, CONDITION_DOCKED, cssDockedCondition, nullptr, " ConditionID: ", 1,                                          \
      (P_INT(iMode, " iMode: ", -1) P_UNIT(acUnit, 32, " acUnit: ") P_UNIT(acTarget, 32, " acTarget: ")))              \
    C(45, CONDITION_RANDOM, cssRandomCondition, nullptr, " CondtionType: ", 1,                                         \
      (P_FLOAT(Factor, " Factor: ", -1.0f)))                                                                           \
    C(46, CONDITION_SCRIPT_TIME, cssScriptTimeCondition, nullptr, " CondtionType: ", 1,                                \
      (P_INT(iTime, " iTime: ", -1)))                                                                                  \
    C(47, CONDITION_TECHNOLOGY, cssTechnologyCondition, nullptr, " CondtionType: ", 1,                                 \
      (P_INT(iPlayer, " iPlayer: ", -1) P_INT(iSize, " iSize: ", -1) P_INT(iType, " iType: ", -1)))
