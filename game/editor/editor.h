// Stand-in for the scenario and trigger editors until they are built.
#pragma once

#include "platform/base/win32types.h"

LRESULT ScenarioEditDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR BrushPaletteDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR TriggersDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void vLoadIconLists();
void vFreeIconLists();
// The maneuver being edited, drawn over the scene at the end of every frame.
void vDrawManeuverLines();

struct OrbitParams;
struct EditorStateRecord {
    int bTestRun = 0;       // the editor is test-running its scenario
    HWND hEditorDialog = nullptr;
    int iTriggerListChoice = 0;
    // The parameter block the "Create Asteroid Field" dialog is editing
    // (the editor owns it while it is open); null when none.
    OrbitParams* pOrbitBlock = nullptr;
};
extern EditorStateRecord EditorState;
// Tells the asteroid fields which parameter block the editor has open.
void Editor_vInstall();
